// Read and write streams. A CFReadStream is an NSInputStream and a
// CFWriteStream an NSOutputStream, so GNUstep's memory and host streams
// serve as they are. Streams over a descriptor (files, a caller's socket, a
// socket to the peer a signature names) are our own subclasses made at run
// time: GNUstep has no stream over a given descriptor, and its file streams
// fix appending when they are made (initToFileAtPath:append:), with no
// append key to set before Open (measured).
//
// The functions block as the platform's do: a read or write returns once it
// moved at least one byte, met the end or failed. GNUstep's socket streams
// answer -1 at once when nothing is ready, so for them the call waits on
// their descriptor and tries again.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "framework/core/Links.h"
#include "platform/cf/Internal.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

using namespace platform::cf;
namespace objc = platform::objc;

extern "C" id NSPOSIXErrorDomain;

namespace {

using Status = NSUInteger;

int Retried(const auto& call) {
    int rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Waits until the descriptor is ready for the events; false on a failure.
bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return Retried([&] { return ::poll(&p, 1, -1); }) >= 0;
}

// Connects a blocking socket; 0 or the error number. A connect that a signal
// interrupted is not made again as such: a TCP connection goes on by itself
// (asked again, connect answers that it is under way, or that it is made),
// so its end is waited for; a socket whose connect stopped (a local one)
// starts it again.
int Connect(int fd, const sockaddr* address, socklen_t length) {
    if (::connect(fd, address, length) == 0) return 0;
    if (errno != EINTR) return errno;
    for (;;) {
        if (::connect(fd, address, length) == 0) return 0;
        const int error = errno;
        if (error == EISCONN) return 0;
        if (error == EINTR) continue;
        if (error != EALREADY && error != EINPROGRESS) return error;
        if (!WaitFor(fd, POLLOUT)) return errno;
        int outcome = 0;
        socklen_t size = sizeof outcome;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return errno;
        return outcome;
    }
}

// --- the descriptor under a stream, shared by the two halves of a pair ---

class Channel {
public:
    enum class Kind { File, Native, Signature };

    static std::shared_ptr<Channel> File(std::string path) {
        auto c = std::make_shared<Channel>(Kind::File);
        c->path_ = std::move(path);
        return c;
    }
    static std::shared_ptr<Channel> Native(int fd) {
        auto c = std::make_shared<Channel>(Kind::Native);
        c->fd_ = fd;
        return c;
    }
    static std::shared_ptr<Channel> Signature(int type, int protocol, const sockaddr_storage& address,
                                              socklen_t length) {
        auto c = std::make_shared<Channel>(Kind::Signature);
        c->type_ = type;
        c->protocol_ = protocol;
        c->address_ = address;
        c->addressLength_ = length;
        return c;
    }

    explicit Channel(Kind kind) : kind_(kind) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    // A descriptor the caller gave is never closed.
    ~Channel() {
        if (kind_ != Kind::Native && fd_ >= 0) ::close(fd_);
    }

    Kind GetKind() const noexcept { return kind_; }
    int Fd() const noexcept { return fd_; }

    // Makes the descriptor ready: opens the file (for writing: created,
    // then cut or, appending, kept) or connects the socket once for both
    // halves. 0 or the error number.
    int Open(bool forWriting, bool append) {
        std::lock_guard lock(mutex_);
        switch (kind_) {
            case Kind::File: {
                int flags = forWriting ? O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) : O_RDONLY;
                std::string target = path_;
                if (forWriting) {
                    // Another user's link in a shared folder is not written
                    // through, also where the kernel's protection is off.
                    if (const int error = framework::FollowLinks(target); error != 0) return error;
                    flags |= O_NOFOLLOW;
                }
                fd_ = Retried([&] { return ::open(target.c_str(), flags | O_CLOEXEC, 0666); });
                return fd_ < 0 ? errno : 0;
            }
            case Kind::Native:
                return ::fcntl(fd_, F_GETFD) < 0 ? errno : 0;
            case Kind::Signature: {
                if (connected_) return connectError_;
                connected_ = true;
                fd_ = ::socket(address_.ss_family, type_ | SOCK_CLOEXEC, protocol_);
                if (fd_ < 0) return connectError_ = errno;
                connectError_ = Connect(fd_, reinterpret_cast<const sockaddr*>(&address_), addressLength_);
                return connectError_;
            }
        }
        return EINVAL;
    }

