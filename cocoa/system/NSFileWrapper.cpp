/*
 * Creates, queries and changes a platform file wrapper by forwarding each call as one Objective-C
 * message. Calls that can report an error go through SendWithError, which carries the platform's
 * error into the caller's reference; the others use shared senders chosen by the kind of answer,
 * such as text, object or nothing. No file state is kept on this side, so an accessor asks the
 * platform object again at every call.
 */
#include "cocoa/system/NSFileWrapper.h"

#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// A send whose last argument is an error slot: an error handed back
// replaces the caller's; none leaves it as it was.
template <class R, class... A>
R SendWithError(Ref<NSError>& error, ::id receiver, SEL selector, A... args) {
    // The error arrives autoreleased, so it has to be wrapped before a pool opened here ends. An
    // object answered by an init method is owned by the caller and outlives that pool.
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        // The message signature is rebuilt from the argument types, with the error slot added
        // last. Arguments of type id and NSUInteger give R(id, NSUInteger, id*), so callers must
        // pass exactly the types the platform method declares.
        const R answer = Send<R(A..., ::id*)>(receiver, selector, args..., &failure);
        // The false marks the error as borrowed: the wrapper takes its own reference and does not
        // use up the platform's.
        if (failure != nullptr) error = framework::New<NSError>(failure, false);
        return answer;
    });
}

Class WrapperClass() { return CachedClass<"NSFileWrapper">(); }

}  // namespace

// The static type of the reference alone picks the kind of wrapper among the three one-argument
// constructors. A Nil Ref<NSData> therefore still runs the regular-file initializer.
NSFileWrapper::NSFileWrapper(const Ref<NSData>& contents)
    : NSObject(NewObject<::id(::id)>(WrapperClass(), Sel<"initRegularFileWithContents:">(), Optional(contents)),
               true) {}

NSFileWrapper::NSFileWrapper(const Ref<NSDictionary>& childrenByName)
    : NSObject(NewObject<::id(::id)>(WrapperClass(), Sel<"initDirectoryWithFileWrappers:">(), Optional(childrenByName)),
               true) {}

NSFileWrapper::NSFileWrapper(const Ref<NSURL>& destination)
    : NSObject(NewObject<::id(::id)>(WrapperClass(), Sel<"initSymbolicLinkWithDestinationURL:">(),
                                     Optional(destination)),
               true) {}

// Allocation and initialization are separate here because the init message needs the error slot.
// The init uses up the allocated reference even when it fails and answers nil, so nothing is left
// to release.
NSFileWrapper::NSFileWrapper(const Ref<NSURL>& url, uint32_t options, Ref<NSError>& error)
    : NSObject(SendWithError<::id>(error, NSObject::Allocate(WrapperClass()), Sel<"initWithURL:options:error:">(),
                                   Optional(url), NSUInteger{options}),
               true) {}

// The key can differ from the child's preferred filename when the folder already has a child of
// that name, so later look-ups should use the returned text.
String NSFileWrapper::AddFileWrapper(const Ref<NSFileWrapper>& child) {
    return SendString<::id(::id)>(id(), Sel<"addFileWrapper:">(), Optional(child));
}
String NSFileWrapper::AddRegularFile(const Ref<NSData>& contents, const String& preferredFilename) {
    // The temporary from Text lives until the end of the whole expression, which keeps its pointer
    // valid during the send.
    return SendString<::id(::id, ::id)>(id(), Sel<"addRegularFileWithContents:preferredFilename:">(),
                                        Optional(contents), Text(preferredFilename).Get());
}
Ref<NSDictionary> NSFileWrapper::FileWrappers() {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"fileWrappers">());
}
String NSFileWrapper::Key(const Ref<NSFileWrapper>& child) {
    return SendString<::id(::id)>(id(), Sel<"keyForFileWrapper:">(), Optional(child));
}
// BOOL is a signed char on some platforms, so the answer is compared with NO and any nonzero value
// counts as true.
bool NSFileWrapper::MatchesContents(const Ref<NSURL>& url) {
    return Send<BOOL(::id)>(id(), Sel<"matchesContentsOfURL:">(), Optional(url)) != NO;
}
// Success is told by the result, not by the error: after a successful call the error may still
// hold one from an earlier call.
bool NSFileWrapper::Read(const Ref<NSURL>& url, uint32_t options, Ref<NSError>& error) {
    const ::id self = id();
    return SendWithError<BOOL>(error, self, Sel<"readFromURL:options:error:">(), Optional(url), NSUInteger{options}) !=
           NO;
}
Ref<NSData> NSFileWrapper::RegularFileContents() {
    return SendRetained<NSData, ::id>(id(), Sel<"regularFileContents">());
}
void NSFileWrapper::RemoveFileWrapper(const Ref<NSFileWrapper>& child) {
    SendInPool<void(::id)>(id(), Sel<"removeFileWrapper:">(), Optional(child));
}
Ref<NSData> NSFileWrapper::SerializedRepresentation() {
    return SendRetained<NSData, ::id>(id(), Sel<"serializedRepresentation">());
}
Ref<NSURL> NSFileWrapper::SymbolicLinkURL() {
    // The version test guards the send, as older systems do not implement this selector.
    if (!Carbon::IsSnowLeopard()) return Ref<NSURL>();
    return SendRetained<NSURL, ::id>(id(), Sel<"symbolicLinkDestinationURL">());
}
bool NSFileWrapper::Write(const Ref<NSURL>& url, uint32_t options, const Ref<NSURL>& previousContentsURL,
                          Ref<NSError>& error) {
    const ::id self = id();
    // The arguments follow the order of the selector's parts, not that of a plain copy call:
    // target, options, then the earlier contents. SendWithError appends the slot for the final
    // "error:" part.
    return SendWithError<BOOL>(error, self, Sel<"writeToURL:options:originalContentsURL:error:">(), Optional(url),
                               NSUInteger{options}, Optional(previousContentsURL)) != NO;
}

Ref<NSDictionary> NSFileWrapper::FileAttributes() const {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"fileAttributes">());
}
// Getter and setter share one name, and the argument selects the setter; the same holds for
// Filename and PreferredFilename.
void NSFileWrapper::FileAttributes(const Ref<NSDictionary>& attributes) {
    SendInPool<void(::id)>(id(), Sel<"setFileAttributes:">(), Optional(attributes));
}
String NSFileWrapper::Filename() const { return SendString<::id>(id(), Sel<"filename">()); }
void NSFileWrapper::Filename(const String& name) { SendInPool<void(::id)>(id(), Sel<"setFilename:">(), Text(name).Get()); }
String NSFileWrapper::PreferredFilename() const { return SendString<::id>(id(), Sel<"preferredFilename">()); }
void NSFileWrapper::PreferredFilename(const String& name) {
    SendInPool<void(::id)>(id(), Sel<"setPreferredFilename:">(), Text(name).Get());
}
bool NSFileWrapper::isDirectory() const { return Send<BOOL>(id(), Sel<"isDirectory">()) != NO; }
bool NSFileWrapper::isRegularFile() const { return Send<BOOL>(id(), Sel<"isRegularFile">()) != NO; }
bool NSFileWrapper::isSymbolicLink() const { return Send<BOOL>(id(), Sel<"isSymbolicLink">()) != NO; }

}  // namespace Cocoa
