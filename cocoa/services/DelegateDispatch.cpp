#include "cocoa/services/DelegateDispatch.h"

#include "bridge/Tuple.h"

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

}  // namespace Cocoa::delegates
