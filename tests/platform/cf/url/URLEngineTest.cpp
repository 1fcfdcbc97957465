#include "platform/cf/URLEngine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

namespace url = platform::cf::url;

namespace {

// Each URL's five parts as Python's urlsplit gives them, and each joined
// reference as urljoin gives it: the table goes to Python one line a case,
// the answers come back one line a case, parts split by tabs.
std::vector<std::string> AskPython(const std::string& program, const std::vector<std::string>& lines) {
    std::string input;
    for (const auto& line : lines) input += line + "\n";
    const auto result = testsupport::RunProgram({HOSTBIND_PYTHON3, "-c", program, input});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> answers;
    std::istringstream stream(result.out);
    for (std::string line; std::getline(stream, line);) answers.push_back(line);
    return answers;
}

constexpr const char* kSplitProgram = R"(
import sys, urllib.parse
for line in sys.argv[1].splitlines():
    p = urllib.parse.urlsplit(line)
    print('\t'.join([p.scheme, p.netloc, p.path, p.query, p.fragment, str(p.port if p.port is not None else -1)]))
)";

constexpr const char* kJoinProgram = R"(
import sys, urllib.parse
for line in sys.argv[1].splitlines():
    base, reference = line.split('\t')
    print(urllib.parse.urljoin(base, reference))
)";

std::string PartOf(std::string_view text, const url::Parts& parts, const url::Part& part) {
    return std::string(parts.Of(text, part));
}

TEST(URLEngine, SplitsAsPythonsUrllib) {
    const std::vector<std::string> urls = {
        "http://user:pass@host.example:8080/a/b.txt;p=1?q=2&r=3#frag",
        "https://h/",
        "http://[::1]:8080/x/y",
        "http://[v7.abc]/",
        "ftp://a%20b:c%40d@h/p%20q?x=%41#f%20g",
        "http://h",
        "file:///tmp/a%20b/c.tar.gz",
        "mailto:someone@example.com",
        "urn:isbn:0451450523",
        "//host/only?x",
        "relative/path?q#f",
        "/absolute/path",
        "?just=query",
        "#just-fragment",
        "http://h:0/",
        "http://h:65535/p",
        "svn+ssh://a.b-c/d",
        "http://h/a:b@c/d",
        "http://h/?a/b?c#d/e?f",
    };
    const auto answers = AskPython(kSplitProgram, urls);
    ASSERT_EQ(answers.size(), urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        const auto parts = url::Parse(urls[i]);
        ASSERT_TRUE(parts.has_value());
        const std::string ours = PartOf(urls[i], *parts, parts->scheme) + "\t" +
                                 PartOf(urls[i], *parts, parts->authority) + "\t" +
                                 PartOf(urls[i], *parts, parts->path) + "\t" + PartOf(urls[i], *parts, parts->query) +
                                 "\t" + PartOf(urls[i], *parts, parts->fragment) + "\t" + std::to_string(parts->port);
        EXPECT_EQ(ours, answers[i]);
    }
}

TEST(URLEngine, JoinsAsPythonsUrllib) {
    const std::vector<std::string> bases = {"http://a/b/c/d;p?q", "https://h:8/x/y/", "http://h", "ftp://u@h/a/b?c#d"};
    const std::vector<std::string> references = {
        "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
        ".", "./", "..", "../", "../g", "../..", "../../g", "../../../g", "/./g", "/../g", "g.", ".g",
        "g..", "..g", "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g#s/../x",
        "https://other/p/q", "x/%20y/../z",
    };
    // Left out where urljoin departs from RFC 3986 §5.2.2 (the RFC's own
    // examples pin them in the NSURL and CFURL tests): it keeps the base's
    // fragment for "" and leaves the dot segments of a reference with
    // another scheme.
    std::vector<std::string> lines;
    for (const auto& base : bases) {
        for (const auto& reference : references) lines.push_back(base + "\t" + reference);
    }
    const auto answers = AskPython(kJoinProgram, lines);
    ASSERT_EQ(answers.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto tab = lines[i].find('\t');
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(url::Resolve(lines[i].substr(0, tab), lines[i].substr(tab + 1)), answers[i]);
    }
}

TEST(URLEngine, RefusesWhatIsNoURIReference) {
    for (const char* text : {"a b", "%zz", "%4", "http://h/%", "1abc:x", ":x", "http://h:99999/", "http://h:65536",
                             "http://h:8o/", "http://h:-1/", "http://[::1/", "http://[::g]/", "http://[::1]x/",
                             "http://h/\xC3\xBC", "http://h/a#b#c", "http://h/a\"b", "http://h/{x}",
                             "http://h/a\\b", "http://us er@h/", "http://h^/", "http://h/\x7F", "http://h/\t",
                             "http://h:123456789012345678901234567890/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(url::Parse(text).has_value());
    }
    for (const char* text : {"", "a", "http://h:/p", "http://[2001:db8::7]:1/", "x-y+z.w:opaque", "%41%42",
                             "http://h/!$&'()*+,;=:@-._~%20"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(url::Parse(text).has_value());
    }
}

TEST(URLEngine, ComponentsAndFileSystemPaths) {
    const std::string text = "http://us%20er:p%40ss@[::1]:81/a%20b/c.txt;type=a?q=%41#f";
    const auto parts = url::Parse(text);
    ASSERT_TRUE(parts);
    EXPECT_EQ(url::Components::Host(text, *parts), "::1");
    EXPECT_EQ(url::Components::User(text, *parts), "us er");
    EXPECT_EQ(url::Components::Password(text, *parts), "p@ss");
    EXPECT_EQ(url::Components::Path(text, *parts), "/a b/c.txt");
    EXPECT_EQ(url::Components::Parameters(text, *parts), "type=a");
    EXPECT_EQ(url::Components::ResourceSpecifier(text, *parts), "//us%20er:p%40ss@[::1]:81/a%20b/c.txt;type=a?q=%41#f");
    EXPECT_EQ(parts->port, 81);
    // A file URL's file-system path keeps ";" and loses a trailing "/";
    // other schemes and hosts, and a zero byte, give none.
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///tmp/a%20b;c/", "/tmp/a b;c"},
        {"file://localhost/x", "/x"},
        {"file:///", "/"},
        {"FILE:///%C3%BC", "/\xC3\xBC"},
        {"file:///%FF", "/\xFF"},
        {"file://other/x", std::nullopt},
        {"http://h/x", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"rel/a%20b", "rel/a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto p = url::Parse(c.url);
        ASSERT_TRUE(p);
        EXPECT_EQ(url::Components::FileSystemPath(c.url, *p), c.path);
    }
    // Paths decode to UTF-8 only.
    const std::string bad = "http://h/%FF";
    EXPECT_FALSE(url::Components::Path(bad, *url::Parse(bad)).has_value());
    EXPECT_EQ(url::EncodePath("/a b/%#?;\xC3\xBC:@!"), "/a%20b/%25%23%3F%3B%C3%BC:@!");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