    // A file stream's descriptor is its own: closed with the stream. A
    // socket the library made stops sending when the write half closes, so
    // the peer sees the end.
    void CloseHalf(bool writeHalf) {
        std::lock_guard lock(mutex_);
        if (kind_ == Kind::File && fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        } else if (kind_ == Kind::Signature && writeHalf && fd_ >= 0) {
            ::shutdown(fd_, SHUT_WR);
        }
    }

    bool IsSocket() {
        if (!isSocket_) {
            struct stat st {};
            isSocket_ = ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
        }
        return *isSocket_;
    }

private:
    const Kind kind_;
    std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    int type_ = SOCK_STREAM;
    int protocol_ = 0;
    sockaddr_storage address_{};
    socklen_t addressLength_ = 0;
    bool connected_ = false;
    int connectError_ = 0;
    std::optional<bool> isSocket_;
};

// --- the streams' own state ---

struct StreamState {
    std::shared_ptr<Channel> channel;
    bool writing = false;
    std::atomic<Status> status{kCFStreamStatusNotOpen};
    int error = 0;
    bool append = false;
    off_t pendingOffset = -1;  // an offset set before Open
};

constexpr const char* kStreamStateVariable = "hb_stream";

struct StreamClasses {
    Class input = nullptr;
    Class output = nullptr;
    ptrdiff_t inputOffset = -1;
    ptrdiff_t outputOffset = -1;
};
const StreamClasses& Classes();

StreamState*& SlotOf(id stream) {
    const StreamClasses& c = Classes();
    const ptrdiff_t offset = object_getClass(stream) == c.input ? c.inputOffset : c.outputOffset;
    return *reinterpret_cast<StreamState**>(reinterpret_cast<char*>(stream) + offset);
}

// Our stream's state; nullptr for GNUstep's own streams.
StreamState* OwnState(const void* stream) {
    if (stream == nullptr) return nullptr;
    const Class cls = object_getClass(Obj(stream));
    const StreamClasses& c = Classes();
    return cls == c.input || cls == c.output ? SlotOf(Obj(stream)) : nullptr;
}

void Fail(StreamState& s, int error) {
    s.error = error;
    s.status = kCFStreamStatusError;
}

// --- the methods of the two classes ---

void Dealloc(id self, SEL cmd) {
    std::unique_ptr<StreamState> state(SlotOf(self));
    SlotOf(self) = nullptr;
    if (state && state->status == kCFStreamStatusOpen) state->channel->CloseHalf(state->writing);
    state.reset();
    objc::detail::AsFunction<void (*)(id, SEL)>(objc::SuperImplementation(object_getClass(self), cmd))(self, cmd);
}

void Open(id self, SEL) {
    StreamState& s = *SlotOf(self);
    if (s.status != kCFStreamStatusNotOpen) return;
    if (const int error = s.channel->Open(s.writing, s.append); error != 0) return Fail(s, error);
    if (s.pendingOffset >= 0 && ::lseek(s.channel->Fd(), s.pendingOffset, SEEK_SET) < 0) return Fail(s, errno);
    s.status = kCFStreamStatusOpen;
}

void Close(id self, SEL) {
    StreamState& s = *SlotOf(self);
    const Status before = s.status.exchange(kCFStreamStatusClosed);
    if (before >= kCFStreamStatusOpen && before <= kCFStreamStatusAtEnd) s.channel->CloseHalf(s.writing);
}

NSUInteger StreamStatus(id self, SEL) { return SlotOf(self)->status; }

