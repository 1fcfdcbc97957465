#include "framework/gui/AppKitSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "framework/gui/Application.h"
#include "framework/gui/PasteboardServices.h"
#include "framework/system/MainThread.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/gui/BackEndSignals.h"
#include "platform/gnustep/gui/DisplayLoss.h"
#include "platform/gnustep/gui/Startup.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Strings.h"

extern "C" {
// GNUstep's display server of the calling thread (its X11 connection here).
id GSCurrentServer(void);
// Xlib's XFlush, with the display as an opaque pointer (Xlib.h's macros
// would rewrite the framework's names), under a name of its own: a file
// compiled beside this one may declare Xlib's.
int FlushXDisplay(void* display) __asm__("XFlush");
}

namespace framework::appkit {

using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

id gSharedApplication = nullptr;

// The failure of the one start GNUstep allows, raised again at every later
// attempt. The cocoa wrapper's start may run on another thread than the
// framework's: the lock orders them.
std::mutex gStartLock;
Immortal<std::exception_ptr> gStartFailureHeld;
std::exception_ptr& gStartFailure = gStartFailureHeld.Get();

// GNUstep makes the shared application after loading the back end that the
// GSBackend default names (libgnustep-back unless set) and asserts when the
// bundle is missing or does not load. The back end's principal class exists
// exactly when one was loaded.
bool BackEndLoaded() { return platform::objc::ClassNamed("GSBackend") != nullptr; }

std::string BackEndName() {
    id defaults = Send<id>(CachedClass<"NSUserDefaults">(), Sel<"standardUserDefaults">());
    id name = defaults != nullptr
                  ? Send<id(id)>(defaults, Sel<"stringForKey:">(), platform::objc::MakeString("GSBackend").Get())
                  : nullptr;
    return name != nullptr ? platform::objc::StringToUTF8(name) : "libgnustep-back";
}

// The framework's exception for a start that failed with `e`; nullptr for
// a failure of another kind.
std::exception_ptr StartFailureOf(const platform::objc::PlatformException& e) {
    if (!BackEndLoaded()) {
        return std::make_exception_ptr(BackEndUnavailableException(
            "The GUI back end \"" + BackEndName() + "\" (the GSBackend default) could not be loaded"));
    }
    // The X11 back end raises this when it cannot open the display.
    if (e.Name() == "NSWindowServerCommunicationException") {
        return std::make_exception_ptr(DisplayUnavailableException(DisplayUnavailableMessage()));
    }
    return nullptr;
}

// Replaces each malformed UTF-8 sequence with U+FFFD.
std::string SanitizeUTF8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = length != 0 && i + length <= in.size();
        uint32_t code = 0;
        if (ok) {
            code = length == 1 ? c : c & (0x7F >> length);
            for (size_t k = 1; k < length && ok; ++k) {
                const auto next = static_cast<unsigned char>(in[i + k]);
                ok = (next & 0xC0) == 0x80;
                code = code << 6 | (next & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (code < kMinimum[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) ok = false;
        if (ok) {
            out.append(in.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

}  // namespace

// The back end opens the display that DISPLAY names.
std::string DisplayUnavailableMessage() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "The X display could not be opened: DISPLAY is not set";
    return std::string("The X display \"") + display + "\" could not be opened";
}

void RequireMainThread(std::string_view what) {
    if (!MainThread::IsCurrent()) {
        throw ThreadAccessingUIException(std::string(what) + " is only available on the main thread");
    }
}

void EnsureSharedApplication() {
    RequireMainThread("The user interface");
    if (gSharedApplication != nullptr) return;
    platform::gnustep::gui::EnsureStarted();
    // Before AppKit would start a pasteboard server with its own X bridge.
    StartPasteboardServices();
    {
        // SIGTERM and SIGINT keep the meaning they had: the loop watches
        // them while it runs.
        const platform::gnustep::gui::BackEndSignalsKept signalsKept;
        gSharedApplication = MakeSharedApplication();
    }
    platform::gnustep::gui::EndProcessWhenDisplayIsLost();
}

id MakeSharedApplication() {
    const std::lock_guard hold(gStartLock);
    if (gStartFailure) std::rethrow_exception(gStartFailure);
    id app = nullptr;
    try {
        app = Send<id>(CachedClass<"NSApplication">(), Sel<"sharedApplication">());
    } catch (const platform::objc::PlatformException& e) {
        gStartFailure = StartFailureOf(e);
        if (!gStartFailure) throw;
        std::rethrow_exception(gStartFailure);
    }
    if (app == nullptr) {
        gStartFailure = std::make_exception_ptr(DisplayUnavailableException(DisplayUnavailableMessage()));
        std::rethrow_exception(gStartFailure);
    }
    return app;
}

void RaiseStartFailure() {
    {
        const std::lock_guard hold(gStartLock);
        if (gStartFailure) std::rethrow_exception(gStartFailure);
    }
    throw DisplayUnavailableException(DisplayUnavailableMessage());
}

id SharedApplication() noexcept { return gSharedApplication; }

StrongId ToNSString(std::string_view utf8) {
    StrongId string = platform::objc::MakeString(utf8);
    if (!string && !utf8.empty()) string = platform::objc::MakeString(SanitizeUTF8(utf8));
    return string;
}

StrongId ToNSString(const String& text) { return ToNSString(std::string_view(text.ToUTF8())); }

String FromNSString(id string) { return String(platform::objc::StringToUTF8(string)); }

id ToNSColor(Color color) {
    return Send<id(double, double, double, double)>(CachedClass<"NSColor">(),
                                                    Sel<"colorWithCalibratedRed:green:blue:alpha:">(),
                                                    color.Red() / 255.0, color.Green() / 255.0, color.Blue() / 255.0,
                                                    (255 - color.Alpha()) / 255.0);
}

Color FromNSColor(id color) {
    if (color == nullptr) return Color();
    id rgb = Send<id(id)>(color, Sel<"colorUsingColorSpaceName:">(), Constant("NSCalibratedRGBColorSpace"));
    if (rgb == nullptr) return Color();
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return Color(byte(Send<double>(rgb, Sel<"redComponent">())), byte(Send<double>(rgb, Sel<"greenComponent">())),
                 byte(Send<double>(rgb, Sel<"blueComponent">())),
                 static_cast<uint8_t>(255 - byte(Send<double>(rgb, Sel<"alphaComponent">()))));
}

id Constant(const char* symbol) {
    auto* address = static_cast<id*>(platform::gnustep::FindSymbol(symbol, "Cocoa.framework"));
    return address != nullptr ? *address : nullptr;
}

id ArrayOf(std::initializer_list<id> objects) {
    return Send<id(const id*, NSUInteger)>(CachedClass<"NSArray">(), Sel<"arrayWithObjects:count:">(),
                                           objects.begin(), objects.size());
}

double MainScreenHeight() {
    id screen = Send<id>(CachedClass<"NSScreen">(), Sel<"mainScreen">());
    return Send<Rect>(screen, Sel<"frame">()).size.height;
}

unsigned long XWindowOf(id window) {
    if (window == nullptr) return 0;
    const auto number = static_cast<int>(Send<NSInteger>(window, Sel<"windowNumber">()));
    if (number <= 0) return 0;
    // The X11 back end answers the window's X11 id as its device.
    return reinterpret_cast<unsigned long>(Send<void*(int)>(GSCurrentServer(), Sel<"windowDevice:">(), number));
}

void FlushDisplay() {
    id server = GSCurrentServer();
    if (server == nullptr) return;
    if (void* display = Send<void*>(server, Sel<"serverDevice">())) FlushXDisplay(display);
}

}  // namespace framework::appkit
