// Carbon alias records: their information and their resolution.
#include <cstring>

#include "FuzzTarget.h"
#include "platform/carbon/Carbon.h"
#include "platform/objc/AutoreleasePool.h"

HOSTBIND_FUZZ_TARGET(alias) {
    platform::objc::AutoreleasePool pool;
    const Handle handle = NewHandle(static_cast<Size>(size));
    HOSTBIND_FUZZ_CHECK(handle != nullptr);
    // An empty input may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (size != 0) std::memcpy(*handle, data, size);
    const auto alias = reinterpret_cast<AliasHandle>(handle);
    GetAliasSize(alias);
    HFSUniStr255 target{};
    HFSUniStr255 volume{};
    CFStringRef path = nullptr;
    FSAliasInfoBitmap which = 0;
    FSAliasInfo info{};
    // A copied path belongs to the caller, so it is released here; path starts null because a
    // successful call may still leave it unset.
    if (FSCopyAliasInfo(alias, &target, &volume, &path, &which, &info) == noErr && path != nullptr) CFRelease(path);
    FSRef resolved{};
    Boolean changed = false;
    FSResolveAlias(nullptr, alias, &resolved, &changed);
    DisposeHandle(handle);
}