id StreamError(id self, SEL) {
    const StreamState& s = *SlotOf(self);
    if (s.status != kCFStreamStatusError) return nullptr;
    id error = Send<id(id, NSInteger, id)>(Alloc(objc::CachedClass<"NSError">()), Sel<"initWithDomain:code:userInfo:">(),
                                           NSPOSIXErrorDomain, static_cast<NSInteger>(s.error), nullptr);
    return Send<id>(error, Sel<"autorelease">());
}

NSInteger ReadBytes(id self, SEL, uint8_t* buffer, NSUInteger length) {
    StreamState& s = *SlotOf(self);
    if (s.status == kCFStreamStatusAtEnd) return 0;
    if (s.status != kCFStreamStatusOpen || buffer == nullptr) return -1;
    const int fd = s.channel->Fd();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, length);
        if (n > 0) return n;
        if (n == 0) {
            if (length > 0) s.status = kCFStreamStatusAtEnd;
            return 0;
        }
        if (errno == EINTR) continue;
        // A caller's non-blocking socket: wait as a blocking read would.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN)) continue;
        Fail(s, errno);
        return -1;
    }
}

NSInteger WriteBytes(id self, SEL, const uint8_t* buffer, NSUInteger length) {
    StreamState& s = *SlotOf(self);
    if (s.status != kCFStreamStatusOpen || buffer == nullptr) return -1;
    if (length == 0) return 0;
    const int fd = s.channel->Fd();
    // A reader that went away is an error of the stream, never a SIGPIPE
    // that ends the process.
    const bool socket = s.channel->IsSocket();
    for (;;) {
        const ssize_t n = socket ? ::send(fd, buffer, length, MSG_NOSIGNAL) : ::write(fd, buffer, length);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT)) continue;
        Fail(s, errno);
        return -1;
    }
}

