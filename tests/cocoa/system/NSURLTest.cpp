#include "cocoa/system/NSURL.h"

#include <gtest/gtest.h>

#include "cocoa/text/NSString.h"
#include "corefoundation/CFURL.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSURL;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

class NSURLTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// The CFURL of the same object.
Ref<CoreFoundation::CFURL> AsCF(const Ref<NSURL>& url) {
    return New<CoreFoundation::CFURL>(CoreFoundation::CFTypeRef{url->id()}, false);
}

struct Resolution {
    const char* reference;
    const char* expected;
};

// RFC 3986 §5.4.1 and §5.4.2, against "http://a/b/c/d;p?q".
constexpr Resolution kRFC3986Examples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST_F(NSURLTest, ResolvesTheRFC3986ExamplesAsItsCFURLDoes) {
    const auto base = NSURL::CreateWithString("http://a/b/c/d;p?q");
    ASSERT_FALSE(base.IsNil());
    for (const auto& example : kRFC3986Examples) {
        SCOPED_TRACE(example.reference);
        // "" alone is refused, but on a base it is the base.
        const auto url = New<NSURL>(String(example.reference), base);
        ASSERT_NE(url->id(), nullptr);
        EXPECT_EQ(url->absoluteString(), String(example.expected));
        EXPECT_EQ(url->RelativeString(), String(example.reference));
        EXPECT_EQ(AsCF(url)->StringValue(), String(example.expected));
        EXPECT_EQ(AsCF(url)->RelativeURL(), String(example.reference));
        const auto created = NSURL::Create(example.reference, base);
        ASSERT_FALSE(created.IsNil());
        EXPECT_EQ(created->absoluteString(), String(example.expected));
    }
}

TEST_F(NSURLTest, RefusedStringsMakeNoURL) {
    for (const char* text : {"a b", "%zz", "", "http://h:99999/", "http://h:65536/", "http://h:8o/", "http://[::1/",
                             "http://h/\xC3\xBC", "1abc:x", "http://h/a#b#c"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(NSURL::CreateWithString(text).IsNil());
        EXPECT_TRUE(NSURL::Create(text, nullptr).IsNil());
        const auto wrapper = New<NSURL>(String(text));
        EXPECT_EQ(wrapper->id(), nullptr);
        EXPECT_TRUE(wrapper->Item().IsNil());
        EXPECT_TRUE(New<CoreFoundation::CFURL>(String(text))->IsEmpty() || String(text).IsEmpty());
    }
    // The largest port is a URL.
    EXPECT_EQ(NSURL::CreateWithString("http://h:65535/")->Port(), 65535);
}

}  // namespace

#include <curl/curl.h>

#include <optional>

