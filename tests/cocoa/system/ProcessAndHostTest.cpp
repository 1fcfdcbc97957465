// Process information and hosts, against what the system itself says.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Members.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSHost.h"
#include "cocoa/system/NSProcessInfo.h"
#include "corefoundation/CFArray.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSHost;
using Cocoa::NSProcessInfo;
using framework::Ref;
using framework::String;

namespace {

// Copies the stream to its end without asking for a size first, because files under /proc report a
// size of 0. NUL bytes are kept, which the command line needs, and a file that cannot be opened
// gives an empty text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Texts(const std::vector<String>& strings) {
    std::vector<std::string> out;
    for (const String& s : strings) out.push_back(s.ToUTF8());
    return out;
}

// Reads the platform's array through the CFArray wrapper, so that an id can be compared with a
// plain list, order included.
std::vector<std::string> ArrayTexts(::id array) {
    return Texts(CoreFoundation::CFArray(CoreFoundation::CFTypeRef{array}, false).StringValues());
}

TEST(ProcessInfo, IsOneWrapperEvenWhenThreadsRaceForIt) {
    // Each thread writes its own slot and the slots are read only after the joins, so the test
    // needs no lock.
    Ref<NSProcessInfo> seen[4];
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = NSProcessInfo::ProcessInfo(); });
    for (auto& t : threads) t.join();
    // The wrappers themselves are compared here, not the platform objects under them.
    for (const auto& r : seen) EXPECT_EQ(r.Get(), NSProcessInfo::ProcessInfo().Get());
    // One slot is enough, as all are equal by now; without this line a Nil from every call would
    // pass.
    EXPECT_FALSE(seen[0].IsNil());
}

TEST(ProcessInfo, AnswersWhatTheSystemSays) {
    const Ref<NSProcessInfo> info = NSProcessInfo::ProcessInfo();
    EXPECT_EQ(info->ProcessIdentifier(), static_cast<int64_t>(::getpid()));

    // /proc/self/cmdline: the arguments, each ended by a NUL.
    std::vector<std::string> arguments;
    std::istringstream cmdline(FileText("/proc/self/cmdline"));
    // The NUL is the delimiter, so "prog\0a\0" gives "prog" and "a" with no empty entry at the
    // end, while an empty argument in the middle is kept.
    for (std::string argument; std::getline(cmdline, argument, '\0');) arguments.push_back(argument);
    EXPECT_EQ(ArrayTexts(info->Arguments()->id()), arguments);

    const Ref<Cocoa::NSDictionary> environment = info->Environment();
    ASSERT_FALSE(environment.IsNil());
    ::id path = platform::objc::Send<::id(::id)>(environment->id(), platform::objc::Sel<"objectForKey:">(),
                                                 Cocoa::Text("PATH").Get());
    // Stops the test if PATH is unset, because the comparison below may not read a string from a
    // null pointer.
    ASSERT_NE(::getenv("PATH"), nullptr);
    EXPECT_EQ(Cocoa::StringResult(path).ToUTF8(), ::getenv("PATH"));

    // Configured processors and those online are separate figures, and they differ when a
    // processor is switched off.
    EXPECT_EQ(info->ProcessorCount(), static_cast<uint32_t>(::sysconf(_SC_NPROCESSORS_CONF)));
    EXPECT_EQ(info->ActiveProcessorCount(), static_cast<uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));

    // /proc/meminfo's MemTotal (kB) is what the kernel gives the machine.
    std::istringstream meminfo(FileText("/proc/meminfo"));
    std::string key;
    uint64_t kilobytes = 0;
    // Reads the first label and its number; the check of the label below makes sure that the
    // number is the total.
    meminfo >> key >> kilobytes;
    ASSERT_EQ(key, "MemTotal:");
    const double memory = static_cast<double>(info->PhysicalMemory());
    // Allows one percent either way: for 16000000 kB the value must lie within 163840000 bytes of
    // 16384000000.
    EXPECT_NEAR(memory, kilobytes * 1024.0, kilobytes * 1024.0 * 0.01);

    // Seconds with their fraction, on the clock /proc/uptime reads.
    const double uptime = std::stod(FileText("/proc/uptime"));
    // stod stops at the first blank, so only the first number of the file is used. The half second
    // covers the time between the two readings.
    EXPECT_NEAR(info->SystemUptime(), uptime, 0.5);

    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_NE(info->OperatingSystemVersionString().ToUTF8().find(name.release), std::string::npos);
    EXPECT_FALSE(info->OperatingSystemName().IsEmpty());
    EXPECT_NE(info->OperatingSystem(), 0u);

    // The buffer starts as zeros and its last byte is not offered to gethostname, so the text ends
    // in a NUL even when a long name is cut.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // rfind from position 0 tests for a prefix: with the host "box", both "box" and "box.lan"
    // pass.
    EXPECT_EQ(info->HostName().ToUTF8().rfind(host, 0), 0u) << info->HostName().ToUTF8();

    const String unique = info->GloballyUniqueString();
    EXPECT_FALSE(unique.IsEmpty());
    // Every call has to make a new string, so two calls in a row must differ.
    EXPECT_NE(unique.ToUTF8(), info->GloballyUniqueString().ToUTF8());
}

