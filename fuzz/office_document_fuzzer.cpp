// Word-processor documents read as attributed strings: the first byte
// chooses the format (0 Office Open XML, 1 OpenDocument text, 2 Word 2003
// XML, 3 Word 97, 4 none: the type is taken from the bytes, by its
// remainder), the rest is the document: ZIP packages through libzip with
// their entries' sizes capped, XML through libxml2's push parser with DTDs
// refused, Word 97 through libwv in a child process. What reads is written
// back in its format and must read again with the same text; Word 97, which
// nothing writes, and a read of no type must read or fail with an error.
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

framework::Ref<Cocoa::NSDictionary> OfficeFuzzTyped(void* (*key)(), void* (*type)()) {
    return framework::New<Cocoa::NSDictionary>(
        platform::objc::Send<::id(::id, ::id)>(platform::objc::CachedClass<"NSDictionary">(),
                                               "dictionaryWithObject:forKey:", *static_cast<::id*>(type()),
                                               *static_cast<::id*>(key())),
        false);
}

}  // namespace

HOSTBIND_FUZZ_TARGET(office_document) {
    if (size < 1) return;
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    using Cocoa::NSAttributedString;
    void* (*const kTypes[])() = {&NSAttributedString::NSOfficeOpenXMLTextDocumentType,
                                 &NSAttributedString::NSOpenDocumentTextDocumentType,
                                 &NSAttributedString::NSWordMLTextDocumentType,
                                 &NSAttributedString::NSDocFormatTextDocumentType, nullptr};
    void* (*const type)() = kTypes[data[0] % 5];
    const auto bytes = framework::New<Cocoa::NSData>(
        framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));
    framework::Ref<Cocoa::NSDictionary> attributes;
    framework::Ref<Cocoa::NSError> error;
    framework::Ref<NSAttributedString> read;
    try {
        read = framework::New<NSAttributedString>(
            bytes,
            type != nullptr ? OfficeFuzzTyped(&NSAttributedString::NSDocumentTypeDocumentOption, type)
                            : framework::Ref<Cocoa::NSDictionary>(),
            attributes, error);
    } catch (const framework::RuntimeException&) {
        return;  // refused with an error: sound
    }
    if (read->id() == nullptr) {
        HOSTBIND_FUZZ_CHECK(!error.IsNil());
        return;
    }
    if (type == nullptr || type == &NSAttributedString::NSDocFormatTextDocumentType) return;
    const Cocoa::NSRange all{0, read->Length()};
    framework::Ref<Cocoa::NSError> writeError;
    const framework::Ref<Cocoa::NSData> written =
        read->Data(all, OfficeFuzzTyped(&NSAttributedString::NSDocumentTypeDocumentAttribute, type), writeError);
    HOSTBIND_FUZZ_CHECK(!written.IsNil());
    framework::Ref<Cocoa::NSDictionary> againAttributes;
    framework::Ref<Cocoa::NSError> againError;
    const auto again = framework::New<NSAttributedString>(
        written, OfficeFuzzTyped(&NSAttributedString::NSDocumentTypeDocumentOption, type), againAttributes, againError);
    HOSTBIND_FUZZ_CHECK(again->id() != nullptr);
    HOSTBIND_FUZZ_CHECK(again->StringValue().ToUTF8() == read->StringValue().ToUTF8());
}
