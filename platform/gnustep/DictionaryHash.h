// What dictionaries' hashes take in (DictionaryHash.cpp): beside their
// keys, the values that hash as their equality compares them.
#pragma once

#include "platform/objc/Runtime.h"

namespace platform::gnustep {

// Values of `cls` (and its subclasses) take part in the hashes of the
// dictionaries that hold them, as strings, URLs and numbers do: for a class
// whose equal instances hash alike (their -hash follows their -isEqual:).
// For the libraries' start-up, before any dictionary holding such a value
// is hashed; a few classes at most (eight), more are left out.
void HashDictionaryValuesOf(Class cls);

}  // namespace platform::gnustep
