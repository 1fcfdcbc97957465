// Printers come from CUPS's destinations: with the scheduler's socket dead
// there are none, and no name finds one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cocoa/workspace/NSPrinter.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSPrinter;
using framework::String;

namespace {

TEST(NSPrinterWithoutScheduler, NoNamesAndNoPrinterForAnyName) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    // A socket path where nothing listens: CUPS answers as without a cupsd.
    const std::string socket = temp / "cups.sock";
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    EXPECT_TRUE(NSPrinter::Names().empty());
    EXPECT_TRUE(NSPrinter::Types().empty());
    for (const char* name : {"GSCUPSDummyPrinter", "Anything", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(NSPrinter::CreateWithName(name).IsNil());
        EXPECT_TRUE(NSPrinter::Get(name).IsNil());
    }
    EXPECT_TRUE(NSPrinter::CreateWithType("Unknown").IsNil());
    EXPECT_TRUE(NSPrinter::CreateWithType("Type Unknown").IsNil());
    ::unsetenv("CUPS_SERVER");
}

TEST(NSRunningApplicationLookups, UnknownIdentifiersGiveNil) {
    platform::objc::AutoreleasePool pool;
    EXPECT_TRUE(Cocoa::NSRunningApplication::RunningApplication(int64_t{-12345}).IsNil());
    EXPECT_TRUE(Cocoa::NSRunningApplication::RunningApplication(String("org.hostbind.no-such-application")).IsNil());
    // A wrapper of nothing still converts: "" under the name, itself under
    // the object key.
    const auto nothing = framework::New<Cocoa::NSRunningApplication>(nullptr, false);
    const auto dictionary = static_cast<framework::Ref<framework::Dictionary>>(*nothing);
    EXPECT_EQ(dictionary->Count(), 2);
    EXPECT_EQ(dictionary->Value("Localized Name").StringValue(), String(""));
    EXPECT_EQ(nothing->BundleIdentifier(), String(""));
    EXPECT_FALSE(nothing->BundleURL().IsNil());
    EXPECT_TRUE(nothing->ExecutableURL().IsNil());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
