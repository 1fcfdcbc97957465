// Reading 1,000 small media files (copies of one MP3 with tags and a cover
// that ffmpeg writes): the wrappers (AssetWithURL, Tracks, every key and
// value of CommonMetadata, DurationInSeconds) against libavformat doing the
// same by hand, and against ffprobe started per file (timed on a sample).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "cocoa/services/AVAsset.h"
#include "cocoa/services/AVMetadataItem.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "framework/system/FolderItem.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

// The number of paths that the first two benchmarks walk. It is also their multiplier in
// SetItemsProcessed, so their rates read as files per second.
constexpr int kFiles = 1000;

// The constructor does all the making: a cover picture, one tagged MP3 that carries it, then plain
// copies of that MP3. The folder is a member so that it lasts as long as the paths that point into
// it.
struct Files {
    testsupport::TempFolder folder;
    std::vector<std::string> paths;
    Files() {
        const std::string first = folder / "0.mp3";
        const std::string cover = folder / "cover.png";
        // The order matters: the second command takes the cover written by the first as its input
        // 1. "-map 0 -map 1" puts the sound and the picture into one file.
        const std::vector<std::vector<std::string>> steps{
            {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=16x12",
             "-frames:v", "1", cover},
            {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", "-i", cover,
             "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy", "-metadata", "title=Bench", "-metadata",
             "artist=Generator", "-metadata", "album=Files", "-metadata", "date=2024", first}};
        for (const auto& step : steps) {
            const auto made = testsupport::RunProgram(step);
            // A throw here leaves the static in TheFiles uninitialised, so a later call would run
            // the constructor again.
            if (made.status != 0) throw std::runtime_error(made.err);
        }
        paths.push_back(first);
        // Starts at 1 because 0.mp3 is the original: 1 to 999 and the first make 1,000. copy_file
        // throws if a target exists already.
        for (int i = 1; i < kFiles; ++i) {
            paths.push_back(folder / (std::to_string(i) + ".mp3"));
            std::filesystem::copy_file(first, paths.back());
        }
    }
};

// The first caller pays for ffmpeg and the copying. The benchmarks therefore call this before
// their timed loop.
const Files& TheFiles() {
    static const Files files;
    return files;
}

void Wrappers(benchmark::State& state) {
    platform::gnustep::EnsureStarted();
    const auto& files = TheFiles();
    for (auto _ : state) {
        for (const std::string& path : files.paths) {
            // One pool per file: what a file autoreleases goes before the next is opened, and that
            // release is part of the measured time.
            platform::objc::AutoreleasePool pool;
            const auto asset = Cocoa::AVAsset::AssetWithURL(
                Cocoa::NSURL::CreateWithFile(framework::New<framework::FolderItem>(path)));
            benchmark::DoNotOptimize(asset->Tracks().size());
            for (const auto& item : asset->CommonMetadata()) {
                benchmark::DoNotOptimize(item->CommonKey());
                benchmark::DoNotOptimize(item->Value());
            }
            benchmark::DoNotOptimize(asset->DurationInSeconds());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void RawLibavformat(benchmark::State& state) {
    const auto& files = TheFiles();
    for (auto _ : state) {
        for (const std::string& path : files.paths) {
            AVFormatContext* context = nullptr;
            if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) continue;
            avformat_find_stream_info(context, nullptr);
            benchmark::DoNotOptimize(context->nb_streams);
            const AVDictionaryEntry* entry = nullptr;
            // Passing the last entry back makes av_dict_get go on after it; null ends the walk.
            while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
                benchmark::DoNotOptimize(std::string(entry->key));
                benchmark::DoNotOptimize(std::string(entry->value));
            }
            // The cover is no dictionary entry but a picture attached to a stream, so the streams
            // are walked for it.
            for (unsigned i = 0; i < context->nb_streams; ++i) {
                const AVPacket& picture = context->streams[i]->attached_pic;
                benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(picture.data), picture.size));
            }
            // The duration is counted in microseconds: 200,000 becomes 0.2 seconds.
            benchmark::DoNotOptimize(context->duration / 1e6);
            avformat_close_input(&context);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// ffprobe on the first 50 files; per file it compares with the others.
void FFprobePerFile(benchmark::State& state) {
    const auto& files = TheFiles();
    // Must not exceed kFiles, since it indexes the same paths. The item count uses it too, which
    // keeps the rate per file.
    constexpr int kSample = 50;
    for (auto _ : state) {
        for (int i = 0; i < kSample; ++i) {
            benchmark::DoNotOptimize(testsupport::RunProgram({"/usr/bin/ffprobe", "-v", "error", "-of", "json",
                                                              "-show_format", "-show_streams", files.paths[i]}));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSample);
}

// A fixed single iteration: one pass over the files is the whole measurement, with no search for a
// longer run.
BENCHMARK(Wrappers)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RawLibavformat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FFprobePerFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
