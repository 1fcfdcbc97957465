#include "platform/gnustep/Startup.h"

#include "platform/gnustep/Completions.h"

namespace platform::gnustep {

namespace {

constexpr void (*kCompletions[])() = {
    &completions::ProcessInfoVersion,
    &completions::ErrorHelpAnchor,
    &completions::CalendarAnswers,
    &completions::DefaultsAnswers,
    &completions::TimeZoneAnswers,
    &completions::LocaleAnswers,
    &completions::FormatterAnswers,
    &completions::ProcessInfoState,
    &completions::HostLookup,
    &completions::FileWrapperURLs,
    &completions::FileAttributes,
    &completions::SetKeyValueCoding,
    &completions::PropertyListFiles,
    &completions::StringComparisons,
    &completions::CharacterSetBitmaps,
    &completions::URLResources,
    &completions::RunLoopCFRunLoop,
    &completions::BundleLayout,
    &completions::TXTRecords,
};

}  // namespace

void EnsureStarted() {
    // A completion that throws leaves the flag unset: the next call tries again.
    static const bool done = [] {
        for (auto* complete : kCompletions) complete();
        return true;
    }();
    (void)done;
}

}  // namespace platform::gnustep
