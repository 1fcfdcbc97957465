#include "framework/gui/ControlActions.h"

#include <unordered_map>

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
struct Table {
    std::unordered_map<id, std::function<void()>> actions;
};
Table& Actions() {
    static Immortal<Table> table;
    return table.Get();
}

void Fired(id, SEL, id sender) {
    const auto it = Actions().actions.find(sender);
    if (it == Actions().actions.end()) return;
    // The action may unregister (close the window): run a copy.
    const std::function<void()> action = it->second;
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

void Register(id view, std::function<void()> action) {
    Actions().actions.insert_or_assign(view, std::move(action));
}

void Unregister(id view) noexcept {
    Actions().actions.erase(view);
}

}  // namespace framework::controlactions
