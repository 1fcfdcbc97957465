// Wrapper of Foundation's attributed strings, and the catalogue of
// AppKit's attributed-string keys: each accessor answers the address of the
// exported constant of its own name (a pointer to the platform string for
// the string constants), found at each call; nil when the platform exports
// no such data symbol.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSAttributedString : public NSObject {
public:
    NSAttributedString(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The text without attributes ("initWithString:"). Bytes that are
    // invalid in the String's encoding become "?".
    explicit NSAttributedString(const framework::String& text);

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

private:
    // The address of the data symbol `name` of the platform's Cocoa bundle;
    // NilObjectException when that bundle is not loaded.
    static void* ResolveSymbol(const framework::String& name);
};

}  // namespace Cocoa
