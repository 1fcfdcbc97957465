#include "framework/gui/Application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <typeinfo>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "framework/system/MainThread.h"
#include "framework/gui/MessageBox.h"
#include "framework/gui/Bundle.h"
#include "framework/system/Thread.h"
#include "framework/gui/Window.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/RuntimeClass.h"

namespace framework {

using appkit::NSUInteger;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

// Never destroyed: the application object lives until the process ends,
// and GNUstep's exit work may still reach it through its delegate.
std::mutex gCurrentMutex;
Immortal<Ref<Application>> gCurrent;
// The application whose loop runs (main thread only).
Application* gRunning = nullptr;

// -[applicationShouldTerminate:]: the platform's terminate: ends the process
// at once; the framework's quit runs the program's close work first.
NSUInteger ShouldTerminate(id, SEL, id) {
    if (const Ref<Application> app = Application::Current()) app->Quit(0);
    return 0;  // NSTerminateCancel
}

// -[application:openFile:] and -[application:openFiles:]: GNUstep takes the
// process's arguments for documents to open when it finishes launching, and
// without an answer of the delegate waits there for a document system the
// framework does not use. The framework's applications open no documents
// from the command line.
BOOL OpenFile(id, SEL, id, id) { return NO; }
void OpenFiles(id, SEL, id, id) {}

Class DelegateClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HBFApplicationDelegate");
        builder.AddMethod<&ShouldTerminate>(Sel<"applicationShouldTerminate:">());
        builder.AddMethod<&OpenFile>(Sel<"application:openFile:">());
        builder.AddMethod<&OpenFiles>(Sel<"application:openFiles:">());
        return builder.Register();
    }();
    return cls;
}

// A platform exception that escaped everything: GNUstep would show a modal
// panel. Describe it instead (the process ends after this handler).
void OnUncaughtPlatformException(id exception) {
    const auto e = platform::objc::PlatformException::FromObject(exception);
    std::fprintf(stderr, "Uncaught platform exception: %s\n", e.Message().c_str());
}

void Describe(const RuntimeException* error) {
    if (error != nullptr) {
        std::fprintf(stderr, "Unhandled %s: %s\n", error->FullName().c_str(), error->Message().c_str());
    } else {
        std::fprintf(stderr, "Unhandled exception of an unknown kind\n");
    }
}

