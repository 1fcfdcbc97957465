// What the image tests share: bytes as platform data, PIL and ImageMagick
// as oracles, and a recording object that notes what a wrapper sends.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <utility>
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

// Images as PIL reads them, in one run of Python for all of them; an image
// PIL cannot read comes back empty.
inline std::vector<Decoded> ReadWithPIL(const std::vector<std::string>& paths) {
    std::vector<std::string> arguments = {
        "/usr/bin/python3", "-c",
        "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
        "  try:\n    im=Image.open(p)\n    f=im.format\n    n=getattr(im,'n_frames',1)\n    im=im.convert('RGBA')\n"
        "    print(f, n, im.size[0], im.size[1])\n    print(im.tobytes().hex())\n"
        "  except Exception:\n    print('none 0 0 0')\n    print('')\n"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const auto result = testsupport::RunProgram(arguments);
    std::vector<Decoded> images;
    size_t at = 0;
    while (images.size() < paths.size() && at < result.out.size()) {
        const size_t headEnd = result.out.find('\n', at);
        const size_t bodyEnd = result.out.find('\n', headEnd + 1);
        if (headEnd == std::string::npos || bodyEnd == std::string::npos) break;
        Decoded decoded;
        char format[32] = {};
        std::sscanf(result.out.c_str() + at, "%31s %d %d %d", format, &decoded.frames, &decoded.width, &decoded.height);
        decoded.format = format;
        const std::vector<uint8_t> bytes = FromHex(result.out.substr(headEnd + 1, bodyEnd - headEnd - 1));
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) decoded.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        images.push_back(std::move(decoded));
        at = bodyEnd + 1;
    }
    images.resize(paths.size());
    return images;
}

inline Decoded ReadWithPIL(const std::string& path) { return ReadWithPIL(std::vector<std::string>{path})[0]; }

// Writes images with PIL, in one run of Python: each piece of code leaves
// its image in `im`, and `path` names its file.
inline bool WriteWithPIL(const std::vector<std::pair<std::string, std::string>>& images) {
    std::string script = "import sys\nfrom PIL import Image\n";
    for (const auto& [path, make] : images) {
        script += "path=" + std::string("'") + path + "'\n" + make + "\n";
    }
    const auto result = testsupport::RunProgram({"/usr/bin/python3", "-c", script});
    if (result.status != 0) ADD_FAILURE() << result.err;
    return result.status == 0;
}

}  // namespace imagetests
