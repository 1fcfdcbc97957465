// Plain text read through our decoder of the Unicode encodings: the first
// byte names the encoding the read is told of (none, UTF-8, UTF-16 with a
// mark, UTF-16BE, UTF-16LE, UTF-32 with a mark, UTF-32BE, UTF-32LE, by its
// remainder), the rest is the file. What is read, written in that encoding
// (UTF-8 when none was named), reads back as the same text, and so does it
// in UTF-8 read with no encoding named (from its mark).
#include <string>

#include "FuzzTarget.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace {

using Cocoa::NSAttributedString;
using platform::objc::CachedClass;
using platform::objc::Send;

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// The attributes (or options) of the plain type, with the encoding when it
// is not 0.
framework::Ref<Cocoa::NSDictionary> Plain(void* (*encodingKey)(), void* (*typeKey)(), unsigned encoding) {
    const ::id dictionary = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(dictionary, "setObject:forKey:", Key(&NSAttributedString::NSPlainTextDocumentType), Key(typeKey));
    if (encoding != 0) {
        Send<void(::id, ::id)>(dictionary, "setObject:forKey:",
                               Send<::id(unsigned)>(CachedClass<"NSNumber">(), "numberWithUnsignedInt:", encoding),
                               Key(encodingKey));
    }
    return framework::New<Cocoa::NSDictionary>(dictionary, false);
}

framework::Ref<NSAttributedString> ReadPlain(const framework::Ref<Cocoa::NSData>& bytes, unsigned encoding) {
    framework::Ref<Cocoa::NSDictionary> attributes;
    framework::Ref<Cocoa::NSError> error;
    const auto read = framework::New<NSAttributedString>(
        bytes, Plain(&NSAttributedString::NSCharacterEncodingDocumentOption, &NSAttributedString::NSDocumentTypeDocumentOption, encoding),
        attributes, error);
    return read->id() != nullptr ? read : nullptr;
}

framework::Ref<Cocoa::NSData> WritePlain(const framework::Ref<NSAttributedString>& text, unsigned encoding) {
    framework::Ref<Cocoa::NSError> error;
    return text->Data(Cocoa::NSRange{0, text->Length()},
                      Plain(&NSAttributedString::NSCharacterEncodingDocumentAttribute,
                            &NSAttributedString::NSDocumentTypeDocumentAttribute, encoding),
                      error);
}

}  // namespace

HOSTBIND_FUZZ_TARGET(plain_text) {
    if (size < 1) return;
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    static const unsigned kEncodings[] = {0, 4, 10, 0x90000100u, 0x94000100u, 0x8c000100u, 0x98000100u, 0x9c000100u};
    const unsigned encoding = kEncodings[data[0] % (sizeof kEncodings / sizeof kEncodings[0])];
    const auto bytes = framework::New<Cocoa::NSData>(
        framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));
    framework::Ref<NSAttributedString> read;
    try {
        read = ReadPlain(bytes, encoding);
    } catch (const framework::RuntimeException&) {
        return;  // refused with an error: sound
    }
    if (read.IsNil()) return;
    const std::string text = read->StringValue().ToUTF8();
    for (const unsigned again : {encoding == 0 ? 4u : encoding, 0u}) {
        const framework::Ref<Cocoa::NSData> written = WritePlain(read, again == 0 ? 4u : again);
        HOSTBIND_FUZZ_CHECK(!written.IsNil());
        const framework::Ref<NSAttributedString> back = ReadPlain(written, again);
        HOSTBIND_FUZZ_CHECK(!back.IsNil() && back->StringValue().ToUTF8() == text);
    }
}
