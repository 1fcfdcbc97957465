/*
 * Wraps the platform's read and write streams over sockets, files and memory blocks, and the
 * signature records that describe a socket. Both stream classes send their members through shared
 * templates, which get the platform functions from ReadHalf or WriteHalf and test for an empty
 * wrapper where the call needs it. A stream is made first, given its properties, then opened, used
 * and closed; the destructors close it as well. Memory streams work directly on the block's bytes
 * and hold the block for as long as they live.
 */
#include "corefoundation/CFStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "corefoundation/CFNumber.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Once.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

using framework::MemoryBlock;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

// Unchecked: the caller names the platform type that fits the stream and has tested for an empty
// wrapper where that matters.
template <class T>
T* As(const CFType& stream) {
    return static_cast<T*>(stream.Handle().p);
}

// A block whose bytes a memory stream may use: Nil raises
// NilObjectException, a view without a size (whose end is unknown)
// TypeMismatchException.
void CheckBlock(const Ref<MemoryBlock>& data) {
    if (data.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"data\" is Nil");
    if (!data->HasSize()) throw framework::TypeMismatchException("A memory stream needs a block with a size");
}

// A copied property arrives owned, so the wrapper takes the reference over; the 0 asks for an
// immutable object.
Ref<CFType> Wrapped(::CFTypeRef value) {
    return CFType::NewObject(CFTypeRef{const_cast<void*>(value)}, true, 0);
}

// The platform functions of one half, so that the two stream classes share
// their members' logic.
struct ReadHalf {
    using Platform = __CFReadStream;
    // The templates below use these five names, so WriteHalf must offer the same ones with the
    // same meaning.
    static constexpr auto status = &::CFReadStreamGetStatus;
    static constexpr auto open = &::CFReadStreamOpen;
    static constexpr auto close = &::CFReadStreamClose;
    static constexpr auto copyProperty = &::CFReadStreamCopyProperty;
    static constexpr auto setProperty = &::CFReadStreamSetProperty;
};
struct WriteHalf {
    using Platform = __CFWriteStream;
    static constexpr auto status = &::CFWriteStreamGetStatus;
    static constexpr auto open = &::CFWriteStreamOpen;
    static constexpr auto close = &::CFWriteStreamClose;
    static constexpr auto copyProperty = &::CFWriteStreamCopyProperty;
    static constexpr auto setProperty = &::CFWriteStreamSetProperty;
};

template <class H>
int64_t StatusOf(const CFType& s) {
    // Has no test for an empty stream. CFStream::Status makes it before it calls GetStatus, so
    // status queries should go through Status.
    return H::status(As<typename H::Platform>(s));
}
template <class H>
bool OpenHalf(const CFType& s) {
    // The empty test must stay on the left, since it keeps a null reference from the platform.
    return !s.IsEmpty() && H::open(As<typename H::Platform>(s)) != 0;
}
template <class H>
void CloseHalf(const CFType& s) {
    // The destructors end here too, so an empty wrapper has to be harmless. A stream closed by
    // hand gets a second call when its wrapper goes.
    if (!s.IsEmpty()) H::close(As<typename H::Platform>(s));
}
template <class H>
Ref<CFType> PropertyOf(const CFType& s, const String& name) {
    if (s.IsEmpty()) return nullptr;
    // A local that holds the platform string until the call below has returned.
    const CFStringRef key(name);
    return Wrapped(H::copyProperty(As<typename H::Platform>(s), static_cast<::CFStringRef>(key.Get())));
}
template <class H>
bool SetPropertyOf(const CFType& s, const String& name, const Ref<CFType>& value) {
    // A Nil value raises even on an empty stream, because this test comes first.
    if (value.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"value\" is Nil");
    if (s.IsEmpty()) return false;
    const CFStringRef key(name);
    // Reference() and not the handle: a CFNull may hold no reference of its own and still answer
    // with the platform's null object.
    return H::setProperty(As<typename H::Platform>(s), static_cast<::CFStringRef>(key.Get()), value->Reference()) != 0;
}

