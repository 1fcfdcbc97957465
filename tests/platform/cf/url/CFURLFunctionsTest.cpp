// The CFURL and CFUUID functions of the shared library.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

class CFURLFunctions : public ::testing::Test {
protected:
    // One pool for each test. It is a member, so it is drained after the locals of the test body
    // have released their references.
    platform::objc::AutoreleasePool pool_;
};

// Owns one reference.
struct Owned {
    CFTypeRef ref = nullptr;
    // Takes over a reference from a Create or Copy function without retaining it. Null is allowed
    // and means that there is nothing to release.
    explicit Owned(CFTypeRef r) : ref(r) {}
    ~Owned() {
        if (ref != nullptr) CFRelease(ref);
    }
    // A copy would release the same reference a second time.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    template <class T>
    T As() const {
        // A plain cast with no check at run time: the caller must name the type the reference
        // really has. The result is borrowed and ends with this owner.
        return static_cast<T>(ref);
    }
};

// The caller owns the result. The bytes go in by length, so a NUL inside them is kept, and the
// last argument says that they carry no byte order mark. Bytes that are invalid in the encoding
// give null.
CFStringRef NewString(const std::string& bytes, CFStringEncoding encoding = kCFStringEncodingUTF8) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                   static_cast<CFIndex>(bytes.size()), encoding, false);
}

std::string Text(CFStringRef string) {
    // A marker instead of an empty string, so a missing component and an empty one compare as
    // different.
    if (string == nullptr) return "<none>";
    // An upper bound for the UTF-8 length, plus one for the terminating NUL that
    // CFStringGetCString writes.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string out(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(string, out.data(), size, kCFStringEncodingUTF8)) return "<unreadable>";
    // Cuts the unused rest of the buffer. The text ends at its first NUL.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Takes the copy's ownership.
std::string Copied(CFStringRef string) {
    // Releases the string after Text has copied it, so a test can pass the result of a Copy
    // function straight in without leaking it.
    const Owned owner(string);
    return Text(string);
}

// Null when the text is refused, otherwise a URL the caller owns. The string made here is released
// on return, so the URL must not depend on the caller keeping it.
CFURLRef NewURL(const std::string& text, CFURLRef base = nullptr) {
    const Owned string(NewString(text));
    return CFURLCreateWithString(nullptr, string.As<CFStringRef>(), base);
}

// The size can be set so that a test can hand over a buffer that is too small. A refusal gives the
// same marker as in Text.
std::string FileSystemPath(CFURLRef url, bool resolve, CFIndex size = 4096) {
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!CFURLGetFileSystemRepresentation(url, resolve, reinterpret_cast<UInt8*>(buffer.data()), size)) {
        return "<none>";
    }
    // Converting from the C string drops the zero bytes after the path.
    return buffer.c_str();
}

