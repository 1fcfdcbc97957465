#include "framework/gui/ControlActions.h"

#include <unordered_map>

#include "framework/core/HandlerSlot.h"
#include "framework/core/Immortal.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace framework::controlactions {

namespace objc = platform::objc;

namespace {

// Controls may outlive every static at the end of the run, and GNUstep may
// fire an action then: the table is never destroyed.
struct Entry {
    Object* owner;
    HandlerSlot<void()> action;
};
struct Table {
    std::unordered_map<id, Entry> actions;
};
Table& Actions() {
    static Immortal<Table> table;
    return table.Get();
}

void Fired(id, SEL, id sender) {
    const auto it = Actions().actions.find(sender);
    if (it == Actions().actions.end()) return;
    // The action may unregister (close the window and drop the control):
    // the entry's handler and its owner stay alive until it returns.
    const std::shared_ptr<Object> keep = it->second.owner->weak_from_this().lock();
    const HandlerSlot<void()> action = it->second.action;
    action();
}

}  // namespace

SEL Action() {
    return objc::Sel<"hostbindControlAction:">();
}

id Target() {
    static const Immortal<objc::StrongId> target([] {
        objc::AutoreleasePool pool;
        constexpr const char* kName = "HBFControlTarget";
        Class cls = objc::ClassNamed(kName);
        if (cls == nullptr) {
            objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), kName);
            builder.AddMethod<&Fired>(Action());
            cls = builder.Register();
        }
        return objc::StrongId::Adopt(objc::Send<id>(objc::Send<id>(cls, "alloc"), "init"));
    }());
    return target->Get();
}

void Register(Object& owner, id view, std::function<void()> action) {
    Actions().actions.insert_or_assign(view, Entry{&owner, std::move(action)});
}

void Unregister(id view) noexcept {
    Actions().actions.erase(view);
}

}  // namespace framework::controlactions
