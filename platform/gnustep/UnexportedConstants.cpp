/*
 * Maps a symbol name to the address of a string object, in place of the data symbol a framework
 * would export. A fixed table pairs each name with its text, and a parallel array holds the string
 * objects, entry i of one belonging to entry i of the other. The first lookup that finds its name
 * fills the whole array, while the plain name check reads the table alone and makes no object.
 * Both searches walk the table from its start, and a name outside it is an ordinary miss, not an
 * error.
 */
#include "platform/gnustep/UnexportedConstants.h"

#include <array>
#include <mutex>

#include "platform/objc/Strings.h"

namespace platform::gnustep {

namespace {

// One row: the name a caller looks up and the text its string object will hold. The two are often
// equal but need not be, as with NSHelpAnchorErrorKey, whose text is "NSHelpAnchor".
struct Constant {
    // Both members point at string literals, which live for the whole process, so a row owns
    // nothing and can be built at compile time.
    std::string_view symbol;
    const char* text;
};

// The count must follow the rows. One row too many does not compile, but one too few does: the
// last entry would then have an empty symbol, which an empty name would match, and a null text.
// Symbols must stay unique, since a search stops at the first match; the order of the rows is
// otherwise free, because the string array is filled from the same indices.
constexpr std::array<Constant, 87> kConstants = {{
    // GNUstep's gui exports neither the find panel's options type nor the
    // keys of URL reading (its type names end in "PboardType").
    {"NSPasteboardTypeFindPanelSearchOptions", "NSFindPanelSearchOptionsPboardType"},
    {"NSPasteboardURLReadingContentsConformToTypesKey", "NSPasteboardURLReadingContentsConformToTypesKey"},
    {"NSPasteboardURLReadingFileURLsOnlyKey", "NSPasteboardURLReadingFileURLsOnlyKey"},
    {"NSHelpAnchorErrorKey", "NSHelpAnchor"},
    // GNUstep exports this one as "", which no calendar answers to.
    {"NSISO8601Calendar", "iso8601"},
    {"NSMachErrorDomain", "NSMachErrorDomain"},
    // GNUstep's font descriptors have no feature settings.
    {"NSFontFeatureSettingsAttribute", "NSFontFeatureSettingsAttribute"},
    {"NSURLErrorFailingURLPeerTrustErrorKey", "NSURLErrorFailingURLPeerTrustErrorKey"},
    // GNUstep exports these images' names without "Template" in the symbol
    // (NSImageNameAction holds "NSActionTemplate").
    {"NSImageNameActionTemplate", "NSActionTemplate"},
    {"NSImageNameAddTemplate", "NSAddTemplate"},
    {"NSImageNameBluetoothTemplate", "NSBluetoothTemplate"},
    {"NSImageNameColumnViewTemplate", "NSColumnViewTemplate"},
    {"NSImageNameEnterFullScreenTemplate", "NSEnterFullScreenTemplate"},
    {"NSImageNameExitFullScreenTemplate", "NSExitFullScreenTemplate"},
    {"NSImageNameFlowViewTemplate", "NSFlowViewTemplate"},
    {"NSImageNameFollowLinkFreestandingTemplate", "NSFollowLinkFreestandingTemplate"},
    {"NSImageNameGoLeftTemplate", "NSGoLeftTemplate"},
    {"NSImageNameGoRightTemplate", "NSGoRightTemplate"},
    {"NSImageNameIChatTheaterTemplate", "NSIChatTheaterTemplate"},
    {"NSImageNameIconViewTemplate", "NSIconViewTemplate"},
    {"NSImageNameInvalidDataFreestandingTemplate", "NSInvalidDataFreestandingTemplate"},
    {"NSImageNameLeftFacingTriangleTemplate", "NSLeftFacingTriangleTemplate"},
    {"NSImageNameListViewTemplate", "NSListViewTemplate"},
    {"NSImageNameLockLockedTemplate", "NSLockLockedTemplate"},
    {"NSImageNameLockUnlockedTemplate", "NSLockUnlockedTemplate"},
    {"NSImageNamePathTemplate", "NSPathTemplate"},
    {"NSImageNameRefreshFreestandingTemplate", "NSRefreshFreestandingTemplate"},
    {"NSImageNameRefreshTemplate", "NSRefreshTemplate"},
    {"NSImageNameRemoveTemplate", "NSRemoveTemplate"},
    {"NSImageNameRevealFreestandingTemplate", "NSRevealFreestandingTemplate"},
    {"NSImageNameRightFacingTriangleTemplate", "NSRightFacingTriangleTemplate"},
    {"NSImageNameSlideshowTemplate", "NSSlideshowTemplate"},
    {"NSImageNameSmartBadgeTemplate", "NSSmartBadgeTemplate"},
    {"NSImageNameStopProgressFreestandingTemplate", "NSStopProgressFreestandingTemplate"},
    {"NSImageNameStopProgressTemplate", "NSStopProgressTemplate"},
    // Images' names GNUstep does not export (or exports with texts of its
    // own), and the image hints' keys: the platform's published texts.
    {"NSImageNameApplicationIcon", "NSApplicationIcon"},
    {"NSImageNameBookmarksTemplate", "NSBookmarksTemplate"},
    {"NSImageNameDotMac", "NSDotMac"},
    {"NSImageNameEveryone", "NSEveryone"},
    {"NSImageNameFolder", "NSFolder"},
    {"NSImageNameHomeTemplate", "NSHomeTemplate"},
    {"NSImageNameMenuMixedStateTemplate", "NSMenuMixedStateTemplate"},
    {"NSImageNameMenuOnStateTemplate", "NSMenuOnStateTemplate"},
    {"NSImageNameMobileMe", "NSMobileMe"},
    {"NSImageNameShareTemplate", "NSShareTemplate"},
    {"NSImageNameStatusAvailable", "NSStatusAvailable"},
    {"NSImageNameStatusNone", "NSStatusNone"},
    {"NSImageNameStatusPartiallyAvailable", "NSStatusPartiallyAvailable"},
    {"NSImageNameStatusUnavailable", "NSStatusUnavailable"},
    {"NSImageNameUser", "NSUser"},
    {"NSImageNameUserGroup", "NSUserGroup"},
    {"NSImageNameUserGuest", "NSUserGuest"},
    {"NSImageNameMultipleDocuments", "NSMultipleDocuments"},
    {"NSImageNameTrashEmpty", "NSTrashEmpty"},
    {"NSImageNameTrashFull", "NSTrashFull"},
    {"NSImageHintCTM", "ctm"},
    {"NSImageHintInterpolation", "interpolation"},
    {"NSImageFallbackBackgroundColor", "NSImageFallbackBackgroundColor"},
    // The speech synthesizer's property names and keys, valued as their names.
    {"NSSpeechStatusProperty", "NSSpeechStatusProperty"},
    {"NSSpeechErrorsProperty", "NSSpeechErrorsProperty"},
    {"NSSpeechInputModeProperty", "NSSpeechInputModeProperty"},
    {"NSSpeechCharacterModeProperty", "NSSpeechCharacterModeProperty"},
    {"NSSpeechNumberModeProperty", "NSSpeechNumberModeProperty"},
    {"NSSpeechRateProperty", "NSSpeechRateProperty"},
    {"NSSpeechPitchModProperty", "NSSpeechPitchModProperty"},
    {"NSSpeechVolumeProperty", "NSSpeechVolumeProperty"},
    {"NSSpeechSynthesizerInfoProperty", "NSSpeechSynthesizerInfoProperty"},
    {"NSSpeechRecentSyncProperty", "NSSpeechRecentSyncProperty"},
    {"NSSpeechPhonemeSymbolsProperty", "NSSpeechPhonemeSymbolsProperty"},
    {"NSSpeechCurrentVoiceProperty", "NSSpeechCurrentVoiceProperty"},
    {"NSSpeechCommandDelimiterProperty", "NSSpeechCommandDelimiterProperty"},
    {"NSSpeechPhonemeInfoOpcode", "NSSpeechPhonemeInfoOpcode"},
    {"NSSpeechPhonemeInfoSymbol", "NSSpeechPhonemeInfoSymbol"},
    {"NSSpeechPhonemeInfoExample", "NSSpeechPhonemeInfoExample"},
    {"NSSpeechPhonemeInfoHiliteStart", "NSSpeechPhonemeInfoHiliteStart"},
    {"NSSpeechPhonemeInfoHiliteEnd", "NSSpeechPhonemeInfoHiliteEnd"},
    {"NSSpeechDictionaryLocaleIdentifier", "NSSpeechDictionaryLocaleIdentifier"},
    {"NSSpeechDictionaryAbbreviations", "NSSpeechDictionaryAbbreviations"},
    // Workspace notifications that GNUstep never posts and so never exports.
    {"NSWorkspaceActiveSpaceDidChangeNotification", "NSWorkspaceActiveSpaceDidChangeNotification"},
    {"NSWorkspaceDidActivateApplicationNotification", "NSWorkspaceDidActivateApplicationNotification"},
    {"NSWorkspaceDidChangeFileLabelsNotification", "NSWorkspaceDidChangeFileLabelsNotification"},
    {"NSWorkspaceDidDeactivateApplicationNotification", "NSWorkspaceDidDeactivateApplicationNotification"},
    {"NSWorkspaceDidHideApplicationNotification", "NSWorkspaceDidHideApplicationNotification"},
    {"NSWorkspaceDidRenameVolumeNotification", "NSWorkspaceDidRenameVolumeNotification"},
    {"NSWorkspaceDidUnhideApplicationNotification", "NSWorkspaceDidUnhideApplicationNotification"},
    {"NSWorkspaceScreensDidSleepNotification", "NSWorkspaceScreensDidSleepNotification"},
    {"NSWorkspaceScreensDidWakeNotification", "NSWorkspaceScreensDidWakeNotification"},
}};

// Like an exported constant, each string lives as long as the process: it
// is never released (GNUstep may already be gone at exit).
std::array<id, kConstants.size()>& Strings() {
    // The slots start as null pointers and their storage never moves, so an address handed out
    // once stays valid for later reads.
    static std::array<id, kConstants.size()> strings{};
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the strings are made, so none of
    // them reads a slot that is still null. If making a string throws, the flag stays unset and
    // the next call starts again at entry 0.
    std::call_once(once, [] {
        // Detach takes the object out of its temporary owner, which is destroyed at the end of
        // this statement; the bare pointer stays in the slot with the row's own index.
        for (size_t i = 0; i < kConstants.size(); ++i) strings[i] = objc::MakeString(kConstants[i].text).Detach();
    });
    return strings;
}

}  // namespace

// The result is the address of a slot, not the string itself, so a caller must read an id through
// it to reach the object. For "NSISO8601Calendar" the loop stops at i = 4 and returns the address
// of slot 4, which holds the string "iso8601".
void* UnexportedConstant(std::string_view symbol) {
    for (size_t i = 0; i < kConstants.size(); ++i) {
        // The match is exact in length and letter case. Strings() runs only after a match, so
        // asking for unknown names creates no objects.
        if (kConstants[i].symbol == symbol) return &Strings()[i];
    }
    return nullptr;
}

// Compares with the same rows as UnexportedConstant, but never calls Strings(), so it can be asked
// before any string object exists.
bool IsUnexportedConstantName(std::string_view symbol) {
    for (const Constant& constant : kConstants) {
        if (constant.symbol == symbol) return true;
    }
    return false;
}

}  // namespace platform::gnustep
