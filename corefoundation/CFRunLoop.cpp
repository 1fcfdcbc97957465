/*
 * Wraps the platform's run loops and adds, removes and finds sources in them. Functions and mode
 * constants are looked up by name in the Carbon bundle when a member is called, while the type
 * identifiers are asked once and kept in statics. The three source members work in the common
 * modes and do nothing, or answer False, when the loop, the source or the mode constant is
 * missing.
 */
#include "corefoundation/CFRunLoop.h"

#include <mutex>

#include "corefoundation/CFBundle.h"
#include "corefoundation/Functions.h"
#include "corefoundation/Once.h"
#include "framework/core/Exceptions.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;

namespace {

// A mode constant of the Carbon bundle, read through (nullptr when absent).
void* ModeConstant(const char* name) {
    const Ref<CFBundle> bundle = Carbon::Bundle();
    if (bundle.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bundle\" is Nil");
    // The symbol is a variable that holds the mode string, so the lookup gives the variable's
    // address and one more read gives the mode.
    void* const* address = static_cast<void* const*>(bundle->DataPointerNotRetained(name));
    return address == nullptr ? nullptr : *address;
}

// Whether the loop and the source both hold a reference, the source tested
// first.
bool BothHeld(const CFRunLoop& loop, const Ref<CFRunLoopSource>& source) {
    // IsNil comes first because IsEmpty needs an object to be called on.
    if (source.IsNil() || source->IsEmpty()) return false;
    return !loop.IsEmpty();
}

// CFRunLoopAddSource and CFRunLoopRemoveSource.
template <platform::objc::Name Function>
void CallInCommonModes(const CFRunLoop& loop, const Ref<CFRunLoopSource>& source) {
    // Leaving here spares an empty call the function lookup and the bundle, so it cannot fail on
    // either.
    if (!BothHeld(loop, source)) return;
    // Adding and removing take the same arguments, so the signature of one serves both.
    const auto function = detail::Carbon<Function, decltype(::CFRunLoopAddSource)>();
    const auto rl = static_cast<::CFRunLoopRef>(loop.Handle().p);
    const auto src = static_cast<::CFRunLoopSourceRef>(source->Handle().p);
    // The platform never gets a nil mode: without the constant, nothing
    // happens.
    void* const mode = ModeConstant("kCFRunLoopCommonModes");
    if (mode != nullptr) function(rl, src, static_cast<::CFRunLoopMode>(mode));
}

// CFRunLoopGetCurrent and CFRunLoopGetMain.
template <platform::objc::Name Function>
Ref<CFRunLoop> LoopOf() {
    const auto get = detail::Carbon<Function, decltype(::CFRunLoopGetCurrent)>();
    // A "Get" function hands over no ownership, hence false: taking the reference as owned would
    // release a loop that the thread still uses.
    return New<CFRunLoop>(CFTypeRef{get()}, false);
}

template <platform::objc::Name Function>
uint64_t TypeIDOnce(std::once_flag& flag, uint64_t& value) {
    // Flag and value are the caller's statics and must belong together, one pair for each
    // Function; a shared pair would give one class the other's identifier.
    return detail::ComputeOnce(flag, value, [] {
        const auto get = detail::Carbon<Function, decltype(::CFRunLoopGetTypeID)>();
        return static_cast<uint64_t>(get());
    });
}

}  // namespace

uint64_t CFRunLoopSource::ClassID() {
    static std::once_flag flag;
    static uint64_t id = 0;
    return TypeIDOnce<"CFRunLoopSourceGetTypeID">(flag, id);
}

uint64_t CFRunLoop::ClassID() {
    static std::once_flag flag;
    static uint64_t id = 0;
    return TypeIDOnce<"CFRunLoopGetTypeID">(flag, id);
}

Ref<CFRunLoop> CFRunLoop::Current() { return LoopOf<"CFRunLoopGetCurrent">(); }
Ref<CFRunLoop> CFRunLoop::Main() { return LoopOf<"CFRunLoopGetMain">(); }

void* CFRunLoop::DefaultMode() { return ModeConstant("kCFRunLoopDefaultMode"); }
void* CFRunLoop::CFRunLoopCommonModes() { return ModeConstant("kCFRunLoopCommonModes"); }

void CFRunLoop::AddSource(const Ref<CFRunLoopSource>& source) {
    CallInCommonModes<"CFRunLoopAddSource">(*this, source);
}

void CFRunLoop::RemoveSource(const Ref<CFRunLoopSource>& source) {
    CallInCommonModes<"CFRunLoopRemoveSource">(*this, source);
}

bool CFRunLoop::ContainsSource(const Ref<CFRunLoopSource>& source) {
    if (IsEmpty() || source.IsNil() || source->IsEmpty()) return false;
    const auto contains = detail::Carbon<"CFRunLoopContainsSource", decltype(::CFRunLoopContainsSource)>();
    void* const mode = CFRunLoopCommonModes();
    // AddSource adds nothing without the constant either, so False agrees with it.
    if (mode == nullptr) return false;
    return contains(static_cast<::CFRunLoopRef>(Handle().p), static_cast<::CFRunLoopSourceRef>(source->Handle().p),
                    static_cast<::CFRunLoopMode>(mode)) != 0;
}

}  // namespace CoreFoundation
