#include "corefoundation/CFURL.h"

#include "corefoundation/CFString.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {
Ref<CFURL> Adopted(::CFURLRef made) {
    if (made == nullptr) return New<CFURL>();
    return New<CFURL>(CFTypeRef{const_cast<__CFURL*>(made)}, true);
}
}  // namespace

Ref<CFURL> CFURL::CreateFromPOSIXPath(const String& path, bool isDirectory) {
    const CFStringRef text(path);
    return Adopted(::CFURLCreateWithFileSystemPath(nullptr, static_cast<::CFStringRef>(text.Get()),
                                                   kCFURLPOSIXPathStyle, isDirectory));
}

Ref<CFURL> CFURL::AppendComponent(const String& name, bool isDirectory) const {
    if (IsEmpty()) return New<CFURL>();
    const CFStringRef text(name);
    return Adopted(::CFURLCreateCopyAppendingPathComponent(nullptr, static_cast<::CFURLRef>(Handle().p),
                                                           static_cast<::CFStringRef>(text.Get()), isDirectory));
}

String CFURL::Path() const {
    if (IsEmpty()) return "";
    const auto path = ::CFURLCopyFileSystemPath(static_cast<::CFURLRef>(Handle().p), kCFURLPOSIXPathStyle);
    return CFStringRef::Adopt(const_cast<__CFString*>(path)).Value();
}

Ref<framework::FolderItem> CFURL::Item() const {
    if (IsEmpty()) return nullptr;
    return framework::GetFolderItem(Path(), framework::PathKind::Native);
}

uint64_t CFURL::ClassID() {
    static const uint64_t id = ::CFURLGetTypeID();
    return id;
}

uint64_t CFUUID::ClassID() {
    static const uint64_t id = ::CFUUIDGetTypeID();
    return id;
}

}  // namespace CoreFoundation
