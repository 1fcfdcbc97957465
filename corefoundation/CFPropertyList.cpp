/*
 * Parses property lists from bytes, texts and files and turns them back into XML text or files
 * with the platform's property-list functions. Reading is one chain: a file becomes a String, the
 * String a CFData, and the parsed result a wrapper from CFType::NewObject, which the per-class
 * factories then narrow to their own class. Writing takes a newer platform function when the
 * framework has it and an older one otherwise, and remembers that choice for the run. A file is
 * written under another name first and replaced only at the end, so a failed write leaves the
 * earlier content in place.
 */
#include "corefoundation/CFPropertyList.h"

#include <atomic>

#include "corefoundation/CFArray.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/FileManager.h"
#include "bridge/LibraryExceptions.h"
#include "corefoundation/Functions.h"
#include "framework/core/Exceptions.h"
#include "framework/system/BinaryStream.h"
#include "framework/system/FileDescriptor.h"
#include "framework/system/FunctionAvailability.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/Strings.h"

namespace CoreFoundation {

using framework::New;
using framework::Ref;
using framework::String;

namespace {

CFTypeRef Ref_(const void* p) { return CFTypeRef{const_cast<void*>(p)}; }

// Reads the CFString as an Objective-C string, which toll-free bridging allows. The reference
// stays the caller's, who releases it after the copy is made.
String PropertyText(::CFStringRef string) {
    return String(platform::objc::StringToUTF8(reinterpret_cast<id>(const_cast<__CFString*>(string))));
}

// Whether a newer platform function exists, asked once per run. The answer
// is marked known only after it is stored, so a check cut short by an
// exception is made again.
class Availability {
public:
    // The function name is not remembered, only the answer, so one object must serve one name. The
    // release store of needsCheck_ pairs with the acquire load here: a thread that sees false also
    // sees the stored answer. Threads that arrive together at first may each ask, and each stores
    // what it found.
    bool Ask(const char* function) {
        if (needsCheck_.load(std::memory_order_acquire)) {
            available_.store(framework::IsFunctionAvailable(function, "Carbon.framework"), std::memory_order_release);
            needsCheck_.store(false, std::memory_order_release);
        }
        return available_.load(std::memory_order_acquire);
    }

private:
    std::atomic<bool> needsCheck_{true};
    std::atomic<bool> available_{false};
};

// The bytes of the list in a format: the newer function where the
// framework has it, else the XML-only older one. Nil data and the error's
// code and description otherwise.
::CFDataRef CreateData(const Ref<CFPropertyList>& plist, ::CFPropertyListFormat format, int64_t& code,
                       String& description) {
    static Availability createData;
    if (createData.Ask("CFPropertyListCreateData")) {
        // The function is found by name at run time; decltype lends only its signature.
        const auto create =
            detail::Carbon<"CFPropertyListCreateData", decltype(::CFPropertyListCreateData)>();
        if (plist.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"plist\" is Nil");
        ::CFErrorRef error = nullptr;
        ::CFDataRef data = create(nullptr, plist->Handle().p, format, 0, &error);
        // The platform hands over the error object, so it is released here once its code and text
        // are copied. Without an error, code and description keep what the caller put in them.
        if (error != nullptr) {
            code = ::CFErrorGetCode(error);
            const ::CFStringRef text = ::CFErrorCopyDescription(error);
            description = PropertyText(text);
            // CFRelease must not get a null reference, and an error may come without a
            // description.
            if (text != nullptr) ::CFRelease(text);
            ::CFRelease(error);
        }
        // The data belongs to the caller from here on, who must release it.
        return data;
    }
    if (plist.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"plist\" is Nil");
    // The older function knows no format but XML. Another format gives null with code left as it
    // was, so a caller cannot tell it from an empty result by the code alone.
    return format == kCFPropertyListXMLFormat_v1_0 ? ::CFPropertyListCreateXMLData(nullptr, plist->Handle().p)
                                                   : nullptr;
}

// The type-tested cast of the per-class family: no list gives Nil, a list
// of another kind IllegalCastException.
template <class C>
Ref<C> CastList(const Ref<CFType>& list) {
    if (list.IsNil()) return nullptr;
    return list.Cast<C>();
}

}  // namespace

Ref<CFPropertyList> NewCFPropertyList(const Ref<CFData>& data, int64_t mutability, String& errorText) {
    if (data.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"data\" is Nil");
    ::CFStringRef error = nullptr;
    // The mutability goes straight to the reader as its option: 0 makes immutable objects, 1
    // mutable containers, 2 mutable containers and leaves.
    const ::CFPropertyListRef list = ::CFPropertyListCreateFromXMLData(
        nullptr, static_cast<::CFDataRef>(data->Handle().p), static_cast<::CFOptionFlags>(mutability), &error);
    // The text is copied before the error string is released in the next step.
    errorText = error != nullptr ? PropertyText(error) : String("");
    if (error != nullptr) ::CFRelease(error);
    if (list == nullptr) return nullptr;
    // A list counts as success even if the reader also left a message, so the text is cleared
    // again.
    errorText = String("");
    // The reader's result is already owned, so the wrapper takes that reference over (true) and
    // adds none of its own that would leak.
    return CFType::NewObject(Ref_(list), true, mutability);
}

Ref<CFPropertyList> NewCFPropertyList(const String& text, int64_t mutability, String& errorText) {
    const std::string& bytes = text.Bytes();
    // CFDataCreate copies the bytes, so the data does not depend on the String afterwards. The
    // wrapper below takes over the created reference and frees it when the parse is done.
    const ::CFDataRef data =
        ::CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
    return NewCFPropertyList(New<CFData>(Ref_(data), true), mutability, errorText);
}

String XMLValue(const Ref<CFPropertyList>& plist) {
    int64_t code = 0;
    String description;
    const ::CFDataRef data = CreateData(plist, kCFPropertyListXMLFormat_v1_0, code, description);
    // CreateData sets the code only for an error, so the 0 set above means none was reported. Data
    // that came along with an error is released before the throw, since nothing else holds it.
    if (code != 0) {
        if (data != nullptr) ::CFRelease(data);
        throw MacOSError(code, description.Bytes());
    }
    if (data == nullptr) return String("");
    // Copied by pointer and length, because the data has no end byte and is released right after.
    const std::string bytes(reinterpret_cast<const char*>(::CFDataGetBytePtr(data)),
                            static_cast<size_t>(::CFDataGetLength(data)));
    ::CFRelease(data);
    return String(std::string_view(bytes));
}

// --- CFType's shared factories and file writer ---

Ref<CFType> CFType::CreateFromPListString(const String& text, int64_t mutability) {
    // The reader's message is dropped here: callers of this factory learn of a bad text only by
    // the Nil result.
    String errorText;
    return NewCFPropertyList(text, mutability, errorText);
}

Ref<CFType> CFType::CreateFromPListFile(const Ref<framework::FolderItem>& file, int64_t mutability) {
    const Ref<framework::BinaryStream> stream = framework::BinaryStream::Open(file, false);
    // The whole file is read in one piece, so memory for its full length is needed before the
    // parse starts.
    const String bytes = stream->Read(static_cast<size_t>(stream->Length()));
    return CreateFromPListString(bytes, mutability);
}

namespace {
// Write's steps (the list and stream as pointers, so that a wrapper that
// no counted reference holds can write itself).
bool WriteList(const CFType* plist, const CFWriteStream* stream, int64_t format, String& errorText) {
    // Separate from the one in CreateData, since each remembers the answer for a single function.
    static Availability newWrite;
    CFIndex count = 0;
    if (newWrite.Ask("CFPropertyListWrite")) {
        const auto write =
            detail::Carbon<"CFPropertyListWrite", decltype(::CFPropertyListWrite)>();
        if (plist == nullptr || stream == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"plist\" or \"stream\" is Nil");
        ::CFErrorRef error = nullptr;
        // The count is the number of bytes written. The format is passed on unchecked, and the
        // platform reports a number it does not know.
        count = write(plist->Handle().p, static_cast<::CFWriteStreamRef>(stream->Reference()),
                      static_cast<::CFPropertyListFormat>(format), 0, &error);
        errorText = String("");
        if (error != nullptr) {
            const ::CFStringRef text = ::CFErrorCopyDescription(error);
            errorText = PropertyText(text);
            if (text != nullptr) ::CFRelease(text);
            ::CFRelease(error);
        }
    } else {
        if (plist == nullptr || stream == nullptr) throw framework::NilObjectException(framework::OperationName() + ": \"plist\" or \"stream\" is Nil");
        ::CFStringRef error = nullptr;
        count = ::CFPropertyListWriteToStream(plist->Handle().p, static_cast<::CFWriteStreamRef>(stream->Reference()),
                                              static_cast<::CFPropertyListFormat>(format), &error);
        errorText = error != nullptr ? PropertyText(error) : String("");
        if (error != nullptr) ::CFRelease(error);
    }
    // Both tests are needed: 300 bytes and no text give True, 300 bytes with a text give False,
    // and 0 bytes give False even when no text explains why.
    return errorText.Bytes().empty() && count > 0;
}
}  // namespace

bool CFType::WriteToFile(const Ref<framework::FolderItem>& file, bool asXML) {
    // Checked by the platform's type before any file is touched. Mutable arrays, dictionaries,
    // strings and data share the type of their immutable forms, so they pass too; a CFNull does
    // not.
    const uint64_t kind = TypeID();
    const bool isList = kind == CFArray::ClassID() || kind == CFDictionary::ClassID() || kind == CFString::ClassID() ||
                        kind == CFNumber::ClassID() || kind == CFBoolean::ClassID() || kind == CFDate::ClassID() ||
                        kind == CFData::ClassID();
    if (!isList) throw framework::IllegalCastException(framework::OperationName() + ": the object is not of the class needed (!isList)");
    if (file.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"file\" is Nil");
    // The stream writes a new file under a temporary name in the target's
    // folder (with the target's permissions), moved over the target only
    // once the whole list is written and synced: opening the target itself
    // would cut an earlier list before a write that may fail.
    framework::detail::ReplacementFile replacement;
    if (replacement.Open(FileManager::POSIXPath(file).Bytes()) != 0) return false;
    // A stream over the replacement's descriptor, which the stream never
    // closes: the replacement keeps it until it commits or discards.
    const auto stream = New<CFWriteStream>(CFSocketNativeHandle{replacement.Fd()});
    // The replacement is declared before the stream, so on each way out the stream goes first,
    // while the descriptor is still held.
    if (!stream->Open()) return false;
    bool written = false;
    try {
        String errorText;
        written = WriteList(this, stream.Get(), asXML ? kCFPropertyListXMLFormat_v1_0
                                                                 : kCFPropertyListBinaryFormat_v1_0,
                        errorText);
    } catch (...) {
        // The stream is closed before the exception travels on, so it is done with the descriptor
        // whoever handles the exception.
        stream->Close();
        throw;
    }
    // Closing must come before Commit or Discard, so that nothing more passes through the stream
    // once the file is settled.
    stream->Close();
    if (!written) {
        replacement.Discard();
        return false;
    }
    try {
        // Until this step the target still has its old content. An I/O failure here is reported as
        // False, like a failed open or write; other exceptions pass through.
        replacement.Commit();
    } catch (const framework::IOException&) {
        return false;
    }
    return true;
}

// The caller's references keep both objects alive during the call; WriteList does the Nil checks
// on the bare pointers.
bool Write(const Ref<CFPropertyList>& plist, const Ref<CFWriteStream>& stream, int64_t format, String& errorText) {
    return WriteList(plist.Get(), stream.Get(), format, errorText);
}


// --- the per-class family ---

Ref<CFArray> CFArray::CreateFromPListString(const String& text) {
    return CFType::CreateFromPListString(text, 0).As<CFArray>();
}
Ref<CFArray> CFArray::CreateFromPListFile(const Ref<framework::FolderItem>& file) {
    return CFType::CreateFromPListFile(file, 0).As<CFArray>();
}

namespace {
// A new array of the list's element values, converted back one by one.
Ref<CFMutableArray> Rebuilt(const Ref<CFType>& list) {
    // A text or file that holds no list ends in NilObjectException here, unlike the macro's
    // factories below, which answer Nil.
    const Ref<CFMutableArray> read = list.IsNil() ? nullptr : list.As<CFMutableArray>();
    if (read.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"read\" is Nil");
    return New<CFMutableArray>(read->Operator_Convert());
}
}  // namespace

// Mutability 2 makes the parsed array and the values inside it mutable; Rebuilt then makes the
// array that is returned.
Ref<CFMutableArray> CFMutableArray::CreateFromPListString(const String& text) {
    return Rebuilt(CFType::CreateFromPListString(text, 2));
}
Ref<CFMutableArray> CFMutableArray::CreateFromPListFile(const Ref<framework::FolderItem>& file) {
    return Rebuilt(CFType::CreateFromPListFile(file, 2));
}

// Defines both factories of a class, which differ between classes only in the cast and the
// mutability. The two array classes are written out above because they do not go through CastList.
#define HOSTBIND_PLIST_FACTORIES(C, mutability)                                          \
    Ref<C> C::CreateFromPListString(const String& text) {                               \
        return CastList<C>(CFType::CreateFromPListString(text, mutability));            \
    }                                                                                   \
    Ref<C> C::CreateFromPListFile(const Ref<framework::FolderItem>& file) {             \
        return CastList<C>(CFType::CreateFromPListFile(file, mutability));              \
    }

// Immutable classes pass 0 and mutable ones 2. A mutable class given 0 would wrap objects that the
// platform made immutable.
HOSTBIND_PLIST_FACTORIES(CFBoolean, 0)
HOSTBIND_PLIST_FACTORIES(CFData, 0)
HOSTBIND_PLIST_FACTORIES(CFDate, 0)
HOSTBIND_PLIST_FACTORIES(CFDictionary, 0)
HOSTBIND_PLIST_FACTORIES(CFNumber, 0)
HOSTBIND_PLIST_FACTORIES(CFString, 0)
HOSTBIND_PLIST_FACTORIES(CFMutableData, 2)
HOSTBIND_PLIST_FACTORIES(CFMutableDictionary, 2)
HOSTBIND_PLIST_FACTORIES(CFMutableString, 2)

#undef HOSTBIND_PLIST_FACTORIES

}  // namespace CoreFoundation
