// Streams over files, memory, sockets and socket signatures; local socket
// addresses.
#include "CFTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "corefoundation/CFNumber.h"
#include "corefoundation/CFStream.h"
#include "corefoundation/CFURL.h"
#include "framework/core/Exceptions.h"
#include "platform/cf/CoreFoundation.h"
#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using CoreFoundation::CFSocketNativeHandle;
using CoreFoundation::CFSocketSignature;
using CoreFoundation::CFTypeRef;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;
using framework::String;

using CFStreamTest = cftest::CFTest;

Ref<CFURL> UrlOf(const std::string& path) { return CFURL::CreateFromPOSIXPath(String(path), false); }

// Reads up to max bytes and returns them, so that a test can compare them directly. A Read that
// answers false is recorded as a failed check, but the test goes on; the end of the data is not a
// failure, it gives true and an empty string.
std::string Read(CFReadStream& stream, int64_t max) {
    String s;
    EXPECT_TRUE(stream.Read(max, s));
    return s.Bytes();
}

// A descriptor closed when the test ends.
struct Fd {
    // A negative number means no descriptor, and the destructor then closes nothing.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Checks that the three queries agree with the status number. In these tests 0 is seen before
// Open, 2 after it, 5 at the end of the data, 6 after Close and 7 after a failure. Status 5 counts
// as open and at the end at once, while 6 and 7 are at the end but no longer open.
void ExpectStatus(const CFStream& stream, int64_t status) {
    SCOPED_TRACE(status);
    EXPECT_EQ(stream.Status(), status);
    EXPECT_EQ(stream.IsOpen(), status >= 2 && status <= 5);
    EXPECT_EQ(stream.IsAtEnd(), status >= 5);
    EXPECT_EQ(stream.HadError(), status == 7);
}

TEST_F(CFStreamTest, FilesAreWrittenAppendedAndReadThroughTheStatuses) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "data.txt";
    {
        // Each writer has a scope of its own, so it is gone before the file is opened again or
        // read back.
        CFWriteStream w(UrlOf(path), false);
        ExpectStatus(w, 0);
        EXPECT_EQ(w.GetProperty(CFStream::kPropertyAppendToFile().Value()).Cast<CFBoolean>()->BooleanValue(), false);
        EXPECT_EQ(w.Write("x"), -1);  // not open
        ASSERT_TRUE(w.Open());
        ExpectStatus(w, 2);
        EXPECT_FALSE(w.Open());  // once only
        EXPECT_TRUE(w.IsReady());
        EXPECT_EQ(w.Write("hello "), 6);
        // An empty write answers 0, which keeps it apart from the -1 of a failed one.
        EXPECT_EQ(w.Write(""), 0);
        w.Close();
        ExpectStatus(w, 6);
    }
    {
        CFWriteStream w(UrlOf(path), true);
        EXPECT_EQ(w.GetProperty(CFStream::kPropertyAppendToFile().Value()).Cast<CFBoolean>()->BooleanValue(), true);
        ASSERT_TRUE(w.Open());
        // Appending is decided at Open.
        EXPECT_FALSE(w.SetProperty(CFStream::kPropertyAppendToFile().Value(), CFBoolean::GetFalse()));
        // The file already holds the 6 bytes of "hello ", and these 5 go after them.
        EXPECT_EQ(w.Write("world"), 5);
    }  // closed by the wrapper
    EXPECT_EQ(testsupport::TempFolder::Read(path), "hello world");

    CFReadStream r(UrlOf(path));
    ExpectStatus(r, 0);
    String s;
    EXPECT_FALSE(r.Read(4, s));
    EXPECT_EQ(s.Bytes(), "");
    ASSERT_TRUE(r.Open());
    EXPECT_TRUE(r.HasDataAvailable());
    EXPECT_EQ(Read(r, 5), "hello");
    EXPECT_EQ(r.GetProperty(CFStream::kPropertyFileCurrentOffset().Value()).Cast<CFNumber>()->Int64Value(), 5);
    EXPECT_EQ(Read(r, 100), " world");
    EXPECT_EQ(Read(r, 100), "");  // the end: True and nothing
    ExpectStatus(r, 5);
    // The offset can be set back even after the end was reached. "hello " takes 6 bytes, so
    // reading resumes at "world".
    EXPECT_TRUE(r.SetProperty(CFStream::kPropertyFileCurrentOffset().Value(), New<CFNumber>(framework::Variant(int64_t{6}))));
    EXPECT_EQ(Read(r, 100), "world");
    r.Close();
    ExpectStatus(r, 6);

