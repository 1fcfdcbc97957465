// Attributed strings read from documents: the first byte chooses the reader
// (0 RTF, 1 RTFD, 2 HTML, by its remainder), the rest is the document. RTF
// goes through our mending pass and then GNUstep's reader, RTFD through our
// package reader first, HTML through libxml2: together, as the library runs
// them. What is read is asked for its links and written back; written as
// RTF, a text without attachments (which RTF leaves out) reads back the
// same.
#include <string>

#include "FuzzTarget.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"

HOSTBIND_FUZZ_TARGET(attributed_string) {
    if (size < 1) return;
    platform::gnustep::gui::EnsureFontBackend();
    const platform::objc::AutoreleasePool pool;
    using Cocoa::NSAttributedString;
    const auto bytes = framework::New<Cocoa::NSData>(
        framework::String::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));
    framework::Ref<NSAttributedString> read;
    try {
        switch (data[0] % 3) {
            case 0: read = NSAttributedString::CreateFromRTF(bytes); break;
            case 1: read = NSAttributedString::CreateFromRTFD(bytes); break;
            default: read = NSAttributedString::CreateFromHTML(bytes, framework::Ref<Cocoa::NSURL>()); break;
        }
    } catch (const framework::RuntimeException&) {
        return;  // refused with an error: sound
    }
    if (read.IsNil()) return;
    const uint32_t length = read->Length();
    HOSTBIND_FUZZ_CHECK(read->StringValue().Bytes().size() >= length / 3);
    Cocoa::NSRange effective{};
    for (const uint32_t index : {0u, length / 2, length - 1}) {
        if (index < length) (void)read->GetURL(index, effective);
    }
    const Cocoa::NSRange all{0, length};
    const framework::Ref<Cocoa::NSData> rtf = read->RTF(all, framework::Ref<Cocoa::NSDictionary>());
    (void)read->RTFD(all, framework::Ref<Cocoa::NSDictionary>());
    const std::string text = read->StringValue().ToUTF8();
    if (text.find("\xEF\xBF\xBC") != std::string::npos) return;  // U+FFFC, an attachment
    HOSTBIND_FUZZ_CHECK(!rtf.IsNil());
    const auto back = NSAttributedString::CreateFromRTF(rtf);
    HOSTBIND_FUZZ_CHECK(!back.IsNil() && back->StringValue().ToUTF8() == text);
}
