// Bitmaps made from data: the first byte chooses the constructor (0 the
// bitmap class's imageRepsWithData:, 1 its imageRepWithData:, 2 the
// bitmap's initWithData:, by its remainder), the rest is the file.
// Every bitmap made is written as PNG, which reads all its pixels: a bitmap
// smaller than its geometry is found there.
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/images/NSImageRep.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

void WriteAsPng(const framework::Ref<Cocoa::NSBitmapImageRep>& bitmap) {
    if (bitmap.IsNil()) return;
    HOSTBIND_FUZZ_CHECK(bitmap->PixelsWide() >= 0 && bitmap->PixelsHigh() >= 0);
    constexpr Cocoa::NSBitmapImageRep::NSBitmapImageFileType kPNG = 4;
    (void)bitmap->Representation(kPNG, framework::Ref<Cocoa::NSDictionary>());
}

}  // namespace

HOSTBIND_FUZZ_TARGET(bitmap_rep) {
    if (size < 1) return;
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    using Cocoa::NSBitmapImageRep;
    const auto bytes = framework::New<Cocoa::NSData>(
        framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));
    try {
        switch (data[0] % 3) {
            case 0:
                for (const auto& bitmap : NSBitmapImageRep::CreatesWithData(bytes)) WriteAsPng(bitmap);
                break;
            case 1:
                WriteAsPng(NSBitmapImageRep::CreateWithData(bytes));
                break;
            default:
                WriteAsPng(framework::New<NSBitmapImageRep>(bytes));
                break;
        }
    } catch (const framework::RuntimeException&) {
        // refused with an error: sound
    }
}
