#include "platform/gnustep/Startup.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/Completions.h"
#include "platform/objc/AutoreleasePool.h"

namespace platform::gnustep {

namespace {

constexpr void (*kCompletions[])() = {
    &completions::StringCharacters,
    &completions::ProcessInfoVersion,
    &completions::ErrorHelpAnchor,
    &completions::CalendarAnswers,
    &completions::DefaultsAnswers,
    &completions::TimeZoneAnswers,
    &completions::SystemTimeZoneAnswers,
    &completions::LocaleAnswers,
    &completions::FormatterAnswers,
    &completions::ProcessInfoState,
    &completions::HostLookup,
    &completions::FileWrapperURLs,
    &completions::FileAttributes,
    &completions::SetKeyValueCoding,
    &completions::DictionaryHashes,
    &completions::PropertyListFiles,
    &completions::StringComparisons,
    &completions::CharacterSetBitmaps,
    &completions::URLResources,
    &completions::URLLoading,
    &completions::RunLoopCFRunLoop,
    &completions::RunLoopTriggeredInput,
    &completions::BundleLayout,
    &completions::DateDescriptions,
    &completions::NumberEquality,
    &completions::CollectionNesting,
    &completions::TXTRecords,
    &completions::NetServiceDaemon,
};

// Completion sets added by libraries above, not run yet. Function-local so
// that a static initialiser of another library can add to them first.
struct Added {
    // Recursive: a completion may reach EnsureStarted through the lookups it
    // uses.
    std::recursive_mutex mutex;
    std::vector<void (*)()> pending;
    std::atomic<bool> any{false};
};
Added& AddedSets() {
    static framework::Immortal<Added> added;
    return added.Get();
}

void RunAdded() {
    Added& added = AddedSets();
    std::lock_guard lock(added.mutex);
    const platform::objc::AutoreleasePool pool;
    while (!added.pending.empty()) {
        auto* complete = added.pending.front();
        added.pending.erase(added.pending.begin());
        try {
            complete();
        } catch (...) {
            // A set that throws stays pending: the next call tries again.
            added.pending.insert(added.pending.begin(), complete);
            throw;
        }
    }
    added.any.store(false, std::memory_order_release);
}

// Set once every completion added so far has run, so that the common call
// (one per wrapper made) is a single load; cleared when a set is added.
std::atomic<bool> startupCompleted{false};

}  // namespace

void AddCompletions(void (*complete)()) noexcept {
    Added& added = AddedSets();
    std::lock_guard lock(added.mutex);
    added.pending.push_back(complete);
    added.any.store(true, std::memory_order_release);
    startupCompleted.store(false, std::memory_order_release);
}

void EnsureStarted() {
    if (startupCompleted.load(std::memory_order_acquire)) return;
    // A completion that throws leaves the flag unset: the next call tries again.
    static const bool done = [] {
        // Completions make and autorelease platform objects. Without a pool
        // of the caller's, GNUstep reports each with NSLog, whose own
        // objects are autoreleased again: a recursion that ends the process.
        const platform::objc::AutoreleasePool pool;
        for (auto* complete : kCompletions) complete();
        return true;
    }();
    (void)done;
    Added& added = AddedSets();
    if (added.any.load(std::memory_order_acquire)) RunAdded();
    // Under the sets' lock: a set added meanwhile keeps the flag clear.
    std::lock_guard lock(added.mutex);
    if (!added.any.load(std::memory_order_relaxed)) startupCompleted.store(true, std::memory_order_release);
}

}  // namespace platform::gnustep
