// Attributed strings given fonts, written and read in every document format
// on several plain threads at once, each thread with strings of its own:
// each result is the one the same work gives on one thread. GNUstep keeps
// its fonts in one table for the process, which nothing locked: fonts made
// and dropped on two threads at once died in a freed font within a second
// (platform/gnustep/gui/FontCache.cpp). The work runs in a fresh process (a
// death test in the re-executing style), so that the threads also meet every
// first use together: GNUstep's converters and caches, and ours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

struct Format {
    const char* name;
    void* (*type)();
};
const Format kFormats[] = {
    {"plain text", &NSAttributedString::NSPlainTextDocumentType},
    {"RTF", &NSAttributedString::NSRTFTextDocumentType},
    {"RTFD", &NSAttributedString::NSRTFDTextDocumentType},
    {"HTML", &NSAttributedString::NSHTMLTextDocumentType},
    {"Office Open XML", &NSAttributedString::NSOfficeOpenXMLTextDocumentType},
    {"OpenDocument text", &NSAttributedString::NSOpenDocumentTextDocumentType},
    {"Word 2003 XML", &NSAttributedString::NSWordMLTextDocumentType},
};
constexpr size_t kFormatCount = std::size(kFormats);
const char* const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
const char* const kTexts[] = {"Hello world", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\nzweite Zeile",
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\tTab", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"};
// Every format with every text, each time in another family and size.
constexpr size_t kItems = kFormatCount * std::size(kTexts);

Ref<NSDictionary> Typed(void* (*type)(), void* (*key)()) {
    const ::id dictionary = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(dictionary, "setObject:forKey:", Key(type), Key(key));
    return New<NSDictionary>(dictionary, false);
}

std::string BytesOf(const Ref<NSData>& data) {
    if (data.IsNil() || data->id() == nullptr) return "";
    const auto length = Send<NSUInteger>(data->id(), "length");
    return std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")), length);
}

// The runs of a string: their ranges, fonts and underlines.
std::string Runs(const Ref<NSAttributedString>& s) {
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    const NSUInteger length = Send<NSUInteger>(s->id(), "length");
    std::string out;
    for (NSUInteger at = 0; at < length;) {
        NSRange run{0, 0};
        const ::id attributes = Send<::id(NSUInteger, NSRange*)>(s->id(), "attributesAtIndex:effectiveRange:", at, &run);
        out += " [" + std::to_string(run.location) + "+" + std::to_string(run.length);
        const ::id font = Send<::id(::id)>(attributes, "objectForKey:", Key(&NSAttributedString::NSFontAttributeName));
        if (font != nullptr) {
            char size[16];
            std::snprintf(size, sizeof size, "%g", Send<double>(font, "pointSize"));
            out += " " + platform::objc::StringToUTF8(Send<::id>(font, "familyName")) + " " + size;
            if ((Send<unsigned(::id)>(manager, "traitsOfFont:", font) & 2u) != 0) out += " bold";
        }
        const ::id underline =
            Send<::id(::id)>(attributes, "objectForKey:", Key(&NSAttributedString::NSUnderlineStyleAttributeName));
        if (underline != nullptr && Send<platform::objc::NSInteger>(underline, "integerValue") != 0) out += " underline";
        out += "]";
        at = static_cast<NSUInteger>(run.location + run.length);
        if (run.length <= 0) break;
    }
    return out;
}

// Makes the item's string, with a font of its own over all of it, bold
// over its first word and an underline, writes it and reads it back.
std::string Trip(size_t item) {
    const platform::objc::AutoreleasePool pool;
    const Format& format = kFormats[item % kFormatCount];
    try {
        const std::string text = std::string(kTexts[item / kFormatCount]) + " #" + std::to_string(item);
        const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String(text));
        const ::id font = Send<::id(::id, unsigned, int, float)>(
            Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager"), "fontWithFamily:traits:weight:size:",
            platform::objc::MakeString(kFamilies[item % std::size(kFamilies)]).Get(), 0u, 5,
            static_cast<float>(9 + item % 7));
        s->AddAttribute(String("NSFontAttributeName"), Variant(New<NSObject>(font, false)), NSRange{0, 0});
        s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 3});
        s->AddAttribute(String("NSUnderlineStyleAttributeName"), Variant(int64_t{1}), NSRange{4, 3});
        Ref<NSError> error;
        const std::string written = BytesOf(
            s->Data(NSRange{0, s->Length()}, Typed(format.type, &NSAttributedString::NSDocumentTypeDocumentAttribute), error));
        if (written.empty()) return std::string(format.name) + ": nothing written";
        Ref<NSDictionary> attributes;
        Ref<NSError> readError;
        const Ref<NSAttributedString> back =
            New<NSAttributedString>(New<NSData>(String::FromBytes(written)),
                                    Typed(format.type, &NSAttributedString::NSDocumentTypeDocumentOption), attributes, readError);
        if (back->id() == nullptr) return std::string(format.name) + ": not read back";
        return std::string(format.name) + " " + std::to_string(written.size()) + " bytes: " +
               back->StringValue().ToUTF8() + Runs(back);
    } catch (const std::exception& e) {
        return std::string(format.name) + ": " + e.what();
    }
}