signed char HasBytesAvailable(id self, SEL) {
    const StreamState& s = *SlotOf(self);
    if (s.status != kCFStreamStatusOpen) return 0;
    pollfd p{s.channel->Fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 ? 1 : 0;
}

signed char HasSpaceAvailable(id self, SEL) {
    const StreamState& s = *SlotOf(self);
    if (s.status != kCFStreamStatusOpen) return 0;
    pollfd p{s.channel->Fd(), POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 ? 1 : 0;
}

signed char GetBuffer(id, SEL, uint8_t**, NSUInteger*) { return 0; }

bool IsKey(id key, CFStringRef constant) {
    return key != nullptr && Send<signed char(id)>(key, Sel<"isEqualToString:">(), Obj(constant)) != 0;
}

id NumberOf(long long value) {
    return Send<id(long long)>(objc::CachedClass<"NSNumber">(), Sel<"numberWithLongLong:">(), value);
}

id PropertyForKey(id self, SEL, id key) {
    EnsureLoaded();
    const StreamState& s = *SlotOf(self);
    const bool open = s.status >= kCFStreamStatusOpen && s.status <= kCFStreamStatusAtEnd;
    const Channel::Kind kind = s.channel->GetKind();
    if (IsKey(key, kCFStreamPropertyFileCurrentOffset) && kind == Channel::Kind::File) {
        if (!open) return s.pendingOffset >= 0 ? NumberOf(s.pendingOffset) : nullptr;
        const off_t at = ::lseek(s.channel->Fd(), 0, SEEK_CUR);
        return at < 0 ? nullptr : NumberOf(at);
    }
    if (IsKey(key, kCFStreamPropertyAppendToFile) && kind == Channel::Kind::File && s.writing) {
        return s.append ? TrueObject() : FalseObject();
    }
    if (IsKey(key, kCFStreamPropertySocketNativeHandle) && kind != Channel::Kind::File && s.channel->Fd() >= 0) {
        // The platform answers the handle's bytes as data.
        const int fd = s.channel->Fd();
        return Send<id(const void*, NSUInteger)>(objc::CachedClass<"NSData">(), Sel<"dataWithBytes:length:">(), &fd,
                                                 sizeof fd);
    }
    return nullptr;
}

signed char SetPropertyForKey(id self, SEL, id value, id key) {
    EnsureLoaded();
    StreamState& s = *SlotOf(self);
    if (s.channel->GetKind() != Channel::Kind::File) return 0;
    if (IsKey(key, kCFStreamPropertyAppendToFile) && s.writing) {
        // Appending is decided when the file is opened.
        if (s.status != kCFStreamStatusNotOpen) return 0;
        s.append = value != nullptr && Send<signed char>(value, Sel<"boolValue">()) != 0;
        return 1;
    }
    if (IsKey(key, kCFStreamPropertyFileCurrentOffset) && value != nullptr) {
        const long long offset = Send<long long>(value, Sel<"longLongValue">());
        if (offset < 0) return 0;
        if (s.status == kCFStreamStatusNotOpen) {
            s.pendingOffset = static_cast<off_t>(offset);
            return 1;
        }
        if (s.status != kCFStreamStatusOpen && s.status != kCFStreamStatusAtEnd) return 0;
        if (::lseek(s.channel->Fd(), static_cast<off_t>(offset), SEEK_SET) < 0) return 0;
        if (!s.writing) s.status = kCFStreamStatusOpen;
        return 1;
    }
    return 0;
}

// The run-loop and delegate members: these streams block and send no
// events.
id Delegate(id self, SEL) { return self; }
void SetDelegate(id, SEL, id) {}
void IgnoreRunLoop(id, SEL, id, id) {}

Class MakeStreamClass(const char* name, Class super, bool writing) {
    objc::ClassBuilder builder(super, name);
    if (!builder.IsValid()) return objc::ClassNamed(name);
    builder.AddInstanceVariable<StreamState*>(kStreamStateVariable);
    builder.AddMethod<&Dealloc>(Sel<"dealloc">());
    builder.AddMethod<&Open>(Sel<"open">());
    builder.AddMethod<&Close>(Sel<"close">());
    builder.AddMethod<&StreamStatus>(Sel<"streamStatus">());
    builder.AddMethod<&StreamError>(Sel<"streamError">());
    builder.AddMethod<&PropertyForKey>(Sel<"propertyForKey:">());
    builder.AddMethod<&SetPropertyForKey>(Sel<"setProperty:forKey:">());
    builder.AddMethod<&Delegate>(Sel<"delegate">());
    builder.AddMethod<&SetDelegate>(Sel<"setDelegate:">());
    builder.AddMethod<&IgnoreRunLoop>(Sel<"scheduleInRunLoop:forMode:">());
    builder.AddMethod<&IgnoreRunLoop>(Sel<"removeFromRunLoop:forMode:">());
    if (writing) {
        builder.AddMethod<&WriteBytes>(Sel<"write:maxLength:">());
        builder.AddMethod<&HasSpaceAvailable>(Sel<"hasSpaceAvailable">());
    } else {
        builder.AddMethod<&ReadBytes>(Sel<"read:maxLength:">());
        builder.AddMethod<&HasBytesAvailable>(Sel<"hasBytesAvailable">());
        builder.AddMethod<&GetBuffer>(Sel<"getBuffer:length:">());
    }
    return builder.Register();
}

const StreamClasses& Classes() {
    static const StreamClasses classes = [] {
        StreamClasses c;
        c.input = MakeStreamClass("HBCFDescriptorInputStream", objc::CachedClass<"NSInputStream">(), false);
        c.output = MakeStreamClass("HBCFDescriptorOutputStream", objc::CachedClass<"NSOutputStream">(), true);
        c.inputOffset = objc::InstanceVariableOffset(c.input, kStreamStateVariable);
        c.outputOffset = objc::InstanceVariableOffset(c.output, kStreamStateVariable);
        return c;
    }();
    return classes;
}

// A new stream of ours over the channel (owned by the caller).
id NewStream(const std::shared_ptr<Channel>& channel, bool writing) {
    const StreamClasses& c = Classes();
    auto state = std::make_unique<StreamState>();
    state->channel = channel;
    state->writing = writing;
    id stream = Send<id>(Send<id>(writing ? c.output : c.input, Sel<"alloc">()), Sel<"init">());
    if (stream != nullptr) SlotOf(stream) = state.release();
    return stream;
}

void MakePair(const std::shared_ptr<Channel>& channel, CFReadStreamRef* readStream, CFWriteStreamRef* writeStream) {
    if (readStream != nullptr) *readStream = reinterpret_cast<CFReadStreamRef>(NewStream(channel, false));
    if (writeStream != nullptr) *writeStream = reinterpret_cast<CFWriteStreamRef>(NewStream(channel, true));
}

// The Linux address of a signature's address bytes (the platform's layout:
// length byte, family byte, then the family's fields): local sockets (1)
// with a path of at most 107 bytes, and IPv4 (2). nullopt for anything else.
std::optional<std::pair<sockaddr_storage, socklen_t>> LinuxAddress(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    sockaddr_storage address{};
    const auto family = static_cast<unsigned char>(bytes[1]);
    if (family == AF_UNIX) {
        std::string_view path = bytes.substr(2);
        path = path.substr(0, path.find('\0'));
        sockaddr_un un{};
        if (path.empty() || path.size() >= sizeof un.sun_path) return std::nullopt;
        un.sun_family = AF_UNIX;
        std::memcpy(un.sun_path, path.data(), path.size());
        std::memcpy(&address, &un, sizeof un);
        return std::pair{address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1)};
    }
    if (family == AF_INET) {
        // length, family, port (network order), address (network order).
        if (bytes.size() < 8) return std::nullopt;
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_port, bytes.data() + 2, 2);
        std::memcpy(&in.sin_addr, bytes.data() + 4, 4);
        std::memcpy(&address, &in, sizeof in);
        return std::pair{address, static_cast<socklen_t>(sizeof in)};
    }
    return std::nullopt;
}

