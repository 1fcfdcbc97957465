// Attributed strings with AppKit in the program: fonts, the pseudo names,
// fixing, and documents through the platform's readers and writers. The
// font back end runs without the shared application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

class AttributedStringAppKitTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }

    static ::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

    static ::id FontAt(const Ref<NSAttributedString>& s, NSUInteger index) {
        return Send<::id(::id, NSUInteger, NSRange*)>(s->id(), "attribute:atIndex:effectiveRange:",
                                                      Key(&NSAttributedString::NSFontAttributeName), index, nullptr);
    }

    static unsigned TraitsOf(::id font) {
        const ::id manager = Send<::id>(CachedClass<"NSFontManager">(), "sharedFontManager");
        return Send<unsigned(::id)>(manager, "traitsOfFont:", font);
    }

    static Ref<NSObject> Font(double size) {
        return New<NSObject>(Send<::id(double)>(CachedClass<"NSFont">(), "userFontOfSize:", size), false);
    }
};

TEST_F(AttributedStringAppKitTest, AttributeNamesResolveInAnyLetterCase) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abc"));
    const Ref<NSObject> font = Font(13);
    for (const char* name : {"NSFontAttributeName", "nsfontattributename", "NSFONTATTRIBUTENAME"}) {
        SCOPED_TRACE(name);
        Send<void(::id, NSRange)>(s->id(), "removeAttribute:range:", Key(&NSAttributedString::NSFontAttributeName),
                                  NSRange{0, 3});
        EXPECT_TRUE(s->AddAttribute(String(name), Variant(font), NSRange{0, 0}));
        EXPECT_EQ(FontAt(s, 2), font->id());
        NSRange effective{};
        EXPECT_EQ(s->AttributeAtIndex(String(name), 1, effective).ObjectValue<NSObject>()->id(), font->id());
        EXPECT_EQ(effective.length, 3);
    }
    // The constant's own text reads the same attribute without resolution.
    const String text = platform::objc::StringToUTF8(Key(&NSAttributedString::NSFontAttributeName)).c_str();
    NSRange effective{};
    EXPECT_EQ(s->AttributeAtIndex(text, 0, effective).ObjectValue<NSObject>()->id(), font->id());
    EXPECT_EQ(s->StringAttribute(String("NSFontAttributeName"), 0, effective), nullptr);
    EXPECT_TRUE(s->RemoveAttribute(String("nsFontAttributeName"), NSRange{0, 0}));
    EXPECT_EQ(FontAt(s, 0), nullptr);
}

TEST_F(AttributedStringAppKitTest, PseudoNamesGiveTheFirstFontItsTrait) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abcd"));
    const Ref<NSObject> small = Font(10);
    const Ref<NSObject> large = Font(20);
    s->AddAttribute(String("NSFontAttributeName"), Variant(small), NSRange{0, 2});
    s->AddAttribute(String("NSFontAttributeName"), Variant(large), NSRange{2, 2});
    EXPECT_TRUE(s->AddAttribute(String("HOSTBIND_BOLD"), Variant(), NSRange{1, 3}));
    EXPECT_EQ(FontAt(s, 0), small->id());
    for (NSUInteger i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ::id font = FontAt(s, i);
        EXPECT_EQ(Send<double>(font, "pointSize"), 10.0) << "the first font over the whole range";
        EXPECT_NE(TraitsOf(font) & 2u, 0u);
    }
    const Ref<NSMutableAttributedString> plain = New<NSMutableAttributedString>(String("ab"));
    EXPECT_FALSE(plain->AddAttribute(String("hostbind_Italic"), Variant(), NSRange{0, 0}));
}

TEST_F(AttributedStringAppKitTest, AddingFixesTheJoinedCopy) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> left = New<NSMutableAttributedString>(String("ab"));
    left->AddAttribute(String("NSFontAttributeName"), Variant(Font(12)), NSRange{0, 0});
    left->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 0});
    const Ref<NSAttributedString> right = New<NSAttributedString>(String("cd"));
    const Ref<NSAttributedString> joined = left->Operator_Add(right);
    EXPECT_EQ(joined->StringValue().ToUTF8(), "abcd");
    EXPECT_NE(TraitsOf(FontAt(joined, 1)) & 2u, 0u);
    const ::id after = FontAt(joined, 2);
    EXPECT_TRUE(after == nullptr || (TraitsOf(after) & 2u) == 0u);
    EXPECT_EQ(left->StringValue().ToUTF8(), "ab");
    EXPECT_EQ(right->StringValue().ToUTF8(), "cd");
    EXPECT_EQ(FontAt(right, 0), nullptr);
}

TEST_F(AttributedStringAppKitTest, DataConstructorFillsItsOutParameters) {
    const platform::objc::AutoreleasePool pool;
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Hello}";
    const Ref<NSData> data = New<NSData>(
        Send<::id(const void*, NSUInteger)>(CachedClass<"NSData">(), "dataWithBytes:length:", rtf.data(), rtf.size()),
        false);
    Ref<NSDictionary> attributes;
    const Ref<NSError> earlier = New<NSError>(
        Send<::id(::id, platform::objc::NSInteger, ::id)>(CachedClass<"NSError">(), "errorWithDomain:code:userInfo:",
                                                          platform::objc::MakeString("earlier").Get(), 1, nullptr),
        false);
    Ref<NSError> error = earlier;
    const Ref<NSAttributedString> read = New<NSAttributedString>(data, Ref<NSDictionary>(), attributes, error);
    ASSERT_NE(read->id(), nullptr);
    EXPECT_EQ(read->StringValue().ToUTF8(), "Hello");
    EXPECT_FALSE(attributes.IsNil());
    EXPECT_EQ(error.Get(), earlier.Get()) << "a good read leaves the error variable";
    const Ref<NSMutableAttributedString> editable =
        New<NSMutableAttributedString>(data, Ref<NSDictionary>(), attributes, error);
    editable->AppendAttributedString(read);
    EXPECT_EQ(editable->StringValue().ToUTF8(), "HelloHello");
}

TEST_F(AttributedStringAppKitTest, RTFRoundTripKeepsTextAndFont) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("5 apples"));
    s->AddAttribute(String("NSFontAttributeName"), Variant(Font(17)), NSRange{0, 0});
    const Ref<NSData> rtf = s->RTF(NSRange{0, 8}, Ref<NSDictionary>());
    ASSERT_FALSE(rtf.IsNil());
    const Ref<NSAttributedString> back = NSAttributedString::CreateFromRTF(rtf);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back->StringValue().ToUTF8(), "5 apples");
    EXPECT_EQ(Send<double>(FontAt(back, 0), "pointSize"), 17.0);
    EXPECT_FALSE(NSAttributedString::TextTypes().empty());
    EXPECT_FALSE(s->FontAttributes(NSRange{0, 1}).IsNil());
}

}  // namespace
