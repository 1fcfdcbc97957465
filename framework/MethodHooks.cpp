/*
 * Installs a method on one class alone: it first tries to add it and, where the class already
 * defines the selector, swaps the implementation in that class's own entry.
 */
#include "framework/MethodHooks.h"

#include <cstdlib>

namespace framework::methodhooks {

IMP SetOwnMethod(Class cls, SEL selector, IMP implementation, const char* types) {
    if (cls == nullptr || selector == nullptr || implementation == nullptr) return nullptr;
    // Adding fails only when the class defines the method itself.
    if (class_addMethod(cls, selector, implementation, types)) return nullptr;
    unsigned int count = 0;
    // This list leaves out inherited methods, and the caller must free it.
    Method* methods = class_copyMethodList(cls, &count);
    IMP replaced = nullptr;
    for (unsigned int i = 0; i < count; ++i) {
        if (sel_isEqual(method_getName(methods[i]), selector)) {
            replaced = method_setImplementation(methods[i], implementation);
            break;
        }
    }
    std::free(methods);
    return replaced;
}

}  // namespace framework::methodhooks
