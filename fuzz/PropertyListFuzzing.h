// The property-list harnesses (one per form, told apart by their seeds and
// dictionaries) share this body: the bytes are read in each mutability, and
// a list that was read is written again and must read back.
#pragma once

#include "FuzzTarget.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"

namespace hostbind_fuzz {

inline void ReadPropertyList(const uint8_t* data, size_t size) {
    platform::objc::AutoreleasePool pool;
    const CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    HOSTBIND_FUZZ_CHECK(bytes != nullptr);
    for (const CFOptionFlags mutability : {kCFPropertyListImmutable, kCFPropertyListMutableContainers,
                                           kCFPropertyListMutableContainersAndLeaves}) {
        CFPropertyListFormat format = 0;
        CFErrorRef error = nullptr;
        const CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, bytes, mutability, &format, &error);
        HOSTBIND_FUZZ_CHECK((list == nullptr) == (error != nullptr));
        if (error != nullptr) CFRelease(error);
        if (list == nullptr) continue;
        if (mutability == kCFPropertyListImmutable) {
            // XML repeats what binary shares: a binary list is written back
            // as binary only, or a few KB of shared references would make
            // gigabytes of XML.
            for (const CFPropertyListFormat form : {kCFPropertyListBinaryFormat_v1_0, kCFPropertyListXMLFormat_v1_0}) {
                if (form == kCFPropertyListXMLFormat_v1_0 && format == kCFPropertyListBinaryFormat_v1_0) continue;
                CFErrorRef writeError = nullptr;
                const CFDataRef written = CFPropertyListCreateData(nullptr, list, form, 0, &writeError);
                if (writeError != nullptr) CFRelease(writeError);
                if (written == nullptr) continue;  // XML cannot carry every string
                const CFPropertyListRef again =
                    CFPropertyListCreateWithData(nullptr, written, kCFPropertyListImmutable, nullptr, nullptr);
                HOSTBIND_FUZZ_CHECK(again != nullptr);
                CFRelease(again);
                CFRelease(written);
            }
        }
        CFRelease(list);
    }
    CFRelease(bytes);
}

}  // namespace hostbind_fuzz
