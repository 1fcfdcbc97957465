// What the image tests share: bytes as platform data, PIL and ImageMagick
// as oracles, and a recording object that notes what a wrapper sends.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cocoa/collections/NSData.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace imagetests {

inline framework::Ref<Cocoa::NSData> DataOf(const std::string& bytes) {
    return framework::New<Cocoa::NSData>(framework::String::FromBytes(bytes));
}

inline std::string BytesOf(const framework::Ref<Cocoa::NSData>& data) {
    return data.IsNil() ? std::string() : data->StringValue().Bytes();
}

// An image as PIL reads it, in RGBA.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 4>> pixels;
    std::string format;
    int frames = 0;
};

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline Decoded ReadWithPIL(const std::string& path) {
    const auto result = testsupport::RunProgram(
        {"python3", "-c",
         "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nf=im.format\nn=getattr(im,'n_frames',1)\n"
         "im=im.convert('RGBA')\nprint(f, n, im.size[0], im.size[1])\nprint(im.tobytes().hex())",
         path});
    Decoded decoded;
    if (result.status != 0) return decoded;
    const auto newline = result.out.find('\n');
    char format[32] = {};
    if (std::sscanf(result.out.c_str(), "%31s %d %d %d", format, &decoded.frames, &decoded.width, &decoded.height) != 4) {
        return decoded;
    }
    decoded.format = format;
    const std::vector<uint8_t> bytes = FromHex(result.out.substr(newline + 1));
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) decoded.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return decoded;
}

// Writes an image with PIL from a Python expression that leaves it in `im`.
inline bool WriteWithPIL(const std::string& path, const std::string& make) {
    const auto result = testsupport::RunProgram(
        {"python3", "-c", "import sys\nfrom PIL import Image\n" + make, path});
    if (result.status != 0) ADD_FAILURE() << result.err;
    return result.status == 0;
}

}  // namespace imagetests
