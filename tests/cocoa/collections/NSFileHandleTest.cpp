// NSFileHandle and NSPipe against the files and descriptors themselves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../support/TempFolder.h"
#include "../WrapperChecks.h"
#include "cocoa/collections/NSFileHandle.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSData;
using Cocoa::NSFileHandle;
using Cocoa::NSPipe;
using framework::New;
using framework::Ref;
using framework::String;
using wrapperchecks::ExpectSoleReference;

namespace {

// The text is handled as raw bytes in both helpers, so data with zero bytes or invalid UTF-8 can
// be compared.
Ref<NSData> Bytes(const std::string& bytes) { return New<NSData>(String::FromBytes(bytes)); }
std::string Text(const Ref<NSData>& data) { return data->StringValue().Bytes(); }

// Returns -1 when stat fails, which keeps a missing file apart from an empty one.
off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class NSFileHandleTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
    testsupport::TempFolder folder_;
    // Built from folder_, so it has to stay declared after it.
    std::string path_ = folder_ / "file.bin";

    // The stream is a temporary that closes at the end of the statement, so all ten bytes are in
    // the file before a test opens it.
    void SetUp() override { std::ofstream(path_, std::ios::binary) << "0123456789"; }
};

TEST(NSFileHandleReferences, OneReferenceEach) {
    ExpectSoleReference(New<NSFileHandle>(int64_t{2}, false), "descriptor");
    ExpectSoleReference(NSPipe::NewPipe(), "pipe");
}

TEST_F(NSFileHandleTest, Factories) {
    for (const auto& handle : {NSFileHandle::NewReadHandle(path_), NSFileHandle::NewWriteHandle(path_),
                               NSFileHandle::NewReadWriteHandle(path_), NSFileHandle::Null(), NSFileHandle::Stderr(),
                               NSFileHandle::Stdin(), NSFileHandle::Stdout()}) {
        ASSERT_FALSE(handle.IsNil());
        EXPECT_GE(handle->FileDescriptor(), 0);
    }
    EXPECT_EQ(NSFileHandle::Stderr()->FileDescriptor(), 2);
    const std::string missing = folder_ / "missing";
    EXPECT_TRUE(NSFileHandle::NewReadHandle(missing).IsNil());
    // Opening for writing does not create the file: a missing path gives an empty Ref in each
    // mode.
    EXPECT_TRUE(NSFileHandle::NewWriteHandle(missing).IsNil());
    EXPECT_TRUE(NSFileHandle::NewReadWriteHandle(missing).IsNil());
    EXPECT_TRUE(NSFileHandle::NewReadHandle("").IsNil());
}

TEST_F(NSFileHandleTest, Descriptors) {
    EXPECT_EQ(New<NSFileHandle>(int64_t{2}, false)->FileDescriptor(), 2);
    EXPECT_EQ(New<NSFileHandle>(int64_t{-1}, false)->FileDescriptor(), -1);
    // Outside the platform's int the descriptor would become another one.
    for (const int64_t outside : {int64_t{1} << 32 | 2, int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1}) {
        EXPECT_THROW(New<NSFileHandle>(outside, false), framework::OutOfBoundsException) << outside;
    }
}

