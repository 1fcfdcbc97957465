// Resource values of a file URL: the CF engine (the road of CFURL's getters
// and NSURL's resourceValues…) against GNUstep's own file attributes
// (NSFileManager's attributesOfItemAtPath:error:) and a bare statx, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace {

using platform::objc::CachedClass;
using platform::objc::Send;
using platform::objc::Sel;

// The file is created on first use, and the same path is returned from then on. It has to exist
// while the benchmarks run; main removes it.
const std::string& FilePath() {
    static const std::string path = [] {
        // mkstemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/hostbind-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) {
            (void)::write(fd, "0123456789", 10);
            ::close(fd);
        }
        return std::string(pattern);
    }();
    return path;
}

// The NSString is passed as a CFString by a plain cast, as toll-free bridging allows. The final
// false says that the path is not a directory. The caller owns the returned URL and must release
// it.
CFURLRef FileURL() {
    const auto text = platform::objc::MakeString(FilePath());
    return CFURLCreateWithFileSystemPath(nullptr, reinterpret_cast<CFStringRef>(text.Get()), kCFURLPOSIXPathStyle,
                                         false);
}

void CFFourValues(benchmark::State& state) {
    const CFURLRef url = FileURL();
    // Size, modification date, kind and name: the same four facts GNUstepFileAttributes reads, so
    // the two can be compared.
    const void* keys[] = {kCFURLFileSizeKey, kCFURLContentModificationDateKey, kCFURLIsDirectoryKey, kCFURLNameKey};
    const CFArrayRef list = CFArrayCreate(nullptr, keys, 4, &kCFTypeArrayCallBacks);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const CFDictionaryRef values = CFURLCopyResourcePropertiesForKeys(url, list, nullptr);
        benchmark::DoNotOptimize(values);
        // The Copy function hands over ownership, so the dictionary must be released in each
        // iteration; the pool would not do it.
        CFRelease(values);
    }
    CFRelease(list);
    CFRelease(url);
}

void GNUstepFileAttributes(benchmark::State& state) {
    const auto path = platform::objc::MakeString(FilePath());
    const id manager = Send<id>(CachedClass<"NSFileManager">(), Sel<"defaultManager">());
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        const id attributes = Send<id(id, id*)>(manager, Sel<"attributesOfItemAtPath:error:">(), path.Get(), nullptr);
        benchmark::DoNotOptimize(Send<unsigned long long>(attributes, Sel<"fileSize">()));
        benchmark::DoNotOptimize(Send<id>(attributes, Sel<"fileModificationDate">()));
        benchmark::DoNotOptimize(Send<id>(attributes, Sel<"fileType">()));
        // The attributes carry no name, so the fourth value comes from the path string.
        benchmark::DoNotOptimize(Send<id>(path.Get(), Sel<"lastPathComponent">()));
    }
}

void CFOneValue(benchmark::State& state) {
    const CFURLRef url = FileURL();
    for (auto _ : state) {
        CFTypeRef value = nullptr;
        // With one key there is no dictionary to build, which separates the cost of a value from
        // that of collecting several.
        CFURLCopyResourcePropertyForKey(url, kCFURLFileSizeKey, &value, nullptr);
        CFRelease(value);
    }
    CFRelease(url);
}

// The system call alone is the lower bound for the others. It fills the same structure each time
// and creates no objects.
void BareStatx(benchmark::State& state) {
    struct statx sx {};
    for (auto _ : state) {
        // The flag makes statx describe a symbolic link itself rather than its target, and the
        // mask adds the creation time to the basic fields.
        benchmark::DoNotOptimize(::statx(AT_FDCWD, FilePath().c_str(), AT_SYMLINK_NOFOLLOW,
                                         STATX_BASIC_STATS | STATX_BTIME, &sx));
    }
}

BENCHMARK(CFFourValues);
BENCHMARK(GNUstepFileAttributes);
BENCHMARK(CFOneValue);
BENCHMARK(BareStatx);

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that the temporary file can be removed after the
// last benchmark. If a filter selects none that use it, FilePath creates the file here and it is
// deleted at once.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(FilePath().c_str());
    return 0;
}
