// The library's own exceptions, in the framework's exception model (a
// message and an error number, raised up to the unhandled-exception path).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "platform/objc/Runtime.h"

// An OS or library error with a numeric code.
class OSError : public framework::RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class MacOSError : public OSError {
public:
    MacOSError(int64_t code, std::string message);
    // The message "".
    explicit MacOSError(int64_t code) : MacOSError(code, std::string()) {}
    // The error number 0.
    explicit MacOSError(std::string message) : MacOSError(0, std::move(message)) {}
    explicit MacOSError(const char* message) : MacOSError(0, std::string(message ? message : "")) {}
};

// The library's general exception: its error number is always -1.
class hostbindException : public framework::RuntimeException {
public:
    explicit hostbindException(std::string message) : RuntimeException(std::move(message), -1) {}
};

// A library call that the running OS version does not support; only the
// message is set (the error number stays a new exception's).
class BadSystemException : public framework::RuntimeException {
public:
    explicit BadSystemException(std::string message) { SetMessage(std::move(message)); }
};

namespace Cocoa {

// The exception for a platform error object (an NSError that a platform
// call handed back): its code as error number, its localized description
// as message and its domain as `Domain` (a nil text gives "").
class NSException : public framework::RuntimeException {
public:
    explicit NSException(::id error);

    framework::String Domain;
};

// A platform error answered as a value rather than raised (a read that
// gives either the value or the failure, in a Variant): the exception,
// held by a framework object. `Raise` throws a copy.
class NSExceptionValue : public framework::Object {
public:
    explicit NSExceptionValue(NSException exception) : exception_(std::move(exception)) {}
    const NSException& Exception() const noexcept { return exception_; }
    [[noreturn]] void Raise() const { throw exception_; }

private:
    NSException exception_;
};

}  // namespace Cocoa
