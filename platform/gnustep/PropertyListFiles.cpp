// Arrays' and dictionaries' property-list files. GNUstep's
// initWithContentsOfFile:/URL: read only its text forms, and its
// writeToFile:/URL:atomically: write OpenStep text and take any object
// (NSNull as "<null>"). Here they read XML, binary and OpenStep text and
// write XML, or answer NO and write nothing for content that is not a
// property list.
//
// Bytes are read and written by the CoreFoundation stand-in's property-list
// functions, found by name: GNUstep's own reader dies on damaged binary
// input (a string longer than the file) and its validity check passes NSNull
// and URLs. Text the stand-in cannot read (GNUstep's extended text form) is
// still read by GNUstep's method; where the stand-in is not present the
// original methods run.
#include <algorithm>
#include <array>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

// The stand-in's reference types, named as its header names them: the
// functions found by name are called through pointers of their very type
// (a call through another function type is undefined, and UBSan's
// -fsanitize=function stops it), without this headless layer including
// the stand-in.
struct __CFAllocator;
struct __CFData;
struct __CFError;

namespace platform::gnustep::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;
using objc::Send;

using CreateWithData = const void*(const __CFAllocator* allocator, const __CFData* data, unsigned long options,
                                   long* format, __CFError** error);
using CreateData = const __CFData*(const __CFAllocator* allocator, const void* list, long format,
                                   unsigned long options, __CFError** error);
constexpr long kXMLFormat = 100;

struct PlistEngine {
    CreateWithData* read = nullptr;
    CreateData* write = nullptr;
};

const PlistEngine& TheEngine() {
    static const PlistEngine engine = [] {
        PlistEngine e;
        e.read = FunctionIfExported<CreateWithData>("CFPropertyListCreateWithData", "CoreFoundation");
        e.write = FunctionIfExported<CreateData>("CFPropertyListCreateData", "CoreFoundation");
        return e;
    }();
    return engine;
}

// The replaced methods, for when the stand-in is missing; index: kind of
// collection (0 array, 1 dictionary) then method.
enum Slot { kInitFile, kInitURL, kWriteFile, kWriteURL, kMethods };
std::array<std::array<IMP, kMethods>, 2> originals{};

template <class F>
F* PlistOriginal(int kind, Slot method) {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(originals[kind][method]));
}

// The root read from the data when it is of the collection's kind: owned,
// or nil.
id RootOfKind(id data, Class kind) {
    if (data == nullptr) return nullptr;
    long format = 0;
    const id root = static_cast<id>(const_cast<void*>(TheEngine().read(nullptr, reinterpret_cast<const __CFData*>(data), 0, &format, nullptr)));
    if (root != nullptr && Send<BOOL(Class)>(root, Sel<"isKindOfClass:">(), kind) == NO) {
        Send<void>(root, Sel<"release">());
        return nullptr;
    }
    return root;
}

// Whether the bytes are a binary property list, which never reaches
// GNUstep's own reader.
bool IsBinary(id data) {
    constexpr char kMagic[] = "bplist";
    if (Send<NSUInteger>(data, Sel<"length">()) < sizeof kMagic - 1) return false;
    const auto* bytes = static_cast<const char*>(Send<const void*>(data, Sel<"bytes">()));
    return std::equal(kMagic, kMagic + sizeof kMagic - 1, bytes);
}

// "self" initialised with the root's contents. Text that the stand-in does
// not read goes to GNUstep's own method, which also knows its extended text
// form (its defaults and bundle files); anything else releases self: nil.
template <int Kind, Slot M>
id InitWithRoot(id self, SEL selector, id source, id data) {
    const Class kind = Kind == 0 ? objc::CachedClass<"NSArray">() : objc::CachedClass<"NSDictionary">();
    const id root = RootOfKind(data, kind);
    if (root == nullptr) {
        if (data != nullptr && !IsBinary(data) && originals[Kind][M] != nullptr) {
            return PlistOriginal<id(id, SEL, id)>(Kind, M)(self, selector, source);
        }
        Send<void>(self, Sel<"release">());
        return nullptr;
    }
    const id made = Kind == 0 ? Send<id(id)>(self, Sel<"initWithArray:">(), root)
                              : Send<id(id)>(self, Sel<"initWithDictionary:">(), root);
    Send<void>(root, Sel<"release">());
    return made;
}

