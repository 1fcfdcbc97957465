/*
 * Looks up classes and selectors by name, walks class chains and swaps the platform's
 * uncaught-exception handler. Null names and selectors are answered here and do not reach the
 * runtime. The chain walks read class names through runtime functions, without sending the object
 * a message.
 */
#include "platform/objc/Runtime.h"

#include "platform/objc/Send.h"

extern "C" {
// GNUstep's functions, declared with `id` for their NSString arguments.
Class NSClassFromString(id name);
SEL NSSelectorFromString(id name);
using HostbindUncaughtHandler = void(id);
HostbindUncaughtHandler* NSGetUncaughtExceptionHandler();
void NSSetUncaughtExceptionHandler(HostbindUncaughtHandler* handler);
}

namespace platform::objc {

SEL Selector(const char* name) { return name ? sel_registerName(name) : nullptr; }

Class ClassNamed(const char* name) { return name ? objc_lookUpClass(name) : nullptr; }

Class ClassFromString(id name) { return name ? ::NSClassFromString(name) : nullptr; }

SEL SelectorFromString(id name) { return name ? ::NSSelectorFromString(name) : nullptr; }

std::string SelectorName(SEL selector) { return selector ? std::string(sel_getName(selector)) : std::string(); }

std::vector<std::string> ClassNameChain(id object) {
    std::vector<std::string> names;
    for (Class cls = object_getClass(object); cls != nullptr; cls = class_getSuperclass(cls)) {
        if (const char* name = class_getName(cls)) names.emplace_back(name);
    }
    return names;
}

bool IsKindOfClassNamed(id object, std::string_view name) {
    // For an instance of an NSException subclass asked about "NSException", the first pass
    // compares the subclass's own name and fails, and a later pass matches the superclass. A nil
    // object has no class, so the loop is skipped and the answer is false.
    for (Class cls = object_getClass(object); cls != nullptr; cls = class_getSuperclass(cls)) {
        const char* own = class_getName(cls);
        if (own != nullptr && name == own) return true;
    }
    return false;
}

bool Responds(id object, SEL selector) {
    // For a class object, object_getClass gives the meta class, so its class methods are tested.
    return object != nullptr && selector != nullptr && class_respondsToSelector(object_getClass(object), selector);
}

UncaughtPlatformExceptionHandler SetUncaughtPlatformExceptionHandler(UncaughtPlatformExceptionHandler handler) {
    // Read before the set, which returns nothing and overwrites the old handler.
    UncaughtPlatformExceptionHandler previous = ::NSGetUncaughtExceptionHandler();
    ::NSSetUncaughtExceptionHandler(handler);
    return previous;
}

namespace detail {

void RefuseUnknownSelector(id receiver, SEL selector) {
    Send<void(SEL)>(receiver, Sel<"doesNotRecognizeSelector:">(), selector);
    // Only an object that overrides doesNotRecognizeSelector: to return gets here.
    const bool isClass = class_isMetaClass(object_getClass(receiver));
    // Sending foo to an NSObject instance gives "-[NSObject foo]: unrecognized selector"; sending
    // it to the class itself gives "+[NSObject foo]", since a class object's class is a meta
    // class.
    throw PlatformException("NSInvalidArgumentException", std::string(isClass ? "+[" : "-[") +
                                                              object_getClassName(receiver) + " " +
                                                              SelectorName(selector) + "]: unrecognized selector");
}

}  // namespace detail

}  // namespace platform::objc
