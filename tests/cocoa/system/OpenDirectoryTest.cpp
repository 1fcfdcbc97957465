// The directory service: its framework loaded by name, nodes from the
// name-service switch configuration, errors raised from the platform's.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cerrno>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../support/TempFolder.h"
#include "bridge/LibraryExceptions.h"
#include "cocoa/system/OpenDirectory.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::ODNode;
using Cocoa::ODSession;
using framework::Ref;
using framework::String;

// Foundation's own userInfo keys, taken as linked symbols, so the dictionaries read and built
// below use the same key objects as the library does.
extern "C" ::id NSLocalizedDescriptionKey;
extern "C" ::id NSUnderlyingErrorKey;

namespace {

// Every hook look-up and the hiding of the framework go by this name. The first test also expects
// it inside the error message, so the two have to change together.
constexpr const char* kFramework = "OpenDirectory.framework";

// Turns the strings into UTF-8 so that a whole list is compared in one expectation, with its order
// and its length.
std::vector<std::string> Texts(const std::vector<String>& strings) {
    std::vector<std::string> out;
    for (const String& s : strings) out.push_back(s.ToUTF8());
    return out;
}

// The hooks the stand-in library exports for tests.
void SetConfiguration(const std::string& path) {
    // An empty path goes to the hook as a null pointer, not as "". TearDown depends on this to
    // drop the path a test has set.
    platform::gnustep::Function<void(const char*)>("hostbind_opendirectory_set_configuration_path", kFramework)(
        path.empty() ? nullptr : path.c_str());
}
// The answer holds until the next call. The tests use 1 for no default session, 2 for nil without
// an error and 3 for the error passed along; TearDown puts 0 back.
void SetAnswer(int answer, ::id error = nullptr) {
    platform::gnustep::Function<void(int, ::id)>("hostbind_opendirectory_set_answer", kFramework)(answer, error);
}

// Asks the loader of the machine that runs the test, because the installed name-service modules
// differ between systems. For "dns" it tries libnss_dns.so.2.
bool ModuleLoads(const std::string& source) {
    void* handle = ::dlopen(("libnss_" + source + ".so.2").c_str(), RTLD_LAZY);
    // Only the yes or no is wanted, so the reference is given back at once; a failed load has no
    // handle to close.
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// Asks the platform's object itself and not the C++ wrapper. The result is copied into a
// std::string before the pool is drained, so it may outlive the autoreleased name.
std::string NodeName(const Ref<ODNode>& node) {
    platform::objc::AutoreleasePool pool;
    return platform::objc::StringToUTF8(platform::objc::Send<::id>(node->id(), platform::objc::Sel<"nodeName">()));
}

// Runs first in a process of its own (CTest runs each test alone): once the
// framework is loaded, it stays loaded.
TEST(OpenDirectory, AHiddenFrameworkCannotBeRequired) {
    // Has to come before anything that looks the framework up. That is why this test does not use
    // the Directory fixture, whose SetUp already asks for a session.
    platform::gnustep::testing::HideFramework(kFramework, true);
    try {
        ODSession::DefaultSession();
        // Records the failure and goes on, where FAIL() would return from the test and leave the
        // framework hidden.
        ADD_FAILURE() << "no exception";
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 100002);
        EXPECT_EQ(e.Message(), "Library not found: OpenDirectory.framework");
    }
    platform::gnustep::testing::HideFramework(kFramework, false);
    // The failed look-up must not be remembered: the same call succeeds as soon as the framework
    // can be found again.
    EXPECT_FALSE(ODSession::DefaultSession().IsNil());
}

// Gives each test an open session and a folder for its configuration file. The path and the answer
// are set inside the loaded library and not in this object, so TearDown resets both; otherwise
// they would reach the next test run in the same process.
class Directory : public ::testing::Test {
protected:
    void SetUp() override { session_ = ODSession::DefaultSession(); }
    void TearDown() override {
        SetConfiguration("");
        SetAnswer(0);
    }
    // Writes the text first and then points the library at it. The file name stays the same from
    // call to call, so a test that calls this repeatedly on one session also checks that the new
    // text is read and no earlier result is kept.
    std::string Configure(const std::string& text) {
        const std::string path = folder_.Write("nsswitch.conf", text);
        SetConfiguration(path);
        return path;
    }