TEST_F(CFURLFunctions, ComponentsOfARelativeURLAreThoseOfTheResolvedOne) {
    const Owned base(NewURL("http://user:pw@a:8080/b/c/d;p?q"));
    ASSERT_NE(base.ref, nullptr);
    // Resolving drops the base's last segment d;p, which leaves /b/c/, and the two dots then
    // remove c, so the path becomes /b/g. Query and fragment come from the reference, and the
    // base's q is gone.
    const Owned url(NewURL("../g?y#s", base.As<CFURLRef>()));
    ASSERT_NE(url.ref, nullptr);
    const auto u = url.As<CFURLRef>();
    // The URL keeps its own unresolved text and its base; joining the two is left to
    // CFURLCopyAbsoluteURL, whose result has no base any more.
    EXPECT_EQ(Text(CFURLGetString(u)), "../g?y#s");
    EXPECT_EQ(CFURLGetBaseURL(u), base.ref);
    const Owned absolute(CFURLCopyAbsoluteURL(u));
    EXPECT_EQ(Text(CFURLGetString(absolute.As<CFURLRef>())), "http://user:pw@a:8080/b/g?y#s");
    EXPECT_EQ(CFURLGetBaseURL(absolute.As<CFURLRef>()), nullptr);
    // The reference has neither scheme nor host, so these parts have to come from the base.
    EXPECT_EQ(Copied(CFURLCopyScheme(u)), "http");
    EXPECT_EQ(Copied(CFURLCopyHostName(u)), "a");
    EXPECT_EQ(Copied(CFURLCopyUserName(u)), "user");
    EXPECT_EQ(Copied(CFURLCopyPassword(u)), "pw");
    EXPECT_EQ(Copied(CFURLCopyNetLocation(u)), "user:pw@a:8080");
    EXPECT_EQ(CFURLGetPortNumber(u), 8080);
    EXPECT_EQ(Copied(CFURLCopyQueryString(u, nullptr)), "y");
    EXPECT_EQ(Copied(CFURLCopyFragment(u, nullptr)), "s");
    // The exception among the components: for a relative URL the specifier is the reference as
    // written, not the resolved form.
    EXPECT_EQ(Copied(CFURLCopyResourceSpecifier(u)), "../g?y#s");
    EXPECT_TRUE(CFURLCanBeDecomposed(u));
}

TEST_F(CFURLFunctions, QueriesDecodeAllButTheCharactersLeftEscaped) {
    const Owned url(NewURL("http://h/p?a=%41%26%20b"));
    const Owned keep(NewString("&"));
    const Owned none(NewString(""));
    // The second argument lists the characters whose escapes stay. Null decodes nothing at all,
    // the set none lets %41, %26 and %20 become A, & and a space, and keep holds back %26 alone,
    // so an & inside a value stays distinct from a separator.
    EXPECT_EQ(Copied(CFURLCopyQueryString(url.As<CFURLRef>(), nullptr)), "a=%41%26%20b");
    EXPECT_EQ(Copied(CFURLCopyQueryString(url.As<CFURLRef>(), none.As<CFStringRef>())), "a=A& b");
    EXPECT_EQ(Copied(CFURLCopyQueryString(url.As<CFURLRef>(), keep.As<CFStringRef>())), "a=A%26 b");
    // Absent components are NULL, the port -1.
    const Owned bare(NewURL("mailto:a@b"));
    EXPECT_EQ(CFURLCopyHostName(bare.As<CFURLRef>()), nullptr);
    EXPECT_EQ(CFURLCopyQueryString(bare.As<CFURLRef>(), nullptr), nullptr);
    EXPECT_EQ(CFURLGetPortNumber(bare.As<CFURLRef>()), -1);
    // What follows mailto: does not begin with a slash, so there is no hierarchy to take apart;
    // the text after the scheme is still there as the resource specifier.
    EXPECT_FALSE(CFURLCanBeDecomposed(bare.As<CFURLRef>()));
    EXPECT_EQ(Copied(CFURLCopyResourceSpecifier(bare.As<CFURLRef>())), "a@b");
}

TEST_F(CFURLFunctions, RefusesBadStringsAndPortsAbove65535) {
    // In turn: a raw space, a percent sign without two hex digits, a port far too large, the first
    // port past the limit, and raw bytes outside ASCII, which a URL must carry escaped.
    for (const char* text : {"a b", "%zz", "http://h:99999/", "http://h:65536/", "http://h/\xC3\xBC"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NewURL(text), nullptr);
    }
    const Owned empty(NewURL(""));
    EXPECT_NE(empty.ref, nullptr);  // a relative reference, as the platform takes it
    EXPECT_EQ(CFURLCreateWithString(nullptr, nullptr, nullptr), nullptr);
    const Owned notAString(NewURL("http://h/"));
    // A URL object passed as a string must be refused by its real type, not read as if it were
    // one.
    EXPECT_EQ(CFURLCreateWithString(nullptr, reinterpret_cast<CFStringRef>(notAString.ref), nullptr), nullptr);
}