// The descriptor of one of GNUstep's socket streams (its "_sock"), or -1.
int GNUstepSocketOf(id stream) {
    const ptrdiff_t offset = objc::InstanceVariableOffset(object_getClass(stream), "_sock");
    if (offset < 0) return -1;
    return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(stream) + offset);
}

bool IsOpenOrMoving(Status status) {
    return status >= kCFStreamStatusOpening && status <= kCFStreamStatusWriting;
}

// Opening (a socket stream connecting), open, moving or at the end.
bool IsUsable(Status status) { return status >= kCFStreamStatusOpening && status <= kCFStreamStatusAtEnd; }

Status StatusOf(const void* stream) { return Send<NSUInteger>(Obj(stream), Sel<"streamStatus">()); }

template <class Ref>
Boolean OpenStream(Ref stream, CFTypeID kind) {
    if (!IsKind(stream, kind)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        const bool own = OwnState(stream) != nullptr;
        if (StatusOf(stream) == kCFStreamStatusNotOpen) {
            Send<void>(Obj(stream), Sel<"open">());
        } else if (own) {
            return false;  // once only
        }
        // GNUstep opens both halves of its socket pairs with the first.
        const Status status = StatusOf(stream);
        return status >= kCFStreamStatusOpening && status <= kCFStreamStatusAtEnd;
    });
}

template <class Ref>
void CloseStream(Ref stream, CFTypeID kind) {
    if (!IsKind(stream, kind)) return;
    PooledVoid([&] { Send<void>(Obj(stream), Sel<"close">()); });
}

template <class Ref>
CFTypeRef CopyProperty(Ref stream, CFTypeID kind, CFStreamPropertyKey key) {
    if (!IsKind(stream, kind) || !IsKind(key, Kinds::String)) return nullptr;
    return Pooled<CFTypeRef>(nullptr, [&] {
        id value = Send<id(id)>(Obj(stream), Sel<"propertyForKey:">(), Obj(key));
        return static_cast<CFTypeRef>(Send<id>(value, Sel<"retain">()));
    });
}