// A property key constant, read once (empty for good when that fails).
CFStringRef Constant(std::once_flag& once, framework::Immortal<CFStringRef>& value, const char* name) {
    return detail::ComputeOnce(once, value.Get(), [name] { return CFConstant(name); });
}

// Makes both halves' wrappers from the platform's references.
void AdoptPair(::CFReadStreamRef r, ::CFWriteStreamRef w, Ref<CFReadStream>& readStream,
               Ref<CFWriteStream>& writeStream) {
    try {
        // If wrapping the read half throws, nothing holds the write half yet, so it is released
        // before the exception goes on. Once the first wrapper exists, readStream is set even if
        // the second one fails.
        readStream = New<CFReadStream>(CFTypeRef{r}, true);
    } catch (...) {
        if (w != nullptr) ::CFRelease(w);
        throw;
    }
    writeStream = New<CFWriteStream>(CFTypeRef{w}, true);
}

}  // namespace

// --- CFStream ---

int64_t CFStream::Status() const { return IsEmpty() ? 0 : GetStatus(); }
bool CFStream::IsOpen() const {
    // The platform numbers the states from not open (0) through opening (1), open (2), reading
    // (3), writing (4) and at end (5) to closed (6) and error (7). So 2 to 5 count as open: a
    // stream busy writing does, one still opening does not. An empty stream has 0.
    const int64_t s = Status();
    return s >= kCFStreamStatusOpen && s <= kCFStreamStatusAtEnd;
}
// Closed (6) and failed (7) streams count as well as those at their end (5), so a loop that reads
// until this holds also stops after an error. At 5, IsOpen is true too.
bool CFStream::IsAtEnd() const { return Status() >= kCFStreamStatusAtEnd; }
bool CFStream::HadError() const { return Status() == kCFStreamStatusError; }

// The base class has no half to ask, so it answers Nil and False; the read and write streams have
// their own versions.
Ref<CFType> CFStream::GetProperty(const String&) { return nullptr; }
bool CFStream::SetProperty(const String&, const Ref<CFType>&) { return false; }

// Each key gets its own flag and value, so a failed lookup of one leaves the others alone.
#define HOSTBIND_STREAM_KEY(member, symbol)                   \
    CFStringRef CFStream::member() {                          \
        static std::once_flag once;                           \
        static framework::Immortal<CFStringRef> value;           \
        return Constant(once, value, symbol);                 \
    }
HOSTBIND_STREAM_KEY(kPropertyAppendToFile, "kCFStreamPropertyAppendToFile")
HOSTBIND_STREAM_KEY(kPropertyDataWritten, "kCFStreamPropertyDataWritten")
HOSTBIND_STREAM_KEY(kPropertyFileCurrentOffset, "kCFStreamPropertyFileCurrentOffset")
HOSTBIND_STREAM_KEY(kPropertySocketNativeHandle, "kCFStreamPropertySocketNativeHandle")
HOSTBIND_STREAM_KEY(kPropertySocketRemoteHostName, "kCFStreamPropertySocketRemoteHostName")
HOSTBIND_STREAM_KEY(kPropertySocketRemotePortNumber, "kCFStreamPropertySocketRemotePortNumber")
#undef HOSTBIND_STREAM_KEY

void CFStream::NewBoundPairFromHostAddress(const String& host, int64_t port, Ref<CFReadStream>& readStream,
                                           Ref<CFWriteStream>& writeStream) {
    // Converted first, so that a host name stored in another encoding reaches the platform as
    // UTF-8.
    const CFStringRef name(host.ConvertEncoding(framework::Encodings::UTF8));
    // A port outside 0…65535 names no port: the platform refuses 0.
    const auto portNumber = static_cast<UInt32>(port >= 0 && port <= 65535 ? port : 0);
    ::CFReadStreamRef r = nullptr;
    ::CFWriteStreamRef w = nullptr;
    ::CFStreamCreatePairWithSocketToHost(nullptr, static_cast<::CFStringRef>(name.Get()), portNumber, &r, &w);
    // Both references start as null, so a pair that was not made arrives as nulls and not as stray
    // pointers.
    AdoptPair(r, w, readStream, writeStream);
}

