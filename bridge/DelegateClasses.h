// Classes made at run time whose methods are functions of ours (delegates,
// observers), and the one table from their instances to the wrapper objects
// that own them.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/Tuple.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/Runtime.h"

namespace Cocoa {

// Makes and registers the class `name` below the class `superName`, adopts
// the protocols (in order) and adds the methods (in order; each a tuple of
// selector name, IMP as Ptr and type encoding). The class is registered
// before protocols and methods are added and is never disposed of.
// Failures raise hostbindException: "Could not create new class <name>" (a
// taken name, or no class named `superName`), "Could not add protocol <p>
// to class <name>" (the runtime knows no such protocol), "Could not add
// delegate method(s) to new class <name>" (a selector given twice); what was
// added before a failure stays. A Nil method raises NilObjectException, one
// with fewer than three elements OutOfBoundsException.
Class MakeDelegateClass(const framework::String& name, const framework::String& superName,
                        const std::vector<framework::Ref<Tuple>>& methods,
                        const std::vector<framework::String>& protocols = {});

// From instances of run-time classes (delegates, observers) to the objects
// that own them. An entry does not keep its owner alive; `Owner` answers a
// counted reference that holds the owner for the length of a callback, or
// Nil once the owner is going or gone, so a callback racing its owner's
// destruction reaches a live owner or nobody. Thread-safe; a look-up
// neither allocates nor boxes the key.
namespace OwnerTable {

// `owner` must have been made with New (UnsupportedOperationException).
void Enter(const void* instance, framework::Object& owner);
void Leave(const void* instance);
framework::Ref<framework::Object> Owner(const void* instance);
std::shared_ptr<framework::Object> Find(const void* instance);
// The owner when it is a T (Nil otherwise).
template <class T>
framework::Ref<T> OwnerAs(const void* instance) {
    std::shared_ptr<framework::Object> owner = Find(instance);
    if (!owner) return framework::Ref<T>();
    // The exact class is the common case and needs no search of the hierarchy.
    const framework::Object& object = *owner;  // not inside typeid, which would evaluate a call there
    if (typeid(object) == typeid(T)) return framework::Ref<T>(std::static_pointer_cast<T>(std::move(owner)));
    return framework::Ref<T>(std::dynamic_pointer_cast<T>(std::move(owner)));
}

}  // namespace OwnerTable

}  // namespace Cocoa
