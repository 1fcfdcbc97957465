/*
 * Forwards file handle and pipe operations to Foundation objects and wraps what they answer.
 * Reading has logic of its own: Read sends small counts directly, while larger counts and ReadAll
 * go through ReadInPieces, which provides an autorelease pool and wraps the data ReadPieces
 * gathers. The read position lives in the platform's handle, so one piece continues where the
 * previous one ended. Writing also runs under a pool, and absent data ends there before anything
 * is sent.
 */
#include "cocoa/collections/NSFileHandle.h"

#include <algorithm>
#include <limits>
#include <string>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// GNUstep's descriptors and read lengths are 32-bit.
int Descriptor(int64_t descriptor) {
    // The check must come before the cast: 4294967297 (2^32 + 1) would otherwise narrow to 1,
    // which is standard output.
    if (descriptor < std::numeric_limits<int>::min() || descriptor > std::numeric_limits<int>::max()) {
        throw framework::OutOfBoundsException("The file descriptor " + std::to_string(descriptor) +
                                              " is outside the platform's range");
    }
    return static_cast<int>(descriptor);
}

template <platform::objc::Name Selector>
Ref<NSFileHandle> Factory() {
    return SendRetained<NSFileHandle, ::id>(CachedClass<"NSFileHandle">(), Sel<Selector>());
}

// The string made by Text(path) is a temporary that lasts until the whole return expression is
// done, so its pointer stays valid during the send.
template <platform::objc::Name Selector>
Ref<NSFileHandle> PathFactory(const String& path) {
    return SendRetained<NSFileHandle, ::id(::id)>(CachedClass<"NSFileHandle">(), Sel<Selector>(), Text(path).Get());
}

// GNUstep's readDataOfLength: and readDataToEndOfFile grow their data in
// small steps, each a copy: a 1 MiB read costs about a hundred times a
// 64 KiB one, and reading to the end of 256 MiB runs at 25 MB/s. Reads of
// more than 64 KiB are therefore made of 64 KiB reads appended to one data
// object, until the count is read or a piece comes back short (the end:
// GNUstep's read waits for the whole length otherwise).
constexpr uint64_t kPiece = 64 << 10;
// Caps only the initial reservation, not the amount read. ReadAll passes UINT64_MAX as its count,
// which could not be reserved; data beyond 64 MiB makes the object grow as pieces are appended.
constexpr uint64_t kMostReserved = 64 << 20;

::id ReadPieces(::id handle, uint64_t count) {
    const platform::objc::StrongId all = platform::objc::StrongId::Adopt(NewObject<::id(NSUInteger)>(
        CachedClass<"NSMutableData">(), Sel<"initWithCapacity:">(), std::min(count, kMostReserved)));
    // For a count of 100000 the loop asks for 65536 and then 34464 bytes. A count of exactly
    // 131072 ends after two full pieces, without a third read.
    while (count > 0) {
        const auto asked = static_cast<unsigned>(std::min(count, kPiece));
        // Drained at the end of the iteration, on the break as well, so autoreleased pieces do not
        // pile up during a long read. The bytes are already copied into `all` by then.
        const platform::objc::AutoreleasePool pool;
        const ::id piece = Send<::id(unsigned)>(handle, Sel<"readDataOfLength:">(), asked);
        const auto got = Send<NSUInteger>(piece, Sel<"length">());
        Send<void(::id)>(all.Get(), Sel<"appendData:">(), piece);
        // The short piece has been appended before this test, so the last bytes are kept. When the
        // data ends on a piece boundary, a further read of 0 bytes ends the loop.
        if (got < asked) break;
        count -= got;
    }
    // `all` gives up its reference when the function returns; the extra retain, handed to the
    // autorelease pool, keeps the data alive for the caller. A pool must therefore be in place
    // around the call.
    return Send<::id>(Send<::id>(all.Get(), Sel<"retain">()), Sel<"autorelease">());
}

Ref<NSData> ReadInPieces(::id handle, uint64_t count) {
    // The wrapper is made inside the lambda because a pool opened here releases the autoreleased
    // data once the lambda ends. `false` says that the wrapper is not being handed a reference.
    return platform::objc::WithPoolIfNone([&] { return framework::New<NSData>(ReadPieces(handle, count), false); });
}

}  // namespace

// The descriptor is checked while the arguments are evaluated, so one out of range throws before
// the initialiser is sent. The final `true` hands the new object's reference to the wrapper.
NSFileHandle::NSFileHandle(int64_t descriptor, bool closeOnDealloc)
    : NSObject(NewObject<::id(int, BOOL)>(CachedClass<"NSFileHandle">(), Sel<"initWithFileDescriptor:closeOnDealloc:">(),
                                          Descriptor(descriptor), closeOnDealloc ? YES : NO),
               true) {}

