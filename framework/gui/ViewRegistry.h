// The framework object behind a platform view (or a view's data source), for
// the callbacks that the platform makes on the view. Main thread only.
#pragma once

#include <memory>
#include <unordered_map>

#include "framework/core/Immortal.h"
#include "framework/core/Object.h"
#include "platform/objc/Runtime.h"

namespace framework {

template <class T>
class ViewRegistry {
public:
    static void Add(id view, T* object) { Map()[view] = object; }
    static void Remove(id view) { Map().erase(view); }
    // The object of the view; nullptr when none.
    static T* Raw(id view) {
        const auto it = Map().find(view);
        return it == Map().end() ? nullptr : it->second;
    }
    // The object kept alive for the length of a callback; Nil when there is
    // none or it is being destroyed.
    static Ref<T> Find(id view) {
        T* const object = Raw(view);
        if (object == nullptr) return nullptr;
        return Ref<T>(std::static_pointer_cast<T>(object->weak_from_this().lock()));
    }
    static const std::unordered_map<id, T*>& All() { return Map(); }

private:
    static std::unordered_map<id, T*>& Map() {
        static Immortal<std::unordered_map<id, T*>> map;
        return map.Get();
    }
};

}  // namespace framework