    // Without append, Open cuts the file.
    CFWriteStream w(UrlOf(path), false);
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(testsupport::TempFolder::Read(path), "");
}

TEST_F(CFStreamTest, FilesThatCannotBeOpenedEndInTheErrorStatus) {
    const testsupport::TempFolder folder;
    // Making a stream for a missing file succeeds; the failure shows only at Open.
    CFReadStream missing(UrlOf(folder / "missing"));
    EXPECT_FALSE(missing.Open());
    ExpectStatus(missing, 7);
    // The string starts out filled to show that a failed Read empties it and does not leave old
    // bytes behind.
    String s("left");
    EXPECT_FALSE(missing.Read(10, s));
    EXPECT_EQ(s.Bytes(), "");
    CFWriteStream noFolder(UrlOf(folder / "no/such/file"), false);
    EXPECT_FALSE(noFolder.Open());
    EXPECT_TRUE(noFolder.HadError());
    EXPECT_EQ(noFolder.Write("x"), -1);
    // A folder exists but cannot be opened as a file to write.
    CFWriteStream intoFolder(UrlOf(folder.Path().string()), false);
    EXPECT_FALSE(intoFolder.Open());
    // A null URL is refused by the constructor itself, unlike a bad path, which waits until Open.
    // SetProperty likewise throws on a null value, even though this stream is already in the error
    // status.
    EXPECT_THROW(CFReadStream(Ref<CFURL>()), framework::NilObjectException);
    EXPECT_THROW(CFWriteStream(Ref<CFURL>(), true), framework::NilObjectException);
    EXPECT_THROW(missing.SetProperty("any", nullptr), framework::NilObjectException);
}

// Another user's link at the name in a sticky folder that everyone may
// write is not written through, cut or appended to, also where the kernel's
// own protection (fs.protected_symlinks) is off; the writer's own link is.
TEST_F(CFStreamTest, AnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
    if (!testsupport::CanPlayOtherUser()) GTEST_SKIP() << "another user is needed: a run as root";
    const testsupport::TempFolder folder;
    const testsupport::SharedFolderScene scene(folder.Path().string());
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "appending" : "cutting");
        // Each round has its own link name, so the second does not meet the link left by the
        // first.
        const std::string link = scene.shared + (append ? "/appended" : "/cut");
        // PlantLink answers an empty string on success; any other text ends the test and is shown
        // in the failure.
        ASSERT_EQ(testsupport::PlantLink(scene.secret, link), "");
        CFWriteStream w(UrlOf(link), append);
        EXPECT_FALSE(w.Open());
        EXPECT_TRUE(w.HadError());
        // The unchanged text covers both modes: cutting would have emptied the file, and appending
        // could have added to it.
        EXPECT_EQ(testsupport::TempFolder::Read(scene.secret), "SECRET\n");
    }
    // The counterpart: a link in the same folder to the same file, but made by the writing user,
    // is followed, and the 5 bytes arrive in the target.
    const std::string own = scene.shared + "/own";
    ASSERT_EQ(::symlink(scene.secret.c_str(), own.c_str()), 0);
    CFWriteStream w(UrlOf(own), true);
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Write(String("more\n")), 5);
    w.Close();
    EXPECT_EQ(testsupport::TempFolder::Read(scene.secret), "SECRET\nmore\n");
}

// A write past a file-size limit, in a program that ignores SIGXFSZ: the
// stream takes what fits, then ends in the error status.
TEST_F(CFStreamTest, AWritePastTheFileSizeLimitEndsInTheErrorStatus) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "limited";
    // The callback joins its findings into one bool, and the check out here judges that answer.
    EXPECT_TRUE(testsupport::InChildUnderFileSizeLimit(4096, [&] {
        CFWriteStream w(UrlOf(path), false);
        if (!w.Open()) return false;
        const std::string bytes(8192, 'b');
        // With a limit of 4096, the first write of 8192 bytes is cut short and answers 4096. The
        // second finds no room at all, answers -1 and sets the error.
        const int64_t first = w.Write(String(bytes));
        const int64_t second = w.Write(String(bytes));
        return first == 4096 && second == -1 && w.HadError();
    }));
}

