// NSUserDefaults: typed values read back by a second process and by
// Python's plistlib, concurrent writers, a writer killed while it saves, and
// values that are no property list. The suite's GNUstep configuration puts
// the defaults in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../support/RunProgram.h"
#include "../../support/TempFolder.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/system/NSUserDefaults.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

extern "C" id GSDefaultsRootForUser(id userName);
extern "C" id NSUserName(void);

using Cocoa::NSUserDefaults;
using framework::New;
using framework::Ref;
using platform::objc::Send;

namespace {

std::string DefaultsFile() {
    platform::objc::AutoreleasePool pool;
    std::string name = platform::objc::StringToUTF8(
        Send<id>(Send<id>(platform::objc::CachedClass<"NSProcessInfo">(), "processInfo"), "processName"));
    return platform::objc::StringToUTF8(GSDefaultsRootForUser(NSUserName())) + "/" + name + ".plist";
}

// Python's plistlib reads the defaults file and prints `key=repr(value)` for
// the keys that begin with the prefix (sorted); "count=N" first.
std::map<std::string, std::string> ReadWithPlistlib(const std::string& prefix, const std::string& file = DefaultsFile()) {
    const std::string script =
        "import plistlib,sys\n"
        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
        "ks=sorted(k for k in d if k.startswith(sys.argv[2]))\n"
        "print('count='+str(len(ks)))\n"
        "for k in ks: print(k+'='+repr(d[k]))\n";
    const auto result = testsupport::RunProgram({"/usr/bin/python3", "-c", script, file, prefix});
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// This test program (by its own name, which names its defaults domain).
std::string Self() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// A GNUstep configuration that is the suite's with the user defaults in a
// folder of their own: a process that is killed while it holds the
// defaults' lock leaves it there, not where the suite's processes wait for
// it. Answers the environment that uses it.
std::vector<std::string> OwnDefaultsEnvironment(const testsupport::TempFolder& folder) {
    const char* shared = std::getenv("GNUSTEP_CONFIG_FILE");
    std::ifstream in(shared != nullptr && *shared != '\0' ? shared : "/etc/GNUstep/GNUstep.conf");
    std::string config;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("GNUSTEP_USER_DEFAULTS_DIR=", 0) != 0) config += line + "\n";
    }
    config += "GNUSTEP_USER_DEFAULTS_DIR=" + (folder.Path() / "Defaults").string() + "\n";
    const std::string file = folder.Write("GNUstep.conf", config);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("GNUSTEP_CONFIG_FILE=", 0) != 0) environment.emplace_back(*e);
    }
    environment.push_back("GNUSTEP_CONFIG_FILE=" + file);
    return environment;
}

// This test program, running one child test.
testsupport::ProgramResult RunChild(const std::string& test) {
    return testsupport::RunProgram(
        {Self(), "--gtest_also_run_disabled_tests", "--gtest_filter=NSUserDefaultsChild.DISABLED_" + test});
}

Ref<Cocoa::NSURL> URL(const char* text, bool file) {
    platform::objc::AutoreleasePool pool;
    const auto string = platform::objc::MakeString(text);
    const id url = file ? Send<id(id)>(platform::objc::CachedClass<"NSURL">(), "fileURLWithPath:", string.Get())
                        : Send<id(id)>(platform::objc::CachedClass<"NSURL">(), "URLWithString:", string.Get());
    return New<Cocoa::NSURL>(url, false);
}

std::string URLText(const Ref<Cocoa::NSURL>& url) {
    platform::objc::AutoreleasePool pool;
    return platform::objc::StringToUTF8(Send<id>(url->id(), "absoluteString"));
}

}  // namespace

// Read by the second process: prints what it reads.
TEST(NSUserDefaultsChild, DISABLED_PrintTypedValues) {
    platform::objc::AutoreleasePool pool;
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    std::cout << "bool=" << defaults->BooleanValue("hbtyped.bool") << "\n"
              << "integer=" << defaults->IntegerValue("hbtyped.integer") << "\n"
              << "double=" << defaults->DoubleValue("hbtyped.double") << "\n"
              << "float=" << defaults->FloatValue("hbtyped.float") << "\n"
              << "string=" << defaults->StringValue("hbtyped.string").ToUTF8() << "\n"
              << "file=" << URLText(defaults->URLValue("hbtyped.file")) << "\n"
              << "web=" << URLText(defaults->URLValue("hbtyped.web")) << "\n"
              << "data=" << defaults->DataValue("hbtyped.data")->StringValue().ToUTF8() << "\n"
              << "array=" << Send<platform::objc::NSUInteger>(defaults->ArrayValue("hbtyped.array")->id(), "count")
              << "\n"
              << "dictionary="
              << platform::objc::StringToUTF8(Send<id(id)>(defaults->DictionaryValue("hbtyped.dictionary")->id(),
                                                           "objectForKey:", platform::objc::MakeString("a").Get()))
              << "\n";
}

