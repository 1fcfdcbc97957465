// The attributed-string key catalogue: each accessor answers the address
// of the exported data symbol of its name, as the dynamic linker finds it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSString.h"
#include "corefoundation/FrameworkLoading.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSAttributedString;

namespace {

// Checks two lookups against each other: the address an accessor returns for an attribute key, and
// the address LinkerAddress finds by asking the dynamic linker for the same name. One table drives
// the comparison of raw addresses. A second table, generated from a shared list, also carries the
// accessor that wraps the string object. Where an address exists, it is dereferenced and its text
// compared with what StringConstant reads by name. A null address passes when both lookups agree
// on it, so separate checks pin the font key as present and a list of names as absent.
struct Key {
    // Must be spelled exactly like the exported symbol, because it goes unchanged to dlsym and to
    // StringConstant.
    const char* name;
    // Answers the address of the variable that holds the string object, not the object itself, so
    // a reader has to cast it to id* and dereference once.
    void* (*accessor)();
};

// Each row gives one identifier twice, as text and as a function. Pairing a name with the wrong
// accessor shows up as an address mismatch in the test, unless neither symbol is exported and both
// sides are null. Names that the platform does not export belong here too. The order of rows has
// no effect on the loop.
const std::vector<Key> kKeys = {
    {"NSAttachmentAttributeName", &NSAttributedString::NSAttachmentAttributeName},
    {"NSBackgroundColorAttributeName", &NSAttributedString::NSBackgroundColorAttributeName},
    {"NSBaselineOffsetAttributeName", &NSAttributedString::NSBaselineOffsetAttributeName},
    {"NSCharacterShapeAttributeName", &NSAttributedString::NSCharacterShapeAttributeName},
    {"NSCursorAttributeName", &NSAttributedString::NSCursorAttributeName},
    {"NSExpansionAttributeName", &NSAttributedString::NSExpansionAttributeName},
    {"NSFontAttributeName", &NSAttributedString::NSFontAttributeName},
    {"NSForegroundColorAttributeName", &NSAttributedString::NSForegroundColorAttributeName},
    {"NSGlyphInfoAttributeName", &NSAttributedString::NSGlyphInfoAttributeName},
    {"NSKernAttributeName", &NSAttributedString::NSKernAttributeName},
    {"NSLigatureAttributeName", &NSAttributedString::NSLigatureAttributeName},
    {"NSLinkAttributeName", &NSAttributedString::NSLinkAttributeName},
    {"NSMarkedClauseSegmentAttributeName", &NSAttributedString::NSMarkedClauseSegmentAttributeName},
    {"NSObliquenessAttributeName", &NSAttributedString::NSObliquenessAttributeName},
    {"NSParagraphStyleAttributeName", &NSAttributedString::NSParagraphStyleAttributeName},
    {"NSShadowAttributeName", &NSAttributedString::NSShadowAttributeName},
    {"NSSpellingStateAttributeName", &NSAttributedString::NSSpellingStateAttributeName},
    {"NSStrikethroughColorAttributeName", &NSAttributedString::NSStrikethroughColorAttributeName},
    {"NSStrikethroughStyleAttributeName", &NSAttributedString::NSStrikethroughStyleAttributeName},
    {"NSStrokeColorAttributeName", &NSAttributedString::NSStrokeColorAttributeName},
    {"NSStrokeWidthAttributeName", &NSAttributedString::NSStrokeWidthAttributeName},
    {"NSSuperscriptAttributeName", &NSAttributedString::NSSuperscriptAttributeName},
    {"NSToolTipAttributeName", &NSAttributedString::NSToolTipAttributeName},
    {"NSUnderlineColorAttributeName", &NSAttributedString::NSUnderlineColorAttributeName},
    {"NSUnderlineStyleAttributeName", &NSAttributedString::NSUnderlineStyleAttributeName},
    {"NSVerticalGlyphFormAttributeName", &NSAttributedString::NSVerticalGlyphFormAttributeName},
    {"NSWritingDirectionAttributeName", &NSAttributedString::NSWritingDirectionAttributeName},
    {"NSAuthorDocumentAttribute", &NSAttributedString::NSAuthorDocumentAttribute},
    {"NSBackgroundColorDocumentAttribute", &NSAttributedString::NSBackgroundColorDocumentAttribute},
    {"NSBottomMarginDocumentAttribute", &NSAttributedString::NSBottomMarginDocumentAttribute},
    {"NSCategoryDocumentAttribute", &NSAttributedString::NSCategoryDocumentAttribute},
    {"NSCharacterEncodingDocumentAttribute", &NSAttributedString::NSCharacterEncodingDocumentAttribute},
    {"NSCocoaVersionDocumentAttribute", &NSAttributedString::NSCocoaVersionDocumentAttribute},
    {"NSCommentDocumentAttribute", &NSAttributedString::NSCommentDocumentAttribute},
    {"NSCompanyDocumentAttribute", &NSAttributedString::NSCompanyDocumentAttribute},
    {"NSConvertedDocumentAttribute", &NSAttributedString::NSConvertedDocumentAttribute},
    {"NSCopyrightDocumentAttribute", &NSAttributedString::NSCopyrightDocumentAttribute},
    {"NSCreationTimeDocumentAttribute", &NSAttributedString::NSCreationTimeDocumentAttribute},
    {"NSDefaultTabIntervalDocumentAttribute", &NSAttributedString::NSDefaultTabIntervalDocumentAttribute},
    {"NSDocumentTypeDocumentAttribute", &NSAttributedString::NSDocumentTypeDocumentAttribute},
    {"NSEditorDocumentAttribute", &NSAttributedString::NSEditorDocumentAttribute},
    {"NSExcludedElementsDocumentAttribute", &NSAttributedString::NSExcludedElementsDocumentAttribute},
    {"NSFileTypeDocumentAttribute", &NSAttributedString::NSFileTypeDocumentAttribute},
    {"NSHyphenationFactorDocumentAttribute", &NSAttributedString::NSHyphenationFactorDocumentAttribute},
    {"NSKeywordsDocumentAttribute", &NSAttributedString::NSKeywordsDocumentAttribute},
    {"NSLeftMarginDocumentAttribute", &NSAttributedString::NSLeftMarginDocumentAttribute},
    {"NSManagerDocumentAttribute", &NSAttributedString::NSManagerDocumentAttribute},
    {"NSModificationTimeDocumentAttribute", &NSAttributedString::NSModificationTimeDocumentAttribute},
    {"NSPaperSizeDocumentAttribute", &NSAttributedString::NSPaperSizeDocumentAttribute},
    {"NSPrefixSpacesDocumentAttribute", &NSAttributedString::NSPrefixSpacesDocumentAttribute},
    {"NSReadOnlyDocumentAttribute", &NSAttributedString::NSReadOnlyDocumentAttribute},
    {"NSRightMarginDocumentAttribute", &NSAttributedString::NSRightMarginDocumentAttribute},
    {"NSSubjectDocumentAttribute", &NSAttributedString::NSSubjectDocumentAttribute},
    {"NSTextEncodingNameDocumentAttribute", &NSAttributedString::NSTextEncodingNameDocumentAttribute},
    {"NSTitleDocumentAttribute", &NSAttributedString::NSTitleDocumentAttribute},
    {"NSTopMarginDocumentAttribute", &NSAttributedString::NSTopMarginDocumentAttribute},
    {"NSViewModeDocumentAttribute", &NSAttributedString::NSViewModeDocumentAttribute},
    {"NSViewSizeDocumentAttribute", &NSAttributedString::NSViewSizeDocumentAttribute},
    {"NSViewZoomDocumentAttribute", &NSAttributedString::NSViewZoomDocumentAttribute},
    {"NSDocFormatTextDocumentType", &NSAttributedString::NSDocFormatTextDocumentType},
    {"NSHTMLTextDocumentType", &NSAttributedString::NSHTMLTextDocumentType},
    {"NSMacSimpleTextDocumentType", &NSAttributedString::NSMacSimpleTextDocumentType},
    {"NSOfficeOpenXMLTextDocumentType", &NSAttributedString::NSOfficeOpenXMLTextDocumentType},
    {"NSOpenDocumentTextDocumentType", &NSAttributedString::NSOpenDocumentTextDocumentType},
    {"NSPlainTextDocumentType", &NSAttributedString::NSPlainTextDocumentType},
    {"NSRTFDTextDocumentType", &NSAttributedString::NSRTFDTextDocumentType},
    {"NSRTFTextDocumentType", &NSAttributedString::NSRTFTextDocumentType},
    {"NSWebArchiveTextDocumentType", &NSAttributedString::NSWebArchiveTextDocumentType},
    {"NSWordMLTextDocumentType", &NSAttributedString::NSWordMLTextDocumentType},
    {"NSBaseURLDocumentOption", &NSAttributedString::NSBaseURLDocumentOption},
    {"NSCharacterEncodingDocumentOption", &NSAttributedString::NSCharacterEncodingDocumentOption},
    {"NSDefaultAttributesDocumentOption", &NSAttributedString::NSDefaultAttributesDocumentOption},
    {"NSDocumentTypeDocumentOption", &NSAttributedString::NSDocumentTypeDocumentOption},
    {"NSFileTypeDocumentOption", &NSAttributedString::NSFileTypeDocumentOption},
    {"NSTextEncodingNameDocumentOption", &NSAttributedString::NSTextEncodingNameDocumentOption},
    {"NSTextSizeMultiplierDocumentOption", &NSAttributedString::NSTextSizeMultiplierDocumentOption},
    {"NSTimeoutDocumentOption", &NSAttributedString::NSTimeoutDocumentOption},
    {"NSWebPreferencesDocumentOption", &NSAttributedString::NSWebPreferencesDocumentOption},
    {"NSWebResourceLoadDelegateDocumentOption", &NSAttributedString::NSWebResourceLoadDelegateDocumentOption},
    {"NSUnderlinePatternDash", &NSAttributedString::NSUnderlinePatternDash},
    {"NSUnderlinePatternDashDot", &NSAttributedString::NSUnderlinePatternDashDot},
    {"NSUnderlinePatternDashDotDot", &NSAttributedString::NSUnderlinePatternDashDotDot},
    {"NSUnderlinePatternDot", &NSAttributedString::NSUnderlinePatternDot},
    {"NSUnderlinePatternSolid", &NSAttributedString::NSUnderlinePatternSolid},
    {"NSUnderlineStyleDouble", &NSAttributedString::NSUnderlineStyleDouble},
    {"NSUnderlineStyleNone", &NSAttributedString::NSUnderlineStyleNone},
    {"NSUnderlineStyleSingle", &NSAttributedString::NSUnderlineStyleSingle},
    {"NSUnderlineStyleThick", &NSAttributedString::NSUnderlineStyleThick},
    {"NSTextLayoutSectionsAttribute", &NSAttributedString::NSTextLayoutSectionsAttribute},
    {"NSTextLayoutSectionOrientation", &NSAttributedString::NSTextLayoutSectionOrientation},
    {"NSTextLayoutSectionRange", &NSAttributedString::NSTextLayoutSectionRange}
};

// Where the dynamic linker finds the symbol: the copy in use when the
// process has one, else the definition in GNUstep's libraries.
void* LinkerAddress(const char* name) {
    // This has to come first. When an executable refers to a library's data symbol directly, the
    // linker may place a copy of the variable in the executable, and the whole process then uses
    // that copy. Asking the library's own handle would give a different address.
    if (void* inUse = ::dlsym(RTLD_DEFAULT, name)) return inUse;
    // The first library that yields the name wins. A name found in neither falls through to the
    // null at the end.
    for (const char* library : {"libgnustep-gui.so.0.29", "libgnustep-base.so.1.28"}) {
        // RTLD_NOLOAD gives a handle only when the library is already in the process, so this
        // attempt loads nothing.
        void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        // The library is not resident yet, so it is loaded now; otherwise a symbol that does exist
        // would be reported as absent.
        if (handle == nullptr) handle = ::dlopen(library, RTLD_LAZY);
        // A library that cannot be opened is not an error here; the search moves on to the next
        // one.
        if (handle == nullptr) continue;
        // A lookup through a handle also covers the libraries that the opened one depends on.
        void* address = ::dlsym(handle, name);
        ::dlclose(handle);
        if (address != nullptr) return address;
    }
    // Null means that the symbol was not found, which is also what an accessor is expected to
    // answer for such a name.
    return nullptr;
}

// Compares addresses first and text second, so a failure tells whether the wrong symbol was found
// or the right one was read wrongly.
TEST(AttributeKeysTest, EachAccessorAnswersItsSymbolsAddress) {
    // Declared first so that it is destroyed last, after the strings read in the loop have
    // released what they hold.
    const platform::objc::AutoreleasePool pool;
    for (const Key& key : kKeys) {
        // The same assertions run for each row, so the trace is what tells which key failed.
        SCOPED_TRACE(key.name);
        void* const address = key.accessor();
        // Two nulls compare equal, so a name that the platform does not export passes here.
        EXPECT_EQ(address, LinkerAddress(key.name));
        EXPECT_EQ(key.accessor(), address);  // no cache, the same answer
        // There is no variable to dereference behind a null address, and the comparison above has
        // already covered this case.
        if (address == nullptr) continue;
        // The string behind it is the one whose text StringConstant reads.
        const std::string text = platform::objc::StringToUTF8(*static_cast<id*>(address));
        // Guards the next comparison, since two empty texts would be equal and prove nothing.
        EXPECT_FALSE(text.empty());
        // StringConstant gets the name rather than the address, so the text is reached by a second
        // route.
        EXPECT_EQ(text, Cocoa::StringConstant(key.name).ToUTF8());
    }
    // The loop would also pass if both lookups failed for each row. One key that must exist rules
    // that out.
    EXPECT_NE(NSAttributedString::NSFontAttributeName(), nullptr);
}

// The table test accepts a null when the linker agrees; this one demands null for the thirteen
// names outright. If the platform began to export one of them, the table test could still pass
// while this one would fail.
TEST(AttributeKeysTest, NamesGNUstepDoesNotExportAnswerNil) {
    // The underline styles and patterns are numbers there, not data symbols.
    for (auto* accessor : {&NSAttributedString::NSVerticalGlyphFormAttributeName,
                           &NSAttributedString::NSUnderlinePatternDash, &NSAttributedString::NSUnderlinePatternDashDot,
                           &NSAttributedString::NSUnderlinePatternDashDotDot, &NSAttributedString::NSUnderlinePatternDot,
                           &NSAttributedString::NSUnderlinePatternSolid, &NSAttributedString::NSUnderlineStyleDouble,
                           &NSAttributedString::NSUnderlineStyleNone, &NSAttributedString::NSUnderlineStyleSingle,
                           &NSAttributedString::NSUnderlineStyleThick, &NSAttributedString::NSTextLayoutSectionsAttribute,
                           &NSAttributedString::NSTextLayoutSectionOrientation,
                           &NSAttributedString::NSTextLayoutSectionRange}) {
        // A missing symbol has to be reported by a null return; an exception from the accessor
        // would end the test.
        EXPECT_EQ(accessor(), nullptr);
    }
}

// Joins the two accessors of one name, so that the wrapped string can be checked against the raw
// address.
struct DocumentString {
    const char* name;
    // Like the accessor in Key, one level above the string object.
    void* (*address)();
    // Answers a wrapper of the string object itself, or a nil Ref where the symbol is absent.
    framework::Ref<Cocoa::NSString> (*string)();
};

// The macro must be defined before the include, because each entry in the list expands to one row.
// An entry N of NSHTMLTextDocumentType would become the text "NSHTMLTextDocumentType", the
// accessor NSHTMLTextDocumentType and the accessor NSHTMLTextDocumentTypeString.
const std::vector<DocumentString> kDocumentStrings = {
#define HOSTBIND_DOCUMENT_STRING(N) {#N, &NSAttributedString::N, &NSAttributedString::N##String},
#include "cocoa/text/DocumentStrings.inc"
#undef HOSTBIND_DOCUMENT_STRING
};

TEST(AttributeKeysTest, DocumentStringsAreTheObjectsAtTheAddresses) {
    const platform::objc::AutoreleasePool pool;
    // A list that shrank or came out empty would let the loop pass without checking much. The
    // number equals the document rows of kKeys, 32 attributes, 10 types and 10 options, and has to
    // be changed together with the list.
    ASSERT_EQ(kDocumentStrings.size(), 52u);
    for (const DocumentString& key : kDocumentStrings) {
        SCOPED_TRACE(key.name);
        void* const address = key.address();
        const framework::Ref<Cocoa::NSString> string = key.string();
        if (address == nullptr) {
            // An absent symbol must give a nil Ref, not a wrapper around a null object.
            EXPECT_TRUE(string.IsNil());
            continue;
        }
        // Has to stop the test on failure, since the lines below dereference the Ref.
        ASSERT_FALSE(string.IsNil());
        EXPECT_EQ(string->id(), *static_cast<id*>(address));  // the platform's own object
        // Reads the text through the wrapper on one side and by symbol name on the other.
        EXPECT_EQ(string->StringValue().ToUTF8(), Cocoa::StringConstant(key.name).ToUTF8());
    }
    // The texts GNUstep gives a few of them.
    EXPECT_EQ(NSAttributedString::NSHTMLTextDocumentTypeString()->StringValue().ToUTF8(), "NSHTML");
    // The text differs from the symbol's name, so a lookup that merely echoed the name would fail
    // here.
    EXPECT_EQ(NSAttributedString::NSRTFTextDocumentTypeString()->StringValue().ToUTF8(), "NSRTF");
    // The part dropped from the name varies: this text keeps "Text", while the RTF one above loses
    // it.
    EXPECT_EQ(NSAttributedString::NSPlainTextDocumentTypeString()->StringValue().ToUTF8(), "NSPlainText");
    // Here the NS prefix is gone as well, so the text cannot be worked out from the name and has
    // to be read from the symbol.
    EXPECT_EQ(NSAttributedString::NSDocumentTypeDocumentAttributeString()->StringValue().ToUTF8(), "DocumentType");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
