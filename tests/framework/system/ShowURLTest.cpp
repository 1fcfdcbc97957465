// ShowURL: the address handed to the opener (scheme added where it has
// none), the test hook, and a real start of the opener program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/system/ShowURL.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::String;

struct UrlCase {
    const char* given;
    const char* opened;
};

class CompleteURLCases : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CompleteURLCases, AddsAWebSchemeOnlyWhereThereIsNone) {
    EXPECT_EQ(framework::CompleteURL(GetParam().given).ToUTF8(), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    ShowURL, CompleteURLCases,
    ::testing::Values(UrlCase{"example.com", "http://example.com"},
                      UrlCase{"www.example.com/contacts.php", "http://www.example.com/contacts.php"},
                      UrlCase{"http://example.com/a?b=c", "http://example.com/a?b=c"},
                      UrlCase{"https://example.com", "https://example.com"},
                      UrlCase{"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
                      UrlCase{"mailto:someone@example.com", "mailto:someone@example.com"},
                      UrlCase{"file:///tmp/a%20b.html", "file:///tmp/a%20b.html"},
                      UrlCase{"about:blank", "about:blank"},
                      // A host with a port is no scheme.
                      UrlCase{"localhost:8080/page", "http://localhost:8080/page"},
                      UrlCase{"example.com:81", "http://example.com:81"},
                      UrlCase{"example.com:abc", "http://example.com:abc"},
                      // Blanks around the address go; an address never
                      // reaches the opener looking like an option.
                      UrlCase{"  example.com\t", "http://example.com"},
                      UrlCase{"-n example.com", "http://-n example.com"}));

TEST(ShowURL, RefusesEmptyAddressesAndControlCharacters) {
    // Blanks alone count as empty once they are trimmed. A line break or a DEL character is
    // refused, while the tab at the end of an otherwise good address above is merely trimmed.
    for (const char* bad : {"", "   ", "example.com\nrm -rf", "a\rb", "tab\x7f"}) {
        EXPECT_THROW(framework::CompleteURL(bad), framework::InvalidArgumentException) << bad;
        EXPECT_THROW(framework::ShowURL(bad), framework::InvalidArgumentException) << bad;
    }
    // Built with its length, because a C string would stop at the zero byte and leave the
    // acceptable address "a".
    EXPECT_THROW(framework::ShowURL(String::FromBytes(std::string("a\0b", 3))), framework::InvalidArgumentException);
}

TEST(ShowURL, TheHookRecordsInsteadOfOpening) {
    std::vector<std::string> opened;
    const auto previous = framework::SetShowURLHook([&](const String& url) { opened.push_back(url.ToUTF8()); });
    framework::ShowURL("example.com");
    framework::ShowURL("https://example.org/x");
    // The hook holds a reference to opened, so the previous one goes back before that vector is
    // destroyed.
    framework::SetShowURLHook(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com", "https://example.org/x"}));
}

// The opener found through PATH is started with the address as its one
// argument, without a shell, and not waited for.
class RealOpener : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        const std::string script = folder_.Write(
            "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                        "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
        chmod(script.c_str(), 0755);
        // Placed in front of the old PATH, so this script is found before an installed opener.
        setenv("PATH", (folder_.Path().string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    std::string WaitForOpened() const {
        // ShowURL returns before the opener has done its work, so the result is polled every 10 ms
        // for up to 10 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (access((folder_ / "opened").c_str(), F_OK) == 0) return testsupport::TempFolder::Read(folder_ / "opened");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(not opened)";
    }

    testsupport::TempFolder folder_;
    std::string oldPath_;
};

TEST_F(RealOpener, StartsTheOpenerWithTheAddressAsOneArgument) {
    // A shell would split this at the blank and the semicolon and run the touch. The expected
    // count of 1 and the missing pwned file show that no shell read it.
    const std::string address = "example.com/a b;$(touch " + (folder_ / "pwned") + ")&c=\"d\"";
    framework::ShowURL(address);
    EXPECT_EQ(WaitForOpened(), "1|http://" + address);
    EXPECT_NE(access((folder_ / "pwned").c_str(), F_OK), 0);
}

TEST_F(RealOpener, AMissingOpenerIsAnError) {
    // A folder that the test never creates, so the search through PATH finds no opener.
    setenv("PATH", (folder_ / "empty").c_str(), 1);
    EXPECT_THROW(framework::ShowURL("example.com"), framework::IOException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
