#include "framework/gui/EventLoop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/core/Exceptions.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoop.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace framework::eventloop {

using appkit::NSUInteger;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;
namespace completions = platform::gnustep::gui::completions;

namespace {

// GNUstep's RunLoopEventType: watch a descriptor for reading.
constexpr int kReadDescriptor = 0;
constexpr NSUInteger kAnyEventMask = 0xffffffffU;
constexpr NSUInteger kApplicationDefined = 15;
constexpr NSUInteger kMouseMoved = 5;

// Written once on the main thread before a signal is watched; read by the
// signal handler.
std::atomic<int> gSignalDescriptor{-1};
std::atomic<unsigned> gPendingSignals{0};

// A quit signal that the program does not answer in time ends the process as
// the signal's default action would. The main thread may be held where it
// cannot take the signal or finish the quit: in a read or write that waits
// on a file system (a network mount that stopped answering, a FIFO that a
// library call writes to), or in a long piece of work. Answered means that
// the handler ran on the main thread, and so did everything handed to the
// main thread until then (the quit's own closing work among it): the quit
// then went on, or was declined.
constexpr int kQuitGraceMilliseconds = 5000;
std::atomic<uint64_t> gSignalsArrived{0};
std::atomic<uint64_t> gSignalsAnswered{0};
std::atomic<int> gLastSignal{0};
// Wakes the watch (an eventfd; the signal handler may write to it).
std::atomic<int> gQuitWatchDescriptor{-1};
std::atomic<bool> gQuitWatchActive{false};

struct LoopState {
    bool running = false;
    bool stopRequested = false;
    int exitCode = 0;
    std::function<void(int)> signalHandler;
};

LoopState& State() {
    static Immortal<LoopState> state;
    return state.Get();
}

void Consume() noexcept {
    const int fd = gSignalDescriptor.load(std::memory_order_acquire);
    uint64_t count = 0;
    if (fd >= 0) {
        [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);
    }
}

void WakeQuitWatch() noexcept {
    const int fd = gQuitWatchDescriptor.load(std::memory_order_acquire);
    const uint64_t one = 1;
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    }
}

void DeliverSignals() {
    const unsigned pending = gPendingSignals.exchange(0);
    if (pending == 0) return;
    // Read after the exchange: every signal whose mark was taken is counted.
    const uint64_t arrived = gSignalsArrived.load();
    const auto handler = State().signalHandler;
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        if ((pending & (1u << signalNumber)) == 0) continue;
        if (handler) handler(signalNumber);
    }
    // Answered once what the handler handed to the main thread has run.
    MainThread::Post([arrived] {
        uint64_t answered = gSignalsAnswered.load();
        while (answered < arrived && !gSignalsAnswered.compare_exchange_weak(answered, arrived)) {
        }
        WakeQuitWatch();
    });
}

[[noreturn]] void EndAsTheSignalWould(int signalNumber) noexcept {
    static constexpr char kText[] = "The program did not answer a request to quit in time; it ends.\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

// The quit watch's thread: made once, it lives as long as the process (an
// exit may come while a watch is active) and sleeps while none is.
void WatchQuits() {
    // The signals are handled by the other threads; this one must run when
    // they cannot.
    sigset_t quits;
    sigemptyset(&quits);
    sigaddset(&quits, SIGTERM);
    sigaddset(&quits, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &quits, nullptr);
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    const int fd = gQuitWatchDescriptor.load(std::memory_order_acquire);
    for (;;) {
        if (!gQuitWatchActive.load() || gSignalsAnswered.load() >= gSignalsArrived.load()) {
            deadline.reset();
        } else if (!deadline) {
            deadline = Clock::now() + std::chrono::milliseconds(kQuitGraceMilliseconds);
        }
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) EndAsTheSignalWould(gLastSignal.load());
            timeout = static_cast<int>(left);
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, timeout) > 0) {
            uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);
        }
    }
}

// -[receivedEvent:type:extra:forMode:] of the signal watcher.
void ReceivedEvent(id, SEL, void*, int, void*, id) {
    Consume();
    DeliverSignals();
}

Class WatcherClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFSignalWatcher");
        builder.AddMethod<&ReceivedEvent>(Sel<"receivedEvent:type:extra:forMode:">());
        return builder.Register();
    }();
    return cls;
}

void PostDummyEvent() {
    id event = Send<id(NSUInteger, appkit::Point, NSUInteger, double, appkit::NSInteger, id, short, appkit::NSInteger,
                       appkit::NSInteger)>(
        CachedClass<"NSEvent">(),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kApplicationDefined, appkit::Point{}, 0, 0.0, 0, nullptr, 0, 0, 0);
    Send<void(id, BOOL)>(appkit::SharedApplication(), Sel<"postEvent:atStart:">(), event, NO);
}

