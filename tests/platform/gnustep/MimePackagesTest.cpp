// shared-mime-info package files: the extensions of each type in the
// order they are listed, and the texts that are no package file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gnustep/MimePackages.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::gnustep::types::PackageGlob;
using platform::gnustep::types::ReadPackageGlobs;

// Flattens the result to "type extension" lines for easy comparison. Globs gathered before a fault
// are returned too, so a caller that cares whether the text was accepted must pass ok.
std::vector<std::string> Read(const std::string& xml, bool* ok = nullptr) {
    std::vector<PackageGlob> globs;
    const bool read = ReadPackageGlobs(xml, globs);
    if (ok != nullptr) *ok = read;
    std::vector<std::string> lines;
    for (const PackageGlob& glob : globs) lines.push_back(glob.type + " " + glob.extension);
    return lines;
}

// Opens the mime-info root and leaves it open, so the texts built on it supply the closing tag or
// omit it on purpose. Its document type declares an element and an attribute list but no entity,
// which shows that such a declaration by itself is accepted.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE mime-info [\n<!ELEMENT mime-info (mime-type)+>\n"
    "<!ATTLIST mime-info xmlns CDATA #FIXED \"http://www.freedesktop.org/standards/shared-mime-info\">\n]>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";

// The expected list shows what is kept: the listing order whatever the weight, the letter case of
// "C" and "Amr", the whole of "tar.Z" after the "*.", and elements with a namespace prefix. A glob
// nested in magic is skipped, yet "*.mk" after it still counts for its type.
TEST(MimePackages, ExtensionsInTheOrderTheFileListsThem) {
    // Starts as the opposite of the expected answer, so the check below relies on what the reader
    // reported.
    bool ok = false;
    const auto globs = Read(kHead +
                                "<mime-type type=\"image/bmp\"><comment>BMP</comment>"
                                "<glob pattern=\"*.bmp\"/><glob weight=\"40\" pattern=\"*.dib\"/></mime-type>\n"
                                "<mime-type type=\"text/x-c++src\"><glob pattern=\"*.cpp\"/>"
                                "<glob pattern=\"*.C\" case-sensitive=\"true\"/><glob pattern=\"*.tar.Z\"/></mime-type>\n"
                                // Not extensions: names, wildcards, globs out of a type's element.
                                "<mime-type type=\"text/x-makefile\"><glob pattern=\"Makefile\"/>"
                                "<glob pattern=\"*.[1-9]\"/><glob pattern=\"*.\"/><glob pattern=\"README*\"/>"
                                "<magic><glob pattern=\"*.deep\"/></magic><glob pattern=\"*.mk\"/></mime-type>\n"
                                "<glob pattern=\"*.stray\"/><mime-type><glob pattern=\"*.untyped\"/></mime-type>\n"
                                "<m:mime-type xmlns:m=\"urn:x\" type=\"application/x-AMR\"><m:glob pattern=\"*.Amr\"/>"
                                "</m:mime-type>\n</mime-info>\n",
                            &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(globs, (std::vector<std::string>{"image/bmp bmp", "image/bmp dib", "text/x-c++src cpp", "text/x-c++src C",
                                               "text/x-c++src tar.Z", "text/x-makefile mk", "application/x-AMR Amr"}));
}

// Each text must be refused, and the globs expected are those of the types completed before the
// fault. In "cut short", a/b is whole and gives "a/b ab", while the glob tag of c/d is broken off
// and gives nothing.
TEST(MimePackages, TextsThatAreNoPackageFile) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> globs;  // read before the fault
    };
    // A complete, valid type put ahead of some of the faults, to show whether reading got that
    // far.
    const std::string type = "<mime-type type=\"a/b\"><glob pattern=\"*.ab\"/></mime-type>";
    // In the entity row the fault lies in the document type, ahead of the valid type, so even that
    // type yields nothing. In "two roots" the first root has been read in full before the second
    // one is met.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"another root", "<plist><mime-type type=\"a/b\"><glob pattern=\"*.ab\"/></mime-type></plist>", {}},
        {"cut short", kHead + type + "<mime-type type=\"c/d\"><glob pattern=\"*.cd\"", {"a/b ab"}},
        {"two roots", kHead + type + "</mime-info><mime-info/>", {"a/b ab"}},
        {"an entity declared",
         "<?xml version=\"1.0\"?><!DOCTYPE mime-info [<!ENTITY x \"xx\">]><mime-info>" + type +
             "<mime-type type=\"&x;\"><glob pattern=\"*.&x;\"/></mime-type></mime-info>",
         {}},
        {"an external entity", "<!DOCTYPE mime-info SYSTEM \"file:///etc/passwd\"><mime-info>&x;</mime-info>", {}},
        {"not UTF-8", kHead + "<mime-type type=\"a/\xff\"/></mime-info>", {}},
    };
    for (const Case& c : cases) {
        bool ok = true;
        // Read runs first and sets ok, which the next line then checks.
        EXPECT_EQ(Read(c.xml, &ok), c.globs) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
