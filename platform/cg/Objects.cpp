// The classes of the CoreGraphics objects. Each kind is a class made at run
// time below one base class whose instances hold a pointer to their C++
// state; the CF type table gives each kind its type identifier, so that
// CFGetTypeID, CFRetain, CFRelease and CFEqual work on every reference.
#include <array>
#include <mutex>

#include "platform/cg/Internal.h"
#include "platform/objc/RuntimeClass.h"

namespace objc = platform::objc;

namespace platform::cg {

namespace {

constexpr const char* kBaseClass = "HBCGObject";
// NewObject, Dealloc and the other methods reach this variable by its byte offset, which
// AllClasses looks up under this name.
constexpr const char* kStateVariable = "hb_cg_state";

struct KindName {
    const char* className;
    const char* description;
};

// Rows stand in the order of Kind, whose value is the index: Kind::Path is 3 and takes the fourth
// row. A new kind needs its row at the same position, or the later kinds get each other's names.
constexpr std::array<KindName, static_cast<size_t>(Kind::Count)> kKinds{{
    {"HBCGContext", "CGContext"},
    {"HBCGColorSpace", "CGColorSpace"},
    {"HBCGColor", "CGColor"},
    {"HBCGPath", "CGPath"},
    {"HBCGImage", "CGImage"},
    {"HBCGFont", "CGFont"},
    {"HBCGDataProvider", "CGDataProvider"},
    {"HBCGFunction", "CGFunction"},
    {"HBCGPattern", "CGPattern"},
    {"HBCGShading", "CGShading"},
    {"HBCGPDFDocument", "CGPDFDocument"},
    {"HBCGPDFPage", "CGPDFPage"},
}};

// The arrays are indexed by Kind. An offset of -1 means the state variable was not found, and
// NewObject then refuses to make objects.
struct Classes {
    Class base = nullptr;
    ptrdiff_t offset = -1;
    std::array<Class, static_cast<size_t>(Kind::Count)> kinds{};
    std::array<CFTypeID, static_cast<size_t>(Kind::Count)> ids{};
};

// Unchecked: the object must be an instance of a class below the base class, and the offset must
// not be negative.
State*& Slot(id object, ptrdiff_t offset) {
    return *reinterpret_cast<State**>(reinterpret_cast<char*>(object) + offset);
}

const Classes& AllClasses();

// The slot is emptied before the state's destructor runs, and the memory goes last, through the
// superclass. That lookup starts at the base class, not at self's class: the kinds inherit this
// method, so starting there would lead back here.
void Dealloc(id self, SEL cmd) {
    const Classes& classes = AllClasses();
    std::unique_ptr<State> state(std::exchange(Slot(self, classes.offset), nullptr));
    state.reset();
    objc::detail::AsFunction<void (*)(id, SEL)>(objc::SuperImplementation(classes.base, cmd))(self, cmd);
}

// Equal classes guarantee that Equals receives a state of its own kind, so an override may
// downcast.
signed char IsEqual(id self, SEL, id other) {
    if (self == other) return 1;
    if (other == nullptr || object_getClass(self) != object_getClass(other)) return 0;
    const ptrdiff_t offset = AllClasses().offset;
    const State* a = Slot(self, offset);
    const State* b = Slot(other, offset);
    return a != nullptr && b != nullptr && a->Equals(*b) ? 1 : 0;
}

// Equal objects must hash alike, so a state that overrides Equals must override Hash too: the
// default derives from the address.
objc::NSUInteger HashOf(id self, SEL) {
    const State* state = Slot(self, AllClasses().offset);
    return state != nullptr ? static_cast<objc::NSUInteger>(state->Hash()) : 0;
}

// Only the base class gets the variable and the methods; the kinds inherit both, so one offset
// serves them all. If the builder is not valid, the class already registered under that name is
// used.
Class MakeOrFind(Class superclass, const char* name, bool base) {
    objc::ClassBuilder builder(superclass, name);
    if (!builder.IsValid()) return objc::ClassNamed(name);
    if (base) {
        builder.AddInstanceVariable<State*>(kStateVariable);
        builder.AddMethod<&Dealloc>(objc::Sel<"dealloc">());
        builder.AddMethod<&IsEqual>(objc::Sel<"isEqual:">());
        builder.AddMethod<&HashOf>(objc::Sel<"hash">());
    }
    return builder.Register();
}

// Built once, on first use, even with several threads calling. The base comes first because each
// kind is made below it.
const Classes& AllClasses() {
    static const Classes classes = [] {
        Classes made;
        made.base = MakeOrFind(objc::CachedClass<"NSObject">(), kBaseClass, true);
        made.offset = objc::InstanceVariableOffset(made.base, kStateVariable);
        for (size_t i = 0; i < kKinds.size(); ++i) {
            made.kinds[i] = MakeOrFind(made.base, kKinds[i].className, false);
            made.ids[i] = hostbind_cf_register_type(kKinds[i].className, kKinds[i].description);
        }
        return made;
    }();
    return classes;
}

}  // namespace

CFTypeID TypeIDOf(Kind kind) {
    return Guarded<CFTypeID>(0, [&] { return AllClasses().ids[static_cast<size_t>(kind)]; });
}

void* NewObject(Kind kind, std::unique_ptr<State> state) {
    const Classes& classes = AllClasses();
    const Class cls = classes.kinds[static_cast<size_t>(kind)];
    if (cls == nullptr || classes.offset < 0) return nullptr;
    id object = objc::Send<id>(objc::Send<id>(cls, objc::Sel<"alloc">()), objc::Sel<"init">());
    if (object == nullptr) return nullptr;
    // Ownership passes to the object only here; on the earlier returns the unique_ptr destroys the
    // state.
    Slot(object, classes.offset) = state.release();
    return object;
}

// The class must match exactly, so an instance of a subclass is refused. The pointer is borrowed
// and lasts only as long as the object.
State* StateOf(const void* ref, Kind kind) noexcept {
    if (ref == nullptr) return nullptr;
    try {
        const Classes& classes = AllClasses();
        id object = Obj(ref);
        if (object_getClass(object) != classes.kinds[static_cast<size_t>(kind)]) return nullptr;
        return Slot(object, classes.offset);
    } catch (...) {
        return nullptr;
    }
}

// A failed retain answers nullptr, so a Held built from it does not send an unmatched release.
void* RetainObject(const void* ref) noexcept {
    if (ref == nullptr) return nullptr;
    return Guarded<void*>(nullptr, [&] {
        objc::Send<id>(Obj(ref), objc::Sel<"retain">());
        return const_cast<void*>(ref);
    });
}

void ReleaseObject(const void* ref) noexcept {
    if (ref == nullptr) return;
    GuardedVoid([&] { objc::Send<void>(Obj(ref), objc::Sel<"release">()); });
}

}  // namespace platform::cg

