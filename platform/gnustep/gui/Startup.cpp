/*
 * Gathers the AppKit completions into one function and registers it with the headless start-up
 * while the program's static objects are initialised. EnsureStarted here then only forwards to
 * that start-up, which runs what was registered. Both ways of starting therefore share one path.
 */
#include "platform/gnustep/gui/Startup.h"

#include <initializer_list>

#include "platform/gnustep/Startup.h"
#include "platform/gnustep/gui/Completions.h"

namespace platform::gnustep::gui {

namespace {

void RunCompletions() {
    // The table runs from top to bottom, so a completion that relies on another's replacements
    // must stand below it. A new completion takes effect only once it is listed here.
    const std::initializer_list<void (*)()> kCompletions = {
        &completions::ExpansionToolTips,
        &completions::WindowControllerWindow,
        &completions::AttributedStringDocuments,
        &completions::ImageAndColorMembers,
        &completions::NamedSystemImages,
        &completions::ColorSpaceMembers,
        &completions::BitmapMembers,
        &completions::BitmapColorize,
        &completions::ApplicationMembers,
        &completions::TextListsAndParagraphStyles,
        &completions::TextBlocks,
        &completions::TextObjectAndLayout,
        &completions::CGImageMembers,
        &completions::MenuMembers,
        &completions::MenuClicksWherePressed,
        &completions::PasteboardMembers,
        &completions::PathMembers,
        &completions::GraphicsContextMembers,
        &completions::FontMembers,
        &completions::FontFaceGuards,
        &completions::FontTableLocking,
        &completions::ViewMembers,
        &completions::WindowMembers,
        &completions::WindowZoomAndPoint,
        &completions::WindowCloseRequests,
        &completions::ButtonEventOrder,
        &completions::KeyWindowFocus,
        &completions::ForeignDragSetup,
        &completions::WorkspaceFiles,
        &completions::WorkspaceLaunching,
        &completions::WorkspaceVolumes,
        &completions::PrinterMembers,
        &completions::RunningApplicationMembers,
    };
    // Completions return nothing, so one that leaves early, as TextBlocks does when a class is
    // missing, does not stop those after it.
    for (auto* complete : kCompletions) complete();
}

// Linked into a program, this library's completions join the headless
// start-up, which every wrapper runs before its first send.
const bool kStartupRegistered = (platform::gnustep::AddCompletions(&RunCompletions), true);

}  // namespace

void EnsureStarted() {
    (void)kStartupRegistered;
    // The completions are not called directly here: they were handed over during static
    // initialisation, so this must not be called from another static initialiser that may run
    // earlier.
    platform::gnustep::EnsureStarted();
}

}  // namespace platform::gnustep::gui
