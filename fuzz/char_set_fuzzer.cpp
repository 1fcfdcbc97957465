// Character sets from bitmap representations of any length, asked about
// every plane and a spread of characters, and written back: a whole
// representation (plane 0's 8,192 bytes at least).
#include <string>

#include "FuzzTarget.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/text/NSCharacterSet.h"
#include "platform/objc/AutoreleasePool.h"

HOSTBIND_FUZZ_TARGET(char_set) {
    const platform::objc::AutoreleasePool pool;
    const auto bytes = framework::New<Cocoa::NSData>(
        framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data), size)));
    for (const bool isMutable : {false, true}) {
        const framework::Ref<Cocoa::NSCharacterSet> set =
            isMutable ? framework::Ref<Cocoa::NSCharacterSet>(
                            Cocoa::NSMutableCharacterSet::CharacterSetWithBitmapRepresentation(bytes))
                      : Cocoa::NSCharacterSet::CharacterSetWithBitmapRepresentation(bytes);
        if (set.IsNil()) continue;
        for (int plane = 0; plane <= 16; ++plane) (void)set->HasMemberInPlane(static_cast<uint8_t>(plane));
        for (uint32_t c = 0; c < 0x110000; c += 0x1111) (void)set->LongCharacterIsMember(c);
        const auto back = set->BitmapRepresentation();
        HOSTBIND_FUZZ_CHECK(!back.IsNil() && back->Length() >= 8192);
    }
}
