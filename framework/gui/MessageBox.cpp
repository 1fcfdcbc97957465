#include "framework/gui/MessageBox.h"

#include <mutex>
#include <utility>

#include "framework/gui/AppKitSupport.h"
#include "framework/gui/EventLoop.h"
#include "platform/objc/AutoreleasePool.h"

namespace framework {

using appkit::NSInteger;
using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

std::mutex gHookMutex;
testing::MessageBoxHook gHook;

testing::MessageBoxHook CurrentHook() {
    std::lock_guard lock(gHookMutex);
    return gHook;
}

}  // namespace

int MsgBox(const String& message) {
    appkit::RequireMainThread("MsgBox");
    if (const auto hook = CurrentHook()) return hook(message);
    eventloop::Install();
    platform::objc::AutoreleasePool pool;
    platform::objc::StrongId alert =
        platform::objc::StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSAlert">(), Sel<"alloc">()), Sel<"init">()));
    const auto text = appkit::ToNSString(message);
    const auto ok = appkit::ToNSString(std::string_view("OK"));
    // The message text is no format: a "%" in it shows as it is.
    Send<void(id)>(alert.Get(), Sel<"setMessageText:">(), text.Get());
    Send<id(id)>(alert.Get(), Sel<"addButtonWithTitle:">(), ok.Get());
    Send<NSInteger>(alert.Get(), Sel<"runModal">());
    return 1;
}

void Beep() {
    appkit::RequireMainThread("Beep");
    appkit::EnsureSharedApplication();
    // NSBeep is an inline of GNUstep's headers: the graphics context beeps.
    id context = Send<id>(CachedClass<"NSGraphicsContext">(), Sel<"currentContext">());
    Send<void>(context, Sel<"NSBeep">());
}

namespace testing {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(gHookMutex);
    return std::exchange(gHook, std::move(hook));
}

MessageBoxRecorder::MessageBoxRecorder(int answer)
    : previous_(SetMessageBoxHook([this, answer](const String& message) {
          messages_.push_back(message);
          return answer;
      })) {}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(std::move(previous_)); }

}  // namespace testing

}  // namespace framework