TEST_F(CFStreamTest, MemoryStreamsWorkOnTheBlockInPlace) {
    // The block's 8 bytes are the stream's whole capacity, and what is written shows up in the
    // block at once.
    const auto block = New<MemoryBlock>(int64_t{8});
    CFWriteStream w(block);
    EXPECT_EQ(w.Write("no"), -1);  // not open yet
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Write("abc"), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), 3), "abc");
    // After "abc" there is room for 5 of these 8 bytes. The count tells the caller that "ijk" was
    // not taken.
    EXPECT_EQ(w.Write("defghijk"), 5);  // to the capacity
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), 8), "abcdefgh");

    // The four bytes are used up step by step: "w" and "x" by the two odd counts, "yz" by the huge
    // one, and then nothing is left.
    const auto source = New<MemoryBlock>(int64_t{4});
    CFReadStream r(source);
    std::memcpy(source->Data(), "wxyz", 4);  // read in place: changes before reading are seen
    String s;
    EXPECT_FALSE(r.Read(1, s));  // not open yet
    ASSERT_TRUE(r.Open());
    // Read(0) and Read(-5) read one byte.
    EXPECT_EQ(Read(r, 0), "w");
    EXPECT_EQ(Read(r, -5), "x");
    // A huge request reads what there is, without a buffer of its size.
    EXPECT_EQ(Read(r, int64_t{1} << 40), "yz");
    EXPECT_EQ(Read(r, 10), "");
    EXPECT_TRUE(r.IsAtEnd());
}

TEST_F(CFStreamTest, MemoryStreamsRefuseBlocksWithoutASize) {
    uint8_t bytes[4] = {};
    // A view made from a bare pointer does not know its length, so a stream could not tell where
    // to stop. It is refused with a different exception than a null block.
    const Ref<MemoryBlock> view = MemoryBlock::FromPtr(bytes);
    EXPECT_THROW(CFReadStream{view}, framework::TypeMismatchException);
    EXPECT_THROW(CFWriteStream{view}, framework::TypeMismatchException);
    EXPECT_THROW(CFReadStream{Ref<MemoryBlock>()}, framework::NilObjectException);
    EXPECT_THROW(CFWriteStream{Ref<MemoryBlock>()}, framework::NilObjectException);
    // A view with a size is fine.
    CFReadStream sized(MemoryBlock::FromPtr(bytes, 4));
    EXPECT_TRUE(sized.Open());
}

TEST_F(CFStreamTest, NativePairLeavesTheSocketOpen) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The descriptors are owned from here on, so a failed ASSERT below, which returns early, still
    // closes them.
    const Fd mine{fds[0]};
    const Fd peer{fds[1]};
    {
        // The two references start out differently, one as a wrapper holding nothing and one as
        // null; the call replaces both.
        Ref<CFReadStream> r = New<CFReadStream>(CFTypeRef{}, false);
        Ref<CFWriteStream> w;
        CFStream::NewBoundPairFromNativeSocket(CFSocketNativeHandle{mine.fd}, r, w);
        ASSERT_FALSE(r->IsEmpty());
        ASSERT_FALSE(w->IsEmpty());
        // The pair comes back unopened, and each half has to be opened by itself.
        EXPECT_EQ(r->Status(), 0);
        ASSERT_TRUE(r->Open());
        ASSERT_TRUE(w->Open());
        EXPECT_EQ(w->Write("ping"), 4);
        char got[8] = {};
        EXPECT_EQ(::read(peer.fd, got, sizeof got), 4);
        EXPECT_STREQ(got, "ping");
        // The answer is sent before the stream reads, so the read on this single thread finds its
        // data waiting.
        EXPECT_EQ(::write(peer.fd, "pong", 4), 4);
        EXPECT_EQ(Read(*r, 100), "pong");
        const Ref<CFType> handle = r->GetProperty(CFStream::kPropertySocketNativeHandle().Value());
        ASSERT_TRUE(handle.IsA<CFData>());
        int fd = -1;
        // The property holds the descriptor as raw bytes in a CFData, so they are copied into an
        // int and not read through a cast pointer.
        std::memcpy(&fd, handle.Cast<CFData>()->Data()->Data(), sizeof fd);
        EXPECT_EQ(fd, mine.fd);
        r->Close();
        w->Close();
    }
    // Both streams closed and gone: the caller's descriptor still works.
    EXPECT_GE(::fcntl(mine.fd, F_GETFD), 0);
    // Nobody reads this byte yet. It waits in the peer's queue and comes out in front of the "x"
    // written below, hence "!x" at the end.
    EXPECT_EQ(::write(mine.fd, "!", 1), 1);

    // The halves alone.
    CFWriteStream w(CFSocketNativeHandle{mine.fd});
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Write("x"), 1);
    CFReadStream r(CFSocketNativeHandle{peer.fd});
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(Read(r, 10), "!x");
}

