// Byte streams: a read and a write stream over a file, a caller's memory
// block or a native socket, connected pairs (to a host and port, over a
// native socket, to the peer a socket signature names), socket signatures
// and the address of a local socket.
//
// Status values are the platform's: 0 not open, 1 opening, 2 open,
// 3 reading, 4 writing, 5 at end, 6 closed, 7 error. A wrapper without a
// stream never calls the platform: its status is 0 and its members answer
// False, Nil, "" or -1.
#pragma once

#include <cstdint>

#include "corefoundation/CFDate.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"
#include "corefoundation/CFURL.h"
#include "framework/core/MemoryBlock.h"

namespace CoreFoundation {

// The platform's native socket descriptor, passed by value.
struct CFSocketNativeHandle {
    int32_t fd = -1;
};

class CFSocketSignature;
class CFReadStream;
class CFWriteStream;

class CFStream : public CFType {
public:
    // The status through GetStatus; 0 when no stream is held.
    int64_t Status() const;
    bool IsOpen() const;    // open, reading, writing or at end
    bool IsAtEnd() const;   // at end, closed or in error
    bool HadError() const;  // in error

    // The base class's do nothing (False, Nil); the subclasses replace them.
    virtual void Close() {}
    virtual framework::Ref<CFType> GetProperty(const framework::String& name);
    virtual bool Open() { return false; }
    virtual bool SetProperty(const framework::String& name, const framework::Ref<CFType>& value);

    // The property keys, the platform's exported constants (read once).
    static CFStringRef kPropertyAppendToFile();
    static CFStringRef kPropertyDataWritten();
    static CFStringRef kPropertyFileCurrentOffset();
    static CFStringRef kPropertySocketNativeHandle();
    static CFStringRef kPropertySocketRemoteHostName();
    static CFStringRef kPropertySocketRemotePortNumber();

    // Connected pairs, unopened; both arguments get new wrappers (of no
    // stream when the platform makes none). The host goes as UTF-8; a Nil
    // signature raises NilObjectException. A native socket stays the
    // caller's: the streams never close it.
    static void NewBoundPairFromHostAddress(const framework::String& host, int64_t port,
                                            framework::Ref<CFReadStream>& readStream,
                                            framework::Ref<CFWriteStream>& writeStream);
    static void NewBoundPairFromNativeSocket(CFSocketNativeHandle socket, framework::Ref<CFReadStream>& readStream,
                                             framework::Ref<CFWriteStream>& writeStream);
    static void NewBoundPairFromSocket(const framework::Ref<CFSocketSignature>& signature,
                                       framework::Ref<CFReadStream>& readStream,
                                       framework::Ref<CFWriteStream>& writeStream);

protected:
    CFStream() = default;
    CFStream(CFTypeRef reference, bool hasOwnership, uint64_t expectedID)
        : CFType(reference, hasOwnership, expectedID) {}
    virtual int64_t GetStatus() const { return 0; }
    // A memory stream's block, held while the stream uses its bytes.
    framework::Ref<framework::MemoryBlock> mData;
};

class CFReadStream : public CFStream {
public:
    CFReadStream(CFTypeRef reference, bool hasOwnership) : CFStream(reference, hasOwnership, ClassID()) {}
    // Only the read half over the socket.
    explicit CFReadStream(CFSocketNativeHandle socket);
    // The file the URL names (Nil: NilObjectException).
    explicit CFReadStream(const framework::Ref<CFURL>& url);
    // Reads the block in place (Nil: NilObjectException; a block without a
    // size: TypeMismatchException).
    explicit CFReadStream(const framework::Ref<framework::MemoryBlock>& data);
    CFReadStream() = default;
    ~CFReadStream() override;

    static uint64_t ClassID();

    void Close() override;
    framework::Ref<CFType> GetProperty(const framework::String& name) override;
    bool Open() override;
    bool SetProperty(const framework::String& name, const framework::Ref<CFType>& value) override;
    bool HasDataAvailable() const;
    // Reads at least one byte and at most maxLength (16 MiB at the most in
    // one call) into s: True with the bytes (none at the end), False with ""
    // on an error. Waits until there are bytes, the end or an error.
    bool Read(int64_t maxLength, framework::String& s);

    // The most one Read asks for: a read may answer fewer bytes anyway.
    static constexpr int64_t kMaxReadLength = int64_t{16} << 20;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    int64_t GetStatus() const override;
};

class CFWriteStream : public CFStream {
public:
    CFWriteStream(CFTypeRef reference, bool hasOwnership) : CFStream(reference, hasOwnership, ClassID()) {}
    // Only the write half over the socket.
    explicit CFWriteStream(CFSocketNativeHandle socket);
    // The file the URL names, cut at Open or, with append, added to (Nil:
    // NilObjectException).
    CFWriteStream(const framework::Ref<CFURL>& url, bool append);
    // Writes into the block in place, its size the capacity (Nil:
    // NilObjectException; a block without a size: TypeMismatchException).
    explicit CFWriteStream(const framework::Ref<framework::MemoryBlock>& data);
    CFWriteStream() = default;
    ~CFWriteStream() override;

    static uint64_t ClassID();

    void Close() override;
    framework::Ref<CFType> GetProperty(const framework::String& name) override;
    bool Open() override;
    bool SetProperty(const framework::String& name, const framework::Ref<CFType>& value) override;
    bool IsReady() const;
    // The count the platform wrote (negative on an error; 0 for "").
    int64_t Write(const framework::String& s);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    int64_t GetStatus() const override;
};

// One platform socket-signature record and the address data it names.
class CFSocketSignature : public framework::Object {
public:
    // Holds nothing: every other member raises NilObjectException.
    CFSocketSignature() = default;
    CFSocketSignature(int64_t protocolFamily, int64_t socketType, int64_t protocol,
                      const framework::Ref<CFData>& address);
    // A copy of the platform record at the address (nullptr:
    // NilObjectException).
    explicit CFSocketSignature(const void* record);
    // A local stream socket's signature: family 1, type 0, protocol 0, the
    // address of CFSocket::UnixDomainAddress(path).
    explicit CFSocketSignature(const framework::String& path);

    // The record, as the platform takes a signature.
    void* Reference();
    int64_t protocolFamily() const;
    int64_t socketType() const;
    int64_t protocol() const;
    // The address data (a wrapper of no data when the record names none).
    framework::Ref<CFData> address() const;

private:
    // The record in mData (NilObjectException without one).
    const void* Record() const;
    framework::Ref<framework::MemoryBlock> mData;
    framework::Ref<CFData> mAddress;
};

namespace CFSocket {
// The platform's address of a local socket: length byte (n + 3), family 1,
// the path's bytes (UTF-8 when it carries an encoding), 0. A path longer
// than 107 bytes (Linux's sun_path less its end byte) or holding a zero
// byte raises OutOfBoundsException.
framework::Ref<CFData> UnixDomainAddress(const framework::String& path);
}  // namespace CFSocket

}  // namespace CoreFoundation
