// The types of the Carbon functions that FolderItem calls after finding them
// by name. This library cannot include the Carbon stand-in's header (that
// library uses FolderItem), but a function must be called through its own
// type: a call through a pointer of another function type is undefined
// behaviour, whatever the parameters look like at the machine level. The
// Carbon tests check that these types are the functions' own.
#pragma once

#include <cstdint>

// Carbon's file-system reference (80 bytes), only ever passed by pointer
// here; the Carbon header defines it.
struct FSRef;

namespace framework::carbon {

// OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory)
using FSPathMakeRefFunction = int32_t(const uint8_t* path, FSRef* ref, uint8_t* isDirectory);
// OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
using FSRefMakePathFunction = int32_t(const FSRef* ref, uint8_t* path, uint32_t maxPathSize);

}  // namespace framework::carbon