TEST_F(CFURLFunctions, FileSystemPathsRoundTrip) {
    // The characters %, #, ? and ; have meanings of their own in a URL, so they come back whole
    // only if they are escaped on the way in and decoded on the way out.
    for (const std::string path : {"/tmp/a b/%#?;x.txt", "/tmp/\xC3\xBC\xE2\x82\xAC", "/", "/tmp/dir/"}) {
        SCOPED_TRACE(path);
        const Owned text(NewString(path));
        // The last argument marks a folder; here it follows from the trailing slash.
        const Owned url(CFURLCreateWithFileSystemPath(nullptr, text.As<CFStringRef>(), kCFURLPOSIXPathStyle,
                                                      path.back() == '/'));
        ASSERT_NE(url.ref, nullptr);
        // A folder's path comes back without its trailing slash, so /tmp/dir/ gives /tmp/dir. The
        // root is the exception: removing its slash would leave nothing.
        const std::string expected = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        EXPECT_EQ(FileSystemPath(url.As<CFURLRef>(), true), expected);
        EXPECT_EQ(Copied(CFURLCopyFileSystemPath(url.As<CFURLRef>(), kCFURLPOSIXPathStyle)), expected);
    }
    // A relative path is a URL relative to the current folder.
    const Owned relative(NewString("a:b/c"));
    const Owned url(CFURLCreateWithFileSystemPath(nullptr, relative.As<CFStringRef>(), kCFURLPOSIXPathStyle, false));
    ASSERT_NE(url.ref, nullptr);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(FileSystemPath(url.As<CFURLRef>(), true), std::string(cwd) + "/a:b/c");
    EXPECT_EQ(FileSystemPath(url.As<CFURLRef>(), false), "./a:b/c");
    // Too small a buffer, or another scheme: no path.
    const Owned web(NewURL("http://h/x"));
    EXPECT_EQ(FileSystemPath(web.As<CFURLRef>(), true), "<none>");
    const Owned file(NewURL("file:///12345678"));
    // The path has 9 characters and needs a tenth byte for the terminating NUL, so a size of 9
    // fails and 10 just fits.
    EXPECT_EQ(FileSystemPath(file.As<CFURLRef>(), true, 9), "<none>");
    EXPECT_EQ(FileSystemPath(file.As<CFURLRef>(), true, 10), "/12345678");
}

TEST_F(CFURLFunctions, HFSPathsStartAtAVolume) {
    // Colons separate the parts of an HFS path. The first part names the volume and drops out,
    // leaving usr and lib from the root; the folder flag adds the final slash.
    const Owned text(NewString("Macintosh HD:usr:lib"));
    const Owned url(CFURLCreateWithFileSystemPath(nullptr, text.As<CFStringRef>(), kCFURLHFSPathStyle, true));
    ASSERT_NE(url.ref, nullptr);
    EXPECT_EQ(Text(CFURLGetString(url.As<CFURLRef>())), "file:///usr/lib/");
    // A slash is an ordinary character in an HFS name, while POSIX uses it as the separator. The
    // two characters change places, so a/b turns into a:b, still one component.
    const Owned slash(NewString("Disk:a/b"));
    const Owned named(CFURLCreateWithFileSystemPath(nullptr, slash.As<CFStringRef>(), kCFURLHFSPathStyle, false));
    EXPECT_EQ(FileSystemPath(named.As<CFURLRef>(), true), "/a:b");
}

TEST_F(CFURLFunctions, AppendingComponentsEscapesThem) {
    // The base has no trailing slash, yet the new component follows x. Resolving it as a relative
    // reference would have replaced x instead.
    const Owned base(NewURL("file:///tmp/x"));
    const Owned name(NewString("a b#c"));
    // The space becomes %20 and the # becomes %23; left raw, the # would start a fragment and cut
    // the path short. The folder flag adds the slash at the end.
    const Owned url(CFURLCreateCopyAppendingPathComponent(nullptr, base.As<CFURLRef>(), name.As<CFStringRef>(), true));
    EXPECT_EQ(Text(CFURLGetString(url.As<CFURLRef>())), "file:///tmp/x/a%20b%23c/");
}