namespace HOSTBIND_TEST_UNIT {

namespace {

// A part as libcurl's URL parser gives it; nothing when it has none (or
// does not parse the URL).
std::optional<std::string> CurlPart(const char* text, CURLUPart part, unsigned flags = 0) {
    CURLU* handle = curl_url();
    std::optional<std::string> result;
    if (curl_url_set(handle, CURLUPART_URL, text, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* value = nullptr;
        if (curl_url_get(handle, part, &value, flags) == CURLUE_OK) {
            result = value;
            curl_free(value);
        }
    }
    curl_url_cleanup(handle);
    return result;
}

struct ComponentCase {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int64_t port;
    const char* path;
    const char* parameters;
    const char* query;
    const char* fragment;
    const char* lastComponent;
    const char* extension;
    std::vector<const char*> components;
};

const ComponentCase kComponentCases[] = {
    {"http://user:pass@host.example:8080/dir/file.txt;type=a?q=1&r=%20#frag", "http", "user", "pass",
     "host.example", 8080, "/dir/file.txt", "type=a", "q=1&r=%20", "frag", "file.txt", "txt",
     {"/", "dir", "file.txt"}},
    {"https://[2001:db8::1]:443/a%20b/c/", "https", "", "", "2001:db8::1", 443, "/a b/c", "", "", "", "c", "",
     {"/", "a b", "c"}},
    {"ftp://anon%40x:p%3Aw@ftp.example/pub/x.tar.gz", "ftp", "anon@x", "p:w", "ftp.example", 0, "/pub/x.tar.gz", "",
     "", "", "x.tar.gz", "gz", {"/", "pub", "x.tar.gz"}},
    {"http://h.example", "http", "", "", "h.example", 0, "", "", "", "", "", "", {}},
    {"file:///tmp/%C3%BC.txt", "file", "", "", "", 0, "/tmp/\xC3\xBC.txt", "", "", "", "\xC3\xBC.txt", "txt",
     {"/", "tmp", "\xC3\xBC.txt"}},
    {"mailto:someone@example.com", "mailto", "", "", "", 0, "", "", "", "", "", "", {}},
};

// What our path is made of curl's: decoded, cut at the first ";" (NSURL
// keeps ";params" apart), without a trailing "/".
std::string PathFromCurl(std::string path) {
    path = path.substr(0, path.find(';'));
    char* decoded = curl_easy_unescape(nullptr, path.c_str(), static_cast<int>(path.size()), nullptr);
    std::string out = decoded;
    curl_free(decoded);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

TEST_F(NSURLTest, ComponentsAgreeWithLibcurl) {
    for (const auto& c : kComponentCases) {
        SCOPED_TRACE(c.url);
        const auto url = NSURL::CreateWithString(c.url);
        ASSERT_FALSE(url.IsNil());
        EXPECT_EQ(url->Scheme(), String(c.scheme));
        EXPECT_EQ(url->User(), String(c.user));
        EXPECT_EQ(url->Password(), String(c.password));
        EXPECT_EQ(url->Host(), String(c.host));
        EXPECT_EQ(url->Port(), c.port);
        EXPECT_EQ(url->Path(), String(c.path));
        EXPECT_EQ(url->ParameterString(), String(c.parameters));
        EXPECT_EQ(url->Query(), String(c.query));
        EXPECT_EQ(url->Fragment(), String(c.fragment));
        EXPECT_EQ(url->LastPathComponent(), String(c.lastComponent));
        EXPECT_EQ(url->PathExtension(), String(c.extension));
        std::vector<String> components(c.components.begin(), c.components.end());
        EXPECT_EQ(url->PathComponents(), components);
        // The CFURL of the same object answers alike.
        const auto cf = AsCF(url);
        EXPECT_EQ(cf->Scheme(), url->Scheme());
        EXPECT_EQ(cf->HostName(), url->Host());
        EXPECT_EQ(cf->UserName(), url->User());
        EXPECT_EQ(cf->Password(), url->Password());
        EXPECT_EQ(cf->Port(), c.port == 0 ? -1 : c.port);
        // libcurl, where it has the part.
        if (const auto scheme = CurlPart(c.url, CURLUPART_SCHEME)) {
            EXPECT_EQ(*scheme, c.scheme);
        }
        if (const auto user = CurlPart(c.url, CURLUPART_USER, CURLU_URLDECODE)) {
            EXPECT_EQ(*user, c.user);
        }
        if (const auto password = CurlPart(c.url, CURLUPART_PASSWORD, CURLU_URLDECODE)) {
            EXPECT_EQ(*password, c.password);
        }
        if (const auto host = CurlPart(c.url, CURLUPART_HOST, CURLU_URLDECODE); host && !host->empty()) {
            const bool literal = host->front() == '[';
            EXPECT_EQ(literal ? host->substr(1, host->size() - 2) : *host, c.host);
        }
        if (const auto port = CurlPart(c.url, CURLUPART_PORT)) {
            EXPECT_EQ(std::stol(*port), c.port);
        }
        if (const auto query = CurlPart(c.url, CURLUPART_QUERY)) {
            EXPECT_EQ(*query, c.query);
        }
        if (const auto fragment = CurlPart(c.url, CURLUPART_FRAGMENT)) {
            EXPECT_EQ(*fragment, c.fragment);
        }
        // libcurl gives a URL without a path the path "/"; ours is "".
        if (const auto path = CurlPart(c.url, CURLUPART_PATH); path && *c.path != '\0') {
            EXPECT_EQ(PathFromCurl(*path), c.path);
        }
    }
}

TEST_F(NSURLTest, ConstructionAndFiles) {
    // A String assigned and the string constructor give equal URLs.
    Ref<NSURL> assigned = New<NSURL>(String("http://h/p"));
    const auto constructed = New<NSURL>(String("http://h/p"));
    EXPECT_TRUE(assigned->IsEqual(constructed->id()));
    EXPECT_EQ(assigned->StringValue(), "http://h/p");
    EXPECT_EQ(assigned->VariantValue().StringValue(), "http://h/p");
    EXPECT_EQ(New<NSURL>(String("http"), String("h.example"), String("/a b"))->Host(), "h.example");
    EXPECT_TRUE(NSURL::CreateWithFile(nullptr).IsNil());
    EXPECT_THROW(New<NSURL>(Ref<framework::FolderItem>()), framework::NilObjectException);
    const auto folder = New<framework::FolderItem>(std::string("/tmp"));
    const auto folderURL = NSURL::CreateWithFile(folder);
    ASSERT_FALSE(folderURL.IsNil());
    EXPECT_EQ(folderURL->absoluteString(), "file:///tmp/");
    EXPECT_TRUE(folderURL->IsFile());
    EXPECT_EQ(folderURL->Item()->NativePath(), "/tmp");
    EXPECT_EQ(New<NSURL>(folder)->Path(), "/tmp");
    // Derived URLs.
    const auto file = NSURL::CreateWithString("file:///tmp/a%20b/c.txt");
    EXPECT_EQ(file->DeleteExtension()->absoluteString(), "file:///tmp/a%20b/c");
    EXPECT_EQ(file->DeleteLastComponent()->Path(), "/tmp/a b");
    EXPECT_EQ(file->AppendExtension("gz")->Path(), "/tmp/a b/c.txt.gz");
    EXPECT_EQ(folderURL->AppendComponent("x y")->Path(), "/tmp/x y");
    EXPECT_EQ(folderURL->AppendComponent("d", true)->Path(), "/tmp/d");
    EXPECT_EQ(NSURL::Create("c/../d", file)->absoluteURL()->absoluteString(), "file:///tmp/a%20b/d");
    EXPECT_EQ(NSURL::Create("d", file)->BaseURL()->absoluteString(), file->absoluteString());
    EXPECT_TRUE(file->BaseURL().IsNil());
    // No components, no extension: empty, never Nil.
    EXPECT_TRUE(NSURL::CreateWithString("mailto:x@y")->PathComponents().empty());
    const auto extension = NSURL::CreateWithString("http://h/")->pathExtension();
    ASSERT_FALSE(extension.IsNil());
    EXPECT_EQ(extension->StringValue(), "");
}

TEST_F(NSURLTest, ReachabilityRecordsItsError) {
    const auto missing = NSURL::CreateWithString("file:///no/such/file/here");
    EXPECT_TRUE(missing->LastError().IsNil());
    EXPECT_FALSE(missing->IsReachable());
    const auto error = missing->LastError();
    const auto there = NSURL::CreateWithString("file:///tmp/");
    EXPECT_TRUE(there->IsReachable());
    EXPECT_TRUE(there->LastError().IsNil());
    if (!error.IsNil()) {
        // A later success leaves the error in place.
        EXPECT_FALSE(missing->IsReachable());
        EXPECT_FALSE(missing->LastError().IsNil());
    }
}

}  // namespace
namespace {

// Names with characters that a URL must escape, and ";", which a file URL
// keeps in its path (no parameters).
TEST_F(NSURLTest, FileURLsKeepEveryCharacterOfTheName) {
    const std::string odd = "/tmp/a[1]{x}|^`\"<>\\ %;#?\xC3\xBC";
    const auto item = New<framework::FolderItem>(odd);
    for (const auto& url : {NSURL::CreateWithFile(item), New<NSURL>(item)}) {
        ASSERT_NE(url->id(), nullptr);
        EXPECT_EQ(url->Path(), String(odd));
        EXPECT_EQ(url->ParameterString(), "");
        EXPECT_EQ(url->Item()->NativePath(), String(odd));
        EXPECT_EQ(AsCF(url)->Path(), String(odd));
    }
}

}  // namespace

namespace {

// The pasteboard members are AppKit's: without it they raise the platform's
// exception instead of crashing; Nil is refused before anything is sent.
TEST_F(NSURLTest, PasteboardMembersNeedAppKit) {
    EXPECT_THROW(NSURL::CreateFromPasteboard(nullptr), framework::NilObjectException);
    const auto anything = New<Cocoa::NSObject>(Cocoa::NSObject::Initialize(Cocoa::NSObject::Allocate("NSObject")), true);
    EXPECT_THROW(NSURL::CreateFromPasteboard(anything), platform::objc::PlatformException);
    EXPECT_THROW(NSURL::CreateWithString("http://h/")->WriteToPasteboard(anything), platform::objc::PlatformException);
}

}  // namespace

namespace {

struct KeptCase {
    const char* base;
    const char* reference;
    const char* absolute;
    const char* host;
    int64_t port;
    const char* path;
    const char* query;
    const char* fragment;
    const char* fileSystemPath;  // CFURL's, of a file URL only
};

constexpr KeptCase kKeptCases[] = {
    {"http://u:p@a:8080/b/c/d;p?q", "../g?y#s", "http://u:p@a:8080/b/g?y#s", "a", 8080, "/b/g", "y", "s", ""},
    {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q", "a", 0, "/b/c/d", "q", "", ""},
    {"ftp://h%41st/x/", "//other/y", "ftp://other/y", "other", 0, "/y", "", "", ""},
    {"http://a/b", "https://c/d", "https://c/d", "c", 0, "/d", "", "", ""},
    {"file:///tmp/a/", "b%20c/", "file:///tmp/a/b%20c/", "", 0, "/tmp/a/b c", "", "", "/tmp/a/b c"},
};

// What the platform object answers to a message that answers a string.
std::string Sent(const Ref<NSURL>& url, const char* selector) {
    return platform::objc::StringToUTF8(platform::objc::Send<::id>(url->id(), selector));
}

// A URL holds what it read from its base: with every outside reference to
// the base given back and the pools drained, its answers are unchanged, as
// the wrapper's members, as NSURL's messages and as CFURL, and so are those
// of its copy.
TEST_F(NSURLTest, ARelativeURLAnswersAloneAfterItsBaseIsGivenBack) {
    for (const auto& c : kKeptCases) {
        SCOPED_TRACE(c.reference);
        Ref<NSURL> url;
        {
            const platform::objc::AutoreleasePool inner;
            const auto base = NSURL::CreateWithString(c.base);
            ASSERT_FALSE(base.IsNil());
            url = New<NSURL>(String(c.reference), base);
        }
        ASSERT_NE(url->id(), nullptr);
        const Ref<NSURL> copy = New<NSURL>(
            platform::objc::Send<::id>(url->id(), platform::objc::Sel<"copy">()), true);
        for (const auto& u : {url, copy}) {
            EXPECT_EQ(u->absoluteString(), String(c.absolute));
            EXPECT_EQ(u->RelativeString(), String(c.reference));
            EXPECT_EQ(u->Host(), String(c.host));
            EXPECT_EQ(u->Port(), c.port);
            EXPECT_EQ(u->Path(), String(c.path));
            EXPECT_EQ(u->Query(), String(c.query));
            EXPECT_EQ(u->Fragment(), String(c.fragment));
            EXPECT_EQ(Sent(u, "absoluteString"), c.absolute);
            EXPECT_EQ(Sent(u, "host"), c.host);
            EXPECT_EQ(Sent(u, "path"), c.path);
            EXPECT_EQ(Sent(u, "query"), c.query);
            EXPECT_EQ(AsCF(u)->StringValue(), String(c.absolute));
            EXPECT_EQ(AsCF(u)->HostName(), String(c.host));
            EXPECT_EQ(AsCF(u)->Path(), String(c.fileSystemPath));
        }
    }
}

// What a URL keeps stays out of sight: its class is NSURL, and a subclass
// of NSURL (which keeps nothing) answers as NSURL does.
TEST_F(NSURLTest, URLsAnswerAsNSURLAndSoDoSubclasses) {
    namespace objc = platform::objc;
    const Class nsurl = objc::CachedClass<"NSURL">();
    const auto url = NSURL::CreateWithString("http://a/b/c?q#f");
    EXPECT_EQ(objc::Send<Class>(url->id(), objc::Sel<"class">()), nsurl);
    EXPECT_NE(objc::Send<signed char(Class)>(url->id(), objc::Sel<"isMemberOfClass:">(), nsurl), 0);
    static const Class subclass = [&] {
        objc::ClassBuilder builder(nsurl, "NSURLTestSubclass");
        return builder.Register();
    }();
    ASSERT_NE(subclass, nullptr);
    const objc::StrongId baseText = objc::MakeString("http://a/b/c/d;p?q");
    const objc::StrongId text = objc::MakeString("../g;x?y#s");
    const objc::StrongId base = objc::StrongId::Adopt(objc::Send<::id(::id, ::id)>(
        objc::Send<::id>(subclass, objc::Sel<"alloc">()), objc::Sel<"initWithString:relativeToURL:">(),
        baseText.Get(), nullptr));
    const auto made = New<NSURL>(objc::Send<::id(::id, ::id)>(objc::Send<::id>(subclass, objc::Sel<"alloc">()),
                                                             objc::Sel<"initWithString:relativeToURL:">(),
                                                             text.Get(), base.Get()),
                                 true);
    ASSERT_NE(made->id(), nullptr);
    EXPECT_EQ(objc::Send<Class>(made->id(), objc::Sel<"class">()), subclass);
    EXPECT_EQ(made->absoluteString(), "http://a/b/g;x?y#s");
    EXPECT_EQ(made->Host(), "a");
    EXPECT_EQ(made->Path(), "/b/g");
    EXPECT_EQ(made->ParameterString(), "x");
    EXPECT_EQ(made->Query(), "y");
    EXPECT_EQ(made->Fragment(), "s");
    EXPECT_EQ(made->RelativePath(), "../g");
    EXPECT_EQ(AsCF(made)->StringValue(), "http://a/b/g;x?y#s");
    EXPECT_EQ(AsCF(made)->HostName(), "a");
    // A URL of ours on a base of the subclass reads the base's text.
    const auto onSubclass = NSURL::Create("h", New<NSURL>(base.Get(), false));
    ASSERT_FALSE(onSubclass.IsNil());
    EXPECT_EQ(onSubclass->absoluteString(), "http://a/b/c/h");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
