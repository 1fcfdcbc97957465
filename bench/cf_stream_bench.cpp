// 256 MiB through CoreFoundation streams in 64 KiB calls, against the same
// work with GNUstep's own file streams (NSInputStream/NSOutputStream on a
// path) and with plain read/write on the descriptor:
// - a file written and read back (the page cache holds it);
// - a socketpair, written on one end while a thread drains the other, and
//   read while a thread fills it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace {

namespace objc = platform::objc;

// 268,435,456 bytes, which is exactly 4,096 chunks of 65,536. EnsureFile steps by whole chunks and
// relies on the total being a multiple of the chunk.
constexpr size_t kTotal = size_t{256} << 20;
constexpr size_t kChunk = size_t{64} << 10;

// Filled once and then only read. Since every byte is the same, writers can start from its
// beginning on each call, even after a short write. C++ guards the first use of the static, so the
// Fill thread may call this too.
std::vector<UInt8>& Chunk() {
    static std::vector<UInt8> chunk(kChunk, 'x');
    return chunk;
}

// One file serves the writing and the reading benchmarks, and main deletes it at the end.
const std::string& FilePath() {
    static const std::string path = (std::filesystem::temp_directory_path() / "hostbind-cf-stream-bench.bin").string();
    return path;
}

// The file the read benchmarks read, written once.
void EnsureFile() {
    // The static's initialiser runs once in the process, and the readers call this before their
    // loops, so the preparation is not timed. The file is truncated first, so whatever a writing
    // benchmark left there does not matter.
    static const bool written = [] {
        const int fd = ::open(FilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (size_t done = 0; done < kTotal; done += kChunk) {
            // Anything but a full chunk aborts, so the readers get exactly kTotal bytes. A failed
            // open is caught here as well, since write on descriptor -1 returns -1.
            if (::write(fd, Chunk().data(), kChunk) != static_cast<ssize_t>(kChunk)) std::abort();
        }
        ::close(fd);
        return true;
    }();
    (void)written;
}

::CFURLRef FileURL() {
    // The NSString is passed as a CFString, which relies on the two being bridged. It has to live
    // only until the URL is made; the URL itself belongs to the caller, who releases it.
    const objc::StrongId path = objc::MakeString(FilePath());
    return ::CFURLCreateWithFileSystemPath(nullptr, reinterpret_cast<::CFStringRef>(path.Get()), kCFURLPOSIXPathStyle,
                                           false);
}

// Call it after the loop, when the iteration count is final. Eight passes, for example, report
// 2,147,483,648 bytes, from which the library works out the rate.
void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// --- files: writing ---

void FileWrite_CF(benchmark::State& state) {
    objc::AutoreleasePool pool;
    const ::CFURLRef url = FileURL();
    for (auto _ : state) {
        ::CFWriteStreamRef stream = ::CFWriteStreamCreateWithFile(nullptr, url);
        ::CFWriteStreamOpen(stream);
        // Advances by what the call reports, not by what was asked, so a short write leads to more
        // calls.
        for (size_t done = 0; done < kTotal;) done += static_cast<size_t>(::CFWriteStreamWrite(stream, Chunk().data(), kChunk));
        ::CFWriteStreamClose(stream);
        ::CFRelease(stream);
    }
    ::CFRelease(url);
    Finish(state);
}

void FileWrite_GNUstep(benchmark::State& state) {
    objc::AutoreleasePool pool;
    const objc::StrongId path = objc::MakeString(FilePath());
    for (auto _ : state) {
        // The object to keep is the one init returns, as it may differ from the one alloc gave.
        // With append at 0 each pass starts the file afresh instead of making it longer.
        id stream = objc::Send<id(id, signed char)>(objc::Send<id>(objc::CachedClass<"NSOutputStream">(), "alloc"),
                                                    "initToFileAtPath:append:", path.Get(), 0);
        objc::Send<void>(stream, "open");
        for (size_t done = 0; done < kTotal;) {
            done += static_cast<size_t>(
                objc::Send<objc::NSInteger(const uint8_t*, objc::NSUInteger)>(stream, "write:maxLength:", Chunk().data(), kChunk));
        }
        objc::Send<void>(stream, "close");
        objc::Send<void>(stream, "release");
    }
    Finish(state);
}

void FileWrite_Plain(benchmark::State& state) {
    for (auto _ : state) {
        // Truncating on open makes each pass write a whole new file; freeing the old contents is
        // part of the time.
        const int fd = ::open(FilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        for (size_t done = 0; done < kTotal;) done += static_cast<size_t>(::write(fd, Chunk().data(), kChunk));
        ::close(fd);
    }
    Finish(state);
}

// --- files: reading ---

void FileRead_CF(benchmark::State& state) {
    objc::AutoreleasePool pool;
    EnsureFile();
    const ::CFURLRef url = FileURL();
    std::vector<UInt8> buffer(kChunk);
    for (auto _ : state) {
        ::CFReadStreamRef stream = ::CFReadStreamCreateWithFile(nullptr, url);
        ::CFReadStreamOpen(stream);
        // Zero means the end of the file and a negative result an error, and either ends the loop.
        // The body is empty because each read simply overwrites the same buffer.
        while (::CFReadStreamRead(stream, buffer.data(), kChunk) > 0) {
        }
        ::CFReadStreamClose(stream);
        ::CFRelease(stream);
    }
    ::CFRelease(url);
    Finish(state);
}

void FileRead_GNUstep(benchmark::State& state) {
    objc::AutoreleasePool pool;
    EnsureFile();
    const objc::StrongId path = objc::MakeString(FilePath());
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        // A new stream for each pass, because the last one has been read to its end.
        id stream = objc::Send<id(id)>(objc::Send<id>(objc::CachedClass<"NSInputStream">(), "alloc"),
                                       "initWithFileAtPath:", path.Get());
        objc::Send<void>(stream, "open");
        while (objc::Send<objc::NSInteger(uint8_t*, objc::NSUInteger)>(stream, "read:maxLength:", buffer.data(), kChunk) > 0) {
        }
        objc::Send<void>(stream, "close");
        objc::Send<void>(stream, "release");
    }
    Finish(state);
}

void FileRead_Plain(benchmark::State& state) {
    EnsureFile();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        // Reopening puts the file offset back to 0; on the old descriptor every read would return
        // 0 at once.
        const int fd = ::open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), kChunk) > 0) {
        }
        ::close(fd);
    }
    Finish(state);
}