// Mutated URL strings (truncated, bytes flipped, inserted, ports and
// escapes stretched) end in no URL or a URL whose every member answers;
// never a crash or a hang. Run under the sanitizers too.
TEST_F(CFURLFunctions, SeededBadInputNeverCrashes) {
    const std::vector<std::string> seeds = {
        "http://user:pw@host.example:8080/a/b;p?q=1#f", "file:///tmp/a%20b/c", "http://[::1]:80/x",
        "mailto:a@b", "../g?y#s", "//h/p", "ftp://h:21/%41%42", "http://[v1.x]/"};
    const Owned base(NewURL("http://a/b/c/d;p?q"));
    // A fixed seed, and plain remainders instead of the library's distributions, whose results
    // differ between implementations: a failing text can be made again by running the test again.
    std::mt19937 random(20261212);
    const std::string alphabet = ":/?#[]@!$&'()*+,;=%-._~ \x7F\x80\xFF\x00" "0123456789abcdefABCDEF";
    int made = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // Between one and four edits. The loop stops at an empty text, because the remainder by a
        // size of zero just below would be undefined.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 5) {
                case 0: text.resize(at); break;
                case 1: text[at] = static_cast<char>(random() % 256); break;
                case 2: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                // Up to 40 nines in a row, far more digits than a port or a 64-bit integer can
                // hold.
                case 3: text.insert(at, std::string(1 + random() % 40, '9')); break;
                // Repeats a prefix of the text, from nothing to the whole of it, so one edit can
                // double the length.
                case 4: text.insert(at, text.substr(0, random() % (text.size() + 1))); break;
            }
        }
        // In Latin-1 each byte is a character, so flipped bytes still give a string and reach the
        // URL parser. As UTF-8 many of them would fail before that.
        const Owned string(NewString(text, kCFStringEncodingISOLatin1));
        for (CFURLRef b : {static_cast<CFURLRef>(nullptr), base.As<CFURLRef>()}) {
            const Owned url(CFURLCreateWithString(nullptr, string.As<CFStringRef>(), b));
            // Refusing a mutated text is a proper outcome; a URL that was made has to answer the
            // calls below.
            if (url.ref == nullptr) continue;
            ++made;
            const auto u = url.As<CFURLRef>();
            const Owned absolute(CFURLCopyAbsoluteURL(u));
            ASSERT_NE(absolute.ref, nullptr) << text;
            for (auto copier : {&CFURLCopyScheme, &CFURLCopyHostName, &CFURLCopyUserName, &CFURLCopyPassword,
                                &CFURLCopyNetLocation, &CFURLCopyResourceSpecifier}) {
                // The value is not looked at, as a part may well be absent. Calling the function
                // and releasing what it returns is the test.
                const Owned part(copier(u));
            }
            const Owned query(CFURLCopyQueryString(u, nullptr));
            // An absent port is -1 and passes too; what must not get through is a number above the
            // limit.
            EXPECT_LE(CFURLGetPortNumber(u), 65535);
            UInt8 buffer[256];
            // The result is ignored: many of these URLs name no file, and a path lengthened by the
            // edits can outgrow the 256 bytes, which must end in a refusal and not in a write past
            // the buffer.
            CFURLGetFileSystemRepresentation(u, true, buffer, sizeof buffer);
        }
    }
    EXPECT_GT(made, 100);  // the mutations left some URLs whole
}

