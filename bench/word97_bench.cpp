// Word 97 (.doc) reading, which runs libwv in a child process under a
// processor-time limit of a second and a second a MiB: a document of
// 1 and 6 MiB of text (made by the tests' fixture maker) read whole,
// beside antiword on the same file; and a fuzzer's damaged 5 KB file that
// keeps libwv busy and asks for gigabytes, refused when the child's limits
// end it (its peak memory counted). Real time, one run each (the child's
// work is not the calling thread's).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

using Cocoa::NSAttributedString;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of the run's documents, removed at exit.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "word97-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const Scratch& Folder() {
    static const Scratch folder;
    return folder;
}

// A document of 16 paragraphs of `characters` letters and spaces each
// (two bytes a character), as a file; empty when the maker fails.
std::string MadeDocument(size_t characters) {
    const fs::path description = Folder().Path() / ("text-" + std::to_string(characters) + ".json");
    const fs::path document = Folder().Path() / ("text-" + std::to_string(characters) + ".doc");
    if (!fs::exists(document)) {
        std::string words;
        while (words.size() < characters) words += "lorem ipsum dolor sit amet ";
        words.resize(characters);
        std::string json = R"({"fonts": ["Times New Roman"], "paragraphs": [)";
        for (int i = 0; i < 16; ++i) json += std::string(i > 0 ? "," : "") + R"({"runs": [{"text": ")" + words + R"("}]})";
        std::ofstream(description) << json << "]}";
        const std::string command = std::string("/usr/bin/python3 ") + HOSTBIND_WORD97_MAKER + " " + document.string() +
                                    " @" + description.string();
        if (std::system(command.c_str()) != 0) return {};
    }
    return document.string();
}

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// Whether the bytes read as a Word 97 document.
bool Reads(const std::string& bytes) {
    const platform::objc::AutoreleasePool pool;
    const auto options = New<Cocoa::NSDictionary>(
        Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                               Key(&NSAttributedString::NSDocFormatTextDocumentType),
                               Key(&NSAttributedString::NSDocumentTypeDocumentOption)),
        false);
    Ref<Cocoa::NSDictionary> attributes;
    Ref<Cocoa::NSError> error;
    const auto read = New<NSAttributedString>(New<Cocoa::NSData>(framework::String::FromBytes(bytes)), options,
                                              attributes, error);
    return read->id() != nullptr;
}

void Word97Read(benchmark::State& state) {
    platform::gnustep::gui::EnsureFontBackend();
    const std::string path = MadeDocument(static_cast<size_t>(state.range(0)) << 20 >> 5);
    const std::string bytes = path.empty() ? std::string() : ReadFile(path);
    if (bytes.empty()) return state.SkipWithError("the fixture maker failed");
    for (auto _ : state) {
        if (!Reads(bytes)) state.SkipWithError("not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void Word97Read_Antiword(benchmark::State& state) {
    const std::string path = MadeDocument(static_cast<size_t>(state.range(0)) << 20 >> 5);
    if (path.empty()) return state.SkipWithError("the fixture maker failed");
    const std::string command = "/usr/bin/antiword -w 0 " + path + " > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("antiword failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void Word97Refused_DamagedFile(benchmark::State& state) {
    platform::gnustep::gui::EnsureFontBackend();
    // The first byte chose the fuzz target's format.
    const std::string bytes = ReadFile(fs::path(HOSTBIND_FUZZ_FINDINGS) / "office_document/word97-runs-to-deadline").substr(1);
    for (auto _ : state) {
        if (Reads(bytes)) state.SkipWithError("read");
    }
    state.counters["KiB"] = static_cast<double>(bytes.size()) / 1024;
    // The child's peak memory: libwv asks for gigabytes here.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["child_peak_MiB"] = static_cast<double>(children.ru_maxrss) / 1024;
}

}  // namespace

// First, so that its child is the only one so far.
BENCHMARK(Word97Refused_DamagedFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// 16 paragraphs of 2^(20-5) characters a MiB of argument: 1 and 6 MiB of text.
BENCHMARK(Word97Read)->Arg(1)->Arg(6)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Word97Read_Antiword)->Arg(1)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