template <class Ref>
Boolean SetProperty(Ref stream, CFTypeID kind, CFStreamPropertyKey key, CFTypeRef value) {
    if (!IsKind(stream, kind) || !IsKind(key, Kinds::String)) return false;
    return Pooled<Boolean>(false, [&] {
        return Send<signed char(id, id)>(Obj(stream), Sel<"setProperty:forKey:">(), Obj(value), Obj(key)) != 0;
    });
}

template <class Ref>
CFErrorRef CopyError(Ref stream, CFTypeID kind) {
    if (!IsKind(stream, kind)) return nullptr;
    return Pooled<CFErrorRef>(nullptr, [&] {
        id error = Send<id>(Obj(stream), Sel<"streamError">());
        return reinterpret_cast<CFErrorRef>(Send<id>(error, Sel<"retain">()));
    });
}

// The file path of a file URL; empty for anything else.
std::string FilePathOf(CFURLRef url) {
    if (!IsKind(url, Kinds::URL) || Send<signed char>(Obj(url), Sel<"isFileURL">()) == 0) return {};
    const CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (path == nullptr) return {};
    std::string text = objc::StringToUTF8(Obj(path));
    CFRelease(path);
    return text;
}

}  // namespace

extern "C" {

CFTypeID CFReadStreamGetTypeID(void) { return Kinds::ReadStream; }
CFTypeID CFWriteStreamGetTypeID(void) { return Kinds::WriteStream; }

CFReadStreamRef CFReadStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL) {
    return Pooled<CFReadStreamRef>(nullptr, [&]() -> CFReadStreamRef {
        std::string path = FilePathOf(fileURL);
        if (path.empty()) return nullptr;
        return reinterpret_cast<CFReadStreamRef>(NewStream(Channel::File(std::move(path)), false));
    });
}

CFWriteStreamRef CFWriteStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL) {
    return Pooled<CFWriteStreamRef>(nullptr, [&]() -> CFWriteStreamRef {
        std::string path = FilePathOf(fileURL);
        if (path.empty()) return nullptr;
        return reinterpret_cast<CFWriteStreamRef>(NewStream(Channel::File(std::move(path)), true));
    });
}

CFReadStreamRef CFReadStreamCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                                  CFAllocatorRef bytesDeallocator) {
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return Pooled<CFReadStreamRef>(nullptr, [&]() -> CFReadStreamRef {
        EnsureLoaded();
        // kCFAllocatorNull leaves the bytes to the caller; any other
        // deallocator (the default one) frees them with the stream.
        const signed char free = bytesDeallocator != kCFAllocatorNull && bytes != nullptr ? 1 : 0;
        static const UInt8 kNone = 0;
        id data = Send<id(void*, NSUInteger, signed char)>(
            objc::CachedClass<"NSData">(), Sel<"dataWithBytesNoCopy:length:freeWhenDone:">(),
            const_cast<UInt8*>(bytes != nullptr ? bytes : &kNone), static_cast<NSUInteger>(length), free);
        return reinterpret_cast<CFReadStreamRef>(
            Send<id(id)>(Alloc(objc::CachedClass<"NSInputStream">()), Sel<"initWithData:">(), data));
    });
}

CFWriteStreamRef CFWriteStreamCreateWithBuffer(CFAllocatorRef, UInt8* buffer, CFIndex bufferCapacity) {
    if (bufferCapacity < 0 || (buffer == nullptr && bufferCapacity > 0)) return nullptr;
    return Pooled<CFWriteStreamRef>(nullptr, [&] {
        return reinterpret_cast<CFWriteStreamRef>(Send<id(uint8_t*, NSUInteger)>(
            Alloc(objc::CachedClass<"NSOutputStream">()), Sel<"initToBuffer:capacity:">(), buffer,
            static_cast<NSUInteger>(bufferCapacity)));
    });
}

void CFStreamCreatePairWithSocket(CFAllocatorRef, CFSocketNativeHandle sock, CFReadStreamRef* readStream,
                                  CFWriteStreamRef* writeStream) {
    if (readStream != nullptr) *readStream = nullptr;
    if (writeStream != nullptr) *writeStream = nullptr;
    if (sock < 0) return;
    PooledVoid([&] { MakePair(Channel::Native(sock), readStream, writeStream); });
}

