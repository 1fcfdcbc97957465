/*
 * Does the part of the delegate work that does not depend on the owner's type: it builds run-time
 * classes from method tables, turns platform errors into event arguments and ties objects to run
 * loops. A failure message passes through ErrorDictionary first, and RaiseErrors later takes the
 * two numbers out of its result.
 */
#include "cocoa/services/DelegateDispatch.h"

#include "bridge/Members.h"
#include "bridge/Tuple.h"
#include "bridge/Wrapping.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/system/NSRunLoop.h"
#include "corefoundation/FrameworkLoading.h"
#include "bridge/PlatformStrings.h"

namespace Cocoa::delegates {

Class MakeClass(const char* className, const std::vector<Method>& methods) {
    std::vector<framework::Ref<Tuple>> specifications;
    specifications.reserve(methods.size());
    for (const Method& method : methods) {
        specifications.push_back(framework::New<Tuple>(std::vector<framework::Variant>{
            framework::Variant(framework::String(method.selector)),
            framework::Variant(reinterpret_cast<void*>(method.implementation)),
            framework::Variant(framework::String(method.types))}));
    }
    return MakeDelegateClass(framework::String(className), framework::String("NSObject"), specifications);
}

framework::Ref<framework::Dictionary> ErrorDictionary(::id dictionary) {
    const framework::Ref<NSDictionary> errors = WrapRetained<NSDictionary>(dictionary);
    if (errors.IsNil()) return framework::New<framework::Dictionary>();
    // A value of another type casts to Nil, which RaiseErrors treats as having no entries.
    return errors->VariantValue().ObjectValue().Cast<framework::Dictionary>();
}

void RaiseErrors(const framework::HandlerSlot<void(int64_t, int64_t)>& event,
                 const framework::Ref<framework::Dictionary>& errors) {
    if (!event) return;
    const auto entry = [&](const char* constant) {
        // The dictionary is keyed by the constant's text, not by its symbol name, so the name is
        // translated first.
        const framework::String key = StringConstant(framework::String(constant));
        return errors.IsNil() ? int64_t{0}
                              : errors->Lookup(framework::Variant(key), framework::Variant(0)).Int64Value();
    };
    // Kept in a local so that the code is read before the domain; C++ leaves the order of
    // evaluating arguments open.
    const int64_t code = entry("NSNetServicesErrorCode");
    event(code, entry("NSNetServicesErrorDomain"));
}

void ScheduleInMainRunLoop(::id object) {
    const framework::Ref<NSRunLoop> loop = NSRunLoop::Main();
    // The temporary Text lives until the end of the whole expression, so the mode string outlasts
    // the send.
    Send<void(::id, ::id)>(object, Sel<"scheduleInRunLoop:forMode:">(), loop->id(),
                           Text(StringConstant(framework::String("NSDefaultRunLoopMode"))).Get());
}

void RemoveFromCurrentRunLoop(::id object) {
    // The loop depends on the calling thread, so a call from elsewhere addresses a different loop
    // than the main one used for scheduling.
    const framework::Ref<NSRunLoop> loop = NSRunLoop::Current();
    Send<void(::id, ::id)>(object, Sel<"removeFromRunLoop:forMode:">(), loop->id(),
                           Text(StringConstant(framework::String("NSRunLoopCommonModes"))).Get());
}

}  // namespace Cocoa::delegates