Ref<NSFileHandle> NSFileHandle::NewReadHandle(const String& path) {
    return PathFactory<"fileHandleForReadingAtPath:">(path);
}
Ref<NSFileHandle> NSFileHandle::NewReadWriteHandle(const String& path) {
    return PathFactory<"fileHandleForUpdatingAtPath:">(path);
}
Ref<NSFileHandle> NSFileHandle::NewWriteHandle(const String& path) {
    return PathFactory<"fileHandleForWritingAtPath:">(path);
}
Ref<NSFileHandle> NSFileHandle::Null() { return Factory<"fileHandleWithNullDevice">(); }
Ref<NSFileHandle> NSFileHandle::Stderr() { return Factory<"fileHandleWithStandardError">(); }
Ref<NSFileHandle> NSFileHandle::Stdin() { return Factory<"fileHandleWithStandardInput">(); }
Ref<NSFileHandle> NSFileHandle::Stdout() { return Factory<"fileHandleWithStandardOutput">(); }

Ref<NSData> NSFileHandle::AvailableData() { return SendWrapped<NSData, ::id>(id(), Sel<"availableData">()); }

void NSFileHandle::Close() { Send<void>(id(), Sel<"closeFile">()); }

Ref<NSData> NSFileHandle::Read(int64_t count) {
    if (count < 0) return ReadAll();
    const ::id handle = id();
    if (static_cast<uint64_t>(count) > kPiece && handle != nullptr) {
        return ReadInPieces(handle, static_cast<uint64_t>(count));
    }
    // A count arriving here is at most 65536 unless the handle is nil, so narrowing it to the
    // platform's 32-bit length loses nothing for a real handle.
    return SendWrapped<NSData, ::id(unsigned)>(handle, Sel<"readDataOfLength:">(), static_cast<unsigned>(count));
}

Ref<NSData> NSFileHandle::ReadAll() {
    const ::id handle = id();
    // ReadPieces creates its data object before it asks the handle for anything, so a nil handle
    // is answered here to give a wrapper of nil.
    if (handle == nullptr) return framework::New<NSData>(nullptr, false);
    // The count stands for no limit; reading stops at the first piece shorter than 64 KiB.
    return ReadInPieces(handle, UINT64_MAX);
}

uint64_t NSFileHandle::SeekToEndofFile() { return Send<unsigned long long>(id(), Sel<"seekToEndOfFile">()); }

void NSFileHandle::Synchronize() { Send<void>(id(), Sel<"synchronizeFile">()); }

void NSFileHandle::Truncate(uint64_t offset) {
    Send<void(unsigned long long)>(id(), Sel<"truncateFileAtOffset:">(), offset);
}

void NSFileHandle::Write(const Ref<NSData>& data) {
    const ::id bytes = Optional(data);
    if (bytes == nullptr) return;
    const ::id handle = id();
    platform::objc::WithPoolIfNone([&] { Send<void(::id)>(handle, Sel<"writeData:">(), bytes); });
}

int64_t NSFileHandle::FileDescriptor() { return Send<int>(id(), Sel<"fileDescriptor">()); }

uint64_t NSFileHandle::Offset() { return Send<unsigned long long>(id(), Sel<"offsetInFile">()); }

void NSFileHandle::Offset(uint64_t offset) {
    Send<void(unsigned long long)>(id(), Sel<"seekToFileOffset:">(), offset);
}

// --- NSPipe ---

Ref<NSPipe> NSPipe::NewPipe() { return SendRetained<NSPipe, ::id>(CachedClass<"NSPipe">(), Sel<"pipe">()); }

Ref<NSFileHandle> NSPipe::ReadHandle() { return SendWrapped<NSFileHandle, ::id>(id(), Sel<"fileHandleForReading">()); }

Ref<NSFileHandle> NSPipe::WriteHandle() {
    return SendWrapped<NSFileHandle, ::id>(id(), Sel<"fileHandleForWriting">());
}

namespace {

// Exists for its initialiser, which registers the wrappers during static initialisation. Because
// of the &&, NSPipe is registered only if the first registration returns true.
const bool kNSFileHandleRegistered = RegisterWrapper<NSFileHandle>("NSFileHandle") && RegisterWrapper<NSPipe>("NSPipe");

}  // namespace

}  // namespace Cocoa
