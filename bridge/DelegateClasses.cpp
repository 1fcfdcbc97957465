#include "bridge/DelegateClasses.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "bridge/ClassLookup.h"
#include "bridge/LibraryExceptions.h"
#include "bridge/PlatformStrings.h"
#include "framework/core/Immortal.h"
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
    // Changes at every Enter and Leave: a thread's cache of an older
    // generation is out of date.
    std::atomic<uint64_t> generation{1};
};

// Never destroyed: GNUstep calls delegates up to the process's end.
Table& Instance() {
    static framework::Immortal<Table> table;
    return table.Get();
}

// Each thread keeps the entries it looked up last, valid while the table's
// generation stands, so that a callback finds its owner without taking the
// table's lock (the look-up sits on every delegate message).
struct Cache {
    static constexpr size_t kSize = 16;
    struct Entry {
        const void* instance = nullptr;
        std::weak_ptr<framework::Object> owner;
    };
    uint64_t generation = 0;
    std::array<Entry, kSize> entries;

    Entry& Slot(const void* instance) {
        const auto bits = reinterpret_cast<uintptr_t>(instance);
        return entries[(bits >> 4 ^ bits >> 10) % kSize];
    }
};
thread_local Cache cache;

void Changed(Table& table) { table.generation.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

void Enter(const void* instance, framework::Object& owner) {
    std::weak_ptr<framework::Object> weak = owner.weak_from_this();
    if (weak.expired()) throw framework::UnsupportedOperationException("An owner must be made with New");
    Table& table = Instance();
    const std::unique_lock lock(table.mutex);
    table.owners[instance] = std::move(weak);
    Changed(table);
}

void Leave(const void* instance) {
    Table& table = Instance();
    const std::unique_lock lock(table.mutex);
    table.owners.erase(instance);
    Changed(table);
}

std::shared_ptr<framework::Object> Find(const void* instance) {
    Table& table = Instance();
    // Read before the table: what the slow path below caches is at least as
    // new as this generation.
    const uint64_t generation = table.generation.load(std::memory_order_acquire);
    Cache& local = cache;
    if (local.generation != generation) {
        for (Cache::Entry& entry : local.entries) entry = Cache::Entry();
        local.generation = generation;
    }
    Cache::Entry& entry = local.Slot(instance);
    if (entry.instance != instance || instance == nullptr) {
        const std::shared_lock lock(table.mutex);
        const auto found = table.owners.find(instance);
        entry.instance = instance;
        entry.owner = found == table.owners.end() ? std::weak_ptr<framework::Object>() : found->second;
    }
    return entry.owner.lock();
}

framework::Ref<framework::Object> Owner(const void* instance) { return framework::Ref<framework::Object>(Find(instance)); }

}  // namespace OwnerTable

}  // namespace Cocoa