void CFStreamCreatePairWithSocketToHost(CFAllocatorRef, CFStringRef host, UInt32 port, CFReadStreamRef* readStream,
                                        CFWriteStreamRef* writeStream) {
    if (readStream != nullptr) *readStream = nullptr;
    if (writeStream != nullptr) *writeStream = nullptr;
    if (!IsKind(host, Kinds::String) || port == 0 || port > 65535) return;
    PooledVoid([&] {
        id nsHost = Send<id(id)>(objc::CachedClass<"NSHost">(), Sel<"hostWithName:">(), Obj(host));
        if (nsHost == nullptr) return;
        id input = nullptr;
        id output = nullptr;
        Send<void(id, NSInteger, id*, id*)>(objc::CachedClass<"NSStream">(),
                                            Sel<"getStreamsToHost:port:inputStream:outputStream:">(), nsHost,
                                            static_cast<NSInteger>(port), &input, &output);
        if (readStream != nullptr) *readStream = reinterpret_cast<CFReadStreamRef>(Send<id>(input, Sel<"retain">()));
        if (writeStream != nullptr) {
            *writeStream = reinterpret_cast<CFWriteStreamRef>(Send<id>(output, Sel<"retain">()));
        }
    });
}

void CFStreamCreatePairWithPeerSocketSignature(CFAllocatorRef, const CFSocketSignature* signature,
                                               CFReadStreamRef* readStream, CFWriteStreamRef* writeStream) {
    if (readStream != nullptr) *readStream = nullptr;
    if (writeStream != nullptr) *writeStream = nullptr;
    if (signature == nullptr || !IsKind(signature->address, Kinds::Data)) return;
    // A stream needs a byte-stream socket: type 0 (unspecified) is taken as one.
    const int type = signature->socketType == 0 ? SOCK_STREAM : signature->socketType;
    if (type != SOCK_STREAM) return;
    PooledVoid([&] {
        const id data = Obj(signature->address);
        const auto* bytes = static_cast<const char*>(Send<const void*>(data, Sel<"bytes">()));
        const NSUInteger length = Send<NSUInteger>(data, Sel<"length">());
        const auto address = LinuxAddress(std::string_view(bytes, length));
        if (!address || address->first.ss_family != signature->protocolFamily) return;
        MakePair(Channel::Signature(type, signature->protocol, address->first, address->second), readStream,
                 writeStream);
    });
}

CFStreamStatus CFReadStreamGetStatus(CFReadStreamRef stream) {
    if (!IsKind(stream, Kinds::ReadStream)) return kCFStreamStatusNotOpen;
    return Guarded<CFStreamStatus>(kCFStreamStatusError, [&] { return static_cast<CFStreamStatus>(StatusOf(stream)); });
}

CFStreamStatus CFWriteStreamGetStatus(CFWriteStreamRef stream) {
    if (!IsKind(stream, Kinds::WriteStream)) return kCFStreamStatusNotOpen;
    return Guarded<CFStreamStatus>(kCFStreamStatusError, [&] { return static_cast<CFStreamStatus>(StatusOf(stream)); });
}

CFErrorRef CFReadStreamCopyError(CFReadStreamRef stream) { return CopyError(stream, Kinds::ReadStream); }
CFErrorRef CFWriteStreamCopyError(CFWriteStreamRef stream) { return CopyError(stream, Kinds::WriteStream); }
Boolean CFReadStreamOpen(CFReadStreamRef stream) { return OpenStream(stream, Kinds::ReadStream); }
Boolean CFWriteStreamOpen(CFWriteStreamRef stream) { return OpenStream(stream, Kinds::WriteStream); }
void CFReadStreamClose(CFReadStreamRef stream) { CloseStream(stream, Kinds::ReadStream); }
void CFWriteStreamClose(CFWriteStreamRef stream) { CloseStream(stream, Kinds::WriteStream); }