// Saves in a loop until it is killed.
TEST(NSUserDefaultsChild, DISABLED_WriteForEver) {
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    for (int64_t i = 0;; ++i) {
        defaults->IntegerValue("hbkill.counter", i);
        defaults->StringValue("hbkill.text", framework::String(std::string(1000 + i % 1000, 'x')));
        defaults->Synchronize();
    }
}

TEST(NSUserDefaultsTest, TypedValuesReachAnotherProcessAndPlistlib) {
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::StandardUserDefaults().Get(), defaults.Get());
    defaults->BooleanValue("hbtyped.bool", true);
    defaults->IntegerValue("hbtyped.integer", -9007199254740993);
    defaults->DoubleValue("hbtyped.double", 2.5);
    defaults->FloatValue("hbtyped.float", 0.1);
    defaults->StringValue("hbtyped.string", "Grüße");
    defaults->URLValue("hbtyped.file", URL("/var/tmp/some file", true));
    defaults->URLValue("hbtyped.web", URL("https://example.com/a?b=c", false));
    defaults->DataValue("hbtyped.data", New<Cocoa::NSData>(framework::String("bytes")));
    {
        // Made with raw sends until the collections give arrays and
        // dictionaries of framework values.
        platform::objc::AutoreleasePool pool;
        const auto a = platform::objc::MakeString("a");
        const auto b = platform::objc::MakeString("b");
        const id array = Send<id(id)>(platform::objc::CachedClass<"NSMutableArray">(), "arrayWithObject:", a.Get());
        Send<void(id)>(array, "addObject:", b.Get());
        defaults->ArrayValue("hbtyped.array", New<Cocoa::NSArray>(array, false));
        const id dictionary = Send<id(id, id)>(platform::objc::CachedClass<"NSDictionary">(),
                                               "dictionaryWithObject:forKey:", b.Get(), a.Get());
        defaults->DictionaryValue("hbtyped.dictionary", New<Cocoa::NSDictionary>(dictionary, false));
    }
    defaults->Synchronize();

    EXPECT_EQ(defaults->FloatValue("hbtyped.float"), 0.10000000149011612);
    EXPECT_EQ(URLText(defaults->URLValue("hbtyped.file")), "file:///var/tmp/some%20file");

    const auto child = RunChild("PrintTypedValues");
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    for (const char* line : {"bool=1\n", "integer=-9007199254740993\n", "double=2.5\n", "float=0.1\n", "string=Grüße\n",
                             "file=file:///var/tmp/some%20file\n", "web=https://example.com/a?b=c\n", "data=bytes\n",
                             "array=2\n", "dictionary=b\n"}) {
        EXPECT_NE(child.out.find(line), std::string::npos) << line << child.out;
    }

    const auto stored = ReadWithPlistlib("hbtyped.");
    EXPECT_EQ(stored.at("hbtyped.bool"), "True");
    EXPECT_EQ(stored.at("hbtyped.integer"), "-9007199254740993");
    EXPECT_EQ(stored.at("hbtyped.double"), "2.5");
    EXPECT_EQ(stored.at("hbtyped.string"), "'Grüße'");
    // A file URL is kept as its path, another URL as its text.
    EXPECT_EQ(stored.at("hbtyped.file"), "'/var/tmp/some file'");
    EXPECT_EQ(stored.at("hbtyped.web"), "'https://example.com/a?b=c'");
    EXPECT_EQ(stored.at("hbtyped.data"), "b'bytes'");
    EXPECT_EQ(stored.at("hbtyped.array"), "['a', 'b']");
    EXPECT_EQ(stored.at("hbtyped.dictionary"), "{'a': 'b'}");
}

TEST(NSUserDefaultsTest, MissingKeysAndNilValues) {
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    defaults->Remove("hbmissing");
    // Wrappers of nil, not Nil, for the three getters that make theirs first.
    const auto array = defaults->ArrayValue("hbmissing");
    ASSERT_FALSE(array.IsNil());
    EXPECT_EQ(array->id(), nullptr);
    EXPECT_EQ(defaults->DataValue("hbmissing")->id(), nullptr);
    EXPECT_EQ(defaults->DictionaryValue("hbmissing")->id(), nullptr);
    EXPECT_TRUE(defaults->ObjectValue("hbmissing").IsNil());
    EXPECT_TRUE(defaults->URLValue("hbmissing").IsNil());
    EXPECT_FALSE(defaults->ObjectIsForcedForKey("hbmissing"));

    defaults->StringValue("hbkept", "kept");
    defaults->ObjectValue("hbkept", Ref<Cocoa::NSObject>());
    defaults->ObjectValue("hbkept", New<Cocoa::NSObject>(nullptr, false));
    defaults->URLValue("hbkept", Ref<Cocoa::NSURL>());
    EXPECT_EQ(defaults->StringValue("hbkept"), "kept");
    defaults->RegisterDefaults(Ref<Cocoa::NSDictionary>());
    EXPECT_NE(defaults->DictionaryRepresentation().Get(), defaults->DictionaryRepresentation().Get());
    EXPECT_TRUE(defaults->ObjectValue("hbkept")->Description() == "kept");
}

