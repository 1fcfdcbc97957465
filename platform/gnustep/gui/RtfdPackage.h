// RTFD data is a file wrapper (the package folder) as GNUstep's archiver
// serializes it. GNUstep reads it back with its general unarchiver, which
// makes whatever classes the bytes name and trusts every length in them (a
// damaged package crashes it or has it allocate gigabytes): the bytes are
// read here instead, by a reader that accepts only that one layout.
#pragma once

#include <string_view>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

// The package as a new NSFileWrapper (autoreleased): a folder of regular
// files and folders, named as the data names them. Nil for bytes that are
// not exactly such a serialized package: another header, another class, a
// size past the data's end, bytes left over.
id ReadSerializedPackage(std::string_view bytes);

}  // namespace platform::gnustep::gui