    testsupport::TempFolder folder_;
    Ref<ODSession> session_;
};

TEST_F(Directory, OneSessionPerProcess) {
    ASSERT_FALSE(session_.IsNil());
    ASSERT_NE(session_->id(), nullptr);
    // Compares the platform's objects, not the wrappers, so a new wrapper for each call would be
    // fine.
    EXPECT_EQ(ODSession::DefaultSession()->id(), session_->id());
}

TEST_F(Directory, NodesFollowTheConfiguration) {
    const std::vector<std::string> fixed{"/Search", "/Search/Contacts", "/Local/Default"};
    // Takes the list by value, so `fixed` stays unchanged for the next case. With "dns" the result
    // is the three fixed names followed by "/NSS/dns" if that module loads, and just the three if
    // it does not.
    auto with = [&](std::vector<std::string> names, const std::string& source) {
        if (ModuleLoads(source)) names.push_back("/NSS/" + source);
        return names;
    };
    // `nodes` is what the session lists; `subnodes` is what each of the two search nodes lists.
    // They are separate because a source can appear in the first and not in the second.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> nodes;
        std::vector<std::string> subnodes;
    };
    // "files" and "compat" add no node of their own. Sources on the group line reach the session's
    // list only, so "group: files dns" gives "/NSS/dns" there while the search nodes keep
    // "/Local/Default". A bracketed action is not a source. A line without its colon or with an
    // open bracket is passed over, so the third line of that case is the one that counts.
    const Case cases[] = {
        {"files systemd", "passwd: files systemd\ngroup: files systemd\n", with(fixed, "systemd"),
         with({"/Local/Default"}, "systemd")},
        {"compat", "passwd:   compat\ngroup:    compat\n", fixed, {"/Local/Default"}},
        {"bracketed action", "passwd: files [NOTFOUND=return] dns\ngroup: files\n", with(fixed, "dns"),
         with({"/Local/Default"}, "dns")},
        {"source without module", "passwd: files nosuchsource\ngroup: files\n", fixed, {"/Local/Default"}},
        {"group sources too", "passwd: files\ngroup: files dns\n", with(fixed, "dns"), {"/Local/Default"}},
        {"malformed line skipped", "passwd files dns\npasswd: compat [unclosed\npasswd: compat\n", fixed,
         {"/Local/Default"}},
        {"first line counts", "passwd: files\npasswd: files dns\n", fixed, {"/Local/Default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.text);
        EXPECT_EQ(Texts(session_->NodeNames()), c.nodes);
        for (const char* search : {"/Search", "/Search/Contacts"}) {
            EXPECT_EQ(Texts(ODNode::CreateFromSessionAndName(session_, search)->SubnodeNames()), c.subnodes);
        }
        // The local node is a leaf whatever sources the file names.
        EXPECT_TRUE(ODNode::CreateFromSessionAndName(session_, "/Local/Default")->SubnodeNames().empty());
        // Each listed name has to open, and the opened node has to report that same name.
        for (const std::string& node : c.nodes) {
            EXPECT_EQ(NodeName(ODNode::CreateFromSessionAndName(session_, node)), node);
        }
    }
}

TEST_F(Directory, NoConfigurationFileMeansTheLocalNodeOnly) {
    // The path is set but nothing is written there. A missing file is an ordinary state with an
    // answer, unlike the unreadable one in the next test.
    SetConfiguration(folder_ / "missing.conf");
    EXPECT_EQ(Texts(session_->NodeNames()), (std::vector<std::string>{"/Search", "/Search/Contacts", "/Local/Default"}));
    EXPECT_EQ(Texts(ODNode::CreateFromSessionAndName(session_, "/Search")->SubnodeNames()),
              std::vector<std::string>{"/Local/Default"});
}

TEST_F(Directory, AnUnreadableConfigurationFailsWithTheSystemErrorUnderneath) {
    const std::string folder = folder_ / "nsswitch.conf";
    // A folder in place of the file exists but cannot be read as one, and this holds for root too,
    // whom permission bits would not stop.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    SetConfiguration(folder);
    try {
        session_->NodeNames();
        ADD_FAILURE() << "no exception";
    } catch (const Cocoa::NSException& e) {
        EXPECT_EQ(e.ErrorNumber(), 2100);
        EXPECT_EQ(e.Message(), "Connection failed to the directory server.");
        EXPECT_EQ(e.Domain.ToUTF8(), "com.apple.OpenDirectory");
    }
    // Underneath: why the file could not be read.
    platform::objc::AutoreleasePool pool;
    ::id error = nullptr;
    // The exception above is checked for number, message and domain only. The message is sent
    // again by hand to get the error object, whose userInfo holds the cause.
    EXPECT_EQ(platform::objc::Send<::id(::id*)>(session_->id(), platform::objc::Sel<"nodeNamesAndReturnError:">(),
                                                &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    ::id info = platform::objc::Send<::id>(error, platform::objc::Sel<"userInfo">());
    ::id underlying = platform::objc::Send<::id(::id)>(info, platform::objc::Sel<"objectForKey:">(), NSUnderlyingErrorKey);
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(platform::objc::Send<long>(underlying, platform::objc::Sel<"code">()), EISDIR);
    // The search nodes still open; their subnodes need the file.
    const Ref<ODNode> search = ODNode::CreateFromSessionAndName(session_, "/Search");
    EXPECT_THROW(search->SubnodeNames(), Cocoa::NSException);
}

TEST_F(Directory, OpeningByNameFailsWithThePlatformsErrors) {
    // The source is listed but has no module, which sets the first two cases apart: a configured
    // node that cannot be reached gives 2100, a node that was never configured gives 2000.
    Configure("passwd: files nosuchsource\ngroup: files\n");
    struct Case {
        const char* name;
        int64_t code;
        const char* message;
    };
    // Names match as a whole: "/Local" is only the beginning of "/Local/Default" and is not found,
    // just like the empty name.
    const Case cases[] = {
        {"/NSS/nosuchsource", 2100, "Connection failed to the directory server."},
        {"/NSS/other", 2000, "Node name wasn't found."},
        {"", 2000, "Node name wasn't found."},
        {"/Local", 2000, "Node name wasn't found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ODNode::CreateFromSessionAndName(session_, c.name);
            ADD_FAILURE() << "no exception";
        } catch (const Cocoa::NSException& e) {
            EXPECT_EQ(e.ErrorNumber(), c.code);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Domain.ToUTF8(), "com.apple.OpenDirectory");
        }
    }
}

TEST_F(Directory, NodeTypesWithALinuxCounterpartOpen) {
    const std::pair<int64_t, const char*> opened[] = {
        {0x2200, "/Local/Default"}, {0x2201, "/Search"}, {0x2204, "/Search/Contacts"}};
    for (const auto& [type, name] : opened) {
        EXPECT_EQ(NodeName(ODNode::CreateFromSessionAndType(session_, type)), name) << type;
    }
    // The last value is 0x2200 with a higher bit set. Cut to 32 bits it would become 0x2200 and
    // open "/Local/Default", so its failure shows that the full 64 bits are compared.
    for (const int64_t type : {int64_t{0x2202}, int64_t{0x2205}, int64_t{0}, int64_t{-1}, int64_t{0x100002200}}) {
        SCOPED_TRACE(type);
        try {
            ODNode::CreateFromSessionAndType(session_, type);
            ADD_FAILURE() << "no exception";
        } catch (const Cocoa::NSException& e) {
            EXPECT_EQ(e.ErrorNumber(), 2001);
            EXPECT_EQ(e.Message(), "Unable to open node type requested.");
        }
    }
}

TEST_F(Directory, NilSessionRaisesBeforeSending) {
    // A Nil reference is not the wrapper of nil used in the next test: there is no object to take
    // an id from, so it raises where the other answers with empty results.
    EXPECT_THROW(ODNode::CreateFromSessionAndName(Ref<ODSession>(), "/Search"), framework::NilObjectException);
    EXPECT_THROW(ODNode::CreateFromSessionAndType(Ref<ODSession>(), 0x2201), framework::NilObjectException);
    EXPECT_THROW(Ref<ODSession>()->NodeNames(), framework::NilObjectException);
}

TEST_F(Directory, PlatformAnswersWithoutNodes) {
    // No default session: a wrapper of nil, never Nil.
    SetAnswer(1);
    const Ref<ODSession> none = ODSession::DefaultSession();
    ASSERT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    // The wrapper exists but its id is nil; the call gives an empty list and raises nothing.
    EXPECT_TRUE(none->NodeNames().empty());

    // nil without an error: a wrapper of nil, and empty name lists.
    SetAnswer(2);
    // `session_` was fetched in SetUp, before the answers were changed, so it still wraps a real
    // session and the nil comes from opening the node.
    const Ref<ODNode> node = ODNode::CreateFromSessionAndName(session_, "/Search");
    ASSERT_FALSE(node.IsNil());
    EXPECT_EQ(node->id(), nullptr);
    EXPECT_TRUE(node->SubnodeNames().empty());
    EXPECT_TRUE(session_->NodeNames().empty());

    // An error of the platform's choosing reaches the caller as it is.
    platform::objc::AutoreleasePool pool;
    ::id info = platform::objc::Send<::id(::id, ::id)>(
        platform::objc::CachedClass<"NSDictionary">(), platform::objc::Sel<"dictionaryWithObject:forKey:">(),
        platform::objc::MakeString("Made up.").Get(), NSLocalizedDescriptionKey);
    ::id error = platform::objc::Send<::id(::id, long, ::id)>(
        platform::objc::CachedClass<"NSError">(), platform::objc::Sel<"errorWithDomain:code:userInfo:">(),
        platform::objc::MakeString("test.domain").Get(), 77L, info);
    // The error is autoreleased; the pool opened above keeps it alive through the three calls.
    SetAnswer(3, error);
    // Each pass makes exactly one of the three calls, so every route that can fail has to raise by
    // itself. The expected message is the text stored under NSLocalizedDescriptionKey.
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        try {
            if (call == 0) session_->NodeNames();
            if (call == 1) ODNode::CreateFromSessionAndName(session_, "/Search");
            if (call == 2) ODNode::CreateFromSessionAndType(session_, 0x2201);
            ADD_FAILURE() << "no exception";
        } catch (const Cocoa::NSException& e) {
            EXPECT_EQ(e.ErrorNumber(), 77);
            EXPECT_EQ(e.Message(), "Made up.");
            EXPECT_EQ(e.Domain.ToUTF8(), "test.domain");
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