// GNUstep marks a window for display and draws it when its event fetch has
// an event to return. A window shown while the loop waits (the application's
// Open event runs inside the wait, as does work handed to the main thread)
// was drawn only when some X event happened to end the wait: in about half
// of the launches the main window stayed black until the first input. So the
// loop draws the windows that need it before each wait, and a window that
// comes to need display during the wait ends the wait with an event of the
// loop's own.
bool gWaiting = false;
bool gDisplayWakePosted = false;
IMP gSetViewsNeedDisplay = nullptr;

// -[NSWindow setViewsNeedDisplay:], wrapped.
void WindowSetViewsNeedDisplay(id self, SEL cmd, BOOL flag) {
    reinterpret_cast<void (*)(id, SEL, BOOL)>(reinterpret_cast<void (*)()>(gSetViewsNeedDisplay))(self, cmd, flag);
    if (flag == NO || !gWaiting || gDisplayWakePosted || !MainThread::IsCurrent()) return;
    gDisplayWakePosted = true;
    PostDummyEvent();
}

void WatchDisplayNeeds() {
    if (gSetViewsNeedDisplay != nullptr) return;
    Class window = CachedClass<"NSWindow">();
    gSetViewsNeedDisplay = class_getMethodImplementation(window, Sel<"setViewsNeedDisplay:">());
    platform::objc::ReplaceMethod(window, Sel<"setViewsNeedDisplay:">(),
                                  platform::objc::Implementation<&WindowSetViewsNeedDisplay>(),
                                  platform::objc::MethodTypes<decltype(&WindowSetViewsNeedDisplay)>().c_str());
}

void OnSignal(int signalNumber) {
    // Counted before it is marked pending (see DeliverSignals).
    gLastSignal.store(signalNumber);
    gSignalsArrived.fetch_add(1);
    WakeQuitWatch();
    gPendingSignals.fetch_or(1u << signalNumber);
    const int fd = gSignalDescriptor.load(std::memory_order_acquire);
    const uint64_t one = 1;
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    }
}

struct SavedDispositions {
    struct sigaction term {};
    struct sigaction interrupt {};
    bool active = false;
};
SavedDispositions gSaved;

}  // namespace

void Install() {
    appkit::EnsureSharedApplication();
    RunLoop::Install();
    WatchDisplayNeeds();
    static const bool installed = [] {
        // Signals get a descriptor of their own: writing to it is all that a
        // signal handler may do.
        const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) throw IOException("The event loop's signal descriptor could not be made", errno);
        gSignalDescriptor.store(fd, std::memory_order_release);
        // The watcher lives as long as the process, as the main run loop does.
        id watcher = Send<id>(Send<id>(WatcherClass(), Sel<"alloc">()), Sel<"init">());
        id runLoop = Send<id>(CachedClass<"NSRunLoop">(), Sel<"mainRunLoop">());
        for (const char* mode : {"NSDefaultRunLoopMode", "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"}) {
            id name = appkit::Constant(mode);
            if (name == nullptr) continue;
            Send<void(void*, int, id, id)>(runLoop, Sel<"addEvent:type:watcher:forMode:">(),
                                           reinterpret_cast<void*>(static_cast<intptr_t>(fd)), kReadDescriptor,
                                           watcher, name);
        }
        return true;
    }();
    (void)installed;
}

void Wake() noexcept {
    try {
        MainThread::Wake();
    } catch (...) {
    }
}

namespace {

// Draws every visible window that needs it and sends what was drawn to the
// X server.
void DisplayWindows(id app) {
    id windows = Send<id>(app, Sel<"windows">());
    const auto count = Send<NSUInteger>(windows, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        id window = Send<id(NSUInteger)>(windows, Sel<"objectAtIndex:">(), i);
        if (!Send<BOOL>(window, Sel<"isVisible">())) continue;
        if (!Send<BOOL>(window, Sel<"viewsNeedDisplay">())) continue;
        Send<void>(window, Sel<"displayIfNeeded">());
    }
    appkit::FlushDisplay();
}

// Fetches the next event (waiting up to `until`) and handles it as the
// application's loop does.
void HandleNextEvent(id app, id until, id mode) {
    // Signals and work handed to the main thread are taken at every pass,
    // not only through their run-loop sources: GNUstep returns a queued
    // event without looking at the sources, so a loop that always has an
    // event waiting (a window that asks to be drawn again at each pass, as
    // one with a toolbar does) would never see a SIGTERM or the quit that
    // follows it.
    DeliverSignals();
    if (MainThread::Pending() > 0) MainThread::Drain();
    DisplayWindows(app);
    gDisplayWakePosted = false;
    gWaiting = true;
    struct EndWait {
        ~EndWait() { gWaiting = false; }
    } endWait;
    id event = Send<id(NSUInteger, id, id, BOOL)>(app, Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(),
                                                  kAnyEventMask, until, mode, YES);
    if (event == nullptr) return;
    Send<void(id)>(app, Sel<"sendEvent:">(), event);
    if (Send<NSUInteger>(event, Sel<"type">()) != kMouseMoved) Send<void>(app, Sel<"updateWindows">());
}

}  // namespace