// The streams do not close the socket; the descriptor stays the caller's to close after both are
// done.
void CFStream::NewBoundPairFromNativeSocket(CFSocketNativeHandle socket, Ref<CFReadStream>& readStream,
                                            Ref<CFWriteStream>& writeStream) {
    ::CFReadStreamRef r = nullptr;
    ::CFWriteStreamRef w = nullptr;
    ::CFStreamCreatePairWithSocket(nullptr, socket.fd, &r, &w);
    AdoptPair(r, w, readStream, writeStream);
}

void CFStream::NewBoundPairFromSocket(const Ref<CFSocketSignature>& signature, Ref<CFReadStream>& readStream,
                                      Ref<CFWriteStream>& writeStream) {
    // Reference() below points into the signature's own block, so it needs an object that lives
    // through the call.
    if (signature.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"signature\" is Nil");
    ::CFReadStreamRef r = nullptr;
    ::CFWriteStreamRef w = nullptr;
    ::CFStreamCreatePairWithPeerSocketSignature(
        nullptr, static_cast<const ::CFSocketSignature*>(signature->Reference()), &r, &w);
    AdoptPair(r, w, readStream, writeStream);
}

// --- CFReadStream ---

uint64_t CFReadStream::ClassID() {
    static const uint64_t id = ::CFReadStreamGetTypeID();
    return id;
}

// Only the read half is asked for; the null in the other place tells the platform to make no write
// stream.
CFReadStream::CFReadStream(CFSocketNativeHandle socket) {
    ::CFReadStreamRef r = nullptr;
    ::CFStreamCreatePairWithSocket(nullptr, socket.fd, &r, nullptr);
    AdoptNoVerify(CFTypeRef{r}, true);
}

CFReadStream::CFReadStream(const Ref<CFURL>& url) {
    if (url.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"url\" is Nil");
    // Creating the stream does not read the file. A missing or unreadable one shows when Open is
    // called.
    AdoptNoVerify(CFTypeRef{::CFReadStreamCreateWithFile(nullptr, static_cast<::CFURLRef>(url->Handle().p))}, true);
}

CFReadStream::CFReadStream(const Ref<MemoryBlock>& data) {
    // The stream reads the block's bytes in place, so the block is held here for the wrapper's
    // lifetime. The null allocator keeps the platform from freeing memory that belongs to the
    // block. The size is taken once, now.
    mData = data;
    CheckBlock(data);
    AdoptNoVerify(CFTypeRef{::CFReadStreamCreateWithBytesNoCopy(nullptr, data->Data(), data->Size(),
                                                                 ::kCFAllocatorNull)},
                  true);
}

// Closes the platform's stream itself, not just this wrapper's share, so another wrapper of the
// same reference finds it closed. It runs while mData still holds the block.
CFReadStream::~CFReadStream() { Close(); }

int64_t CFReadStream::GetStatus() const { return StatusOf<ReadHalf>(*this); }
bool CFReadStream::Open() { return OpenHalf<ReadHalf>(*this); }
void CFReadStream::Close() { CloseHalf<ReadHalf>(*this); }
Ref<CFType> CFReadStream::GetProperty(const String& name) { return PropertyOf<ReadHalf>(*this, name); }
bool CFReadStream::SetProperty(const String& name, const Ref<CFType>& value) {
    return SetPropertyOf<ReadHalf>(*this, name, value);
}

// True means that a Read would not wait.
bool CFReadStream::HasDataAvailable() const {
    return !IsEmpty() && ::CFReadStreamHasBytesAvailable(As<__CFReadStream>(*this)) != 0;
}

