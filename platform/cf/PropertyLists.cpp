// The CFPropertyList functions over the property-list engine. Failures
// answer NULL (or 0) and, where the caller asks, an error of
// NSCocoaErrorDomain whose description names the place.
#include <cstdio>

#include "framework/core/TextCodec.h"
#include "platform/cf/Internal.h"
#include "platform/cf/PropertyListEngine.h"
#include "platform/cf/PropertyListObjects.h"
#include "platform/objc/Strings.h"

using namespace platform::cf;
namespace objc = platform::objc;

// GNUstep's own key and domain (its key's text differs from the platform's
// "NSLocalizedDescription", and -localizedDescription reads only its own).
extern "C" id NSLocalizedDescriptionKey;
extern "C" id NSCocoaErrorDomain;

namespace {

// The message as valid UTF-8: it may quote the input (a version's bytes, the
// first characters of a bad value), and GNUstep makes no string of broken
// UTF-8, which would leave a failure without its error. Each byte that is
// no character is written as "\xNN".
std::string Printable(std::string_view message) {
    framework::textcodec::CharReader reader(message, framework::Encodings::UTF8);
    std::string out;
    for (size_t at = 0; at < message.size();) {
        const framework::textcodec::DecodedChar c = reader.At(at);
        if (c.valid) {
            out.append(message.substr(at, c.length));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(message[at]));
            out.append(escaped);
        }
        at += c.length;
    }
    return out;
}

// A new NSError (owned by the caller) for the failure.
CFErrorRef NewError(const plist::Failure& failure) {
    const objc::StrongId text = objc::MakeString(Printable(failure.message));
    const id key = NSLocalizedDescriptionKey;
    const id value = text.Get();
    const objc::StrongId info = objc::StrongId::Adopt(plist::NewDictionary(&key, &value, 1, false));
    return reinterpret_cast<CFErrorRef>(Send<id(id, NSInteger, id)>(
        Alloc(objc::CachedClass<"NSError">()), Sel<"initWithDomain:code:userInfo:">(), NSCocoaErrorDomain,
        static_cast<NSInteger>(failure.code), info.Get()));
}

void Report(const plist::Failure& failure, CFErrorRef* error) {
    if (error != nullptr) *error = NewError(failure);
}

void Report(const plist::Failure& failure, CFStringRef* errorString) {
    if (errorString != nullptr) {
        *errorString = reinterpret_cast<CFStringRef>(objc::MakeString(Printable(failure.message)).Detach());
    }
}

template <class Error>
CFPropertyListRef Create(CFDataRef data, CFOptionFlags options, CFPropertyListFormat* format, Error* error) {
    if (error != nullptr) *error = nullptr;
    plist::Failure failure;
    if (!IsKind(data, Kinds::Data)) {
        Report(plist::Failure{plist::kReadCorruptError, "property list: no data"}, error);
        return nullptr;
    }
    return Pooled<CFPropertyListRef>(nullptr, [&]() -> CFPropertyListRef {
        const std::string_view bytes = plist::BytesOf(Obj(data));
        plist::Format read{};
        objc::StrongId list = plist::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                          static_cast<unsigned>(options), &read, failure);
        if (!list) {
            Report(failure, error);
            return nullptr;
        }
        if (format != nullptr) *format = static_cast<CFPropertyListFormat>(read);
        return list.Detach();
    });
}

// The bytes of the list in the format, or an empty string and the failure.
bool Serialize(CFPropertyListRef list, CFPropertyListFormat format, std::string& out, plist::Failure& failure) {
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) {
        failure = {plist::kWriteStreamError, "property list: format " + std::to_string(format) + " cannot be written"};
        return false;
    }
    return plist::Write(Obj(list), static_cast<plist::Format>(format), out, failure);
}

template <class Error>
CFIndex WriteToStream(CFPropertyListRef list, CFWriteStreamRef stream, CFPropertyListFormat format, Error* error) {
    if (error != nullptr) *error = nullptr;
    return Pooled<CFIndex>(0, [&]() -> CFIndex {
        plist::Failure failure;
        const bool isStream =
            stream != nullptr && Send<signed char(Class)>(Obj(stream), Sel<"isKindOfClass:">(),
                                                          objc::CachedClass<"NSOutputStream">()) != 0;
        if (!isStream) {
            Report(plist::Failure{plist::kWriteStreamError, "property list: no write stream"}, error);
            return 0;
        }
        std::string bytes;
        if (!Serialize(list, format, bytes, failure)) {
            Report(failure, error);
            return 0;
        }
        // The whole list is made before the first byte goes to the stream,
        // so a list that cannot be written writes nothing.
        size_t written = 0;
        while (written < bytes.size()) {
            // Through the stream function, which waits where a socket
            // stream of GNUstep's would answer at once that it is full.
            const CFIndex n = CFWriteStreamWrite(stream, reinterpret_cast<const UInt8*>(bytes.data()) + written,
                                                 static_cast<CFIndex>(bytes.size() - written));
            if (n <= 0) {
                Report(plist::Failure{plist::kWriteStreamError, "property list: the stream took " +
                                                                    std::to_string(written) + " of " +
                                                                    std::to_string(bytes.size()) + " bytes"},
                       error);
                return 0;
            }
            written += static_cast<size_t>(n);
        }
        return static_cast<CFIndex>(written);
    });
}

}  // namespace

extern "C" {

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    return Create(data, options, format, error);
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString) {
    return Create(xmlData, mutabilityOption, nullptr, errorString);
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    return Pooled<CFDataRef>(nullptr, [&]() -> CFDataRef {
        std::string bytes;
        plist::Failure failure;
        if (!Serialize(propertyList, format, bytes, failure)) {
            Report(failure, error);
            return nullptr;
        }
        return reinterpret_cast<CFDataRef>(
            plist::NewData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false));
    });
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList) {
    return CFPropertyListCreateData(allocator, propertyList, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}

CFIndex CFPropertyListWrite(CFPropertyListRef propertyList, CFWriteStreamRef stream, CFPropertyListFormat format,
                            CFOptionFlags, CFErrorRef* error) {
    return WriteToStream(propertyList, stream, format, error);
}

CFIndex CFPropertyListWriteToStream(CFPropertyListRef propertyList, CFWriteStreamRef stream,
                                    CFPropertyListFormat format, CFStringRef* errorString) {
    return WriteToStream(propertyList, stream, format, errorString);
}

}  // extern "C"
