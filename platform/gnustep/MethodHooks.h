// Completions that take over a GNUstep method in every class that defines
// it. They run inside GNUstep's own calls, so they never use the typed send
// (which turns platform exceptions into C++ ones): they call implementations
// directly, and a platform exception raised there passes through them to
// the platform's caller as it would have.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/objc/Runtime.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep {

// A message through the receiver's implementation.
// Structures are passed as their call types (Runtime.h), as every
// implementation made here takes them.
template <class R, class... A>
R Msg(id receiver, SEL selector, A... args) {
    using Function = objc::CallType<R> (*)(id, SEL, objc::CallType<A>...);
    if constexpr (std::is_void_v<R>) {
        objc::detail::AsFunction<Function>(objc_msg_lookup(receiver, selector))(receiver, selector,
                                                                                 objc::ToCallType<A>(args)...);
    } else {
        return objc::FromCallType<R>(objc::detail::AsFunction<Function>(objc_msg_lookup(receiver, selector))(
            receiver, selector, objc::ToCallType<A>(args)...));
    }
}

// Raises a platform exception of that name and reason from inside a hook.
[[noreturn]] inline void RaisePlatform(const char* name, const char* reason) {
    const auto text = [](const char* utf8) {
        return Msg<id, const char*>(objc::AsId(objc_getClass("NSString")), sel_registerName("stringWithUTF8String:"),
                                    utf8);
    };
    const id exception = Msg<id, id, id, id>(objc::AsId(objc_getClass("NSException")),
                                             sel_registerName("exceptionWithName:reason:userInfo:"), text(name),
                                             text(reason), nullptr);
    Msg<void>(exception, sel_registerName("raise"));
    std::abort();  // raise does not return
}

// GNUstep's NSFastEnumerationState.
struct FastEnumerationState {
    unsigned long state;
    id* itemsPtr;
    unsigned long* mutationsPtr;
    unsigned long extra[5];
};

// Calls `each` with every element of a collection (a dictionary's keys) by
// fast enumeration, which walks GNUstep's storage without an enumerator
// object (nothing autoreleased).
template <class F>
void ForEachElement(id collection, F&& each) {
    static SEL const enumerate = sel_registerName("countByEnumeratingWithState:objects:count:");
    FastEnumerationState state{};
    id buffer[16];
    for (;;) {
        const auto n = Msg<unsigned long, FastEnumerationState*, id*, unsigned long>(collection, enumerate, &state,
                                                                                    buffer, 16);
        if (n == 0) return;
        for (unsigned long i = 0; i < n; ++i) each(state.itemsPtr[i]);
    }
}

// A call of one implementation.
template <class R, class... A>
R CallImp(IMP implementation, id receiver, SEL selector, A... args) {
    using Function = objc::CallType<R> (*)(id, SEL, objc::CallType<A>...);
    if constexpr (std::is_void_v<R>) {
        objc::detail::AsFunction<Function>(implementation)(receiver, selector, objc::ToCallType<A>(args)...);
    } else {
        return objc::FromCallType<R>(
            objc::detail::AsFunction<Function>(implementation)(receiver, selector, objc::ToCallType<A>(args)...));
    }
}

// `Run` (a function `R (*)(IMP original, id self, SEL cmd, A...)`) in place
// of the selector's implementation in each class that defines it: each
// class gets a hook of its own that hands `Run` the implementation it
// replaced, so a call to super still reaches the right one.
template <auto Run, class Fn = decltype(Run)>
struct MethodHooks;
template <auto Run, class R, class... A>
struct MethodHooks<Run, R (*)(IMP, id, SEL, A...)> {
    static constexpr size_t kSlots = 16;
    static inline std::array<IMP, kSlots> originals{};

    // Made with the call types of its structures, as every send calls it.
    template <size_t Slot>
    static objc::CallType<R> Hook(id self, SEL cmd, objc::CallType<A>... args) {
        if constexpr (std::is_void_v<R>) {
            Run(originals[Slot], self, cmd, objc::FromCallType<A>(args)...);
        } else {
            return objc::ToCallType<R>(Run(originals[Slot], self, cmd, objc::FromCallType<A>(args)...));
        }
    }
    template <size_t... Slot>
    static constexpr std::array<IMP (*)(), kSlots> Makers(std::index_sequence<Slot...>) {
        return {[]() { return objc::AsImp(&Hook<Slot>); }...};
    }

    // Every class below `base` (itself included) whose own method list
    // has the selector (its meta class's for a class method). A class that
    // inherits the method gets its definer's hook as a method of its own:
    // GCC's runtime keeps a copied implementation in the dispatch table of
    // a subclass that was already messaged. Answers the number of classes
    // that define the method.
    static size_t Install(Class base, SEL selector, bool classMethod) {
        static constexpr auto makers = Makers(std::make_index_sequence<kSlots>());
        int count = objc_getClassList(nullptr, 0);
        const auto classes = std::make_unique<Class[]>(static_cast<size_t>(count));
        count = objc_getClassList(classes.get(), count);
        auto ownerOf = [&](Class cls) { return classMethod ? object_getClass(objc::AsId(cls)) : cls; };
        auto isBelowBase = [&](Class cls) {
            for (Class c = cls; c != nullptr; c = class_getSuperclass(c)) {
                if (c == base) return true;
            }
            return false;
        };
        std::array<Class, kSlots> definers{};
        std::array<const char*, kSlots> types{};
        size_t slots = 0;
        for (int i = 0; i < count && slots < kSlots; ++i) {
            Class cls = classes[static_cast<size_t>(i)];
            if (!isBelowBase(cls)) continue;
            unsigned n = 0;
            Method* methods = class_copyMethodList(ownerOf(cls), &n);
            for (unsigned k = 0; k < n; ++k) {
                if (!sel_isEqual(method_getName(methods[k]), selector)) continue;
                definers[slots] = cls;
                types[slots] = method_getTypeEncoding(methods[k]);
                objc::InstallDispatchTable(ownerOf(cls), selector);
                originals[slots] = method_setImplementation(methods[k], makers[slots]());
                ++slots;
                break;
            }
            std::free(methods);
        }
        for (int i = 0; i < count; ++i) {
            Class cls = classes[static_cast<size_t>(i)];
            if (!isBelowBase(cls)) continue;
            for (Class c = cls; c != nullptr; c = class_getSuperclass(c)) {
                const auto* found = std::find(definers.begin(), definers.begin() + slots, c);
                if (found == definers.begin() + slots) continue;
                const auto slot = static_cast<size_t>(found - definers.begin());
                // Fails, as it should, for the definer itself.
                class_addMethod(ownerOf(cls), selector, makers[slot](), types[slot]);
                break;
            }
        }
        return slots;
    }
};

}  // namespace platform::gnustep
