// Wrapper of Foundation's attributed strings, and the catalogue of
// AppKit's attributed-string keys: each accessor answers the address of the
// exported constant of its own name (a pointer to the platform string for
// the string constants), found at each call; nil when the platform exports
// no such data symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {
class CFAttributedString;
}

namespace Cocoa {

class NSData;
class NSDictionary;
class NSError;
class NSFileWrapper;
class NSString;
class NSURL;

// Positions, lengths and ranges count UTF-16 code units. Queries check an
// index or range against the length before anything is sent
// (OutOfBoundsException): a character index must lie inside the text, a
// position between characters may equal the length. The writers leave the
// range to the platform. AppKit's additions (documents, fonts and rulers,
// links, text lists, words and lines, measuring and drawing) are sent by
// name: without AppKit in the program the platform refuses the selector.
class NSAttributedString : public NSObject {
public:
    NSAttributedString(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The CoreFoundation attributed string's own object, retained (both
    // wrappers then hold it); an absent one raises NilObjectException.
    explicit NSAttributedString(const framework::Ref<CoreFoundation::CFAttributedString>& cfString);
    // A copy of `other` ("initWithAttributedString:"; absent: sent as nil).
    explicit NSAttributedString(const framework::Ref<NSAttributedString>& other);
    // A document read from data; a refused document leaves a wrapper of nil
    // and the platform's error in `error`. `documentAttributes` is in and
    // out: the caller's dictionary goes in, the document's comes out.
    NSAttributedString(const framework::Ref<NSData>& data, const framework::Ref<NSDictionary>& options,
                       framework::Ref<NSDictionary>& documentAttributes, framework::Ref<NSError>& error);
    // The text without attributes ("initWithString:"). Bytes that are
    // invalid in the String's encoding become "?".
    explicit NSAttributedString(const framework::String& text);
    // The text with the attributes over all of it; absent attributes raise
    // NilObjectException.
    NSAttributedString(const framework::String& text, const framework::Ref<NSDictionary>& attributes);

    // --- Readers: Nil when the platform refuses the document. Each
    // `documentAttributes` is in and out, as for the data constructor. ---
    // A string of the one attachment character (an AppKit NSTextAttachment).
    static framework::Ref<NSAttributedString> CreateFromAttachment(const framework::Ref<NSObject>& attachment);
    static framework::Ref<NSAttributedString> CreateFromDocFormat(const framework::Ref<NSData>& data,
                                                                  framework::Ref<NSDictionary>& documentAttributes);
    // Nil for an absent file, and nothing is read.
    static framework::Ref<NSAttributedString> CreateFromFile(const framework::Ref<framework::FolderItem>& file,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    static framework::Ref<NSAttributedString> CreateFromHTML(const framework::Ref<NSData>& data,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    static framework::Ref<NSAttributedString> CreateFromHTML(const framework::Ref<NSData>& data,
                                                             const framework::Ref<NSDictionary>& options,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    // Absent data raises NilObjectException; an absent base URL reads as none.
    static framework::Ref<NSAttributedString> CreateFromHTML(const framework::Ref<NSData>& data,
                                                             const framework::Ref<NSURL>& baseURL);
    static framework::Ref<NSAttributedString> CreateFromHTML(const framework::Ref<NSData>& data,
                                                             const framework::Ref<NSURL>& baseURL,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    // Absent data raises NilObjectException.
    static framework::Ref<NSAttributedString> CreateFromRTF(const framework::Ref<NSData>& data);
    static framework::Ref<NSAttributedString> CreateFromRTF(const framework::Ref<NSData>& data,
                                                            framework::Ref<NSDictionary>& documentAttributes);
    // Absent data raises NilObjectException.
    static framework::Ref<NSAttributedString> CreateFromRTFD(const framework::Ref<NSData>& data);
    static framework::Ref<NSAttributedString> CreateFromRTFD(const framework::Ref<NSData>& data,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    static framework::Ref<NSAttributedString> CreateFromRTFD(const framework::Ref<NSFileWrapper>& wrapper,
                                                             framework::Ref<NSDictionary>& documentAttributes);
    // Never Nil.
    static framework::Ref<NSAttributedString> CreateFromString_NoAttributes(const framework::String& text);
    // Absent attributes raise NilObjectException.
    static framework::Ref<NSAttributedString> CreateFromString_WithAttributes(
        const framework::String& text, const framework::Ref<NSDictionary>& attributes);
    static framework::Ref<NSAttributedString> CreateFromURL(const framework::Ref<NSURL>& url,
                                                            framework::Ref<NSDictionary>& documentAttributes);
    static framework::Ref<NSAttributedString> CreateFromURL(const framework::Ref<NSURL>& url,
                                                            const framework::Ref<NSDictionary>& options,
                                                            framework::Ref<NSDictionary>& documentAttributes);

    // --- Queries ---
    // The value of the attribute at a character index, as the object
    // factory wraps it; Nil when there is none. A name of the form
    // "NS...AttributeName" (any letter case) that names one of AppKit's
    // character attributes reads under the platform's key for it; any other
    // name is its own key.
    virtual framework::Variant AttributeAtIndex(const framework::String& name, int64_t index, NSRange& effectiveRange);
    // Always a wrapper (of nil when the platform answers nil).
    virtual framework::Ref<NSAttributedString> AttributedSubstringFromRange(const NSRange& range);
    // Always a wrapper (of nil when the platform answers nil).
    virtual framework::Ref<NSDictionary> AttributesAtIndex_LongestEffectiveRange(int64_t index,
                                                                                 NSRange& longestEffectiveRange,
                                                                                 const NSRange& rangeLimit);
    // The range of the run of paragraphs around the index that the AppKit
    // NSTextBlock (or NSTextTable, through one of its cells) holds; absent:
    // sent as nil.
    virtual NSRange BlockRange(const framework::Ref<NSObject>& block, uint32_t index);
    virtual NSRange TableRange(const framework::Ref<NSObject>& table, uint32_t index);
    virtual NSRect BoundingRect(const NSSize& size, int64_t options);
    virtual bool ContainsAttachments();
    virtual NSRange DoubleClickRange(uint32_t index);
    virtual void Draw(const NSPoint& point);
    virtual void Draw(const NSRect& rect);
    virtual void Draw(const NSRect& rect, int64_t options);
    // The link at the index as a URL (a link kept as text is read as one);
    // Nil when there is none.
    virtual framework::Ref<NSURL> GetURL(uint32_t index, NSRange& effectiveRange);
    // "isEqualToAttributedString:"; an absent `other` is sent as nil.
    virtual bool IsEqual(const framework::Ref<NSAttributedString>& other);
    // The item number in an AppKit NSTextList.
    virtual int64_t ListIndex(const framework::Ref<NSObject>& list, uint32_t index);
    virtual uint32_t NextWord(uint32_t index, bool forward);
    // The two texts joined into a new mutable attributed string; neither
    // operand changes. An absent `rhs` raises NilObjectException.
    virtual framework::Ref<NSAttributedString> Operator_Add(const framework::Ref<NSAttributedString>& rhs);
    virtual uint32_t PreviousHyphenation(uint32_t index, const NSRange& range);
    virtual uint32_t PreviousLineBreak(uint32_t index, const NSRange& range);
    virtual NSSize Size();
    // The raw value under the name as written (not retained, not wrapped).
    virtual void* StringAttribute(const framework::String& name, uint32_t index, NSRange& effectiveRange);
    virtual void* StringAttribute(const framework::String& name, uint32_t index, NSRange& longestEffectiveRange,
                                  const NSRange& rangeLimit);
    virtual framework::Ref<NSDictionary> StringAttributes(uint32_t index, NSRange& effectiveRange);
    virtual framework::Ref<NSDictionary> StringAttributes(uint32_t index, NSRange& longestEffectiveRange,
                                                          const NSRange& rangeLimit);
    // Nil when the platform answers nil.
    virtual framework::Ref<NSAttributedString> Substring(const NSRange& range);
    uint32_t Length() const;
    framework::String StringValue() const;

    // --- Documents (Nil when the platform cannot write them) ---
    // The format is the document type named in `documentAttributes`.
    virtual framework::Ref<NSData> Data(const NSRange& range, const framework::Ref<NSDictionary>& documentAttributes,
                                        framework::Ref<NSError>& error);
    virtual framework::Ref<NSData> DocFormat(const NSRange& range,
                                             const framework::Ref<NSDictionary>& documentAttributes);
    virtual framework::Ref<NSFileWrapper> FileWrapper(const NSRange& range,
                                                      const framework::Ref<NSDictionary>& documentAttributes,
                                                      framework::Ref<NSError>& error);
    virtual framework::Ref<NSDictionary> FontAttributes(const NSRange& range);
    virtual framework::Ref<NSData> RTF(const NSRange& range, const framework::Ref<NSDictionary>& documentAttributes);
    virtual framework::Ref<NSData> RTFD(const NSRange& range, const framework::Ref<NSDictionary>& documentAttributes);
    virtual framework::Ref<NSFileWrapper> RTFDFileWrapper(const NSRange& range,
                                                          const framework::Ref<NSDictionary>& documentAttributes);
    virtual framework::Ref<NSDictionary> RulerAttributes(const NSRange& range);
    // The type identifiers the platform reads as attributed text, in its
    // order (empty when it answers nil).
    static std::vector<framework::String> TextTypes();
    static std::vector<framework::String> TextUnfilteredTypes();

    // Character attribute names
    static void* NSAttachmentAttributeName();
    static void* NSBackgroundColorAttributeName();
    static void* NSBaselineOffsetAttributeName();
    static void* NSCharacterShapeAttributeName();
    static void* NSCursorAttributeName();
    static void* NSExpansionAttributeName();
    static void* NSFontAttributeName();
    static void* NSForegroundColorAttributeName();
    static void* NSGlyphInfoAttributeName();
    static void* NSKernAttributeName();
    static void* NSLigatureAttributeName();
    static void* NSLinkAttributeName();
    static void* NSMarkedClauseSegmentAttributeName();
    static void* NSObliquenessAttributeName();
    static void* NSParagraphStyleAttributeName();
    static void* NSShadowAttributeName();
    static void* NSSpellingStateAttributeName();
    static void* NSStrikethroughColorAttributeName();
    static void* NSStrikethroughStyleAttributeName();
    static void* NSStrokeColorAttributeName();
    static void* NSStrokeWidthAttributeName();
    static void* NSSuperscriptAttributeName();
    static void* NSToolTipAttributeName();
    static void* NSUnderlineColorAttributeName();
    static void* NSUnderlineStyleAttributeName();
    static void* NSVerticalGlyphFormAttributeName();
    static void* NSWritingDirectionAttributeName();

    // Document attributes
    static void* NSAuthorDocumentAttribute();
    static void* NSBackgroundColorDocumentAttribute();
    static void* NSBottomMarginDocumentAttribute();
    static void* NSCategoryDocumentAttribute();
    static void* NSCharacterEncodingDocumentAttribute();
    static void* NSCocoaVersionDocumentAttribute();
    static void* NSCommentDocumentAttribute();
    static void* NSCompanyDocumentAttribute();
    static void* NSConvertedDocumentAttribute();
    static void* NSCopyrightDocumentAttribute();
    static void* NSCreationTimeDocumentAttribute();
    static void* NSDefaultTabIntervalDocumentAttribute();
    static void* NSDocumentTypeDocumentAttribute();
    static void* NSEditorDocumentAttribute();
    static void* NSExcludedElementsDocumentAttribute();
    static void* NSFileTypeDocumentAttribute();
    static void* NSHyphenationFactorDocumentAttribute();
    static void* NSKeywordsDocumentAttribute();
    static void* NSLeftMarginDocumentAttribute();
    static void* NSManagerDocumentAttribute();
    static void* NSModificationTimeDocumentAttribute();
    static void* NSPaperSizeDocumentAttribute();
    static void* NSPrefixSpacesDocumentAttribute();
    static void* NSReadOnlyDocumentAttribute();
    static void* NSRightMarginDocumentAttribute();
    static void* NSSubjectDocumentAttribute();
    static void* NSTextEncodingNameDocumentAttribute();
    static void* NSTitleDocumentAttribute();
    static void* NSTopMarginDocumentAttribute();
    static void* NSViewModeDocumentAttribute();
    static void* NSViewSizeDocumentAttribute();
    static void* NSViewZoomDocumentAttribute();

    // Document types
    static void* NSDocFormatTextDocumentType();
    static void* NSHTMLTextDocumentType();
    static void* NSMacSimpleTextDocumentType();
    static void* NSOfficeOpenXMLTextDocumentType();
    static void* NSOpenDocumentTextDocumentType();
    static void* NSPlainTextDocumentType();
    static void* NSRTFDTextDocumentType();
    static void* NSRTFTextDocumentType();
    static void* NSWebArchiveTextDocumentType();
    static void* NSWordMLTextDocumentType();

    // Document reading options
    static void* NSBaseURLDocumentOption();
    static void* NSCharacterEncodingDocumentOption();
    static void* NSDefaultAttributesDocumentOption();
    static void* NSDocumentTypeDocumentOption();
    static void* NSFileTypeDocumentOption();
    static void* NSTextEncodingNameDocumentOption();
    static void* NSTextSizeMultiplierDocumentOption();
    static void* NSTimeoutDocumentOption();
    static void* NSWebPreferencesDocumentOption();
    static void* NSWebResourceLoadDelegateDocumentOption();

    // The document attributes, types and reading options above as strings:
    // the platform's string object at the constant's address, Nil where the
    // platform exports none (NSHTMLTextDocumentTypeString() for
    // NSHTMLTextDocumentType(), ...); NilObjectException as above.
#define HOSTBIND_DOCUMENT_STRING(N) static framework::Ref<NSString> N##String();
#include "cocoa/text/DocumentStrings.inc"
#undef HOSTBIND_DOCUMENT_STRING

    // Underline styles and patterns
    static void* NSUnderlinePatternDash();
    static void* NSUnderlinePatternDashDot();
    static void* NSUnderlinePatternDashDotDot();
    static void* NSUnderlinePatternDot();
    static void* NSUnderlinePatternSolid();
    static void* NSUnderlineStyleDouble();
    static void* NSUnderlineStyleNone();
    static void* NSUnderlineStyleSingle();
    static void* NSUnderlineStyleThick();

    // Text layout sections
    static void* NSTextLayoutSectionsAttribute();
    static void* NSTextLayoutSectionOrientation();
    static void* NSTextLayoutSectionRange();

protected:
    // The objects the constructors make, of the class `cls` (the mutable
    // subclass makes its own class), owned by the caller.
    static ::id NewWithAttributedString(Class cls, const framework::Ref<NSAttributedString>& other);
    static ::id NewWithData(Class cls, const framework::Ref<NSData>& data, const framework::Ref<NSDictionary>& options,
                            framework::Ref<NSDictionary>& documentAttributes, framework::Ref<NSError>& error);
    static ::id NewWithString(Class cls, const framework::String& text);
    static ::id NewWithString(Class cls, const framework::String& text,
                              const framework::Ref<NSDictionary>& attributes);

    // The platform key of an attribute name (see AttributeAtIndex).
    static framework::String AttributeKey(const framework::String& name);
    // OutOfBoundsException unless `index` is a character of the text
    // (`position`: a place between characters, which may equal the length).
    void CheckIndex(int64_t index, bool position) const;
    void CheckRange(const NSRange& range) const;

private:
    // The address of the data symbol `name` of the platform's Cocoa bundle;
    // NilObjectException when that bundle is not loaded.
    static void* ResolveSymbol(const framework::String& name);
    // The string object at a constant's address (Nil for none).
    static framework::Ref<NSString> StringAt(void* address);
};

}  // namespace Cocoa
