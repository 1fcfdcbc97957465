// How the text wrappers hand Strings, ranges and string arrays across: one
// rule for every member of the strings and character sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/ValueStructures.h"
#include "framework/core/String.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/StrongId.h"

namespace Cocoa::text {

// The text's UTF-16 code units. A String without an encoding is read as
// UTF-8 (as the platform-string conversion reads it); bytes that are invalid
// in the String's encoding become "?".
std::u16string Utf16Units(const framework::String& text);

// A platform string of the text for one send. Unlike the plain conversion,
// which gives nil for invalid bytes, invalid bytes become "?" here, so a
// send never receives nil for a String.
platform::objc::StrongId TextArg(const framework::String& text);

// OutOfBoundsException unless the range lies inside a text of `length` units.
void CheckRange(const Cocoa::NSRange& range, int64_t length);

// The Strings of a platform array of strings, in its order; empty for nil.
// (TypeMismatchException for an element that is not a string.)
std::vector<framework::String> StringArray(::id array);

}  // namespace Cocoa::text