// A dictionary whose key is no string, at any depth, is refused with the
// platform's exception; nothing is stored, and later saves still work.
TEST(NSUserDefaultsTest, ValuesThatAreNoPropertyListAreRefused) {
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    platform::objc::AutoreleasePool pool;
    const auto value = platform::objc::MakeString("v");
    const id numberKey = Send<id(long)>(platform::objc::CachedClass<"NSNumber">(), "numberWithLong:", 1);
    const id badDictionary = Send<id(id, id)>(platform::objc::CachedClass<"NSDictionary">(),
                                              "dictionaryWithObject:forKey:", value.Get(), numberKey);
    const auto key = platform::objc::MakeString("inner");
    const id nested = Send<id(id, id)>(
        platform::objc::CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
        Send<id(id)>(platform::objc::CachedClass<"NSArray">(), "arrayWithObject:", badDictionary), key.Get());
    for (const id bad : {badDictionary, nested}) {
        try {
            defaults->ObjectValue("hbbad", New<Cocoa::NSObject>(bad, false));
            ADD_FAILURE() << "accepted";
        } catch (const platform::objc::PlatformException& e) {
            EXPECT_EQ(e.Name(), "NSInvalidArgumentException");
        }
        EXPECT_TRUE(defaults->ObjectValue("hbbad").IsNil());
    }
    defaults->IntegerValue("hbafterbad", 42);
    defaults->Synchronize();
    EXPECT_EQ(ReadWithPlistlib("hbafterbad").at("hbafterbad"), "42");
}

TEST(NSUserDefaultsTest, EightThreadsSavingLoseNoKey) {
    const auto defaults = NSUserDefaults::StandardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, defaults] {
            platform::objc::AutoreleasePool pool;
            for (int i = 0; i < 500; ++i) {
                defaults->IntegerValue(framework::String("hbthreads." + std::to_string(t) + "." + std::to_string(i)),
                                       t * 1000 + i);
                if (i % 50 == 49) defaults->Synchronize();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    defaults->Synchronize();
    const auto stored = ReadWithPlistlib("hbthreads.");
    EXPECT_EQ(stored.at("count"), "4000");
    EXPECT_EQ(stored.at("hbthreads.7.499"), "7499");
}

// A writer that is killed, or asked to end, while it saves: its file stays
// readable with a value it saved. Its defaults are in a folder of their own:
// GNUstep handles none of these signals, so a process ended while it holds
// the defaults' lock leaves the lock behind, and every later process of the
// suite would wait for it (20 s) and log that it broke it.
TEST(NSUserDefaultsTest, AWriterEndedWhileSavingLeavesAReadableFile) {
    struct Case {
        const char* what;
        int signal;
        long long saves;  // how many it saved before the signal
    };
    const Case cases[] = {{"killed early", SIGKILL, 5},     {"killed later", SIGKILL, 200},
                          {"asked to end", SIGTERM, 50},    {"interrupted", SIGINT, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::TempFolder folder;
        std::vector<std::string> environment = OwnDefaultsEnvironment(folder);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {Self(), "--gtest_also_run_disabled_tests",
                                              "--gtest_filter=NSUserDefaultsChild.DISABLED_WriteForEver"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        const std::string file = (folder.Path() / "Defaults" / (std::filesystem::path(Self()).filename().string() + ".plist")).string();
        // Ended while it saves: once it has saved that many times.
        const auto saved = [&] {
            if (!std::filesystem::exists(file)) return -1LL;
            const auto stored = ReadWithPlistlib("hbkill.", file);
            return stored.count("hbkill.counter") != 0 ? std::stoll(stored.at("hbkill.counter")) : -1LL;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (saved() < c.saves && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_GE(saved(), c.saves);
    }
    // Nothing of the writers (and no lock of theirs) is in the suite's defaults.
    if (std::filesystem::exists(DefaultsFile())) {
        EXPECT_EQ(ReadWithPlistlib("hbkill.").at("count"), "0");
    }
}

}  // namespace HOSTBIND_TEST_UNIT
