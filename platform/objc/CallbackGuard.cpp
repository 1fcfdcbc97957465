/*
 * Sorts exceptions caught at callback edges. A thread's end goes to the re-arm function when one
 * is set. Everything else goes to the installed handler, or is described on standard error when
 * the slot is empty. The slot and the re-arm pointer are shared by the whole process.
 */
#include "platform/objc/CallbackGuard.h"

#include <atomic>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "framework/core/HandlerSlot.h"
#include "framework/core/Immortal.h"

namespace platform::objc {

namespace {

using Slot = framework::HandlerSlot<void(std::exception_ptr)>;

Slot& Handler() {
    // Threads that outlive the process's end may still hand exceptions over.
    static framework::Immortal<Slot> slot;
    return slot.Get();
}

std::atomic<ThreadEndRearm> threadEndRearm{nullptr};

bool IsThreadEnd(const std::exception_ptr& exception) noexcept {
    // An exception_ptr cannot be inspected directly, so it is thrown again and the catch clauses
    // tell its type.
    try {
        std::rethrow_exception(exception);
    } catch (const framework::ThreadEndException&) {
        return true;
    } catch (...) {
        return false;
    }
}

void Describe(const std::exception_ptr& exception) noexcept {
    try {
        std::rethrow_exception(exception);
    } catch (const framework::RuntimeException& e) {
        if (framework::IsControlFlowException(e)) return;
        std::fprintf(stderr, "Unhandled exception %s: %s\n", e.FullName().c_str(), e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception %s: %s\n", framework::QualifiedTypeName(typeid(e)).c_str(),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception of an unknown kind\n");
    }
}

}  // namespace

UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
    return Handler().Exchange(std::move(handler));
}

void SetThreadEndRearm(ThreadEndRearm rearm) noexcept { threadEndRearm.store(rearm); }

void HandUnhandledException(std::exception_ptr exception) noexcept {
    if (!exception) return;
    // Loaded once, so the pointer tested is the one called even if another thread stores nullptr
    // in between. With no re-arm set, a thread's end takes the ordinary path below.
    if (const ThreadEndRearm rearm = threadEndRearm.load(); rearm && IsThreadEnd(exception)) {
        rearm();
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const Slot handler = Handler();
    if (!handler) {
        Describe(exception);
        return;
    }
    // An exception leaving this noexcept function would terminate the process. What gets described
    // is the handler's own exception, not the one it was given.
    try {
        handler(exception);
    } catch (...) {
        Describe(std::current_exception());
    }
}

}  // namespace platform::objc