// A string given six fonts of a family in sizes of its own, made, set and
// dropped with the string: GNUstep's table of fonts gains and loses them as
// the threads go.
constexpr size_t kFontItems = 40;
#if defined(__SANITIZE_ADDRESS__)
// A quarter under the sanitizers, whose allocator makes each font dear (12 s
// against 4): the plain build, with four times the fonts, is the one that
// shows the race (3 of 3 runs died without the lock); the sanitizers watch
// the memory of what runs.
constexpr size_t kFontItemsPerDocument = 10;
#else
constexpr size_t kFontItemsPerDocument = 40;
#endif
std::string Fonts(size_t item) {
    const platform::objc::AutoreleasePool pool;
    const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("fonts of several sizes"));
    for (int64_t at = 0; at < 6; ++at) {
        const ::id font = Send<::id(::id, unsigned, int, float)>(
            manager, "fontWithFamily:traits:weight:size:", platform::objc::MakeString(kFamilies[item % 3]).Get(),
            0u, 5, static_cast<float>(8 + (item * 6 + at) % 40));
        s->AddAttribute(String("NSFontAttributeName"), Variant(New<NSObject>(font, false)), NSRange{at * 3, 3});
    }
    s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{3, 6});
    return Runs(s);
}

// Four plain threads go through every item, each in its own order, with
// string after string of fonts between the documents (without the lock
// around GNUstep's table of fonts, 8 runs of 8 died); then one thread goes
// through them. Ends the process: 0 when every answer was the one
// thread's, 1 with the differences on standard error.
[[noreturn]] void RunAndExit() {
    alarm(120);  // a hang ends the process
    platform::gnustep::gui::EnsureFontBackend();
    constexpr size_t kThreads = 4;
    struct Answers {
        std::vector<std::string> documents = std::vector<std::string>(kItems);
        std::vector<std::string> fonts = std::vector<std::string>(kFontItems);
    };
    std::vector<Answers> answers(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&answered = answers[t], t] {
            for (size_t k = 0; k < kItems; ++k) {
                const size_t item = (k * (t % 2 == 0 ? 1 : kItems - 1) + t * 5) % kItems;
                answered.documents[item] = Trip(item);
                for (size_t f = 0; f < kFontItemsPerDocument; ++f) {
                    const size_t fonts = (k * kFontItemsPerDocument + f + t * 7) % kFontItems;
                    answered.fonts[fonts] = Fonts(fonts);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int wrong = 0;
    const auto compare = [&](const std::string& expected, const std::string& answer, const char* what, size_t item) {
        if (answer == expected || ++wrong > 5) return;
        std::fprintf(stderr, "%s %zu:\n  one thread: %s\n  several:    %s\n", what, item, expected.c_str(),
                     answer.c_str());
    };
    for (size_t item = 0; item < kItems; ++item) {
        const std::string expected = Trip(item);
        // Every format writes and reads the text back, in runs.
        if (expected.find(" [0+") == std::string::npos) compare(expected, "", "document", item);
        for (const Answers& answered : answers) compare(expected, answered.documents[item], "document", item);
    }
    for (size_t item = 0; item < kFontItems; ++item) {
        const std::string expected = Fonts(item);
        for (const Answers& answered : answers) compare(expected, answered.fonts[item], "fonts", item);
    }
    std::exit(wrong == 0 ? 0 : 1);
}

TEST(DocumentThreadsWithoutDisplayDeathTest, EveryFormatOnSeveralThreadsAnswersAsOnOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
