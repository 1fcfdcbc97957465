#include "platform/media/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace platform::media {

namespace {

// The file, read through our own I/O so that FFmpeg opens nothing by name.
struct Source {
    int fd = -1;
    int64_t size = 0;
    // Set when a demuxer asked for another file or address (a playlist's
    // segment, a reference of a movie): the file is then not read at all.
    bool askedForMore = false;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<Source*>(opaque);
    for (;;) {
        const ssize_t n = ::read(source->fd, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t SeekTo(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<Source*>(opaque);
    if (whence & AVSEEK_SIZE) return source->size;
    whence &= ~AVSEEK_FORCE;
    const off_t at = ::lseek(source->fd, offset, whence);
    return at < 0 ? AVERROR(errno) : at;
}

int RefuseOpen(AVFormatContext* context, AVIOContext**, const char*, int, AVDictionary**) {
    if (auto* source = static_cast<Source*>(context->opaque)) source->askedForMore = true;
    return AVERROR(EPERM);
}

// Demuxers that open the files they name without asking io_open.
bool OpensFilesItself(const AVInputFormat* format) {
    constexpr std::array<std::string_view, 2> kNames{"concat", "imf"};
    const std::string_view name = format->name;
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

struct IOContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatContextClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

std::vector<Tag> TagsOf(const AVDictionary* dictionary) {
    std::vector<Tag> tags;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        tags.push_back({entry->key, entry->value});
    }
    return tags;
}

std::string FormatOf(const AVInputFormat* format) {
    const std::string_view names = format->name;
    const std::string_view first = names.substr(0, names.find(','));
    if (first == "mp3") return "org.id3";
    if (first == "mov") return "com.apple.itunes";
    return "org.ffmpeg." + std::string(first);
}

std::string MediaTypeOf(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_AUDIO: return "soun";
        case AVMEDIA_TYPE_VIDEO: return "vide";
        case AVMEDIA_TYPE_SUBTITLE: return "sbtl";
        default: return "meta";
    }
}

constexpr size_t kBufferSize = 32768;

}  // namespace

std::optional<MediaFile> ReadMediaFile(const std::string& path) {
    Source source;
    source.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
    source.size = info.st_size;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return std::nullopt;
    AVIOContext* rawIO = avio_alloc_context(buffer, kBufferSize, 0, &source, &ReadPacket, nullptr, &SeekTo);
    if (rawIO == nullptr) {
        av_free(buffer);
        return std::nullopt;
    }
    const std::unique_ptr<AVIOContext, IOContextFree> io(rawIO);

    std::unique_ptr<AVFormatContext, FormatContextFree> fresh(avformat_alloc_context());
    if (!fresh) return std::nullopt;
    fresh->pb = io.get();
    fresh->flags |= AVFMT_FLAG_CUSTOM_IO;
    fresh->opaque = &source;
    fresh->io_open = &RefuseOpen;
    // No protocol at all: the file comes through our own I/O.
    fresh->protocol_whitelist = av_strdup("none");

    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(io.get(), &format, path.c_str(), fresh.get(), 0, 0) < 0 || format == nullptr) {
        return std::nullopt;
    }
    if (OpensFilesItself(format)) return std::nullopt;

    AVFormatContext* opened = fresh.release();
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&opened, path.c_str(), format, nullptr) < 0) return std::nullopt;
    const std::unique_ptr<AVFormatContext, FormatContextClose> context(opened);
    if (source.askedForMore) return std::nullopt;
    // A damaged file whose streams cannot all be analysed still has its tags
    // and a duration, as FFmpeg's own tools report them.
    avformat_find_stream_info(context.get(), nullptr);
    if (source.askedForMore) return std::nullopt;

    MediaFile file;
    file.format = FormatOf(context->iformat);
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0) file.duration = context->duration;
    file.tags = TagsOf(context->metadata);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            const AVPacket& picture = stream->attached_pic;
            if (picture.data != nullptr && picture.size > 0) {
                file.artwork.emplace_back(reinterpret_cast<const char*>(picture.data), static_cast<size_t>(picture.size));
            }
            continue;
        }
        Stream entry;
        entry.mediaType = MediaTypeOf(stream->codecpar->codec_type);
        if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0)) {
            entry.language = language->value;
        }
        entry.tags = TagsOf(stream->metadata);
        file.streams.push_back(std::move(entry));
    }
    return file;
}

namespace {

struct CommonKey {
    const char* ffmpeg;
    const char* common;
};
constexpr CommonKey kCommonKeys[] = {
    {"title", "title"},         {"artist", "artist"},       {"album", "albumName"},  {"date", "creationDate"},
    {"comment", "description"}, {"genre", "type"},          {"copyright", "copyrights"}, {"encoder", "software"},
    {"composer", "creator"},    {"publisher", "publisher"}, {"language", "language"},    {"artwork", "artwork"},
};

}  // namespace

std::string CommonKeyOf(const std::string& ffmpegKey) {
    for (const CommonKey& key : kCommonKeys) {
        if (av_strcasecmp(key.ffmpeg, ffmpegKey.c_str()) == 0) return key.common;
    }
    return {};
}

const std::vector<std::string>& CommonKeyOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> keys;
        for (const CommonKey& key : kCommonKeys) keys.emplace_back(key.common);
        return keys;
    }();
    return order;
}

}  // namespace platform::media