TEST_F(CFStreamTest, WritingToAClosedPeerIsAnErrorNotASignal) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Only the first descriptor gets an owner, because the second is closed by hand right away;
    // owning both would close that number twice.
    const Fd mine{fds[0]};
    ::close(fds[1]);
    CFWriteStream w(CFSocketNativeHandle{mine.fd});
    ASSERT_TRUE(w.Open());
    // A write to a socket whose peer is gone normally raises SIGPIPE, which ends the process by
    // default. Here the failure has to arrive as -1 and the error status.
    EXPECT_EQ(w.Write("lost"), -1);
    EXPECT_TRUE(w.HadError());
    // An invalid descriptor gives no stream.
    CFReadStream none(CFSocketNativeHandle{-1});
    // The constructor does not throw for a bad descriptor; it leaves an empty wrapper whose Open
    // answers false.
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.Open());
}

TEST_F(CFStreamTest, HostPairTalksToATcpListener) {
    const Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    // The address was bound with port 0, so the system picked a free port. Asking for the name
    // afterwards fills in the real one.
    socklen_t length = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);

    // Written by the server thread and read only after join. It is declared before the thread, so
    // it also outlives it.
    std::string received;
    std::jthread server([&] {
        const Fd c{::accept(listener.fd, nullptr, nullptr)};
        char buffer[16] = {};
        const ssize_t n = ::read(c.fd, buffer, 5);
        if (n > 0) received.assign(buffer, static_cast<size_t>(n));
        // The answer comes later: the read waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        [[maybe_unused]] const ssize_t w = ::write(c.fd, "world", 5);
    });
    Ref<CFReadStream> r;
    Ref<CFWriteStream> w;
    // The port is passed in host byte order, hence the ntohs.
    CFStream::NewBoundPairFromHostAddress("127.0.0.1", ntohs(address.sin_port), r, w);
    ASSERT_FALSE(r->IsEmpty());
    ASSERT_TRUE(r->Open());
    ASSERT_TRUE(w->Open());
    EXPECT_EQ(w->Write("hello"), 5);
    // Asks for 16 bytes and gets 5: the read waits for data to arrive, not for the full count.
    EXPECT_EQ(Read(*r, 16), "world");
    server.join();
    EXPECT_EQ(received, "hello");
    // Not a port, and a host that is no name: no streams.
    CFStream::NewBoundPairFromHostAddress("127.0.0.1", 70000, r, w);
    // Ports end at 65535. The references still held the earlier streams, and the call replaces
    // them with empty wrappers.
    EXPECT_TRUE(r->IsEmpty());
    EXPECT_TRUE(w->IsEmpty());
    CFStream::NewBoundPairFromHostAddress(String("h\xC3\xA9te.invalid"), 80, r, w);
    EXPECT_FALSE(r->Open());
}

TEST_F(CFStreamTest, SignaturePairConnectsToALocalListener) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "socket";
    const Fd listener{::socket(AF_UNIX, SOCK_STREAM, 0)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough for a client to connect: the connection waits in the queue. That lets
    // one thread open both streams first and accept afterwards.
    ASSERT_EQ(::listen(listener.fd, 1), 0);

    const auto signature = New<CFSocketSignature>(String(path));
    // A signature made from a path alone gets family 1, with type and protocol left at 0.
    EXPECT_EQ(signature->protocolFamily(), 1);
    EXPECT_EQ(signature->socketType(), 0);
    EXPECT_EQ(signature->protocol(), 0);
    // The address is 3 bytes longer than the path: a length byte and a family byte in front, and a
    // closing zero.
    EXPECT_EQ(signature->address()->Data()->Size(), static_cast<int64_t>(path.size() + 3));
    EXPECT_TRUE(signature->address()->Equals(CFSocket::UnixDomainAddress(String(path))));

    Ref<CFReadStream> r;
    Ref<CFWriteStream> w;
    CFStream::NewBoundPairFromSocket(signature, r, w);
    ASSERT_TRUE(r->Open());
    ASSERT_TRUE(w->Open());
    // One accept serves both streams, as the two halves share a single connection.
    const Fd peer{::accept(listener.fd, nullptr, nullptr)};
    EXPECT_EQ(w->Write("over"), 4);
    char got[8] = {};
    EXPECT_EQ(::read(peer.fd, got, sizeof got), 4);
    EXPECT_STREQ(got, "over");
    EXPECT_EQ(::write(peer.fd, "back", 4), 4);
    EXPECT_EQ(Read(*r, 10), "back");
    // Closing the write half ends what the peer reads.
    w->Close();
    // A read of 0 means the end of the data. The read half has not been closed at this point, so
    // closing the writer alone ends that direction.
    EXPECT_EQ(::read(peer.fd, got, sizeof got), 0);

    // Nobody listening: Open fails.
    const auto nobody = New<CFSocketSignature>(String(folder / "nobody"));
    CFStream::NewBoundPairFromSocket(nobody, r, w);
    EXPECT_FALSE(r->Open());
    EXPECT_TRUE(r->HadError());
    EXPECT_THROW(CFStream::NewBoundPairFromSocket(nullptr, r, w), framework::NilObjectException);
}