int Run() {
    appkit::RequireMainThread("The event loop");
    Install();
    LoopState& state = State();
    if (state.running) throw UnsupportedOperationException("The event loop is running already");
    state.running = true;
    state.stopRequested = false;
    state.exitCode = 0;
    id app = appkit::SharedApplication();
    id future = Send<id>(CachedClass<"NSDate">(), Sel<"distantFuture">());
    id mode = appkit::Constant("NSDefaultRunLoopMode");
    // GNUstep's application is running from here on, as if its own loop
    // ran: it then hands the key window on when one closes.
    struct RunningMark {
        id app;
        bool before;
        explicit RunningMark(id a) : app(a), before(completions::SetApplicationRunning(a, true)) {}
        ~RunningMark() { completions::SetApplicationRunning(app, before); }
        RunningMark(const RunningMark&) = delete;
        RunningMark& operator=(const RunningMark&) = delete;
    } runningMark(app);
    while (!state.stopRequested) {
        platform::objc::AutoreleasePool pool;
        try {
            HandleNextEvent(app, future, mode);
        } catch (...) {
            // A failure inside the platform's own event handling; ours are
            // guarded at their callbacks already.
            platform::objc::HandUnhandledException(std::current_exception());
        }
    }
    state.running = false;
    KeepModalLoops();
    return state.exitCode;
}

bool RunUntil(const std::function<bool()>& done, double seconds) {
    appkit::RequireMainThread("The event loop");
    Install();
    if (State().running) throw UnsupportedOperationException("The event loop is running already");
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    id app = appkit::SharedApplication();
    id mode = appkit::Constant("NSDefaultRunLoopMode");
    for (;;) {
        if (done && done()) return true;
        const auto now = Clock::now();
        if (now >= end) return done ? done() : false;
        const double slice = std::min(0.05, std::chrono::duration<double>(end - now).count());
        platform::objc::AutoreleasePool pool;
        try {
            HandleNextEvent(app, Send<id(double)>(CachedClass<"NSDate">(), Sel<"dateWithTimeIntervalSinceNow:">(), slice),
                            mode);
        } catch (...) {
            platform::objc::HandUnhandledException(std::current_exception());
        }
    }
}

void Stop(int exitCode) {
    appkit::RequireMainThread("The event loop");
    LoopState& state = State();
    state.exitCode = exitCode;
    if (!state.running) return;
    state.stopRequested = true;
    // A menu the user holds open runs a loop of its own inside the event
    // that opened it, and takes nothing but the pointer's events: it ends
    // first (the quit that SIGTERM asks for arrives there), or the loop
    // would never get back to look.
    completions::EndMenuTracking();
    // A modal loop (a message box shown from the Close event, say) runs
    // inside the event as well, and waits for a user.
    EndModalLoops();
}

bool IsRunning() noexcept { return State().running; }

void EndModalLoops() {
    appkit::RequireMainThread("The event loop");
    completions::SetModalSessionsEnding(true);
    // The loop (or the modal loop) waits inside the platform's event fetch:
    // give it an event to return, and wake the wait so that it looks.
    PostDummyEvent();
    Wake();
}

void KeepModalLoops() {
    appkit::RequireMainThread("The event loop");
    completions::SetModalSessionsEnding(false);
}

bool EndingModalLoops() {
    appkit::RequireMainThread("The event loop");
    return completions::ModalSessionsEnding();
}

SignalWatch::SignalWatch(std::function<void(int)> handler) {
    appkit::RequireMainThread("Signal handling");
    Install();
    if (gSaved.active) throw UnsupportedOperationException("Signals are watched already");
    static const bool watching = [] {
        const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) throw IOException("The quit watch's descriptor could not be made", errno);
        gQuitWatchDescriptor.store(fd, std::memory_order_release);
        try {
            std::thread(WatchQuits).detach();
        } catch (const std::system_error& e) {
            // No thread may be made now: nothing stays that says a watch
            // runs, and a later watch tries again.
            gQuitWatchDescriptor.store(-1, std::memory_order_release);
            ::close(fd);
            throw UnsupportedOperationException(std::string("The quit watch could not be started: ") + e.what());
        }
        return true;
    }();
    (void)watching;
    State().signalHandler = std::move(handler);
    // Signals of an earlier watch are not this one's to answer.
    gSignalsAnswered.store(gSignalsArrived.load());
    gQuitWatchActive.store(true);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &gSaved.term);
    ::sigaction(SIGINT, &action, &gSaved.interrupt);
    gSaved.active = true;
}

SignalWatch::~SignalWatch() {
    ::sigaction(SIGTERM, &gSaved.term, nullptr);
    ::sigaction(SIGINT, &gSaved.interrupt, nullptr);
    gQuitWatchActive.store(false);
    WakeQuitWatch();
    gSaved.active = false;
    State().signalHandler = nullptr;
}

}  // namespace framework::eventloop