// Limits of 0 or -5 both ask for one byte. At the end of the stream the platform returns 0 bytes,
// which gives True with an empty string, so True alone does not mean that data came; IsAtEnd tells
// the difference.
bool CFReadStream::Read(int64_t maxLength, String& s) {
    // At least one byte; at most kMaxReadLength, so that a huge request
    // does not make a buffer of its size first.
    const int64_t n = std::clamp<int64_t>(maxLength, 1, kMaxReadLength);
    if (IsEmpty()) {
        // Set on failure too, so that the bytes of an earlier call do not stay in s.
        s = String::FromBytes("");
        return false;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    const CFIndex r = ::CFReadStreamRead(As<__CFReadStream>(*this), reinterpret_cast<UInt8*>(bytes.data()), n);
    if (r < 0) {
        s = String::FromBytes("");
        return false;
    }
    // The platform may deliver less than asked. With n = 4096 and r = 10, the buffer is cut to the
    // 10 bytes that came and its zero filling goes.
    bytes.resize(static_cast<size_t>(r));
    // The bytes carry no encoding, because a read can end in the middle of a multi-byte character.
    s = String(std::move(bytes), framework::Encodings::None);
    return true;
}

// --- CFWriteStream ---

uint64_t CFWriteStream::ClassID() {
    static const uint64_t id = ::CFWriteStreamGetTypeID();
    return id;
}

// The mirror of the read stream's constructor: here the read half is the one not made.
CFWriteStream::CFWriteStream(CFSocketNativeHandle socket) {
    ::CFWriteStreamRef w = nullptr;
    ::CFStreamCreatePairWithSocket(nullptr, socket.fd, nullptr, &w);
    AdoptNoVerify(CFTypeRef{w}, true);
}

CFWriteStream::CFWriteStream(const Ref<CFURL>& url, bool append) {
    if (url.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"url\" is Nil");
    AdoptNoVerify(CFTypeRef{::CFWriteStreamCreateWithFile(nullptr, static_cast<::CFURLRef>(url->Handle().p))},
                  true);
    // Must happen before Open, since that is when the file is either cut or kept for appending.
    // The result is not checked.
    if (append) SetProperty(kPropertyAppendToFile().Value(), CFBoolean::GetTrue());
}

CFWriteStream::CFWriteStream(const Ref<MemoryBlock>& data) {
    // Written bytes land directly in this block, so it must outlive the stream's use of it. Its
    // size is the most the stream can take.
    mData = data;
    CheckBlock(data);
    AdoptNoVerify(CFTypeRef{::CFWriteStreamCreateWithBuffer(nullptr, data->Data(), data->Size())}, true);
}

CFWriteStream::~CFWriteStream() { Close(); }

int64_t CFWriteStream::GetStatus() const { return StatusOf<WriteHalf>(*this); }
bool CFWriteStream::Open() { return OpenHalf<WriteHalf>(*this); }
void CFWriteStream::Close() { CloseHalf<WriteHalf>(*this); }
Ref<CFType> CFWriteStream::GetProperty(const String& name) { return PropertyOf<WriteHalf>(*this, name); }
bool CFWriteStream::SetProperty(const String& name, const Ref<CFType>& value) {
    return SetPropertyOf<WriteHalf>(*this, name, value);
}

// True means that a Write of at least one byte would not wait.
bool CFWriteStream::IsReady() const {
    return !IsEmpty() && ::CFWriteStreamCanAcceptBytes(As<__CFWriteStream>(*this)) != 0;
}

// Returns the number of bytes taken, which may be less than given: if 4096 of 10000 go out, the
// caller must send the remaining 5904 itself. An empty stream answers -1, the same as a platform
// error.
int64_t CFWriteStream::Write(const String& s) {
    if (IsEmpty()) return -1;
    const std::string& bytes = s.Bytes();
    return ::CFWriteStreamWrite(As<__CFWriteStream>(*this), reinterpret_cast<const UInt8*>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
}

// --- socket signatures ---

CFSocketSignature::CFSocketSignature(int64_t protocolFamily, int64_t socketType, int64_t protocol,
                                     const Ref<CFData>& address)
    : mData(New<MemoryBlock>(static_cast<int64_t>(sizeof(::CFSocketSignature)))), mAddress(address) {
    ::CFSocketSignature record{};
    // Keeps the low 32 bits of each number, so 4294967297 becomes 1 and -1 stays -1.
    record.protocolFamily = static_cast<SInt32>(static_cast<uint32_t>(protocolFamily));
    record.socketType = static_cast<SInt32>(static_cast<uint32_t>(socketType));
    record.protocol = static_cast<SInt32>(static_cast<uint32_t>(protocol));
    // The record holds a bare pointer that retains nothing; mAddress keeps the data behind it
    // alive.
    record.address = address.IsNil() ? nullptr : static_cast<::CFDataRef>(address->Handle().p);
    std::memcpy(mData->Data(), &record, sizeof record);
}

CFSocketSignature::CFSocketSignature(const void* record) {
    if (record == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"record\" is Nil");
    mData = New<MemoryBlock>(static_cast<int64_t>(sizeof(::CFSocketSignature)));
    // Only the record is copied, so the caller's memory may go after this. Its address is still a
    // pointer to shared data, which the wrapper below holds without taking over the caller's
    // reference.
    std::memcpy(mData->Data(), record, sizeof(::CFSocketSignature));
    mAddress = New<CFData>(CFTypeRef{const_cast<__CFData*>(static_cast<const ::CFSocketSignature*>(Record())->address)},
                           false);
}

// The family 1 is the same number that UnixDomainAddress writes into the address. A path it
// refuses raises from here.
CFSocketSignature::CFSocketSignature(const String& path)
    : CFSocketSignature(1, 0, 0, CFSocket::UnixDomainAddress(path)) {}

// The accessors read through this, so a missing block raises and is not read as a null record.
const void* CFSocketSignature::Record() const {
    if (mData.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"mData\" is Nil");
    return mData->Data();
}

// Points into mData, so it is valid only while this signature lives.
void* CFSocketSignature::Reference() { return const_cast<void*>(Record()); }

int64_t CFSocketSignature::protocolFamily() const {
    return static_cast<const ::CFSocketSignature*>(Record())->protocolFamily;
}
int64_t CFSocketSignature::socketType() const {
    return static_cast<const ::CFSocketSignature*>(Record())->socketType;
}
int64_t CFSocketSignature::protocol() const { return static_cast<const ::CFSocketSignature*>(Record())->protocol; }

Ref<CFData> CFSocketSignature::address() const {
    // Fetched first, so a missing block raises even when mAddress could answer.
    const auto* record = static_cast<const ::CFSocketSignature*>(Record());
    if (!mAddress.IsNil() && !mAddress->IsEmpty()) return mAddress;
    // A signature made with a Nil address gets here with a null pointer, so the caller receives a
    // wrapper around null and not Nil.
    return New<CFData>(CFTypeRef{const_cast<__CFData*>(record->address)}, false);
}

Ref<CFData> CFSocket::UnixDomainAddress(const String& path) {
    // A path without an encoding is taken as raw bytes; any other is converted, and the limit
    // below counts the converted bytes, not characters.
    const String converted =
        path.Encoding().IsNone() ? path : path.ConvertEncoding(framework::Encodings::UTF8);
    const std::string& bytes = converted.Bytes();
    // Linux's sun_path holds 108 bytes with the end byte; a longer path would
    // also wrap the length byte. A zero byte would cut the path short.
    constexpr size_t kMaxPath = 107;
    if (bytes.size() > kMaxPath) {
        throw framework::OutOfBoundsException("A local socket's path holds at most 107 bytes");
    }
    if (bytes.find('\0') != std::string::npos) {
        throw framework::OutOfBoundsException("A local socket's path cannot hold a zero byte");
    }
    // Three bytes more than the path: length, family and end byte. For "/tmp/s" (6 bytes) the
    // block has 9: out[0] is 9, out[1] is 1, the path fills 2 to 7 and out[8] is the zero.
    auto block = New<MemoryBlock>(static_cast<int64_t>(bytes.size() + 3));
    uint8_t* out = block->Data();
    // Counts the whole block, itself included. The longest path gives 110, which fits in one byte.
    out[0] = static_cast<uint8_t>(bytes.size() + 3);
    out[1] = 1;
    std::memcpy(out + 2, bytes.data(), bytes.size());
    out[2 + bytes.size()] = 0;
    return New<CFData>(block);
}

}  // namespace CoreFoundation
