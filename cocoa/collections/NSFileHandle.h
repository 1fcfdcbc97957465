// Wrappers of Foundation's file handles and pipes. Reads answer NSData
// wrappers (of nil when the platform answers nil), writes take them. The
// platform's failures (a read after Close, a write to a pipe without a
// reader) come as its exceptions; the process lives on (GNUstep ignores
// SIGPIPE).
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "cocoa/collections/NSData.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSFileHandle : public NSObject {
public:
    NSFileHandle(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A handle of the descriptor; `closeOnDealloc` says whether the platform
    // object closes it when freed. A descriptor outside the platform's
    // 32-bit range raises OutOfBoundsException (it would become another
    // descriptor).
    NSFileHandle(int64_t descriptor, bool closeOnDealloc);

    // Nil when the platform answers nil (a missing file, no permission).
    static framework::Ref<NSFileHandle> NewReadHandle(const framework::String& path);
    static framework::Ref<NSFileHandle> NewReadWriteHandle(const framework::String& path);
    static framework::Ref<NSFileHandle> NewWriteHandle(const framework::String& path);
    static framework::Ref<NSFileHandle> Null();
    static framework::Ref<NSFileHandle> Stderr();
    static framework::Ref<NSFileHandle> Stdin();
    static framework::Ref<NSFileHandle> Stdout();

    virtual framework::Ref<NSData> AvailableData();
    virtual void Close();
    // Up to `count` bytes, fewer only at the end. A negative count reads to
    // the end (ReadAll). More than 64 KiB is read in 64 KiB reads appended
    // to one data object (GNUstep's larger reads grow in small copying
    // steps), which also reads counts beyond its 32-bit length.
    virtual framework::Ref<NSData> Read(int64_t count);
    virtual framework::Ref<NSData> ReadAll();
    // The new offset, the file's end.
    virtual uint64_t SeekToEndofFile();
    virtual void Synchronize();
    virtual void Truncate(uint64_t offset);
    // Nothing is sent for an absent data object.
    virtual void Write(const framework::Ref<NSData>& data);

    int64_t FileDescriptor();
    uint64_t Offset();
    void Offset(uint64_t offset);
};

class NSPipe : public NSObject {
public:
    NSPipe(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // A new pipe; Nil when the platform makes none.
    static framework::Ref<NSPipe> NewPipe();

    // Always wrappers (of nil for a nil answer).
    virtual framework::Ref<NSFileHandle> ReadHandle();
    virtual framework::Ref<NSFileHandle> WriteHandle();
};

}  // namespace Cocoa
