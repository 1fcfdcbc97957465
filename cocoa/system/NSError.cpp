/*
 * Builds platform error objects from a domain, a code and a user-info dictionary, reads their
 * properties back by message, and turns one into a MacOSError. Text is converted on the way in and
 * on the way out, while collection answers come back as wrappers that hold their own reference.
 * The conversion to MacOSError draws on Code and Domain here and on the inherited Description.
 */
#include "cocoa/system/NSError.h"

#include <vector>

#include "bridge/PlatformStrings.h"
#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "corefoundation/FrameworkLoading.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::NSInteger;
using platform::objc::Sel;
using platform::objc::Send;

namespace {

::id NewError(const framework::String& domain, int64_t code, const framework::Ref<NSDictionary>& userInfo) {
    // The platform string needs a named owner, because the send below gets only its raw pointer.
    const platform::objc::StrongId text = MakePlatformString(domain);
    // What init returns is what counts, not what alloc returned: an initializer may release the
    // allocated object and answer another one, or nil. The result carries one reference that the
    // caller must take over.
    return Send<::id(::id, NSInteger, ::id)>(Send<::id>(CachedClass<"NSError">(), Sel<"alloc">()),
                                             Sel<"initWithDomain:code:userInfo:">(), text.Get(), code,
                                             Optional(userInfo));
}


}  // namespace

// The true adopts the reference that alloc and init produced. A wrapper that did not own it would
// leave that reference unreleased.
NSError::NSError(const framework::String& domain, int64_t code, const framework::Ref<NSDictionary>& userInfo)
    : NSObject(NewError(domain, code, userInfo), true) {}

// Unlike the constructor, this asks a convenience method whose answer the caller does not own, so
// the wrapper has to take a reference of its own.
framework::Ref<NSError> NSError::Create(const framework::String& domain, int64_t code,
                                        const framework::Ref<NSDictionary>& userInfo) {
    const platform::objc::StrongId text = MakePlatformString(domain);
    return WrapRetained<NSError>(Send<::id(::id, NSInteger, ::id)>(
        CachedClass<"NSError">(), Sel<"errorWithDomain:code:userInfo:">(), text.Get(), code, Optional(userInfo)));
}

// The # operator turns the method name into the symbol to look up, so the two cannot drift apart:
// NSURLErrorKey() asks for "NSURLErrorKey". A new constant needs a line here and a declaration in
// the class.
#define HOSTBIND_ERROR_CONSTANT(Name) \
    framework::String NSError::Name() { return StringConstant(#Name); }
HOSTBIND_ERROR_CONSTANT(NSErrorFailingURLStringKey)
HOSTBIND_ERROR_CONSTANT(NSFilePathErrorKey)
HOSTBIND_ERROR_CONSTANT(NSHelpAnchorErrorKey)
HOSTBIND_ERROR_CONSTANT(NSLocalizedDescriptionKey)
HOSTBIND_ERROR_CONSTANT(NSLocalizedFailureReasonErrorKey)
HOSTBIND_ERROR_CONSTANT(NSLocalizedRecoveryOptionsErrorKey)
HOSTBIND_ERROR_CONSTANT(NSLocalizedRecoverySuggestionErrorKey)
HOSTBIND_ERROR_CONSTANT(NSMachErrorDomain)
HOSTBIND_ERROR_CONSTANT(NSOSStatusErrorDomain)
HOSTBIND_ERROR_CONSTANT(NSPOSIXErrorDomain)
HOSTBIND_ERROR_CONSTANT(NSRecoveryAttempterErrorKey)
HOSTBIND_ERROR_CONSTANT(NSStringEncodingErrorKey)
HOSTBIND_ERROR_CONSTANT(NSUnderlyingErrorKey)
HOSTBIND_ERROR_CONSTANT(NSURLErrorFailingURLErrorKey)
HOSTBIND_ERROR_CONSTANT(NSURLErrorFailingURLPeerTrustErrorKey)
HOSTBIND_ERROR_CONSTANT(NSURLErrorFailingURLStringErrorKey)
HOSTBIND_ERROR_CONSTANT(NSURLErrorKey)
#undef HOSTBIND_ERROR_CONSTANT

int64_t NSError::Code() const { return Send<NSInteger>(id(), Sel<"code">()); }

framework::String NSError::Domain() const { return StringFromPlatform(Send<::id>(id(), Sel<"domain">())); }

framework::String NSError::HelpAnchor() const {
    // The test must come before the send, since a message the object does not implement raises an
    // Objective-C exception.
    if (!Carbon::IsSnowLeopard()) return framework::String();
    return StringFromPlatform(Send<::id>(id(), Sel<"helpAnchor">()));
}

framework::String NSError::LocalizedDescription() const {
    return StringFromPlatform(Send<::id>(id(), Sel<"localizedDescription">()));
}

framework::String NSError::LocalizedFailureReason() const {
    return StringFromPlatform(Send<::id>(id(), Sel<"localizedFailureReason">()));
}

framework::Ref<NSArray> NSError::LocalizedRecoveryOptions() const {
    return WrapRetained<NSArray>(Send<::id>(id(), Sel<"localizedRecoveryOptions">()));
}

framework::String NSError::LocalizedRecoverySuggestion() const {
    return StringFromPlatform(Send<::id>(id(), Sel<"localizedRecoverySuggestion">()));
}

::id NSError::RecoveryAttempter() const { return Send<::id>(id(), Sel<"recoveryAttempter">()); }

framework::Ref<NSDictionary> NSError::UserInfo() const {
    return WrapRetained<NSDictionary>(Send<::id>(id(), Sel<"userInfo">()));
}

// With code 2, domain "NSPOSIXErrorDomain" and description " No such file ", the result has number
// 2 and text "NSPOSIXErrorDomain: No such file". With one part empty the other stands alone
// without the separator, and with both empty the text is empty while the code is still carried.
NSError::operator MacOSError() const {
    std::vector<framework::String> parts;
    // Trimming precedes the emptiness test, so a domain of blanks adds no part and leaves no stray
    // ": ".
    if (framework::String domain = Domain().Trim(); !domain.IsEmpty()) parts.push_back(std::move(domain));
    if (framework::String description = Description().Trim(); !description.IsEmpty()) {
        parts.push_back(std::move(description));
    }
    return MacOSError(Code(), framework::String::Join(parts, ": ").ToUTF8());
}

}  // namespace Cocoa
