// What the view and window tests share to read printed output back: page
// data written to a file, a PDF's page size as poppler's pdfinfo reads it,
// and a stand-in user who answers GNUstep's print panel by saving
// PostScript to a file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cocoa/collections/NSData.h"
#include "framework/core/Object.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace printtest {

using platform::objc::NSUInteger;
using platform::objc::Send;

// Writes the bytes of `data` to `name` in the folder and answers the path.
inline std::string WriteData(const testsupport::TempFolder& folder, const std::string& name,
                             const framework::Ref<Cocoa::NSData>& data) {
    const id bytes = data->id();
    const auto* start = static_cast<const char*>(Send<const void*>(bytes, "bytes"));
    return folder.Write(name, std::string(start, Send<NSUInteger>(bytes, "length")));
}

// The first page's size as pdfinfo gives it ("220 x 120"); "" when it
// reads none.
inline std::string PdfPageSize(const std::string& pdf) {
    const auto info = testsupport::RunProgram({"/usr/bin/pdfinfo", pdf}).out;
    const auto at = info.find("Page size:");
    if (at == std::string::npos) return "";
    const auto end = info.find(" pts", at);
    std::string size = info.substr(at + 10, end - at - 10);
    size.erase(0, size.find_first_not_of(' '));
    return size;
}

// The text pdftotext reads from the pages `first` to `last` (0: all).
inline std::string PdfText(const std::string& pdf, int first = 0, int last = 0) {
    if (first == 0) return testsupport::RunProgram({"/usr/bin/pdftotext", pdf, "-"}).out;
    return testsupport::RunProgram(
               {"/usr/bin/pdftotext", "-f", std::to_string(first), "-l", std::to_string(last), pdf, "-"})
        .out;
}

// The x of the first word that pdftotext finds on the first page and its
// top (poppler's y, down from the page's top); -1 and -1 when it finds none.
inline std::pair<double, double> FirstWord(const std::string& pdf) {
    const auto boxes = testsupport::RunProgram({"/usr/bin/pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"}).out;
    const auto x = boxes.find("xMin=\"");
    const auto y = boxes.find("yMin=\"");
    if (x == std::string::npos || y == std::string::npos) return {-1, -1};
    return {std::atof(boxes.c_str() + x + 6), std::atof(boxes.c_str() + y + 6)};
}

// Checks the PDF and EPS data of one rectangle, read back by poppler and
// ghostscript: one page of `width` x `height` each, showing `text`, its
// first word starting at `x`. Answers the top of that word on the PDF page.
inline double ExpectPageData(const testsupport::TempFolder& folder, const framework::Ref<Cocoa::NSData>& pdf,
                             const framework::Ref<Cocoa::NSData>& eps, int width, int height, const std::string& text,
                             double x) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    EXPECT_FALSE(pdf.IsNil());
    EXPECT_FALSE(eps.IsNil());
    if (pdf.IsNil() || eps.IsNil()) return -1;
    const std::string pdfPath = WriteData(folder, "page.pdf", pdf);
    EXPECT_EQ(PdfPageSize(pdfPath), size);
    EXPECT_NE(PdfText(pdfPath).find(text), std::string::npos);
    const auto [left, top] = FirstWord(pdfPath);
    EXPECT_NEAR(left, x, 0.5);

    const std::string epsPath = WriteData(folder, "page.eps", eps);
    const std::string epsText = testsupport::TempFolder::Read(epsPath);
    EXPECT_EQ(epsText.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0U) << epsText.substr(0, 40);
    EXPECT_NE(epsText.find("%%BoundingBox: 0 0 " + std::to_string(width) + " " + std::to_string(height)),
              std::string::npos);
    const std::string cropped = folder / "eps.pdf";
    EXPECT_EQ(testsupport::RunProgram({"/usr/bin/ps2pdf", "-dEPSCrop", epsPath, cropped}).status, 0);
    EXPECT_EQ(PdfPageSize(cropped), size);
    EXPECT_NE(PdfText(cropped).find(text), std::string::npos);
    EXPECT_NEAR(FirstWord(cropped).first, x, 0.5);
    return top;
}

// --- Answering the print panel ---

// Answers the print panel as a user who saves to a file would: its Save
// button, then the save panel, with the PostScript type and the path set.
// Runs from the modal panels' loops, again until the panel it waits for
// is up.
struct PanelAnswers {
    std::string folder;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
    bool saved = false;
};

inline PanelAnswers& Answers() {
    static PanelAnswers answers;
    return answers;
}

