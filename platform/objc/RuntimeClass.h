// Classes made at run time: allocate, add methods and protocols, register.
// Method implementations written in C++ run behind the callback guard.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::objc {

namespace detail {
// Unguarded: the arguments and result converted from and to their call
// types, nothing else.
template <auto F, class Fn = decltype(F)>
struct Trampoline;
template <auto F, class R, class... A>
struct Trampoline<F, R (*)(id, SEL, A...)> {
    static CallType<R> Call(id self, SEL cmd, CallType<A>... args) {
        if constexpr (std::is_void_v<R>) {
            F(self, cmd, FromCallType<A>(args)...);
        } else {
            return ToCallType<R>(F(self, cmd, FromCallType<A>(args)...));
        }
    }
};

template <auto F, class Fn = decltype(F)>
struct GuardedImplementation;
// Made with the call types of its structures (Runtime.h), as every send
// calls it: the unguarded trampoline inside the guard.
template <auto F, class R, class... A>
struct GuardedImplementation<F, R (*)(id, SEL, A...)> {
    static CallType<R> Call(id self, SEL cmd, CallType<A>... args) {
        return GuardCallback([&] { return Trampoline<F>::Call(self, cmd, args...); });
    }
};
}  // namespace detail

// The implementation `F` (a function `R (*)(id self, SEL _cmd, A...)`) as an
// IMP that sends call with the call types of its structures and one-byte
// integers; no guard (exceptions pass).
template <auto F>
IMP Imp() {
    if constexpr ((std::is_same_v<decltype(F), decltype(&detail::Trampoline<F>::Call)>)) {
        return AsImp(F);
    } else {
        return AsImp(&detail::Trampoline<F>::Call);
    }
}

// The implementation `F` (a function `R (*)(id self, SEL _cmd, A...)`) as an
// IMP that the platform can call: exceptions stop at its edge.
template <auto F>
IMP Implementation() {
    return AsImp(&detail::GuardedImplementation<F>::Call);
}

// Makes one class. The builder disposes of a class that it did not register.
class ClassBuilder {
public:
    // A class named `name` below `superclass`. A null superclass (a new root
    // class, which GNUstep cannot message) raises InvalidArgumentException;
    // a name that a class already has leaves the builder invalid.
    ClassBuilder(Class superclass, const std::string& name);
    ~ClassBuilder();
    ClassBuilder(const ClassBuilder&) = delete;
    ClassBuilder& operator=(const ClassBuilder&) = delete;

    bool IsValid() const noexcept { return class_ != nullptr; }

    // False when the class already has the method or the builder is invalid.
    bool AddMethod(SEL selector, IMP implementation, const std::string& types);
    // Adds the guarded C++ function `F`, with method types from its signature.
    template <auto F>
    bool AddMethod(SEL selector) {
        return AddMethod(selector, Implementation<F>(), MethodTypes<decltype(F)>());
    }
    // False when no protocol of that name exists at run time (most delegate
    // protocols do not) or the class already adopts it.
    bool AddProtocol(const char* name);
    // Adds an instance variable that holds one `T` (before Register): how a
    // class made at run time keeps C++ state in its instances. False when
    // the builder is invalid or the class has a variable of that name.
    template <class T>
    bool AddInstanceVariable(const char* name) {
        static_assert(std::is_trivially_copyable_v<T>, "instance variables are raw memory: trivially copyable only");
        return AddInstanceVariable(name, sizeof(T), alignof(T), EncodeType<T>());
    }
    bool AddInstanceVariable(const char* name, size_t size, size_t alignment, const std::string& type);

    // Registers the class and answers it (nullptr for an invalid builder).
    // Methods can still be added to a registered class with AddMethod below.
    Class Register();

private:
    Class class_ = nullptr;
    bool registered_ = false;
};

// Adds a method to a registered class (for a class method, pass the meta
// class: object_getClass(AsId(cls))). False when the class already has one.
bool AddMethod(Class cls, SEL selector, IMP implementation, const std::string& types);
template <auto F>
bool AddMethod(Class cls, SEL selector) {
    return AddMethod(cls, selector, Implementation<F>(), MethodTypes<decltype(F)>());
}
// Sets the class's own implementation of the selector, adding it when the
// class lacks one; answers the implementation it replaced (or nullptr).
IMP ReplaceMethod(Class cls, SEL selector, IMP implementation, const std::string& types);
// Has the runtime install the class's dispatch table (a meta class's for
// class methods), as the first message to it would, sending +initialize.
// Before a method of a class is set anew: GCC's runtime writes the new
// implementation into the class's table, and the table of a class not yet
// messaged is the one the runtime shares among all such classes (and whose
// pieces tables made from it share): every class then answered the
// selector with it (measured: NSDateFormatter's dealloc replaced before the
// first formatter became NSBundle's and NSMutableString's dealloc, whose
// super call came back into it without end).
void InstallDispatchTable(Class cls, SEL selector);
// Adopts a protocol known to the runtime; false when there is none.
bool AddProtocol(Class cls, const char* name);

// The byte offset of the instance variable `name` in instances of `cls`
// (found along its superclass chain); -1 when there is none.
ptrdiff_t InstanceVariableOffset(Class cls, const char* name);
// The superclass's implementation of a selector, for a method that extends
// its superclass's (a -dealloc that frees C++ state, then deallocates).
IMP SuperImplementation(Class cls, SEL selector);

}  // namespace platform::objc