Boolean CFReadStreamHasBytesAvailable(CFReadStreamRef stream) {
    if (!IsKind(stream, Kinds::ReadStream)) return false;
    return Guarded<Boolean>(false, [&] { return Send<signed char>(Obj(stream), Sel<"hasBytesAvailable">()) != 0; });
}

Boolean CFWriteStreamCanAcceptBytes(CFWriteStreamRef stream) {
    if (!IsKind(stream, Kinds::WriteStream)) return false;
    return Guarded<Boolean>(false, [&] { return Send<signed char>(Obj(stream), Sel<"hasSpaceAvailable">()) != 0; });
}

CFIndex CFReadStreamRead(CFReadStreamRef stream, UInt8* buffer, CFIndex bufferLength) {
    if (buffer == nullptr || bufferLength < 0) return -1;
    // Our own streams directly: no send, no pool (they autorelease nothing).
    if (OwnState(stream) != nullptr && !SlotOf(Obj(stream))->writing) {
        return ReadBytes(Obj(stream), nullptr, buffer, static_cast<NSUInteger>(bufferLength));
    }
    if (!IsKind(stream, Kinds::ReadStream)) return -1;
    return Pooled<CFIndex>(-1, [&]() -> CFIndex {
        // GNUstep's memory streams also read and write when not open.
        if (!IsUsable(StatusOf(stream))) return -1;
        for (;;) {
            const NSInteger n = Send<NSInteger(uint8_t*, NSUInteger)>(Obj(stream), Sel<"read:maxLength:">(), buffer,
                                                                      static_cast<NSUInteger>(bufferLength));
            if (n >= 0) return n;
            // GNUstep's socket streams do not block: wait for their socket.
            const int fd = GNUstepSocketOf(Obj(stream));
            if (fd < 0 || !IsOpenOrMoving(StatusOf(stream)) || !WaitFor(fd, POLLIN)) return -1;
        }
    });
}

CFIndex CFWriteStreamWrite(CFWriteStreamRef stream, const UInt8* buffer, CFIndex bufferLength) {
    if (bufferLength < 0 || (buffer == nullptr && bufferLength > 0)) return -1;
    // GNUstep raises for a write of no bytes: there is nothing to write.
    if (bufferLength == 0) return IsKind(stream, Kinds::WriteStream) ? 0 : -1;
    if (OwnState(stream) != nullptr && SlotOf(Obj(stream))->writing) {
        return WriteBytes(Obj(stream), nullptr, buffer, static_cast<NSUInteger>(bufferLength));
    }
    return Pooled<CFIndex>(-1, [&]() -> CFIndex {
        if (!IsUsable(StatusOf(stream))) return -1;
        for (;;) {
            const NSInteger n = Send<NSInteger(const uint8_t*, NSUInteger)>(
                Obj(stream), Sel<"write:maxLength:">(), buffer, static_cast<NSUInteger>(bufferLength));
            if (n > 0) return n;
            const int fd = GNUstepSocketOf(Obj(stream));
            if (fd < 0 || !IsOpenOrMoving(StatusOf(stream)) || !WaitFor(fd, POLLOUT)) return n;
        }
    });
}

CFTypeRef CFReadStreamCopyProperty(CFReadStreamRef stream, CFStreamPropertyKey propertyName) {
    return CopyProperty(stream, Kinds::ReadStream, propertyName);
}
CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef stream, CFStreamPropertyKey propertyName) {
    return CopyProperty(stream, Kinds::WriteStream, propertyName);
}
Boolean CFReadStreamSetProperty(CFReadStreamRef stream, CFStreamPropertyKey propertyName, CFTypeRef propertyValue) {
    return SetProperty(stream, Kinds::ReadStream, propertyName, propertyValue);
}
Boolean CFWriteStreamSetProperty(CFWriteStreamRef stream, CFStreamPropertyKey propertyName,
                                 CFTypeRef propertyValue) {
    return SetProperty(stream, Kinds::WriteStream, propertyName, propertyValue);
}

}  // extern "C"