inline id FindView(id root, const std::function<bool(id)>& match) {
    if (root == nullptr) return nullptr;
    if (match(root)) return root;
    const id subviews = Send<id>(root, "subviews");
    for (NSUInteger i = 0; i < Send<NSUInteger>(subviews, "count"); ++i) {
        if (const id found = FindView(Send<id(NSUInteger)>(subviews, "objectAtIndex:", i), match)) return found;
    }
    return nullptr;
}

inline bool IsKind(id object, const char* className) {
    return Send<BOOL(Class)>(object, "isKindOfClass:", objc_lookUpClass(className)) != NO;
}

// Queued for the main thread in the modal panels' mode: a timer there is
// not fired while the panel waits for events.
inline void AnswerLater(id answerer) {
    const auto mode = framework::appkit::ToNSString(std::string_view("NSModalPanelRunLoopMode"));
    const platform::objc::StrongId modes = platform::objc::StrongId::Retain(framework::appkit::ArrayOf({mode.Get()}));
    Send<void(SEL, id, BOOL, id)>(answerer, "performSelectorOnMainThread:withObject:waitUntilDone:modes:",
                                  platform::objc::Selector("answer:"), nullptr, NO, modes.Get());
}

inline void Answer(id self, SEL, id) {
    PanelAnswers& answers = Answers();
    if (answers.saved) return;
    const id app = framework::appkit::SharedApplication();
    if (std::chrono::steady_clock::now() > answers.deadline) {
        // No panel came as expected: the test fails rather than waits.
        if (Send<id>(app, "modalWindow") != nullptr) Send<void>(app, "abortModal");
        return;
    }
    const id panel = Send<id>(app, "modalWindow");
    const auto titled = [](id view, std::string_view text) {
        return Send<BOOL(id)>(Send<id>(view, "title"), "isEqualToString:",
                              framework::appkit::ToNSString(text).Get()) != NO;
    };
    if (panel != nullptr && IsKind(panel, "NSSavePanel")) {
        const id content = Send<id>(panel, "contentView");
        const id types = FindView(content, [](id v) { return IsKind(v, "NSPopUpButton"); });
        if (types != nullptr) {
            Send<void(id)>(types, "selectItemWithTitle:",
                           framework::appkit::ToNSString(std::string_view("PostScript")).Get());
            Send<BOOL(SEL, id)>(types, "sendAction:to:", Send<SEL>(types, "action"), Send<id>(types, "target"));
        }
        Send<void(id)>(panel, "setDirectory:", framework::appkit::ToNSString(std::string_view(answers.folder)).Get());
        Send<void(id)>(panel, "setNameFieldStringValue:",
                       framework::appkit::ToNSString(std::string_view(answers.name)).Get());
        answers.saved = true;
        Send<void(id)>(panel, "ok:", nullptr);
        return;
    }
    // The next answer is asked for before the click: the Save button runs
    // the save panel's modal loop before it returns.
    AnswerLater(self);
    if (panel != nullptr && IsKind(panel, "NSPanel")) {
        const id save = FindView(Send<id>(panel, "contentView"),
                                 [&](id v) { return IsKind(v, "NSButton") && titled(v, "Save"); });
        if (save != nullptr) Send<void(id)>(save, "performClick:", nullptr);
    }
}

// Runs `print`, which brings up the print panel, answering it by saving
// PostScript in `folder` (within 60 seconds), and answers the PostScript
// turned into PDF by ghostscript; "" when the panels were not answered or
// no PostScript came.
inline std::string PrintedPdf(const testsupport::TempFolder& folder, const std::function<void()>& print) {
    static const Class answererClass = [] {
        platform::objc::ClassBuilder builder(platform::objc::CachedClass<"NSObject">(), "HBPrintTestAnswerer");
        builder.AddMethod<&Answer>(platform::objc::Selector("answer:"));
        return builder.Register();
    }();
    Answers() =
        PanelAnswers{folder.Path().string(), "printed.ps", std::chrono::steady_clock::now() + std::chrono::seconds(60)};
    const platform::objc::StrongId answerer =
        platform::objc::StrongId::Adopt(Send<id>(Send<id>(answererClass, "alloc"), "init"));
    AnswerLater(answerer.Get());
    print();
    EXPECT_TRUE(Answers().saved) << "the print panel was not answered";
    const std::string printed = folder / "printed.ps";
    EXPECT_EQ(testsupport::TempFolder::Read(printed).rfind("%!PS", 0), 0U);
    const std::string pdf = folder / "printed.pdf";
    if (!Answers().saved || testsupport::RunProgram({"/usr/bin/ps2pdf", printed, pdf}).status != 0) return "";
    return pdf;
}

// The number of pages that pdfinfo reads; 0 when it reads none.
inline int PdfPages(const std::string& pdf) {
    const auto info = testsupport::RunProgram({"/usr/bin/pdfinfo", pdf}).out;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

}  // namespace printtest
