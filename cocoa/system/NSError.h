// Wrapper of Foundation's error objects (what platform calls hand back
// through their error arguments), and their conversion to MacOSError.
#pragma once

#include <cstdint>

#include "bridge/LibraryExceptions.h"
#include "bridge/NSObject.h"
#include "cocoa/collections/Collections.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSError : public NSObject {
public:
    using NSObject::NSObject;
    // A new error ("initWithDomain:code:userInfo:"); a Nil user info, or one
    // that wraps nil, passes nil.
    NSError(const framework::String& domain, int64_t code, const framework::Ref<NSDictionary>& userInfo);
    // The same through "errorWithDomain:code:userInfo:"; Nil when the
    // platform makes none.
    static framework::Ref<NSError> Create(const framework::String& domain, int64_t code,
                                          const framework::Ref<NSDictionary>& userInfo);

    // The platform's exported error-domain and user-info key constants, by
    // their symbol names, looked up at each call; "" when no loaded
    // framework exports one.
    static framework::String NSErrorFailingURLStringKey();
    static framework::String NSFilePathErrorKey();
    static framework::String NSHelpAnchorErrorKey();
    static framework::String NSLocalizedDescriptionKey();
    static framework::String NSLocalizedFailureReasonErrorKey();
    static framework::String NSLocalizedRecoveryOptionsErrorKey();
    static framework::String NSLocalizedRecoverySuggestionErrorKey();
    static framework::String NSMachErrorDomain();
    static framework::String NSOSStatusErrorDomain();
    static framework::String NSPOSIXErrorDomain();
    static framework::String NSRecoveryAttempterErrorKey();
    static framework::String NSStringEncodingErrorKey();
    static framework::String NSUnderlyingErrorKey();
    static framework::String NSURLErrorFailingURLErrorKey();
    static framework::String NSURLErrorFailingURLPeerTrustErrorKey();
    static framework::String NSURLErrorFailingURLStringErrorKey();
    static framework::String NSURLErrorKey();

    int64_t Code() const;
    framework::String Domain() const;
    // The help anchor; "" before 10.6 (nothing is sent then).
    framework::String HelpAnchor() const;
    framework::String LocalizedDescription() const;
    framework::String LocalizedFailureReason() const;
    // Nil when the platform answers nil.
    framework::Ref<NSArray> LocalizedRecoveryOptions() const;
    framework::String LocalizedRecoverySuggestion() const;
    // The raw pointer, neither wrapped nor retained.
    ::id RecoveryAttempter() const;
    // Nil when the platform answers nil.
    framework::Ref<NSDictionary> UserInfo() const;

    // MacOSError with the code as error number and the trimmed domain and
    // description (each only when not empty) joined with ": ". Returned, not
    // raised. (The factory has no row for errors: they are wrapped where a
    // member knows it holds one.)
    explicit operator MacOSError() const;
};

}  // namespace Cocoa