TEST(ProcessInfo, OperatingSystemVersionIsTheEmulatedOneOrZero) {
    const auto version = NSProcessInfo::ProcessInfo()->OperatingSystemVersion();
    // This is the fixed 10.10.0 that the library reports, not the kernel release looked for in the
    // version text above.
    EXPECT_EQ(version.MajorVersion, 10);
    EXPECT_EQ(version.MinorVersion, 10);
    EXPECT_EQ(version.PatchVersion, 0);

    // An object that does not answer the message: all zero, nothing sent.
    const auto plain = framework::New<NSProcessInfo>(
        platform::objc::Send<::id>(platform::objc::Send<::id>(platform::objc::CachedClass<"NSObject">(),
                                                              platform::objc::Sel<"alloc">()),
                                   platform::objc::Sel<"init">()),
        true);
    const auto zero = plain->OperatingSystemVersion();
    EXPECT_EQ(zero.MajorVersion, 0);
    EXPECT_EQ(zero.MinorVersion, 0);
    EXPECT_EQ(zero.PatchVersion, 0);
}

TEST(ProcessInfo, SettingsReadBack) {
    const Ref<NSProcessInfo> info = NSProcessInfo::ProcessInfo();
    // Kept so that it can be put back: the wrapper is shared by the whole process, and so is the
    // name.
    const String name = info->ProcessName();
    info->ProcessName("renamed process");
    EXPECT_EQ(info->ProcessName().ToUTF8(), "renamed process");
    info->ProcessName(name);
    EXPECT_EQ(info->ProcessName().ToUTF8(), name.ToUTF8());

    // Both values are tried, because a getter with a fixed answer would pass with one of them.
    for (const bool enabled : {true, false}) {
        info->AutomaticTerminationSupportEnabled(enabled);
        EXPECT_EQ(info->AutomaticTerminationSupportEnabled(), enabled);
    }
    // Nothing ends the process on Linux: these only keep state.
    info->DisableAutomaticTermination("busy");
    // Each Disable is followed by its Enable, so the test leaves the state balanced.
    info->EnableAutomaticTermination("idle");
    info->DisableSuddenTermination();
    info->EnableSuddenTermination();
}

TEST(ProcessInfo, NilWrapperRaisesBeforeSending) {
    const Ref<NSProcessInfo> none;
    EXPECT_THROW(none->ProcessName(), framework::NilObjectException);
}

// Builds the expected addresses straight from the resolver, IPv4 and IPv6 alike. getaddrinfo may
// list an address once for each socket type, and the set folds these into one. A failed look-up
// gives an empty set.
std::set<std::string> ResolverAddresses(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    std::set<std::string> out;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
    for (addrinfo* e = found; e != nullptr; e = e->ai_next) {
        char text[NI_MAXHOST];
        // Asks for the numeric form, so no reverse look-up can put a name in place of the address.
        if (::getnameinfo(e->ai_addr, e->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
            out.insert(text);
        }
    }
    ::freeaddrinfo(found);
    return out;
}

TEST(Host, LocalhostHasEveryAddressTheResolverKnows) {
    const Ref<NSHost> host = NSHost::CreateWithName("localhost");
    ASSERT_FALSE(host.IsNil());
    const std::vector<std::string> addresses = Texts(host->Addresses());
    for (const std::string& address : ResolverAddresses("localhost")) {
        // Checked in one direction only: the host may know more addresses than the resolver
        // returned.
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), address), addresses.end()) << address;
    }
    // The platform's array and the String array agree, in order.
    EXPECT_EQ(ArrayTexts(host->AddressesArray()->id()), addresses);
    EXPECT_EQ(ArrayTexts(host->NamesArray()->id()), Texts(host->Names()));
    const std::vector<std::string> names = Texts(host->Names());
    EXPECT_NE(std::find(names.begin(), names.end(), "localhost"), names.end());
}

TEST(Host, ComparesByThePlatformsAnswerAndNeverEqualsNil) {
    const Ref<NSHost> byName = NSHost::GetByName("localhost");
    const Ref<NSHost> byAddress = NSHost::GetByAddress("127.0.0.1");
    ASSERT_FALSE(byName.IsNil());
    ASSERT_FALSE(byAddress.IsNil());
    // The same host reached by name and by address compares as 0. Against Nil the answer is 1,
    // with no exception, whereas a Nil on the left raises.
    EXPECT_EQ(byName->Operator_Compare(byAddress), 0);
    EXPECT_EQ(byName->Operator_Compare(byName), 0);
    EXPECT_EQ(byName->Operator_Compare(Ref<NSHost>()), 1);
    // A wrapper of nil on the right: GNUstep would end the process.
    EXPECT_EQ(byName->Operator_Compare(framework::New<NSHost>(nullptr, false)), 1);
    // The platform's own equality with nil is completed too.
    EXPECT_FALSE(platform::objc::Send<BOOL(::id)>(byName->id(), platform::objc::Sel<"isEqualToHost:">(), nullptr));
    const Ref<NSHost> none;
    EXPECT_THROW(none->Operator_Compare(byName), framework::NilObjectException);
}

TEST(Host, UnknownHostsAreNil) {
    // The .invalid domain is reserved and does not resolve, and 999 is too large for a part of an
    // IPv4 address.
    for (const char* name : {"no-such-host.invalid", "999.1.1.1"}) {
        EXPECT_TRUE(NSHost::CreateWithName(name).IsNil()) << name;
    }
}

TEST(Host, CurrentHostConvertsToItsAddress) {
    const Ref<NSHost> current = NSHost::CurrentHost();
    ASSERT_FALSE(current.IsNil());
    const String address = current->Address();
    // The text conversion, the variant and Address() have to agree on one value.
    EXPECT_EQ(current->StringValue().ToUTF8(), address.ToUTF8());
    EXPECT_EQ(current->VariantValue().StringValue().ToUTF8(), address.ToUTF8());
    EXPECT_FALSE(current->Name().IsEmpty());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
