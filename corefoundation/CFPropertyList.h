// Property lists between the platform's bytes and the wrappers: parsing
// bytes, texts and files (in any form the reader takes), the XML text of a
// list, and writing a list to a file.
//
// The readable and writable kinds (arrays, dictionaries, strings, numbers,
// booleans, dates and data, mutable ones included) share CFType's members
// Operator_Convert, Reference, VariantValue and WriteToFile, so a property
// list is held as the CFType wrapper of its top object; the per-class
// factories (CFArray::CreateFromPListString, ...) give the class itself.
#pragma once

#include <cstdint>

#include "corefoundation/CFDate.h"
#include "corefoundation/CFStream.h"
#include "corefoundation/CFType.h"
#include "framework/core/String.h"

namespace CoreFoundation {

using CFPropertyList = CFType;

// The list in the bytes (Nil data: NilObjectException), wrapped by
// CFType::NewObject with the mutability; Nil and the reader's error text
// when the bytes hold no list (errorText is "" on success).
framework::Ref<CFPropertyList> NewCFPropertyList(const framework::Ref<CFData>& data, int64_t mutability,
                                                 framework::String& errorText);
// The same for the String's bytes as they are stored (no conversion).
framework::Ref<CFPropertyList> NewCFPropertyList(const framework::String& text, int64_t mutability,
                                                 framework::String& errorText);

// Writes the list to an open write stream in a format (100 XML, 200
// binary; any other number is the platform's to refuse). True when bytes
// were written and no error came back; otherwise False with the platform's
// error text ("" when nothing was written without one). A Nil list or
// stream raises NilObjectException.
bool Write(const framework::Ref<CFPropertyList>& plist, const framework::Ref<CFWriteStream>& stream, int64_t format,
           framework::String& errorText);

// The list's XML text, marked as UTF-8 ("" when the platform makes none).
// Nil raises NilObjectException; a list the writer refuses raises
// MacOSError with the platform error's code and description.
framework::String XMLValue(const framework::Ref<CFPropertyList>& plist);

}  // namespace CoreFoundation
