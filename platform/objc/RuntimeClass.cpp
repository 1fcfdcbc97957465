#include "platform/objc/RuntimeClass.h"

#include <cstdlib>

#include "framework/core/Exceptions.h"

namespace platform::objc {

ClassBuilder::ClassBuilder(Class superclass, const std::string& name) {
    if (superclass == nullptr) {
        throw framework::InvalidArgumentException("A class made at run time needs a super class: " + name);
    }
    class_ = objc_allocateClassPair(superclass, name.c_str(), 0);
}

ClassBuilder::~ClassBuilder() {
    if (class_ != nullptr && !registered_) objc_disposeClassPair(class_);
}

bool ClassBuilder::AddMethod(SEL selector, IMP implementation, const std::string& types) {
    return class_ != nullptr && objc::AddMethod(class_, selector, implementation, types);
}

bool ClassBuilder::AddProtocol(const char* name) { return class_ != nullptr && objc::AddProtocol(class_, name); }

bool ClassBuilder::AddInstanceVariable(const char* name, size_t size, size_t alignment, const std::string& type) {
    if (class_ == nullptr || registered_ || name == nullptr) return false;
    // The runtime takes the alignment as its base-2 logarithm.
    uint8_t log2 = 0;
    while ((size_t{1} << log2) < alignment) ++log2;
    return class_addIvar(class_, name, size, log2, type.c_str());
}

Class ClassBuilder::Register() {
    if (class_ == nullptr) return nullptr;
    if (!registered_) {
        objc_registerClassPair(class_);
        registered_ = true;
    }
    return class_;
}

bool AddMethod(Class cls, SEL selector, IMP implementation, const std::string& types) {
    if (cls == nullptr || selector == nullptr || implementation == nullptr) return false;
    return class_addMethod(cls, selector, implementation, types.c_str());
}

IMP ReplaceMethod(Class cls, SEL selector, IMP implementation, const std::string& types) {
    if (cls == nullptr || selector == nullptr || implementation == nullptr) return nullptr;
    // GCC's class_replaceMethod changes an inherited method where the
    // superclass defines it, which reaches every sibling class. Adding fails
    // only when the class defines the method itself; then that one is set.
    if (class_addMethod(cls, selector, implementation, types.c_str())) return nullptr;
    // The class's dispatch table is not installed first here as the method
    // hooks do (InstallDispatchTable): +initialize sent from here, in the
    // midst of the completions, changed what colours converted between
    // spaces answered.
    unsigned int count = 0;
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

bool AddProtocol(Class cls, const char* name) {
    if (cls == nullptr || name == nullptr) return false;
    Protocol* protocol = objc_getProtocol(name);
    return protocol != nullptr && class_addProtocol(cls, protocol);
}

ptrdiff_t InstanceVariableOffset(Class cls, const char* name) {
    if (cls == nullptr || name == nullptr) return -1;
    Ivar ivar = class_getInstanceVariable(cls, name);
    return ivar == nullptr ? -1 : ivar_getOffset(ivar);
}

void InstallDispatchTable(Class cls, SEL selector) {
    // The runtime's look-up installs the table (and sends +initialize).
    if (cls != nullptr && selector != nullptr) class_getMethodImplementation(cls, selector);
}

IMP SuperImplementation(Class cls, SEL selector) {
    if (cls == nullptr || selector == nullptr) return nullptr;
    Class super = class_getSuperclass(cls);
    return super == nullptr ? nullptr : class_getMethodImplementation(super, selector);
}

}  // namespace platform::objc
