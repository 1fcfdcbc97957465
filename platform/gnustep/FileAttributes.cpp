#include "platform/gnustep/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;
using objc::Send;

// The number under `key`, or nil. The keys' texts are the values of
// Foundation's NSFileSize and related constants.
template <objc::Name Key>
id Entry(id self) {
    static const id key = objc::MakeString(Key.c_str()).Detach();
    return Send<id(id)>(self, Sel<"objectForKey:">(), key);
}

// GNUstep answers NSNotFound (2^63 - 1) for a missing entry, which reads
// as a real size or number; a missing entry is 0, as for the other
// attribute accessors.
unsigned long long FileSize(id self, SEL) {
    return Send<unsigned long long>(Entry<"NSFileSize">(self), Sel<"unsignedLongLongValue">());
}
NSUInteger FilePosixPermissions(id self, SEL) {
    return Send<NSUInteger>(Entry<"NSFilePosixPermissions">(self), Sel<"unsignedIntegerValue">());
}
NSUInteger FileSystemNumber(id self, SEL) {
    return Send<NSUInteger>(Entry<"NSFileSystemNumber">(self), Sel<"unsignedIntegerValue">());
}
NSUInteger FileSystemFileNumber(id self, SEL) {
    return Send<NSUInteger>(Entry<"NSFileSystemFileNumber">(self), Sel<"unsignedIntegerValue">());
}

}  // namespace

void FileAttributes() {
    using namespace platform::objc;
    const Class dictionary = CachedClass<"NSDictionary">();
    ReplaceMethod(dictionary, Sel<"fileSize">(), Implementation<&FileSize>(), MethodTypes<decltype(&FileSize)>());
    ReplaceMethod(dictionary, Sel<"filePosixPermissions">(), Implementation<&FilePosixPermissions>(),
                  MethodTypes<decltype(&FilePosixPermissions)>());
    ReplaceMethod(dictionary, Sel<"fileSystemNumber">(), Implementation<&FileSystemNumber>(),
                  MethodTypes<decltype(&FileSystemNumber)>());
    ReplaceMethod(dictionary, Sel<"fileSystemFileNumber">(), Implementation<&FileSystemFileNumber>(),
                  MethodTypes<decltype(&FileSystemFileNumber)>());
}

}  // namespace platform::gnustep::completions