TEST_F(NSFileHandleTest, ReadsOffsetsAndTruncation) {
    // One handle serves the whole test and its offset carries over, so each step relies on the
    // position left by the one before.
    const auto handle = NSFileHandle::NewReadWriteHandle(path_);
    EXPECT_EQ(Text(handle->Read(4)), "0123");
    EXPECT_EQ(handle->Offset(), 4u);
    handle->Offset(8);
    EXPECT_EQ(Text(handle->ReadAll()), "89");
    EXPECT_EQ(handle->SeekToEndofFile(), 10u);
    // Written at offset 10, the end of the file, so the two bytes extend it to 12.
    handle->Write(Bytes("ab"));
    handle->Synchronize();
    EXPECT_EQ(SizeOf(path_), 12);
    handle->Truncate(5);
    EXPECT_EQ(SizeOf(path_), 5);
    handle->Offset(0);
    // A negative count, and a count above what one platform read takes,
    // read to the end.
    EXPECT_EQ(Text(handle->Read(-1)), "01234");
    handle->Offset(1);
    EXPECT_EQ(Text(handle->Read((int64_t{1} << 32) + 7)), "1234");
    handle->Offset(0);
    // A count of zero is a real request for nothing, unlike a negative one, and leaves the offset
    // at 0 for the next read.
    EXPECT_EQ(Text(handle->Read(0)), "");
    EXPECT_EQ(Text(handle->AvailableData()), "01234");
    // Nothing is sent for absent data.
    handle->Write(Ref<NSData>());
    handle->Write(wrapperchecks::WrapperOfNil<NSData>());
    EXPECT_EQ(SizeOf(path_), 5);
    // A read after Close raises the platform's exception; the wrapper stays.
    handle->Close();
    EXPECT_ANY_THROW(handle->Read(1));
    EXPECT_NE(handle->id(), nullptr);
}

TEST_F(NSFileHandleTest, PipesOnOneThreadAndWithAWriterThread) {
    const auto pipe = NSPipe::NewPipe();
    ASSERT_FALSE(pipe.IsNil());
    // Write and read happen on one thread, so the data must fit the pipe's buffer, 65536 bytes by
    // default on Linux. A larger size would block in Write forever.
    std::string small(60000, 'x');
    // Multiplying by 7 and cutting to a byte runs through all 256 values, zero included.
    for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<char>(i * 7);
    pipe->WriteHandle()->Write(Bytes(small));
    EXPECT_EQ(Text(pipe->ReadHandle()->Read(static_cast<int64_t>(small.size()))), small);

    const auto big = NSPipe::NewPipe();
    const auto reader = big->ReadHandle();
    const auto writer = big->WriteHandle();
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 251);
    std::thread feeder([&] {
        // Autorelease pools belong to a thread, so the feeder needs its own.
        const platform::objc::AutoreleasePool pool;
        for (int i = 0; i < 8; ++i) writer->Write(Bytes(chunk));
        // ReadAll returns only at end of file, which a pipe reports once its write end is closed.
        // Without this the test would hang.
        writer->Close();
    });
    // Reading comes before the join because the 8 MiB exceed the pipe's buffer and the feeder
    // waits until they are drained. The join comes before the ASSERT, since leaving the function
    // with a joinable thread terminates the process.
    const std::string all = Text(reader->ReadAll());
    feeder.join();
    ASSERT_EQ(all.size(), 8u << 20);
    EXPECT_EQ(all.substr(7 << 20), chunk);
}

TEST_F(NSFileHandleTest, AWriteWithoutAReaderRaisesAndTheProcessLives) {
    const auto pipe = NSPipe::NewPipe();
    pipe->ReadHandle()->Close();
    // By default such a write raises SIGPIPE, which ends the process; here it has to arrive as an
    // exception.
    EXPECT_ANY_THROW(pipe->WriteHandle()->Write(Bytes("abc")));
    EXPECT_EQ(getpid() > 0, true);
}

TEST_F(NSFileHandleTest, WrappersOfNil) {
    const auto pipe = wrapperchecks::WrapperOfNil<NSPipe>();
    EXPECT_EQ(pipe->ReadHandle()->id(), nullptr);
    EXPECT_FALSE(pipe->WriteHandle().IsNil());
    const auto handle = wrapperchecks::WrapperOfNil<NSFileHandle>();
    const Ref<NSData> data = handle->ReadAll();
    ASSERT_FALSE(data.IsNil());
    EXPECT_EQ(data->id(), nullptr);
    EXPECT_EQ(data->Length(), 0);
    EXPECT_EQ(handle->Read(3)->id(), nullptr);
    // This 0 is the answer of a nil object, though it equals the descriptor of standard input.
    EXPECT_EQ(handle->FileDescriptor(), 0);
    // An empty Ref throws on use, unlike the wrapper of nil above.
    EXPECT_THROW(Ref<NSFileHandle>()->Close(), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
