// What the units of the Carbon library share: the path registry behind
// FSRefs, and the handle table.
#pragma once

#include <optional>
#include <string>

#include "platform/carbon/Carbon.h"
#include "platform/cf/Internal.h"

namespace platform::carbon {

// The path an FSRef names, checked: paramErr for bytes that are no FSRef of
// this process, fnfErr when the item is gone or another one is there.
OSErr PathOfRef(const FSRef* ref, std::string& path);
// Fills an FSRef for the item at an absolute path (not following a link);
// fnfErr when nothing is there.
OSErr MakeRef(const std::string& path, FSRef* ref);

// The bytes of a live handle (nullopt for a pointer that is none).
struct HandleBytes {
    char* data;
    size_t size;
};
std::optional<HandleBytes> BytesOf(Handle h);
// A new handle holding the bytes; nullptr when it cannot be allocated.
Handle NewHandleWith(const std::string& bytes);

// A name as the platform's UTF-16 record; bdNamErr beyond 255 units.
OSStatus SetUniName(HFSUniStr255* out, const std::string& utf8);

// Runs an exported function's body: no exception leaves it.
using platform::cf::Guarded;

}  // namespace platform::carbon
