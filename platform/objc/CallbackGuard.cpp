#include "platform/objc/CallbackGuard.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "framework/core/Immortal.h"

namespace platform::objc {

namespace {

struct HandlerSlot {
    std::mutex mutex;
    std::shared_ptr<const UnhandledExceptionHandler> handler;
};

HandlerSlot& Slot() {
    // Threads that outlive the process's end may still hand exceptions over.
    static framework::Immortal<HandlerSlot> slot;
    return slot.Get();
}

std::atomic<ThreadEndRearm> threadEndRearm{nullptr};

bool IsThreadEnd(const std::exception_ptr& exception) noexcept {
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
    auto next = handler ? std::make_shared<const UnhandledExceptionHandler>(std::move(handler)) : nullptr;
    HandlerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    std::shared_ptr<const UnhandledExceptionHandler> previous = std::exchange(slot.handler, std::move(next));
    return previous ? *previous : UnhandledExceptionHandler();
}

void SetThreadEndRearm(ThreadEndRearm rearm) noexcept { threadEndRearm.store(rearm); }

void HandUnhandledException(std::exception_ptr exception) noexcept {
    if (!exception) return;
    if (const ThreadEndRearm rearm = threadEndRearm.load(); rearm && IsThreadEnd(exception)) {
        rearm();
        return;
    }
    std::shared_ptr<const UnhandledExceptionHandler> handler;
    {
        HandlerSlot& slot = Slot();
        std::lock_guard lock(slot.mutex);
        handler = slot.handler;
    }
    if (!handler) {
        Describe(exception);
        return;
    }
    try {
        (*handler)(exception);
    } catch (...) {
        Describe(std::current_exception());
    }
}

}  // namespace platform::objc
