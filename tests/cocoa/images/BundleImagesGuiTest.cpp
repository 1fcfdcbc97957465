// The NSBundle members that reach AppKit's additions by name, with AppKit in
// the process, on the bundle fixture of the bundle tests (BundleTests.app).
#include <gtest/gtest.h>

#include <string>

#include "cocoa/system/NSBundle.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBundle;
using framework::New;
using framework::Ref;
using framework::String;

// Three lookups of the same picture, as a path, a URL and a file, must agree on one location in
// the bundle; after them the same members, with the sound and help ones, are asked for things the
// bundle lacks.
TEST(BundleImagesGuiTest, ImageSoundAndHelpMembersReachAppKit) {
    platform::objc::AutoreleasePool pool;
    // The expected path is put together by hand from the bundle's root, so the lookups are held
    // against it and not against each other.
    const std::string app = HB_BUNDLE_TESTS_APP;
    const std::string picture = app + "/Contents/Resources/picture.png";
    const Ref<NSBundle> bundle = New<NSBundle>(String(app));
    ASSERT_FALSE(Cocoa::Equals(bundle, nullptr));

    // The name is given without its extension; the answer must carry the .png.
    EXPECT_EQ(bundle->PathForImageResource("picture"), picture);
    const Ref<Cocoa::NSURL> url = bundle->URLForImageResource("picture");
    ASSERT_FALSE(url.IsNil());
    EXPECT_EQ(platform::objc::StringToUTF8(platform::objc::Send<::id>(url->id(), "path")), picture);
    EXPECT_EQ(bundle->FileForImageResource("picture")->NativePath(), picture);

    // A miss has two forms: members that answer a string give an empty one, members that answer an
    // object give Nil.
    EXPECT_EQ(bundle->PathForImageResource("missing"), "");
    EXPECT_TRUE(bundle->URLForImageResource("missing").IsNil());
    EXPECT_TRUE(bundle->FileForImageResource("missing").IsNil());
    EXPECT_EQ(bundle->PathForSoundResource("missing"), "");
    EXPECT_TRUE(bundle->ContextHelp("no help here").IsNil());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
