// Pictures from data (PNG through cairo after our structure check, JPEG
// through libjpeg, as Picture::FromData reads them). A picture read has the
// size it says.
#include <string>

#include "FuzzTarget.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"

HOSTBIND_FUZZ_TARGET(picture) {
    try {
        const auto picture = framework::Picture::FromData(
            framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data), size)));
        if (picture.IsNil()) return;
        HOSTBIND_FUZZ_CHECK(picture->Width() >= 1 && picture->Width() <= framework::Picture::kMaxSide);
        HOSTBIND_FUZZ_CHECK(picture->Height() >= 1 && picture->Height() <= framework::Picture::kMaxSide);
    } catch (const framework::RuntimeException&) {
        // refused with an error: sound
    }
}
