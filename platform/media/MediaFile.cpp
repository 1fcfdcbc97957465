#include "framework/core/Immortal.h"
#include "framework/core/SystemCalls.h"
#include "platform/media/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <map>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/uloc.h>

extern "C" {
#include <libavcodec/packet.h>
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
    // The error of a read that failed (EIO on a failing disk, say): what was
    // read is then not the file, which is not read at all, as a damaged
    // one would be read as far as it goes.
    int failed = 0;
    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<Source*>(opaque);
    const ssize_t n = framework::Uninterrupted([&] { return ::read(source->fd, buffer, static_cast<size_t>(size)); });
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    source->failed = errno;
    return AVERROR(errno);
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

// The lyrics tag: "lyrics" as the MP4 and Vorbis readers name it (any case),
// or "lyrics-<description>-<language>" as the ID3 reader names USLT frames.
std::optional<std::string> LyricsOf(const std::vector<Tag>& tags) {
    for (const Tag& tag : tags) {
        if (av_strcasecmp(tag.key.c_str(), "lyrics") == 0 || av_strncasecmp(tag.key.c_str(), "lyrics-", 7) == 0)
            return tag.value;
    }
    return std::nullopt;
}

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Encryption shows on the stream (an MP4's "pssh" box, a Matroska track's
// ContentEncryption key ID) or on each packet of an encrypted sample entry:
// the first packets are looked at, one per stream at most, and no more than
// a few dozen in all.
bool IsEncrypted(AVFormatContext* context) {
    // The Matroska reader attaches nothing to the packets of an encrypted
    // track: it keeps the key ID, in base64, as the stream's "enc_key_id".
    const bool matroska = std::string_view(context->iformat->name).substr(0, 8) == "matroska";
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (av_stream_get_side_data(context->streams[i], AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr) != nullptr ||
            av_stream_get_side_data(context->streams[i], AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr)
            return true;
        if (matroska && av_dict_get(context->streams[i]->metadata, "enc_key_id", nullptr, AV_DICT_MATCH_CASE) != nullptr)
            return true;
    }
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return false;
    std::vector<bool> seen(context->nb_streams, false);
    size_t left = context->nb_streams;
    for (int read = 0; read < 64 && left > 0 && av_read_frame(context, packet.get()) >= 0; ++read) {
        const bool encrypted = av_packet_get_side_data(packet.get(), AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
        const auto index = static_cast<size_t>(packet->stream_index);
        av_packet_unref(packet.get());
        if (encrypted) return true;
        if (index < seen.size() && !seen[index]) {
            seen[index] = true;
            --left;
        }
    }
    return false;
}

// ---- The MP4 movie and track headers' rate and volumes, which FFmpeg's
// demuxer reads past without keeping: found by walking the boxes
// ("moov", its "mvhd" and each "trak"'s "tkhd") with reads at offsets.
struct Headers {
    std::optional<float> rate, volume;
    std::map<int, float> trackVolumes;  // by track ID
};

struct Box {
    std::string type;
    int64_t content = 0, end = 0;  // offsets in the file
};

// Up to `size` bytes at `at`: fewer at the file's end only (a failed read is
// the source's failure).
std::string ReadAt(Source& source, int64_t at, size_t size) {
    std::string bytes(size, '\0');
    const ssize_t got = framework::ReadFully(source.fd, bytes.data(), size, static_cast<off_t>(at));
    if (got < 0) source.failed = errno;
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

uint64_t BigEndian(const std::string& bytes, size_t at, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length && at + i < bytes.size(); ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The boxes between `from` and `to`; a box that runs past `to` ends the list.
std::vector<Box> BoxesIn(Source& source, int64_t from, int64_t to) {
    std::vector<Box> boxes;
    for (int64_t at = from; at + 8 <= to && boxes.size() < 4096;) {
        const std::string head = ReadAt(source, at, 16);
        if (head.size() < 8) break;
        int64_t size = static_cast<int64_t>(BigEndian(head, 0, 4));
        int64_t headSize = 8;
        if (size == 1) {
            if (head.size() < 16) break;
            size = static_cast<int64_t>(BigEndian(head, 8, 8));
            headSize = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < headSize || size > to - at) break;
        boxes.push_back({head.substr(4, 4), at + headSize, at + size});
        at += size;
    }
    return boxes;
}

float Fixed(uint64_t value, int fractionBits, int bits) {
    const int64_t signedValue = static_cast<int64_t>(value << (64 - bits)) >> (64 - bits);
    return static_cast<float>(std::ldexp(static_cast<double>(signedValue), -fractionBits));
}

Headers ReadMovieHeaders(Source& source) {
    Headers headers;
    for (const Box& moov : BoxesIn(source, 0, source.size)) {
        if (moov.type != "moov") continue;
        for (const Box& box : BoxesIn(source, moov.content, moov.end)) {
            if (box.type == "mvhd") {
                // Version 1 has 64-bit times and duration.
                const std::string mvhd = ReadAt(source, box.content, 38);
                const size_t rateAt = !mvhd.empty() && mvhd[0] == 1 ? 32 : 20;
                if (mvhd.size() >= rateAt + 6) {
                    headers.rate = Fixed(BigEndian(mvhd, rateAt, 4), 16, 32);
                    headers.volume = Fixed(BigEndian(mvhd, rateAt + 4, 2), 8, 16);
                }
            } else if (box.type == "trak") {
                for (const Box& tkhd : BoxesIn(source, box.content, box.end)) {
                    if (tkhd.type != "tkhd") continue;
                    const std::string bytes = ReadAt(source, tkhd.content, 50);
                    const bool wide = !bytes.empty() && bytes[0] == 1;
                    const size_t idAt = wide ? 20 : 12, volumeAt = wide ? 48 : 36;
                    if (bytes.size() >= volumeAt + 2) {
                        headers.trackVolumes[static_cast<int>(BigEndian(bytes, idAt, 4))] =
                            Fixed(BigEndian(bytes, volumeAt, 2), 8, 16);
                    }
                }
            }
        }
        break;
    }
    return headers;
}

}  // namespace

std::string LanguageTagOf(const std::string& language) {
    if (language.empty() || language == "und") return {};
    const icu::Locale locale = icu::Locale::createCanonical(language.c_str());
    if (locale.isBogus()) return {};
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_toLanguageTag(locale.getName(), tag, sizeof tag, true, &status);
    if (U_FAILURE(status) || length <= 0 || std::string_view(tag) == "und") return {};
    return std::string(tag, static_cast<size_t>(length));
}

std::optional<MediaFile> ReadMediaFile(const std::string& path) {
    Source source;
    struct stat info {};
    source.fd = framework::OpenAtOnce(path.c_str(), O_RDONLY, 0, info, true);
    if (source.fd < 0 || info.st_size == 0) return std::nullopt;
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
    if (source.askedForMore || source.failed != 0) return std::nullopt;
    // A damaged file whose streams cannot all be analysed still has its tags
    // and a duration, as FFmpeg's own tools report them.
    avformat_find_stream_info(context.get(), nullptr);
    if (source.askedForMore || source.failed != 0) return std::nullopt;

    MediaFile file;
    file.format = FormatOf(context->iformat);
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0) file.duration = context->duration;
    file.tags = TagsOf(context->metadata);
    file.lyrics = LyricsOf(file.tags);
    const bool isMovie = FormatOf(context->iformat) == "com.apple.itunes";
    const Headers headers = isMovie ? ReadMovieHeaders(source) : Headers{};
    if (source.failed != 0) return std::nullopt;
    file.preferredRate = headers.rate.value_or(1.0f);
    file.preferredVolume = headers.volume.value_or(1.0f);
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
        entry.languageTag = LanguageTagOf(entry.language);
        // The MP4 reader sets "default" from the track header's enabled flag.
        if (isMovie) entry.enabled = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (isMovie) {
            const auto volume = headers.trackVolumes.find(stream->id);
            if (volume != headers.trackVolumes.end()) entry.preferredVolume = volume->second;
        }
        entry.tags = TagsOf(stream->metadata);
        // Ogg keeps its comments on the stream.
        if (!file.lyrics) file.lyrics = LyricsOf(entry.tags);
        file.streams.push_back(std::move(entry));
    }
    file.hasProtectedContent = IsEncrypted(context.get());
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
    static const framework::Immortal<std::vector<std::string>> order([] {
        std::vector<std::string> keys;
        for (const CommonKey& key : kCommonKeys) keys.emplace_back(key.common);
        return keys;
    }());
    return order.Get();
}

}  // namespace platform::media
