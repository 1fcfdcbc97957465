#include "platform/gnustep/URLCompletion.h"

#include <atomic>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep {

namespace {

namespace objc = platform::objc;

// The engine and GNUstep's own initialiser, set once by InstallURLEngine
// (before the methods that read them are installed).
std::atomic<const URLEngine*> gEngine{nullptr};
using InitImp = id (*)(id, SEL, id, id);
std::atomic<InitImp> gGNUstepInit{nullptr};

const URLEngine& Engine() { return *gEngine.load(std::memory_order_acquire); }

std::string RelativeStringOf(id url) { return objc::StringToUTF8(objc::Send<id>(url, objc::Sel<"relativeString">())); }

// An autoreleased platform string, or nil for nothing.
id Autoreleased(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    id string = objc::MakeString(*text).Detach();
    return string == nullptr ? nullptr : objc::Send<id>(string, objc::Sel<"autorelease">());
}

// The base that GNUstep's initialiser gets with the reference. A reference
// with a scheme takes nothing from its base (RFC 3986 §5.2.2), and GNUstep
// compares the two schemes with strcmp, which crashes on a base without one:
// such a reference is made without its base.
id BaseForGNUstep(const std::string& reference, id base) {
    if (base == nullptr) return nullptr;
    const URLEngine* engine = gEngine.load(std::memory_order_acquire);
    if (engine != nullptr && engine->Component(reference, URLComponent::Scheme)) return nullptr;
    return base;
}

id InitWithStringRelativeToURL(id self, SEL cmd, id string, id base) {
    const InitImp original = gGNUstepInit.load(std::memory_order_acquire);
    // "" alone names nothing (on a base it is the base, RFC 3986 §5.4.1).
    const std::string text = objc::StringToUTF8(string);
    if (string == nullptr || (text.empty() && base == nullptr) || !Engine().Accepts(text)) {
        objc::Send<void>(self, objc::Sel<"release">());
        return nullptr;
    }
    return original(self, cmd, string, BaseForGNUstep(text, base));
}

id AbsoluteString(id self, SEL) { return Autoreleased(AbsoluteStringOf(self)); }

template <URLComponent Which>
id AbsoluteComponent(id self, SEL) {
    return Autoreleased(Engine().Component(AbsoluteStringOf(self), Which));
}

template <URLComponent Which>
id RelativeComponent(id self, SEL) {
    return Autoreleased(Engine().Component(RelativeStringOf(self), Which));
}

id Port(id self, SEL) {
    const auto digits = Engine().Component(AbsoluteStringOf(self), URLComponent::Port);
    if (!digits || digits->empty()) return nullptr;
    const long value = std::stol(*digits);
    return objc::Send<id(objc::NSInteger)>(objc_lookUpClass("NSNumber"), objc::Sel<"numberWithInteger:">(), value);
}

id Marker(id, SEL) { return nullptr; }

template <auto F>
void Replace(Class cls, const char* selector) {
    objc::ReplaceMethod(cls, objc::Selector(selector), objc::Implementation<F>(),
                        objc::MethodTypes<decltype(F)>());
}

}  // namespace

void InstallURLEngine(const URLEngine& engine) {
    Class url = objc_lookUpClass("NSURL");
    if (url == nullptr) return;
    // Looking up GNUstep's initialiser initialises the class, which
    // autoreleases character sets of its own.
    objc::AutoreleasePool pool;
    // The marker tells a second copy of this library that NSURL is done.
    if (!objc::AddMethod<&Marker>(url, objc::Selector("hostbindURLEngine"))) return;
    gEngine.store(&engine, std::memory_order_release);
    const SEL init = objc::Selector("initWithString:relativeToURL:");
    gGNUstepInit.store(reinterpret_cast<InitImp>(class_getMethodImplementation(url, init)),
                       std::memory_order_release);
    Replace<&InitWithStringRelativeToURL>(url, "initWithString:relativeToURL:");
    Replace<&AbsoluteString>(url, "absoluteString");
    Replace<&AbsoluteComponent<URLComponent::Scheme>>(url, "scheme");
    Replace<&AbsoluteComponent<URLComponent::Host>>(url, "host");
    Replace<&Port>(url, "port");
    Replace<&AbsoluteComponent<URLComponent::User>>(url, "user");
    Replace<&AbsoluteComponent<URLComponent::Password>>(url, "password");
    Replace<&AbsoluteComponent<URLComponent::Path>>(url, "path");
    Replace<&AbsoluteComponent<URLComponent::Query>>(url, "query");
    Replace<&AbsoluteComponent<URLComponent::Fragment>>(url, "fragment");
    Replace<&AbsoluteComponent<URLComponent::Parameters>>(url, "parameterString");
    Replace<&RelativeComponent<URLComponent::Path>>(url, "relativePath");
    Replace<&RelativeComponent<URLComponent::ResourceSpecifier>>(url, "resourceSpecifier");
}

id NewURLWithoutChecks(id string, id base) {
    Class url = objc_lookUpClass("NSURL");
    id object = objc::Send<id>(url, objc::Sel<"alloc">());
    const InitImp original = gGNUstepInit.load(std::memory_order_acquire);
    if (original == nullptr) {
        return objc::Send<id(id, id)>(object, objc::Sel<"initWithString:relativeToURL:">(), string, base);
    }
    return original(object, objc::Sel<"initWithString:relativeToURL:">(), string,
                    BaseForGNUstep(objc::StringToUTF8(string), base));
}

std::string AbsoluteStringOf(id url) {
    std::string relative = RelativeStringOf(url);
    const id base = objc::Send<id>(url, objc::Sel<"baseURL">());
    const URLEngine* engine = gEngine.load(std::memory_order_acquire);
    if (base == nullptr || engine == nullptr) return relative;
    return engine->Resolve(AbsoluteStringOf(base), relative);
}

}  // namespace platform::gnustep