// --- socketpair ---

struct Pair {
    int fds[2] = {-1, -1};
    Pair() {
        // Aborting here means that a Pair which exists has two open descriptors, so the destructor
        // can close both without a check.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    }
    ~Pair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

void Drain(int fd) {
    std::vector<uint8_t> buffer(kChunk);
    // Counts bytes instead of waiting for the end of the stream. In the plain benchmark the other
    // end stays open until after the join, so a wait for that end would never finish.
    for (size_t got = 0; got < kTotal;) {
        const ssize_t n = ::read(fd, buffer.data(), kChunk);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
}

void Fill(int fd) {
    for (size_t sent = 0; sent < kTotal;) {
        // The cap on the last call keeps the sum at exactly kTotal, so a reader that counts to the
        // same number leaves nothing in the socket.
        const ssize_t n = ::write(fd, Chunk().data(), std::min(kChunk, kTotal - sent));
        // An error ends the thread early instead of turning into a huge count when cast to size_t.
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void SocketWrite_CF(benchmark::State& state) {
    objc::AutoreleasePool pool;
    for (auto _ : state) {
        const Pair pair;
        // The reader must be running before the writes start: a socket buffer holds far less than
        // 256 MiB, so the writer would block with nobody draining it. Starting the thread is part
        // of each timed pass.
        std::thread reader(Drain, pair.fds[1]);
        ::CFWriteStreamRef stream = nullptr;
        ::CFStreamCreatePairWithSocket(nullptr, pair.fds[0], nullptr, &stream);
        ::CFWriteStreamOpen(stream);
        for (size_t done = 0; done < kTotal;) done += static_cast<size_t>(::CFWriteStreamWrite(stream, Chunk().data(), kChunk));
        ::CFWriteStreamClose(stream);
        ::CFRelease(stream);
        // Must happen before the pass ends: destroying a thread that is still joinable terminates
        // the program, and the Pair closes the descriptor Drain reads from.
        reader.join();
    }
    Finish(state);
}

void SocketWrite_Plain(benchmark::State& state) {
    for (auto _ : state) {
        const Pair pair;
        std::thread reader(Drain, pair.fds[1]);
        for (size_t done = 0; done < kTotal;) done += static_cast<size_t>(::write(pair.fds[0], Chunk().data(), kChunk));
        reader.join();
    }
    Finish(state);
}

void SocketRead_CF(benchmark::State& state) {
    objc::AutoreleasePool pool;
    std::vector<UInt8> buffer(kChunk);
    for (auto _ : state) {
        const Pair pair;
        // Fills the far end while this thread reads the near one. Neither side could move all the
        // data alone.
        std::thread writer(Fill, pair.fds[1]);
        ::CFReadStreamRef stream = nullptr;
        ::CFStreamCreatePairWithSocket(nullptr, pair.fds[0], &stream, nullptr);
        ::CFReadStreamOpen(stream);
        // Fill closes nothing when it is done, so no end of stream arrives and the loop has to
        // stop by count.
        for (size_t got = 0; got < kTotal;) got += static_cast<size_t>(::CFReadStreamRead(stream, buffer.data(), kChunk));
        ::CFReadStreamClose(stream);
        ::CFRelease(stream);
        writer.join();
    }
    Finish(state);
}

void SocketRead_Plain(benchmark::State& state) {
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const Pair pair;
        std::thread writer(Fill, pair.fds[1]);
        for (size_t got = 0; got < kTotal;) got += static_cast<size_t>(::read(pair.fds[0], buffer.data(), kChunk));
        // By now all of kTotal has been read, so Fill has made its last write or is just returning
        // from it, and the join is short.
        writer.join();
    }
    Finish(state);
}

}  // namespace

// A fixed eight passes give every road the same 2 GiB to move, whatever its speed.
#define HB_STREAM_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Iterations(8)
HB_STREAM_BENCH(FileWrite_CF);
HB_STREAM_BENCH(FileWrite_GNUstep);
HB_STREAM_BENCH(FileWrite_Plain);
HB_STREAM_BENCH(FileRead_CF);
HB_STREAM_BENCH(FileRead_GNUstep);
HB_STREAM_BENCH(FileRead_Plain);
HB_STREAM_BENCH(SocketWrite_CF);
HB_STREAM_BENCH(SocketWrite_Plain);
HB_STREAM_BENCH(SocketRead_CF);
HB_STREAM_BENCH(SocketRead_Plain);

// Written out instead of using BENCHMARK_MAIN so that the file can be removed after the last
// benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code remove does not throw, so a run that was filtered to the socket
    // benchmarks and made no file still ends normally.
    std::error_code ignored;
    std::filesystem::remove(FilePath(), ignored);
    return 0;
}
