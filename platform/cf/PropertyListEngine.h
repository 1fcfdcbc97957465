// The property-list reader and writer behind the CFPropertyList functions.
// Untrusted bytes never reach GNUstep's own reader for the binary and XML
// forms: GNUstep 1.28 dies on a binary string longer than the file, overflows
// its stack on deep nesting and reads XML laxly ("12abc" as 12). The engine
// makes GNUstep objects directly, of the asked mutability, and checks every
// size, offset, reference and text against the bytes before using them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/cf/PropertyListExchange.h"
#include "platform/objc/StrongId.h"

namespace platform::cf::plist {

// The platform's mutability options: 0 immutable, 1 mutable containers,
// 2 mutable containers and leaves (strings and data).
enum Mutability : unsigned { kImmutable = 0, kMutableContainers = 1, kMutableContainersAndLeaves = 2 };

// Containers nested deeper than this are refused in every form, read or
// written: readers recurse at most this far, and so does the XML writer.
inline constexpr int kMaxDepth = 512;

// The platform's error codes (NSCocoaErrorDomain).
inline constexpr long kReadCorruptError = 3840;
inline constexpr long kReadUnknownVersionError = 3841;
inline constexpr long kWriteStreamError = 3851;

// Reads a property list in any of the three forms. Answers the new object
// (owned by the caller), or an empty reference and the failure. `format`
// receives the form that was read, when not null. Never throws.
objc::StrongId Read(std::span<const uint8_t> bytes, unsigned mutability, Format* format, Failure& failure) noexcept;

// Writes `root` as XML or binary into `out` (replaced). The whole tree is
// checked before anything is written: only strings, numbers, booleans,
// dates, data, arrays and dictionaries with string keys, no container inside
// itself, no nesting beyond kMaxDepth, and for XML no character that XML 1.0
// cannot carry. On failure `out` is left empty. Never throws.
bool Write(id root, Format format, std::string& out, Failure& failure) noexcept;

}  // namespace platform::cf::plist
