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
    // The language as a BCP 47 tag ("fre" gives "fr"); "" when none or
    // undetermined ("und").
    std::string languageTag;
    // False only where the container marks the track disabled (an MP4
    // track header without its enabled flag).
    bool enabled = true;
    // The track header's volume (MP4), else 1.
    float preferredVolume = 1;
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
    // The lyrics tag (ID3 USLT, MP4 "\251lyr", Vorbis LYRICS); nullopt when
    // there is none.
    std::optional<std::string> lyrics;
    // Some stream is encrypted (FFmpeg's encryption information on the
    // stream or on its first packet).
    bool hasProtectedContent = false;
    // The movie header's rate and volume (MP4), else 1.
    float preferredRate = 1, preferredVolume = 1;
};

// Reads the regular file at `path`, and nothing else: a file that cannot be
// opened or probed, or one whose demuxer would open other files or the
// network (playlists, concatenation scripts), gives nullopt.
std::optional<MediaFile> ReadMediaFile(const std::string& path);

// A language code as FFmpeg's demuxers give it (ISO 639-2, bibliographic
// or terminological, or a shorter code) as a BCP 47 tag, through ICU's
// canonical locale: "eng" gives "en", "ger" "de"; "" for "" and "und".
std::string LanguageTagOf(const std::string& language);

// The common key for FFmpeg's key ("title" -> "title", "album" ->
// "albumName", ...); "" when the key has none. Letter case is ignored, as
// FFmpeg's dictionaries ignore it.
std::string CommonKeyOf(const std::string& ffmpegKey);
// The common keys in their order.
const std::vector<std::string>& CommonKeyOrder();

}  // namespace platform::media
