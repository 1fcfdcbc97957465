#include "platform/gnustep/URLCompletion.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep {

namespace {

namespace objc = platform::objc;
using Split = URLEngine::Split;

// The engine and GNUstep's own initialiser, set once by InstallURLEngine
// (before the methods that read them are installed).
std::atomic<const URLEngine*> gEngine{nullptr};
using InitImp = id (*)(id, SEL, id, id);
std::atomic<InitImp> gGNUstepInit{nullptr};
using AllocImp = id (*)(id, SEL, void*);
std::atomic<AllocImp> gGNUstepAlloc{nullptr};

const URLEngine& Engine() { return *gEngine.load(std::memory_order_acquire); }

// --- What a URL keeps ---

// The subclass of NSURL that `+[NSURL alloc]` makes, and the variables in
// which its instances keep their splits (owned): the relative string's and,
// for a URL with a base, the absolute string's (made from the base's when
// the URL was made). Two variables rather than one allocation holding both:
// a URL is made often.
constexpr const char* kKeepingURLClass = "HBEngineURL";
constexpr const char* kRelativeSplitVariable = "hb_relative";
constexpr const char* kAbsoluteSplitVariable = "hb_absolute";

struct KeepingClass {
    Class cls = nullptr;
    Class url = nullptr;
    ptrdiff_t relative = -1;
    ptrdiff_t absolute = -1;
};

// A URL's two slots.
struct KeptSlots {
    Split** relative;
    Split** absolute;
};

// The keeping class, once some copy of this library has made it.
const KeepingClass* Keeping() {
    static std::atomic<const KeepingClass*> known{nullptr};
    if (const KeepingClass* found = known.load(std::memory_order_acquire)) return found;
    const Class cls = objc_lookUpClass(kKeepingURLClass);
    if (cls == nullptr) return nullptr;
    const ptrdiff_t relative = objc::InstanceVariableOffset(cls, kRelativeSplitVariable);
    const ptrdiff_t absolute = objc::InstanceVariableOffset(cls, kAbsoluteSplitVariable);
    if (relative < 0 || absolute < 0) return nullptr;
    // A class is made once per process: every thread finds the same one.
    static const KeepingClass made{cls, class_getSuperclass(cls), relative, absolute};
    known.store(&made, std::memory_order_release);
    return &made;
}

// Where a URL keeps its splits; nothing for an object of another class.
std::optional<KeptSlots> KeptSlotsOf(id url) {
    if (url == nullptr) return std::nullopt;
    const KeepingClass* keeping = Keeping();
    if (keeping == nullptr) return std::nullopt;
    // GNUstep's key-value observing makes a subclass of an observed object's
    // class: the variables stay where they were.
    for (Class cls = object_getClass(url); cls != nullptr && cls != keeping->url; cls = class_getSuperclass(cls)) {
        if (cls == keeping->cls) {
            char* const object = reinterpret_cast<char*>(url);
            return KeptSlots{reinterpret_cast<Split**>(object + keeping->relative),
                             reinterpret_cast<Split**>(object + keeping->absolute)};
        }
    }
    return std::nullopt;
}

// Gives back what a URL keeps.
void ForgetSplits(const KeptSlots& slots) {
    const std::unique_ptr<Split> relative(*slots.relative);
    const std::unique_ptr<Split> absolute(*slots.absolute);
    *slots.relative = nullptr;
    *slots.absolute = nullptr;
}

id AllocKeepingURL(id self, SEL cmd, void* zone) {
    const KeepingClass* keeping = Keeping();
    if (keeping != nullptr && self == objc::AsId(keeping->url)) self = objc::AsId(keeping->cls);
    return gGNUstepAlloc.load(std::memory_order_acquire)(self, cmd, zone);
}

void DeallocKeepingURL(id self, SEL cmd) {
    if (const auto slots = KeptSlotsOf(self)) ForgetSplits(*slots);
    // NSURL's own, whatever subclass (an observing one) this runs under.
    const Class url = Keeping()->url;
    objc::detail::AsFunction<void (*)(id, SEL)>(class_getMethodImplementation(url, cmd))(self, cmd);
}

// The instances answer NSURL as their class, as GNUstep made them before.
Class ClassOfKeepingURL(id, SEL) { return Keeping()->url; }

Class MakeKeepingClass(Class url) {
    objc::ClassBuilder builder(url, kKeepingURLClass);
    if (!builder.IsValid()) return nullptr;
    if (!builder.AddInstanceVariable<Split*>(kRelativeSplitVariable) ||
        !builder.AddInstanceVariable<Split*>(kAbsoluteSplitVariable)) {
        return nullptr;
    }
    builder.AddMethod(objc::Sel<"dealloc">(), objc::Imp<&DeallocKeepingURL>(),
                      objc::MethodTypes<decltype(&DeallocKeepingURL)>());
    builder.AddMethod(objc::Sel<"class">(), objc::Imp<&ClassOfKeepingURL>(),
                      objc::MethodTypes<decltype(&ClassOfKeepingURL)>());
    return builder.Register();
}

// --- Texts and splits ---

std::string RelativeStringOf(id url) { return objc::StringToUTF8(objc::Send<id>(url, objc::Sel<"relativeString">())); }

// An autoreleased platform string, or nil for nothing.
id AutoreleasedText(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    id string = objc::MakeString(*text).Detach();
    return string == nullptr ? nullptr : objc::Send<id>(string, objc::Sel<"autorelease">());
}

// The base that GNUstep's initialiser gets with the reference. A reference
// with a scheme takes nothing from its base (RFC 3986 §5.2.2), and GNUstep
// compares the two schemes with strcmp, which crashes on a base without one:
// such a reference is made without its base.
id BaseForGNUstep(const Split* reference, id base) {
    if (base == nullptr) return nullptr;
    if (reference != nullptr && reference->Component(URLComponent::Scheme)) return nullptr;
    return base;
}

// The splits of a URL that GNUstep's initialiser made over `reference` and
// `base`, kept with it.
id Keep(id made, std::unique_ptr<Split> reference, id base) {
    const auto slots = KeptSlotsOf(made);
    if (!slots || reference == nullptr) return made;
    std::unique_ptr<Split> absolute;
    if (base != nullptr) {
        const Split* baseSplit = KeptSplitOf(base, true);
        std::unique_ptr<Split> madeNow;
        if (baseSplit == nullptr) {
            madeNow = Engine().Parse(AbsoluteStringOf(base));
            baseSplit = madeNow.get();
        }
        // A base that is no URL reference leaves the reference as it is.
        if (baseSplit != nullptr) absolute = Engine().Resolve(*baseSplit, *reference);
    }
    // An initialiser sent again replaces what the first one kept.
    ForgetSplits(*slots);
    *slots->relative = reference.release();
    *slots->absolute = absolute.release();
    return made;
}

// The split of the URL's absolute string: the one it keeps, or `madeNow`
// filled.
const Split* AbsoluteSplit(id url, std::unique_ptr<Split>& madeNow) {
    if (const Split* kept = KeptSplitOf(url, true)) return kept;
    madeNow = Engine().Parse(AbsoluteStringOf(url));
    return madeNow.get();
}

const Split* RelativeSplit(id url, std::unique_ptr<Split>& madeNow) {
    if (const Split* kept = KeptSplitOf(url, false)) return kept;
    madeNow = Engine().Parse(RelativeStringOf(url));
    return madeNow.get();
}

// --- The completed methods ---

id InitWithStringRelativeToURL(id self, SEL cmd, id string, id base) {
    const InitImp original = gGNUstepInit.load(std::memory_order_acquire);
    // "" alone names nothing (on a base it is the base, RFC 3986 §5.4.1).
    std::string text = objc::StringToUTF8(string);
    std::unique_ptr<Split> split =
        string == nullptr || (text.empty() && base == nullptr) ? nullptr : Engine().Parse(std::move(text));
    if (split == nullptr) {
        objc::Send<void>(self, objc::Sel<"release">());
        return nullptr;
    }
    const id baseForGNUstep = BaseForGNUstep(split.get(), base);
    return Keep(original(self, cmd, string, baseForGNUstep), std::move(split), baseForGNUstep);
}

id AbsoluteString(id self, SEL) {
    if (const auto slots = KeptSlotsOf(self); slots && *slots->relative != nullptr) {
        // Without a base the absolute string is the relative one.
        if (*slots->absolute == nullptr) {
            const id relative = objc::Send<id>(self, objc::Sel<"relativeString">());
            return objc::Send<id>(objc::Send<id>(relative, objc::Sel<"retain">()), objc::Sel<"autorelease">());
        }
        return AutoreleasedText(std::string((*slots->absolute)->Text()));
    }
    return AutoreleasedText(AbsoluteStringOf(self));
}

template <URLComponent Which>
id AbsoluteComponent(id self, SEL) {
    std::unique_ptr<Split> madeNow;
    const Split* split = AbsoluteSplit(self, madeNow);
    return split == nullptr ? nullptr : AutoreleasedText(split->Component(Which));
}

template <URLComponent Which>
id RelativeComponent(id self, SEL) {
    std::unique_ptr<Split> madeNow;
    const Split* split = RelativeSplit(self, madeNow);
    return split == nullptr ? nullptr : AutoreleasedText(split->Component(Which));
}

id Port(id self, SEL) {
    std::unique_ptr<Split> madeNow;
    const Split* split = AbsoluteSplit(self, madeNow);
    const auto digits = split == nullptr ? std::nullopt : split->Component(URLComponent::Port);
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
    // From here on `+[NSURL alloc]` makes URLs that keep their splits. The
    // allocation only hands on to GNUstep's (so its raises reach the
    // sender); a subclass of NSURL is allocated as itself.
    if (MakeKeepingClass(url) == nullptr || Keeping() == nullptr) return;
    Class meta = object_getClass(objc::AsId(url));
    const SEL allocWithZone = objc::Selector("allocWithZone:");
    gGNUstepAlloc.store(reinterpret_cast<AllocImp>(class_getMethodImplementation(meta, allocWithZone)),
                        std::memory_order_release);
    objc::ReplaceMethod(meta, allocWithZone, objc::Imp<&AllocKeepingURL>(),
                        objc::MethodTypes<decltype(&AllocKeepingURL)>());
}

id NewURLWithoutChecks(id string, id base) {
    Class url = objc_lookUpClass("NSURL");
    id object = objc::Send<id>(url, objc::Sel<"alloc">());
    const InitImp original = gGNUstepInit.load(std::memory_order_acquire);
    if (original == nullptr) {
        return objc::Send<id(id, id)>(object, objc::Sel<"initWithString:relativeToURL:">(), string, base);
    }
    std::unique_ptr<Split> split = Engine().Parse(objc::StringToUTF8(string));
    const id baseForGNUstep = BaseForGNUstep(split.get(), base);
    const id made = original(object, objc::Sel<"initWithString:relativeToURL:">(), string, baseForGNUstep);
    return made == nullptr ? nullptr : Keep(made, std::move(split), baseForGNUstep);
}

std::string AbsoluteStringOf(id url) {
    if (const Split* kept = KeptSplitOf(url, true)) return std::string(kept->Text());
    std::string relative = RelativeStringOf(url);
    const id base = objc::Send<id>(url, objc::Sel<"baseURL">());
    const URLEngine* engine = gEngine.load(std::memory_order_acquire);
    if (base == nullptr || engine == nullptr) return relative;
    const auto baseSplit = engine->Parse(AbsoluteStringOf(base));
    const auto reference = engine->Parse(relative);
    if (baseSplit == nullptr || reference == nullptr) return relative;
    return std::string(engine->Resolve(*baseSplit, *reference)->Text());
}

const URLEngine::Split* KeptSplitOf(id url, bool absolute) {
    const auto slots = KeptSlotsOf(url);
    if (!slots || *slots->relative == nullptr) return nullptr;
    return absolute && *slots->absolute != nullptr ? *slots->absolute : *slots->relative;
}

}  // namespace platform::gnustep
