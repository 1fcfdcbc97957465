// Documents with thousands of distinct links: a docx made by python-docx and
// an HTML page, each link on its own run, read with every link on the run
// that the maker gave it. (Their time is measured in
// bench/document_links_bench.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

// The generators of both documents and ExpectedLinkedRuns take this count, so a change here alters
// made and expected runs together.
constexpr int kDistinctLinks = 5000;

// python-docx: one paragraph of "l0 l1 ...", "lN" a hyperlink to
// https://example.org/N (relationships added by id: its look-up of an
// existing one scans them all).
constexpr const char* kManyLinksDocx = R"(
import sys, docx
from docx.opc.constants import RELATIONSHIP_TYPE
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
d = docx.Document()
p = d.add_paragraph()
for i in range(int(sys.argv[2])):
    rid = 'L%d' % i
    d.part.rels.add_relationship(RELATIONSHIP_TYPE.HYPERLINK, 'https://example.org/%d' % i, rid, is_external=True)
    link = OxmlElement('w:hyperlink')
    link.set(qn('r:id'), rid)
    run = OxmlElement('w:r')
    text = OxmlElement('w:t')
    text.text = 'l%d' % i
    run.append(text)
    link.append(run)
    p._p.append(link)
    p.add_run(' ')
d.save(sys.argv[1])
)";

// Each link's text is followed by a blank outside the anchor, so two neighbouring links never
// touch. For links = 2 the paragraph's text is "l0 l1 ", with two link runs.
std::string ManyLinksHtml(int links) {
    std::string html = "<html><body><p>";
    for (int i = 0; i < links; ++i) {
        const std::string n = std::to_string(i);
        html += "<a href=\"https://example.org/" + n + "\">l" + n + "</a> ";
    }
    return html + "</p></body></html>";
}

::id DocumentConstant(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// The type is named in the options, through the accessor the caller passes. The document
// attributes and the error are received but dropped, so the caller learns of a failure only from a
// nil result.
Ref<NSAttributedString> ReadDocument(const std::string& bytes, void* (*type)()) {
    const ::id options = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(options, "setObject:forKey:", DocumentConstant(type),
                           DocumentConstant(&NSAttributedString::NSDocumentTypeDocumentOption));
    Ref<Cocoa::NSDictionary> attributes;
    Ref<Cocoa::NSError> error;
    return New<NSAttributedString>(New<Cocoa::NSData>(framework::String::FromBytes(bytes)),
                                   New<Cocoa::NSDictionary>(options, false), attributes, error);
}

// Each "lN" run's link, in the text's order: "lN -> URL".
std::vector<std::string> LinkedRuns(const Ref<NSAttributedString>& read) {
    std::vector<std::string> runs;
    const ::id characters = Send<::id>(read->id(), "string");
    const auto length = static_cast<NSUInteger>(read->Length());
    const ::id key = DocumentConstant(&NSAttributedString::NSLinkAttributeName);
    for (NSUInteger at = 0; at < length;) {
        // Drained at each step, so that the temporary objects of thousands of runs do not pile up.
        // The entries kept are std::string and outlive it.
        const platform::objc::AutoreleasePool pool;
        Cocoa::NSRange run{};
        const ::id link = Send<::id(::id, NSUInteger, Cocoa::NSRange*)>(read->id(), "attribute:atIndex:effectiveRange:",
                                                                        key, at, &run);
        if (link != nullptr) {
            runs.push_back(platform::objc::StringToUTF8(Send<::id(Cocoa::NSRange)>(characters, "substringWithRange:", run)) +
                           " -> " + platform::objc::StringToUTF8(Send<::id>(link, "description")));
        }
        // The next look-up starts where this range ends: a range at 3 of length 2 leads to 5.
        at = static_cast<NSUInteger>(run.location + run.length);
    }
    return runs;
}

// Must spell each entry just as LinkedRuns does, " -> " included, as the two lists are compared as
// plain strings.
std::vector<std::string> ExpectedLinkedRuns(int links) {
    std::vector<std::string> runs;
    for (int i = 0; i < links; ++i) runs.push_back("l" + std::to_string(i) + " -> https://example.org/" + std::to_string(i));
    return runs;
}

TEST(DocumentLinksTest, ThousandsOfDistinctLinksAreReadEachOnItsRun) {
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const testsupport::ProgramResult made =
        testsupport::RunProgram({"/usr/bin/python3", "-c", kManyLinksDocx, folder / "links.docx", std::to_string(kDistinctLinks)});
    // Stops here when Python or its docx module fails, showing the program's error output, since
    // there would be no file to read below.
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        const char* what;
        std::string bytes;
        void* (*type)();
    };
    const Case cases[] = {
        {"docx", testsupport::TempFolder::Read(folder / "links.docx"), &NSAttributedString::NSOfficeOpenXMLTextDocumentType},
        {"HTML", ManyLinksHtml(kDistinctLinks), &NSAttributedString::NSHTMLTextDocumentType},
    };
    for (const Case& c : cases) {
        const Ref<NSAttributedString> read = ReadDocument(c.bytes, c.type);
        // An assertion rather than an expectation, as LinkedRuns asks the string for its text and
        // length. It also ends the test before a later case is tried.
        ASSERT_FALSE(read.IsNil()) << c.what;
        const std::vector<std::string> runs = LinkedRuns(read);
        const std::vector<std::string> expected = ExpectedLinkedRuns(kDistinctLinks);
        // Tells of lost or extra runs by number; the search below tells where the lists part. If
        // l0, l2 were read where l0, l1, l2 were made, the sizes would be 2 and 3 and the first
        // difference run 1.
        EXPECT_EQ(runs.size(), expected.size()) << c.what;
        // The first run that differs, rather than thousands of lines.
        const auto differ = std::mismatch(runs.begin(), runs.end(), expected.begin(), expected.end());
        // The four-iterator mismatch stops at the end of the shorter list, so either iterator may
        // be at its end here. That side is printed as an empty string instead of being
        // dereferenced.
        if (differ.first != runs.end() || differ.second != expected.end()) {
            ADD_FAILURE() << c.what << ": run " << (differ.first - runs.begin()) << " reads \""
                          << (differ.first != runs.end() ? *differ.first : "") << "\", made as \""
                          << (differ.second != expected.end() ? *differ.second : "") << "\"";
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
