#include "bridge/DelegateClasses.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "bridge/ClassLookup.h"
#include "bridge/LibraryExceptions.h"
#include "bridge/PlatformStrings.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/RuntimeClass.h"

namespace Cocoa {

Class MakeDelegateClass(const framework::String& name, const framework::String& superName,
                        const std::vector<framework::Ref<Tuple>>& methods,
                        const std::vector<framework::String>& protocols) {
    platform::gnustep::EnsureStarted();
    const std::string className = name.ToUTF8();
    const Class superclass = NSClassFromString(superName);
    // Without a super class the runtime would make a new root class, which
    // nothing here could message.
    if (superclass == nullptr) throw hostbindException("Could not create new class " + className);
    platform::objc::ClassBuilder builder(superclass, className);
    if (!builder.IsValid()) throw hostbindException("Could not create new class " + className);
    const Class cls = builder.Register();
    for (const framework::String& protocol : protocols) {
        if (!platform::objc::AddProtocol(cls, protocol.ToUTF8().c_str())) {
            throw hostbindException("Could not add protocol " + protocol.ToUTF8() + " to class " + className);
        }
    }
    for (const framework::Ref<Tuple>& method : methods) {
        const platform::objc::StrongId selectorName = MakePlatformString(method->operator[](0).StringValue());
        const SEL selector = platform::objc::SelectorFromString(selectorName.Get());
        const IMP implementation = reinterpret_cast<IMP>(method->operator[](1).PtrValue());
        const std::string types = method->operator[](2).StringValue().ToUTF8();
        if (!platform::objc::AddMethod(cls, selector, implementation, types)) {
            throw hostbindException("Could not add delegate method(s) to new class " + className);
        }
    }
    return cls;
}

namespace OwnerTable {

namespace {

struct Table {
    std::shared_mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<framework::Object>> owners;
};

Table& Instance() {
    static Table table;
    return table;
}

}  // namespace

void Enter(const void* instance, framework::Object& owner) {
    std::weak_ptr<framework::Object> weak = owner.weak_from_this();
    if (weak.expired()) throw framework::UnsupportedOperationException("An owner must be made with New");
    Table& table = Instance();
    const std::unique_lock lock(table.mutex);
    table.owners[instance] = std::move(weak);
}

void Leave(const void* instance) {
    Table& table = Instance();
    const std::unique_lock lock(table.mutex);
    table.owners.erase(instance);
}

framework::Ref<framework::Object> Owner(const void* instance) {
    Table& table = Instance();
    const std::shared_lock lock(table.mutex);
    const auto found = table.owners.find(instance);
    if (found == table.owners.end()) return framework::Ref<framework::Object>();
    return framework::Ref<framework::Object>(found->second.lock());
}

}  // namespace OwnerTable

}  // namespace Cocoa
