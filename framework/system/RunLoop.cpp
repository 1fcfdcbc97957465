#include "framework/system/RunLoop.h"

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "framework/system/Deadline.h"
#include "framework/system/FileDescriptor.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoopSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework {

namespace objc = platform::objc;

namespace {

// The wake-up signal: an event counter that any thread, the main thread
// included, makes readable. Watched by the main run loop, it ends the loop's
// wait for input whatever the loop is doing at that moment (firing a timer,
// waiting in a modal window's event loop).
class WakeSignal {
public:
    WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!fd_) throw UnsupportedOperationException("No wake-up descriptor for the main run loop");
    }
    int Fd() const noexcept { return fd_.Get(); }
    void Raise() const noexcept {
        const uint64_t one = 1;
        // A full counter is readable already: nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd_.Get(), &one, sizeof one);
    }
    void Clear() const noexcept {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd_.Get(), &count, sizeof count);
    }

private:
    detail::FileDescriptor fd_;
};

WakeSignal& Signal() {
    // Never destroyed: threads still running at the process's end may post.
    static Immortal<WakeSignal> signal;
    return signal.Get();
}

// -receivedEvent:type:extra:forMode: of the run loop's watcher protocol.
void SignalReceived(id, SEL, void*, int, void*, id) {
    Signal().Clear();
    MainThread::Drain();
}

// The watcher, kept for the life of the process: the run loop does not
// retain it, and may fire it until the process ends.
objc::StrongId& Watcher() {
    static Immortal<objc::StrongId> watcher;
    return watcher.Get();
}

std::atomic<bool> installed{false};

}  // namespace

namespace runloop_detail {

id ModeNamed(const char* symbol) {
    // The mode names are the libraries' exported string objects; AppKit's
    // are there only when the program links it.
    auto* variable = static_cast<id*>(::dlsym(RTLD_DEFAULT, symbol));
    return variable ? *variable : nullptr;
}

id DefaultMode() { return ModeNamed("NSDefaultRunLoopMode"); }

const objc::StrongId& ActiveModes() {
    static const Immortal<objc::StrongId> modes([] {
        objc::AutoreleasePool pool;
        std::vector<id> names;
        for (const char* symbol : {"NSDefaultRunLoopMode", "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"}) {
            if (id mode = ModeNamed(symbol)) names.push_back(mode);
        }
        if (names.empty()) throw UnsupportedOperationException("The platform's run-loop modes were not found");
        id array = objc::Send<id(const id*, objc::NSUInteger)>(objc::CachedClass<"NSArray">(), "arrayWithObjects:count:",
                                                               names.data(), names.size());
        return objc::StrongId::Retain(array);
    }());
    return modes.Get();
}

Class MakeClass(const char* name, SEL selector, IMP implementation, const std::string& types) {
    objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), name);
    if (!builder.IsValid()) {
        // Made already (by another copy of the library in this process).
        if (Class existing = objc::ClassNamed(name)) return existing;
        throw UnsupportedOperationException(std::string("The class ") + name + " could not be made");
    }
    builder.AddMethod(selector, implementation, types);
    return builder.Register();
}

objc::StrongId NewInstance(Class cls) {
    return objc::StrongId::Adopt(objc::Send<id>(objc::Send<id>(cls, "alloc"), "init"));
}

}  // namespace runloop_detail

namespace RunLoop {

void Install() {
    if (!MainThread::IsCurrent()) throw UnsupportedOperationException("The run loop is installed on the main thread");
    static std::once_flag once;
    std::call_once(once, [] {
        objc::AutoreleasePool pool;
        // Asking for the main run loop here also makes GNUstep take this
        // thread as its main thread before any other thread touches it.
        id loop = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "mainRunLoop");
        Class cls = runloop_detail::MakeClass("HostbindMainThreadSource",
                                              objc::Sel<"receivedEvent:type:extra:forMode:">(),
                                              objc::Implementation<&SignalReceived>(),
                                              objc::MethodTypes<decltype(&SignalReceived)>());
        Watcher() = runloop_detail::NewInstance(cls);
        id modes = runloop_detail::ActiveModes().Get();
        const auto count = objc::Send<objc::NSUInteger>(modes, "count");
        // The descriptor is the watched "data"; 0 is the readable-descriptor kind.
        void* data = reinterpret_cast<void*>(static_cast<intptr_t>(Signal().Fd()));
        constexpr int kReadableDescriptor = 0;
        for (objc::NSUInteger i = 0; i < count; ++i) {
            objc::Send<void(void*, int, id, id)>(loop, "addEvent:type:watcher:forMode:", data, kReadableDescriptor,
                                                 Watcher().Get(),
                                                 objc::Send<id(objc::NSUInteger)>(modes, "objectAtIndex:", i));
        }
        installed = true;
    });
    // The application's event loop may have installed a waker of its own,
    // which serves as well.
    if (!MainThread::HasWaker()) MainThread::SetWaker([] { Signal().Raise(); });
}

bool IsInstalled() noexcept { return installed; }

bool RunUntil(const std::function<bool()>& done, double seconds) {
    if (!MainThread::IsCurrent()) throw UnsupportedOperationException("The main run loop runs on the main thread");
    // Not a number, or 0 or less: one look at `done`.
    const detail::Deadline end = seconds > 0 ? detail::DeadlineAfterSeconds(seconds) : detail::SteadyClock::now();
    id mode = runloop_detail::DefaultMode();
    for (;;) {
        if (done && done()) return true;
        const auto now = detail::SteadyClock::now();
        if (detail::HasPassed(end, now)) return done ? done() : false;
        const double slice = end ? std::min(0.05, std::chrono::duration<double>(*end - now).count()) : 0.05;
        bool ran;
        {
            objc::AutoreleasePool pool;
            id loop = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "currentRunLoop");
            id limit = objc::Send<id(double)>(objc::CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", slice);
            ran = objc::Send<BOOL(id, id)>(loop, "runMode:beforeDate:", mode, limit) != 0;
        }
        // A loop without sources returns at once: without a waker, queued work
        // is drained here instead.
        if (!ran) MainThread::WaitAndDrain(static_cast<int64_t>(slice * 1000) + 1);
    }
}

void RunFor(double seconds) { RunUntil(nullptr, seconds); }

}  // namespace RunLoop

}  // namespace framework
