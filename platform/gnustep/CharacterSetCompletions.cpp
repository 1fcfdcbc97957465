// Character sets: GNUstep's bitmap representation drops trailing zero
// bytes (an empty set gives none), where the format always holds plane 0's
// 8,192 bytes; and its bitmap-file reader answers an empty set for a
// ".bitmap" path that is missing, unreadable or a folder, where it should
// answer nil like for any file it cannot read. GNUstep keeps a set's planes
// as 8,192-byte blocks one after the other, and its reader of bitmap
// representations keeps the data as it is: a cut last block is then scanned
// whole by its plane tests (reading past the block) and copied whole by the
// mutable set's bitmap representation (a heap over-read of the whole last
// plane). Such data is zero-filled to whole planes before it reaches GNUstep.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::AsId;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kPlaneBytes = 8192;

// The data filled with zero bytes to whole 8,192-byte planes (plane 0 at
// least); the data itself when whole. More than 17 planes stay too long, and
// GNUstep refuses them.
id WholePlanes(id data) {
    const NSUInteger length = Msg<NSUInteger>(data, Sel<"length">());
    const NSUInteger whole =
        length <= kPlaneBytes ? kPlaneBytes : (length + kPlaneBytes - 1) / kPlaneBytes * kPlaneBytes;
    if (length == whole) return data;
    const id padded = Msg<id>(data, Sel<"mutableCopy">());
    Msg<void, NSUInteger>(padded, Sel<"setLength:">(), whole);  // zero-filled
    return Msg<id>(padded, Sel<"autorelease">());
}

id PaddedBitmap(IMP original, id self, SEL cmd) {
    const id data = CallImp<id>(original, self, cmd);
    return data == nullptr ? data : WholePlanes(data);
}

id SetFromBitmap(IMP original, id self, SEL cmd, id data) {
    return CallImp<id, id>(original, self, cmd, data == nullptr ? data : WholePlanes(data));
}

bool EndsWith(const char* text, const char* suffix) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

id SetFromFile(IMP original, id self, SEL cmd, id path) {
    const char* name = path != nullptr ? Msg<const char*>(path, Sel<"fileSystemRepresentation">()) : nullptr;
    if (name != nullptr && EndsWith(name, ".bitmap")) {
        struct stat info {};
        if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode) || ::access(name, R_OK) != 0) return nullptr;
    }
    return CallImp<id, id>(original, self, cmd, path);
}

}  // namespace

void CharacterSetBitmaps() {
    Class base = objc::CachedClass<"NSCharacterSet">();
    MethodHooks<&PaddedBitmap>::Install(base, Sel<"bitmapRepresentation">(), false);
    MethodHooks<&SetFromFile>::Install(base, Sel<"characterSetWithContentsOfFile:">(), true);
    MethodHooks<&SetFromBitmap>::Install(base, Sel<"characterSetWithBitmapRepresentation:">(), true);
}

}  // namespace platform::gnustep::completions