template <int Kind>
id InitWithContentsOfFile(id self, SEL selector, id path) {
    if (TheEngine().read == nullptr) return PlistOriginal<id(id, SEL, id)>(Kind, kInitFile)(self, selector, path);
    const objc::AutoreleasePool pool;
    return InitWithRoot<Kind, kInitFile>(
        self, selector, path, Send<id(id)>(objc::CachedClass<"NSData">(), Sel<"dataWithContentsOfFile:">(), path));
}

template <int Kind>
id InitWithContentsOfURL(id self, SEL selector, id url) {
    if (TheEngine().read == nullptr) return PlistOriginal<id(id, SEL, id)>(Kind, kInitURL)(self, selector, url);
    const objc::AutoreleasePool pool;
    return InitWithRoot<Kind, kInitURL>(
        self, selector, url, Send<id(id)>(objc::CachedClass<"NSData">(), Sel<"dataWithContentsOfURL:">(), url));
}

// The XML text of the collection, or nil when it holds what a property
// list cannot (the stand-in checks the whole tree first).
id XMLData(id self) {
    return reinterpret_cast<id>(const_cast<__CFData*>(TheEngine().write(nullptr, self, kXMLFormat, 0, nullptr)));
}

template <int Kind>
BOOL WriteToFile(id self, SEL selector, id path, BOOL atomically) {
    if (TheEngine().write == nullptr) {
        return PlistOriginal<BOOL(id, SEL, id, BOOL)>(Kind, kWriteFile)(self, selector, path, atomically);
    }
    const id data = XMLData(self);
    if (data == nullptr || path == nullptr) {
        Send<void>(data, Sel<"release">());
        return NO;
    }
    const BOOL written = Send<BOOL(id, BOOL)>(data, Sel<"writeToFile:atomically:">(), path, atomically);
    Send<void>(data, Sel<"release">());
    return written;
}

template <int Kind>
BOOL WriteToURL(id self, SEL selector, id url, BOOL atomically) {
    if (TheEngine().write == nullptr) {
        return PlistOriginal<BOOL(id, SEL, id, BOOL)>(Kind, kWriteURL)(self, selector, url, atomically);
    }
    const id data = XMLData(self);
    if (data == nullptr || url == nullptr) {
        Send<void>(data, Sel<"release">());
        return NO;
    }
    const BOOL written = Send<BOOL(id, BOOL)>(data, Sel<"writeToURL:atomically:">(), url, atomically);
    Send<void>(data, Sel<"release">());
    return written;
}

template <int Kind>
void Complete(Class cls) {
    using namespace platform::objc;
    auto& saved = originals[Kind];
    saved[kInitFile] = ReplaceMethod(cls, Sel<"initWithContentsOfFile:">(),
                                     Implementation<&InitWithContentsOfFile<Kind>>(),
                                     MethodTypes<decltype(&InitWithContentsOfFile<Kind>)>());
    saved[kInitURL] = ReplaceMethod(cls, Sel<"initWithContentsOfURL:">(), Implementation<&InitWithContentsOfURL<Kind>>(),
                                    MethodTypes<decltype(&InitWithContentsOfURL<Kind>)>());
    saved[kWriteFile] = ReplaceMethod(cls, Sel<"writeToFile:atomically:">(), Implementation<&WriteToFile<Kind>>(),
                                      MethodTypes<decltype(&WriteToFile<Kind>)>());
    saved[kWriteURL] = ReplaceMethod(cls, Sel<"writeToURL:atomically:">(), Implementation<&WriteToURL<Kind>>(),
                                     MethodTypes<decltype(&WriteToURL<Kind>)>());
}

}  // namespace

void PropertyListFiles() {
    Complete<0>(objc::CachedClass<"NSArray">());
    Complete<1>(objc::CachedClass<"NSDictionary">());
}

}  // namespace platform::gnustep::completions