TEST_F(CFStreamTest, SignatureRecordsAndTheirMembers) {
    const auto address = CFSocket::UnixDomainAddress("abcdef");
    const auto made = New<CFSocketSignature>(2, 1, 6, address);
    EXPECT_EQ(made->protocolFamily(), 2);
    EXPECT_EQ(made->socketType(), 1);
    EXPECT_EQ(made->protocol(), 6);
    // Builds a signature from the record that a raw pointer leads to. The numbers are the same and
    // the address handle is identical, so both signatures refer to one address object.
    const auto copy = New<CFSocketSignature>(static_cast<const void*>(made->Reference()));
    EXPECT_EQ(copy->protocol(), 6);
    EXPECT_EQ(copy->address()->Handle().p, address->Handle().p);
    // Negative numbers keep their sign, and a null address is answered as an empty wrapper, so
    // callers can still call methods on it.
    const auto negative = New<CFSocketSignature>(-1, 0, 0, nullptr);
    EXPECT_EQ(negative->protocolFamily(), -1);
    EXPECT_TRUE(negative->address()->IsEmpty());

    // Without a record the members throw and do not answer zeros that could pass for real values.
    const auto empty = New<CFSocketSignature>();
    EXPECT_THROW(empty->Reference(), framework::NilObjectException);
    EXPECT_THROW(empty->protocolFamily(), framework::NilObjectException);
    EXPECT_THROW(empty->address(), framework::NilObjectException);
    EXPECT_THROW(New<CFSocketSignature>(static_cast<const void*>(nullptr)), framework::NilObjectException);
}

TEST_F(CFStreamTest, UnixDomainAddressesAreBoundedByLinuxPaths) {
    // Takes the length from the data, so zero bytes inside or at the end take part in the
    // comparison.
    const auto bytes = [](const Ref<CFData>& d) {
        return std::string(reinterpret_cast<const char*>(d->Data()->Data()), static_cast<size_t>(d->Length()));
    };
    // The first byte is the total length: 1 for itself, 1 for the family, 6 for the path and 1 for
    // the closing zero make 9. The literal is split because "\x01" directly before "abcdef" would
    // be read as one long hex escape.
    EXPECT_EQ(bytes(CFSocket::UnixDomainAddress("abcdef")), std::string("\x09\x01" "abcdef\0", 9));
    EXPECT_EQ(bytes(CFSocket::UnixDomainAddress("")), std::string("\x03\x01\0", 3));
    const std::string longest(107, 'p');
    // 107 characters are the most that fit, giving a length byte of 107 + 3 = 110.
    EXPECT_EQ(static_cast<uint8_t>(bytes(CFSocket::UnixDomainAddress(String(longest)))[0]), 110);
    // Linux gives the path 108 bytes including its closing zero, so 108 characters are one too
    // many. With 253 the total would be 256, more than the length byte can hold. The last one has
    // a zero inside, which would end the path early; its explicit size of 3 keeps that zero in the
    // string.
    for (const std::string& bad : {std::string(108, 'p'), std::string(253, 'p'), std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad.size());
        EXPECT_THROW(CFSocket::UnixDomainAddress(String(bad)), framework::OutOfBoundsException);
        EXPECT_THROW(New<CFSocketSignature>(String(bad)), framework::OutOfBoundsException);
    }
}

TEST_F(CFStreamTest, PlatformWritesOfNoBytesAnswerZero) {
    // This test calls the C functions directly, without the wrappers.
    uint8_t buffer[4] = {};
    ::CFWriteStreamRef stream = ::CFWriteStreamCreateWithBuffer(nullptr, buffer, sizeof buffer);
    ASSERT_TRUE(::CFWriteStreamOpen(stream));
    EXPECT_EQ(::CFWriteStreamWrite(stream, buffer, 0), 0);  // GNUstep's own stream would raise
    // The empty write has no effect on the status: the stream is still open, neither at its end
    // nor in error.
    EXPECT_EQ(::CFWriteStreamGetStatus(stream), kCFStreamStatusOpen);
    ::CFRelease(stream);
    // Asking for a file stream without a URL, and then for the type of the result, gives 0.
    EXPECT_EQ(::CFGetTypeID(::CFReadStreamCreateWithFile(nullptr, nullptr)), 0u);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
