// CFUUID: an NSUUID whose bytes come from libuuid. GNUstep's +[NSUUID UUID]
// does not set RFC 4122's version and variant bits (measured), so new UUIDs
// are libuuid's random ones; text is written in upper case and read with
// uuid_parse, never with GNUstep's reader.
#include <uuid/uuid.h>

#include <cstring>

#include "platform/cf/Internal.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

CFUUIDRef NewUUID(const unsigned char (&bytes)[16]) {
    return Pooled<CFUUIDRef>(nullptr, [&] {
        return reinterpret_cast<CFUUIDRef>(
            Send<id(const unsigned char*)>(Alloc(objc::CachedClass<"NSUUID">()), Sel<"initWithUUIDBytes:">(), bytes));
    });
}

bool BytesOf(CFUUIDRef uuid, unsigned char (&bytes)[16]) {
    if (!IsKind(uuid, Kinds::UUID)) return false;
    return Guarded<bool>(false, [&] {
        Send<void(unsigned char*)>(Obj(uuid), Sel<"getUUIDBytes:">(), bytes);
        return true;
    });
}

}  // namespace

extern "C" {

CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
    unsigned char bytes[16];
    uuid_generate_random(bytes);
    return NewUUID(bytes);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes source) {
    unsigned char bytes[16];
    static_assert(sizeof source == sizeof bytes);
    std::memcpy(bytes, &source, sizeof bytes);
    return NewUUID(bytes);
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
    if (!IsKind(uuidStr, Kinds::String)) return nullptr;
    unsigned char bytes[16];
    const bool parsed = Pooled<bool>(false, [&] {
        const std::string text = objc::StringToUTF8(Obj(uuidStr));
        return text.size() == 36 && uuid_parse(text.c_str(), bytes) == 0;
    });
    return parsed ? NewUUID(bytes) : nullptr;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    CFUUIDBytes result{};
    unsigned char bytes[16];
    if (BytesOf(uuid, bytes)) std::memcpy(&result, bytes, sizeof bytes);
    return result;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
    unsigned char bytes[16];
    if (!BytesOf(uuid, bytes)) return nullptr;
    char text[37];
    uuid_unparse_upper(bytes, text);
    return Guarded<CFStringRef>(nullptr, [&] { return reinterpret_cast<CFStringRef>(objc::MakeString(text).Detach()); });
}

}  // extern "C"
