/*
 * Checks what message, error number and full name the library's exception types report, and how
 * Cocoa::NSException fills the same fields from an NSError. The constructor test runs a table
 * through the common base type. The NSError tests build their errors with MakeError on the
 * BridgeTest fixture and cover both a filled error and a nil one.
 */
#include "bridge/LibraryExceptions.h"

#include <gtest/gtest.h>

#include "BridgeTestSupport.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace bridgetest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::Send;

namespace {

TEST(LibraryExceptions, Constructors) {
    struct Case {
        const char* what;
        // Each exception is copied into the base type here, so the loop reads message and number
        // through the base. The names are checked afterwards on objects of their own type.
        framework::RuntimeException exception;
        std::string message;
        int64_t errorNumber;
        std::string fullName;
    };
    const Case cases[] = {
        {"code and message", MacOSError(-43, "fnf"), "fnf", -43, "MacOSError"},
        {"code alone", MacOSError(100002), "", 100002, "MacOSError"},
        {"message alone", MacOSError("just text"), "just text", 0, "MacOSError"},
        {"hostbind", hostbindException("made"), "made", -1, "hostbindException"},
        {"hostbind, empty", hostbindException(""), "", -1, "hostbindException"},
        {"bad system", BadSystemException("too old"), "too old", framework::RuntimeException().ErrorNumber(),
         "BadSystemException"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exception.Message(), c.message) << c.what;
        EXPECT_EQ(c.exception.ErrorNumber(), c.errorNumber) << c.what;
    }
    // The kinds and their names as reports show them.
    EXPECT_EQ(MacOSError(1).FullName(), "MacOSError");
    EXPECT_EQ(hostbindException("x").FullName(), "hostbindException");
    EXPECT_EQ(BadSystemException("x").FullName(), "BadSystemException");
    // Binding to a const reference keeps the temporary alive, so its number can still be read on
    // the next line.
    const OSError& asOSError = MacOSError(3);
    EXPECT_EQ(asOSError.ErrorNumber(), 3);
}

using NSExceptionFromError = BridgeTest;

// Returns an object the caller does not own, so the tests never release it. A null domain is
// passed on as nil and not turned into a String.
id MakeError(const char* domain, NSInteger code, id userInfo) {
    return Send<id(id, NSInteger, id)>(CachedClass<"NSError">(), "errorWithDomain:code:userInfo:",
                                       domain ? String(domain) : nullptr, code, userInfo);
}

TEST_F(NSExceptionFromError, TakesCodeDescriptionAndDomain) {
    // GNUstep's key has its own text: read the exported constant.
    const id key = *static_cast<id*>(platform::gnustep::FindSymbol("NSLocalizedDescriptionKey", "Foundation"));
    // The description travels in the user info under this key, and the exception's message is
    // expected to come from there.
    id info = Send<id(id, id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", String("Gone away"), key);
    const Cocoa::NSException e(MakeError("MyDomain", -7, info));
    EXPECT_EQ(e.ErrorNumber(), -7);
    EXPECT_EQ(e.Message(), "Gone away");
    EXPECT_EQ(e.Domain.ToUTF8(), "MyDomain");
    EXPECT_EQ(e.FullName(), "Cocoa.NSException");
}

TEST_F(NSExceptionFromError, NilTextsGiveEmptyStrings) {
    // An object that answers nil for every message: a nil error.
    const Cocoa::NSException e(nullptr);
    // A message to nil answers zero or nil, so the number is 0 and the nil texts have to become
    // empty strings.
    EXPECT_EQ(e.ErrorNumber(), 0);
    EXPECT_EQ(e.Message(), "");
    EXPECT_EQ(e.Domain.ToUTF8(), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
