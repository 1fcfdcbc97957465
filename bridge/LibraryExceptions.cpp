/*
 * Turns error codes and platform error objects into the library's exceptions, ready to throw.
 */
#include "bridge/LibraryExceptions.h"

#include "bridge/PlatformStrings.h"
#include "platform/objc/Send.h"

// OSError takes the message first and the code second, the reverse of this signature.
MacOSError::MacOSError(int64_t code, std::string message) : OSError(std::move(message), code) {}

namespace Cocoa {

using platform::objc::NSInteger;
using platform::objc::Sel;
using platform::objc::Send;

NSException::NSException(::id error) {
    SetErrorNumber(Send<NSInteger>(error, Sel<"code">()));
    SetMessage(StringFromPlatform(Send<::id>(error, Sel<"localizedDescription">())).ToUTF8());
    Domain = StringFromPlatform(Send<::id>(error, Sel<"domain">()));
}

}  // namespace Cocoa
