// Bookmark data as CFURL resolves it and reads its stored properties.
#include "FuzzTarget.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"

// Puts the raw input into a CFData and passes it to two calls, one that resolves it and one that
// reads properties, requiring of the first either a URL or an error and not both.
HOSTBIND_FUZZ_TARGET(bookmark) {
    platform::objc::AutoreleasePool pool;
    const CFDataRef bookmark = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    HOSTBIND_FUZZ_CHECK(bookmark != nullptr);
    Boolean stale = false;
    CFErrorRef error = nullptr;
    const CFURLRef url = CFURLCreateByResolvingBookmarkData(nullptr, bookmark, 0, nullptr, nullptr, &stale, &error);
    HOSTBIND_FUZZ_CHECK((url == nullptr) == (error != nullptr));
    if (url != nullptr) CFRelease(url);
    if (error != nullptr) CFRelease(error);
    const void* keys[] = {kCFURLNameKey, kCFURLPathKey, kCFURLIsDirectoryKey};
    // The 3 must match the number of keys above, as CFArrayCreate reads that many pointers.
    const CFArrayRef wanted = CFArrayCreate(nullptr, keys, 3, &kCFTypeArrayCallBacks);
    const CFDictionaryRef properties = CFURLCreateResourcePropertiesForKeysFromBookmarkData(nullptr, wanted, bookmark);
    // Null is an accepted answer here, for bytes that hold no properties; CFRelease takes no null.
    if (properties != nullptr) CFRelease(properties);
    CFRelease(wanted);
    CFRelease(bookmark);
}
