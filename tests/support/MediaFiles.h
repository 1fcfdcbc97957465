// The media files that FFmpeg wrote for the tests at build time
// (tests/support/make_media_files.sh), by name: "cover.png", "cover.jpg",
// "png.mp3", "jpeg.mp3", "tags.m4a", "tags.wav", "tags.mkv", "lyrics.mp3",
// "lyrics.m4a", "lyrics.ogg", "tracks.m4a", "encrypted.mp4".
#pragma once

#include <string>

namespace testsupport {

inline std::string MediaFile(const std::string& name) { return std::string(HOSTBIND_TEST_MEDIA) + "/" + name; }

}  // namespace testsupport