// Restores the handlers that Run replaced.
struct HandlerScope {
    platform::objc::UnhandledExceptionHandler previous;
    platform::objc::UncaughtPlatformExceptionHandler previousUncaught;
    HandlerScope()
        : previous(platform::objc::SetUnhandledExceptionHandler(
              [](std::exception_ptr e) { Application::HandleException(std::move(e)); })),
          previousUncaught(platform::objc::SetUncaughtPlatformExceptionHandler(&OnUncaughtPlatformException)) {}
    ~HandlerScope() {
        platform::objc::SetUnhandledExceptionHandler(std::move(previous));
        platform::objc::SetUncaughtPlatformExceptionHandler(previousUncaught);
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

}  // namespace

Application::Application() = default;
Application::~Application() {
    if (gRunning == this) gRunning = nullptr;
}

bool Application::Event_HandleAppleEvent(const Ref<AppleEvent>&, const String&, const String&) { return false; }

bool Application::Event_UnhandledException(const RuntimeException*) { return false; }

void Application::SetCurrent(const Ref<Application>& application) {
    std::lock_guard lock(gCurrentMutex);
    gCurrent.Get() = application;
}

Ref<Application> Application::Current() {
    std::lock_guard lock(gCurrentMutex);
    return gCurrent.Get();
}

bool Application::Running() const noexcept { return gRunning == this; }

int Application::Run() {
    appkit::RequireMainThread("The event loop");
    // What AppKit autoreleases while it starts (before the loop's own pool
    // of each pass) goes to this pool, not to none.
    platform::objc::AutoreleasePool pool;
    if (!Current()) SetCurrent(Ref<Application>(SelfAs<Application>()));
    eventloop::Install();
    id app = appkit::SharedApplication();
    static const bool launched = [app] {
        id delegate = Send<id>(Send<id>(DelegateClass(), Sel<"alloc">()), Sel<"init">());
        Send<void(id)>(app, Sel<"setDelegate:">(), delegate);  // kept for the life of the process
        Send<void>(app, Sel<"finishLaunching">());
        return true;
    }();
    (void)launched;

    HandlerScope handlers;
    eventloop::SignalWatch signals([](int) {
        if (gRunning == nullptr) return;
        gRunning->DeliverAppleEvent("aevt", "quit");
        // The quit must not wait for a message box or a panel that nobody
        // is there to answer (the one open now, or one that the Close event
        // shows): they end as their cancel button ends them.
        if (gRunning != nullptr && gRunning->Quitting()) eventloop::EndModalLoops();
    });
    Application* const outer = gRunning;
    gRunning = this;
    const bool quitEarly = quitPending_;
    quitPending_ = false;
    const Ref<Application> self(SelfAs<Application>());
    MainThread::Post([self] { self->RaiseOpen(); });
    // Asked here, the quit would find no loop running yet again and only
    // mark itself pending: it is asked once the loop runs, after Open.
    if (quitEarly) MainThread::Post([self] { self->Quit(0); });
    int exitCode = 1;
    try {
        exitCode = eventloop::Run();
    } catch (...) {
        gRunning = outer;
        quitting_ = quitPending_ = false;
        throw;
    }
    gRunning = outer;
    quitting_ = quitPending_ = false;
    return exitCode;
}

void Application::RaiseOpen() {
    platform::objc::GuardCallback([this] { Event_Open(); });
}

void Application::Quit(int exitCode) {
    if (!MainThread::IsCurrent()) {
        const Ref<Application> self(SelfAs<Application>());
        MainThread::Post([self, exitCode] { self->Quit(exitCode); });
        return;
    }
    quitting_ = true;
    if (quitPending_) return;
    quitPending_ = true;
    if (!eventloop::IsRunning()) return;  // Run quits right after Open
    const Ref<Application> self(SelfAs<Application>());
    MainThread::Post([self, exitCode] { self->RunQuit(exitCode); });
}

void Application::RunQuit(int exitCode) {
    if (!quitPending_) return;
    platform::objc::GuardCallback([this] { Event_Close(); });
    for (const Ref<Window>& window : Window::OpenWindows()) {
        bool closed = false;
        platform::objc::GuardCallback([&] { closed = window->Close(); });
        if (!closed) {
            // The window kept itself open: the quit is cancelled, and the
            // program's message boxes wait for answers again.
            quitting_ = quitPending_ = false;
            eventloop::KeepModalLoops();
            return;
        }
    }
    quitPending_ = false;
    eventloop::Stop(exitCode);
}

void Application::DeliverAppleEvent(const String& eventClass, const String& eventID) {
    appkit::RequireMainThread("Apple events");
    const auto event = New<AppleEvent>(eventClass, eventID);
    const bool handled =
        platform::objc::GuardCallback([&] { return Event_HandleAppleEvent(event, eventClass, eventID); });
    if (!handled && eventClass == String("aevt") && eventID == String("quit")) Quit(0);
}

void Application::HandleException(std::exception_ptr exception) noexcept {
    if (!exception) return;
    if (!MainThread::IsCurrent()) {
        try {
            MainThread::Post([exception] { HandleException(exception); });
        } catch (...) {
            std::fprintf(stderr, "An unhandled exception could not be reported\n");
        }
        return;
    }
    Application* app = gRunning;
    Ref<Application> current;
    if (app == nullptr) {
        current = Current();
        app = current.Get();
    }
    if (app == nullptr) {
        // No application to ask: describe it.
        try {
            std::rethrow_exception(exception);
        } catch (const RuntimeException& e) {
            if (!IsControlFlowException(e)) Describe(&e);
        } catch (...) {
            Describe(nullptr);
        }
        return;
    }
    app->Report(exception);
}

void Application::Report(std::exception_ptr exception) noexcept {
    // The exception object stays alive as long as `exception` holds it, so
    // the handler runs outside any catch block (a platform exception raised
    // inside a C++ handler would end the process).
    const RuntimeException* error = nullptr;
    std::unique_ptr<RuntimeException> wrapped;
    try {
        std::rethrow_exception(exception);
    } catch (const RuntimeException& e) {
        if (IsControlFlowException(e)) return;
        error = &e;
    } catch (const std::exception& e) {
        try {
            wrapped = std::make_unique<RuntimeException>(QualifiedTypeName(typeid(e)) + ": " + e.what());
            error = wrapped.get();
        } catch (...) {
        }
    } catch (...) {
    }
    bool handled = false;
    std::exception_ptr second;
    try {
        handled = Event_UnhandledException(error);
    } catch (...) {
        second = std::current_exception();
    }
    if (handled && !second) return;
    // The framework's own report; the application cannot go on safely.
    Describe(error);
    try {
        String text = "An exception of class ";
        text += error != nullptr ? String(error->FullName()) : String("(unknown)");
        text += " was not handled.";
        if (error != nullptr && !error->Message().empty()) text += " " + String(error->Message());
        text += " The application must shut down.";
        MsgBox(text);
    } catch (...) {
    }
    try {
        if (eventloop::IsRunning()) eventloop::Stop(1);
    } catch (...) {
    }
}

int Application::VersionPart(int index) const {
    const Ref<Bundle> bundle = Bundle::Main();
    if (!bundle) return 0;
    const String version = bundle->Version();
    return static_cast<int>(version.NthFieldB(".", static_cast<size_t>(index) + 1).ValInteger());
}

int Application::MajorVersion() const { return VersionPart(0); }
int Application::MinorVersion() const { return VersionPart(1); }
int Application::BugVersion() const { return VersionPart(2); }

Ref<FolderItem> Application::ExecutableFile() const {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw IOException("The executable's path could not be read", errno);
    return New<FolderItem>(std::string(buffer, static_cast<size_t>(n)));
}

void Application::SleepCurrentThread(int64_t milliseconds) { framework::SleepCurrentThread(milliseconds); }

void Application::YieldToNextThread() { framework::YieldToNextThread(); }

}  // namespace framework
