// What a media file holds, read once through libavformat: its duration, its
// streams and its tags, with nothing of FFmpeg left open afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

struct Tag {
    std::string key;    // FFmpeg's key, as the file spells it
    std::string value;  // UTF-8
};

struct Stream {
    // "soun", "vide", "sbtl" or "meta"
    std::string mediaType;
    std::string language;  // the stream's "language" tag; "" when none
    std::vector<Tag> tags;
};

struct MediaFile {
    // The metadata format of the demuxer: "org.id3", "com.apple.itunes" or
    // "org.ffmpeg.<demuxer>".
    std::string format;
    // Microseconds; nullopt when the file does not say.
    std::optional<int64_t> duration;
    std::vector<Tag> tags;
    std::vector<Stream> streams;
    // The encoded pictures of attached-picture streams, in stream order.
    std::vector<std::string> artwork;
};

// Reads the regular file at `path`, and nothing else: a file that cannot be
// opened or probed, or one whose demuxer would open other files or the
// network (playlists, concatenation scripts), gives nullopt.
std::optional<MediaFile> ReadMediaFile(const std::string& path);

// The common key for FFmpeg's key ("title" -> "title", "album" ->
// "albumName", ...); "" when the key has none. Letter case is ignored, as
// FFmpeg's dictionaries ignore it.
std::string CommonKeyOf(const std::string& ffmpegKey);
// The common keys in their order.
const std::vector<std::string>& CommonKeyOrder();

}  // namespace platform::media
