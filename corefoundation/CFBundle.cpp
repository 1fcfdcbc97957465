#include "corefoundation/CFBundle.h"

#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/SymbolStrings.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {
::CFBundleRef AsBundle(void* p) { return static_cast<::CFBundleRef>(p); }
::CFStringRef AsString(void* p) { return static_cast<::CFStringRef>(p); }
}  // namespace

uint64_t CFBundle::ClassID() {
    static const uint64_t id = ::CFBundleGetTypeID();
    return id;
}

Ref<CFBundle> CFBundle::NewCFBundleFromID(const String& bundleID) {
    const CFStringRef identifier(bundleID);
    if (identifier.Get() == nullptr) return nullptr;
    ::CFBundleRef bundle = ::CFBundleGetBundleWithIdentifier(AsString(identifier.Get()));
    if (bundle == nullptr) return nullptr;
    return New<CFBundle>(CFTypeRef{bundle}, false);
}

void* CFBundle::DataPointerNotRetained(const String& symbolName) const {
    if (IsEmpty()) return nullptr;
    const CFStringRef name(symbolName);
    return ::CFBundleGetDataPointerForName(AsBundle(Handle().p), AsString(name.Get()));
}

void* CFBundle::FunctionPointerForName(const String& functionName) const {
    if (IsEmpty()) return nullptr;
    const CFStringRef name(functionName);
    return ::CFBundleGetFunctionPointerForName(AsBundle(Handle().p), AsString(name.Get()));
}

CFStringRef CFBundle::StringPointerRetained(const String& symbolName) const {
    if (id string = platform::gnustep::StringHeldBySymbol(DataPointerNotRetained(symbolName), symbolName.ToUTF8())) {
        return CFStringRef::Retain(string);
    }
    return CFStringRef(String(""));
}

String CFBundle::Identifier() const {
    if (IsEmpty()) return "";
    return PlatformStringText(const_cast<__CFString*>(::CFBundleGetIdentifier(AsBundle(Handle().p))));
}

}  // namespace CoreFoundation

namespace Carbon {

framework::Ref<CoreFoundation::CFBundle> Bundle() { return CoreFoundation::CFBundle::NewCFBundleFromID("com.apple.Carbon"); }

}  // namespace Carbon