TEST_F(CFURLFunctions, UUIDsAreRandomVersion4InUpperCase) {
    // RFC 4122's namespace UUID and its bytes.
    const Owned text(NewString("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    const Owned uuid(CFUUIDCreateFromString(nullptr, text.As<CFStringRef>()));
    ASSERT_NE(uuid.ref, nullptr);
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid.As<CFUUIDRef>());
    const UInt8 expected[16] = {0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1,
                                0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8};
    // The bytes stand in the order of the text: 6ba7b810 begins with 6B, A7, B8, 10, whatever the
    // byte order of the machine.
    EXPECT_EQ(std::memcmp(&bytes, expected, 16), 0);
    const Owned again(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    EXPECT_EQ(Copied(CFUUIDCreateString(nullptr, again.As<CFUUIDRef>())), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    // Each differs from a good UUID in one respect: nothing there, a digit short, a space at the
    // end, an x for the first hyphen, braces around it, and a G that is no hex digit.
    for (const char* bad : {"", "6BA7B810-9DAD-11D1-80B4-00C04FD430C", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8 ",
                            "6BA7B810x9DAD-11D1-80B4-00C04FD430C8", "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}",
                            "6BA7B810-9DAD-11D1-80B4-00C04FD430CG"}) {
        SCOPED_TRACE(bad);
        const Owned refused(NewString(bad));
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, refused.As<CFStringRef>()), nullptr);
    }
    // 10,000 new ones: distinct, and version 4 of RFC 4122's variant by
    // Python's reading.
    std::set<std::string> made;
    std::string lines;
    for (int i = 0; i < 10000; ++i) {
        const Owned fresh(CFUUIDCreate(nullptr));
        const std::string s = Copied(CFUUIDCreateString(nullptr, fresh.As<CFUUIDRef>()));
        made.insert(s);
        lines += s + "\n";
    }
    EXPECT_EQ(made.size(), 10000u);
    const testsupport::TempFolder folder;
    const std::string file = folder.Write("uuids.txt", lines);
    // Python counts the UUIDs that have version 4 and the right variant and equal their own
    // upper-case form. The count reaches 10000 only if none fails; text that does not parse raises
    // an exception, which the failure message shows.
    const auto result = testsupport::RunProgram(
        {HOSTBIND_PYTHON3, "-c",
         "import sys, uuid\n"
         "t = open(sys.argv[1]).read().split()\n"
         "print(sum(1 for s in t if uuid.UUID(s).version == 4 and uuid.UUID(s).variant == uuid.RFC_4122"
         " and str(uuid.UUID(s)).upper() == s))",
         file});
    EXPECT_EQ(result.out, "10000\n") << result.err;
}

}  // namespace

// A base without a scheme (a relative URL made on its own) still makes URLs:
// a reference with a scheme takes nothing from it, one without resolves
// against it as far as it goes.
TEST_F(CFURLFunctions, BasesWithoutASchemeMakeURLs) {
    struct Case {
        const char* base;
        const char* reference;
        const char* absolute;
    };
    // Where the reference has no scheme, the usual merging still applies: c replaces the b in a/b
    // and gives a/c, and q replaces p while the host of //h/p stays. The absolute form then has no
    // scheme either.
    for (const Case& c : {Case{"a", "b:", "b:"}, Case{"a", "b:c/d", "b:c/d"}, Case{"//h/p", "http://x/y", "http://x/y"},
                          Case{"", "b:", "b:"}, Case{"a", "b", "b"}, Case{"a/b", "c", "a/c"},
                          Case{"//h/p", "q", "//h/q"}}) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        const Owned base(NewURL(c.base));
        ASSERT_NE(base.ref, nullptr);
        const Owned url(NewURL(c.reference, base.As<CFURLRef>()));
        ASSERT_NE(url.ref, nullptr);
        const Owned absolute(CFURLCopyAbsoluteURL(url.As<CFURLRef>()));
        EXPECT_EQ(Text(CFURLGetString(absolute.As<CFURLRef>())), c.absolute);
    }
}

}  // namespace HOSTBIND_TEST_UNIT