using platform::cg::Kind;
using platform::cg::TypeIDOf;

extern "C" {

CFTypeID CGContextGetTypeID(void) { return TypeIDOf(Kind::Context); }
CFTypeID CGColorSpaceGetTypeID(void) { return TypeIDOf(Kind::ColorSpace); }
CFTypeID CGColorGetTypeID(void) { return TypeIDOf(Kind::Color); }
CFTypeID CGPathGetTypeID(void) { return TypeIDOf(Kind::Path); }
CFTypeID CGImageGetTypeID(void) { return TypeIDOf(Kind::Image); }
CFTypeID CGFontGetTypeID(void) { return TypeIDOf(Kind::Font); }
CFTypeID CGDataProviderGetTypeID(void) { return TypeIDOf(Kind::DataProvider); }
CFTypeID CGFunctionGetTypeID(void) { return TypeIDOf(Kind::Function); }
CFTypeID CGPatternGetTypeID(void) { return TypeIDOf(Kind::Pattern); }
CFTypeID CGShadingGetTypeID(void) { return TypeIDOf(Kind::Shading); }
CFTypeID CGPDFDocumentGetTypeID(void) { return TypeIDOf(Kind::PDFDocument); }
CFTypeID CGPDFPageGetTypeID(void) { return TypeIDOf(Kind::PDFPage); }

}  // extern "C"
