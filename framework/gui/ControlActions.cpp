#include "framework/gui/ControlActions.h"

#include <unordered_map>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace framework::controlactions {

namespace objc = platform::objc;

namespace {

// Controls may outlive the table at the end of the run: the flag, which
// needs no destruction, tells them it is gone.
constinit bool tableAlive = false;
struct Table {
    std::unordered_map<id, std::function<void()>> actions;
    Table() { tableAlive = true; }
    ~Table() { tableAlive = false; }
};
Table& Actions() {
    static Table table;
    return table;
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
    static const objc::StrongId target = [] {
        objc::AutoreleasePool pool;
        constexpr const char* kName = "HBFControlTarget";
        Class cls = objc::ClassNamed(kName);
        if (cls == nullptr) {
            objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), kName);
            builder.AddMethod<&Fired>(Action());
            cls = builder.Register();
        }
        return objc::StrongId::Adopt(objc::Send<id>(objc::Send<id>(cls, "alloc"), "init"));
    }();
    return target.Get();
}

void Register(id view, std::function<void()> action) {
    Actions().actions.insert_or_assign(view, std::move(action));
}

void Unregister(id view) noexcept {
    if (tableAlive) Actions().actions.erase(view);
}

}  // namespace framework::controlactions
