#include "corefoundation/CFURL.h"

#include <gtest/gtest.h>

#include "corefoundation/CFUUID.h"
#include "framework/core/Exceptions.h"
#include "platform/cf/CoreFoundation.h"
#include "support/TempFolder.h"
#include "tests/corefoundation/CFTestSupport.h"

namespace HOSTBIND_TEST_UNIT {

using CoreFoundation::CFError;
using CoreFoundation::CFURL;
using CoreFoundation::CFUUID;
using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

class CFURLTest : public cftest::CFTest {};

TEST_F(CFURLTest, UUIDsConvertToTextAndBytes) {
    const auto a = New<CFUUID>();
    const auto b = New<CFUUID>();
    EXPECT_EQ(a->StringValue().Len(), 36u);
    EXPECT_NE(a->StringValue(), b->StringValue());
    const auto named = New<CFUUID>(String("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    EXPECT_EQ(String(*named), String("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    const CFUUID::CFUUIDBytes bytes{{0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1, 0x80, 0xB4, 0x00, 0xC0, 0x4F,
                                     0xD4, 0x30, 0xC8}};
    EXPECT_EQ(named->GetBytes(), bytes);
    EXPECT_EQ(New<CFUUID>(bytes)->StringValue(), named->StringValue());
    EXPECT_EQ(named->VariantValue().StringValue(), named->StringValue());
    // Text that names no UUID leaves the wrapper empty.
    for (const char* bad : {"", "not a uuid", "6BA7B810-9DAD-11D1-80B4-00C04FD430C", "6BA7B8109DAD11D180B400C04FD430C8"}) {
        SCOPED_TRACE(bad);
        const auto empty = New<CFUUID>(String(bad));
        EXPECT_TRUE(empty->IsEmpty());
        EXPECT_EQ(empty->StringValue(), "");
        EXPECT_EQ(String(*empty), "");
        EXPECT_EQ(empty->VariantValue().StringValue(), "");
        EXPECT_EQ(empty->GetBytes(), CFUUID::CFUUIDBytes{});
    }
    // The factory wraps a platform UUID in its class.
    const auto made = CoreFoundation::CFType::NewObject(named->Handle(), false, 0);
    EXPECT_EQ(made->ClassName(), "CoreFoundation.CFUUID");
}

Ref<CFError> NewError(const char* domain, int64_t code, const char* description) {
    const CoreFoundation::CFStringRef d(domain);
    const CoreFoundation::CFStringRef text(description);
    const void* key = kCFErrorLocalizedDescriptionKey;
    const void* value = text.Get();
    const ::CFDictionaryRef info = ::CFDictionaryCreate(nullptr, &key, &value, 1, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks);
    ::CFErrorRef error = ::CFErrorCreate(nullptr, static_cast<::CFStringRef>(d.Get()), code, info);
    ::CFRelease(info);
    return New<CFError>(CoreFoundation::CFTypeRef{error}, true);
}

TEST_F(CFURLTest, ErrorsBecomeMacOSErrors) {
    struct Case {
        const char* domain;
        const char* description;
        const char* message;
    };
    const Case cases[] = {
        {"NSCocoaErrorDomain", "It broke.", "NSCocoaErrorDomain: It broke."},
        {"  \t", "Only the description", "Only the description"},
        {" Domain ", "", "Domain"},
        {"", "", ""},
        {"  D  ", "  x  ", "D: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto error = NewError(c.domain, 4, c.description);
        EXPECT_EQ(error->Code(), 4);
        EXPECT_EQ(error->Domain(), String(c.domain));
        const MacOSError converted = error->Operator_Convert();
        EXPECT_EQ(converted.ErrorNumber(), 4);
        EXPECT_EQ(converted.Message(), std::string(c.message));
        EXPECT_TRUE(error->VariantValue().IsNil());
    }
    const CFError empty;
    EXPECT_EQ(empty.Code(), 0);
    EXPECT_EQ(empty.Domain(), "");
    EXPECT_EQ(empty.Description(), "");
    try {
        CFError::RaiseExceptionAndRelease(nullptr);
        FAIL();
    } catch (const MacOSError& e) {
        EXPECT_EQ(e.ErrorNumber(), 0);
        EXPECT_EQ(e.Message(), "");
    }
    const auto error = NewError("D", 7, "d");
    ::CFRetain(error->Handle().p);  // the raise takes this one
    EXPECT_THROW(CFError::RaiseExceptionAndRelease(error->Handle().p), MacOSError);
}

TEST_F(CFURLTest, AnEmptyURLAnswersNothing) {
    for (const auto& empty : {New<CFURL>(), New<CFURL>(String("a b")), New<CFURL>(Ref<FolderItem>(), true),
                              New<CFURL>(Ref<FolderItem>(), false)}) {
        EXPECT_TRUE(empty->IsEmpty());
        EXPECT_TRUE(empty->AbsoluteURL()->IsEmpty());
        EXPECT_EQ(empty->StringValue(), "");
        EXPECT_EQ(empty->RelativeURL(), "");
        for (const String& part : {empty->HostName(), empty->NetLocation(), empty->Password(), empty->Scheme(),
                                   empty->UserName(), empty->QueryString(""), empty->Path()}) {
            EXPECT_EQ(part, "");
        }
        EXPECT_EQ(empty->Port(), -1);
        EXPECT_FALSE(empty->IsDecomposable());
        EXPECT_TRUE(empty->BaseURL().IsNil());
        EXPECT_TRUE(empty->Item().IsNil());
        EXPECT_EQ(empty->VariantValue().StringValue(), "");
    }
}

TEST_F(CFURLTest, ComponentsAndBases) {
    const auto url = New<CFURL>(String("http://me:secret@example.com:8080/a/b?x=1&y=%41#top"));
    EXPECT_EQ(url->Scheme(), "http");
    EXPECT_EQ(url->HostName(), "example.com");
    EXPECT_EQ(url->UserName(), "me");
    EXPECT_EQ(url->Password(), "secret");
    EXPECT_EQ(url->NetLocation(), "me:secret@example.com:8080");
    EXPECT_EQ(url->Port(), 8080);
    EXPECT_EQ(url->QueryString(""), "x=1&y=A");
    EXPECT_TRUE(url->IsDecomposable());
    EXPECT_EQ(New<CFURL>(String("http://example.com/a"))->Port(), -1);
    // Relative to a base: its own string and the resolved one.
    const auto base = New<CFURL>(String("http://a/b/c/d;p?q"));
    const auto relative = New<CFURL>(base, String("../g"));
    EXPECT_EQ(relative->RelativeURL(), "../g");
    EXPECT_EQ(relative->StringValue(), "http://a/b/g");
    ASSERT_FALSE(relative->BaseURL().IsNil());
    EXPECT_EQ(relative->BaseURL()->StringValue(), base->StringValue());
    EXPECT_EQ(relative->HostName(), "a");
    EXPECT_TRUE(New<CFURL>(Ref<CFURL>(), String("../g"))->BaseURL().IsNil());
    EXPECT_TRUE(New<CFURL>(New<CFURL>(), String("../g"))->BaseURL().IsNil());
    // The factory makes CFURLs; their variant value is the absolute string.
    EXPECT_EQ(CoreFoundation::CFType::NewObject(relative->Handle(), false, 0)->VariantValue().StringValue(),
              "http://a/b/g");
}

TEST_F(CFURLTest, POSIXPathsAgreeWithFolderItems) {
    const testsupport::TempFolder folder;
    const std::string root = folder.Path().string();
    for (const std::string name : {"with blank", "100%", "a#b", "what?", "semi;colon", "\xC3\xBC\xE2\x82\xAC"}) {
        SCOPED_TRACE(name);
        const String path(root + "/" + name);
        const auto url = CFURL::CreateFromPOSIXPath(path, false);
        ASSERT_FALSE(url->IsEmpty());
        EXPECT_EQ(url->Path(), path);
        const auto item = url->Item();
        ASSERT_FALSE(item.IsNil());
        EXPECT_EQ(item->NativePath(), path);
        // And back: the item's own URL.
        EXPECT_EQ(New<CFURL>(item, false)->Path(), path);
    }
    const auto directory = CFURL::CreateFromPOSIXPath(String(root), true);
    EXPECT_TRUE(directory->StringValue().EndsWith("/"));
    EXPECT_EQ(directory->Item()->NativePath(), String(root));
    const auto child = directory->AppendComponent("x y", false);
    EXPECT_EQ(child->Path(), String(root + "/x y"));
    // "" is the current folder, as FolderItem reads it.
    const auto current = CFURL::CreateFromPOSIXPath("", false);
    ASSERT_FALSE(current.IsNil());
    EXPECT_EQ(current->Path(), New<FolderItem>(std::string())->NativePath());
    EXPECT_EQ(current->Item()->NativePath(), New<FolderItem>(std::string())->NativePath());
    EXPECT_EQ(current->RelativeURL(), "");
}

TEST_F(CFURLTest, LongPathsGrowTheBufferUpTo64KiB) {
    std::string path;
    while (path.size() < 2000) path += "/abcdefghij";
    EXPECT_EQ(CFURL::CreateFromPOSIXPath(String(path), false)->Path(), String(path));
    while (path.size() < 70000) path += "/abcdefghij";
    const auto tooLong = CFURL::CreateFromPOSIXPath(String(path), false);
    ASSERT_FALSE(tooLong->IsEmpty());
    EXPECT_EQ(tooLong->Path(), "");
}

TEST_F(CFURLTest, HFSPathsNameAVolumeFirst) {
    EXPECT_EQ(CFURL::CreateFromHFSPath("Macintosh HD:usr:lib", true)->Path(), "/usr/lib");
    EXPECT_EQ(CFURL::CreateFromHFSPath("Macintosh HD", true)->Path(), "/");
    const auto volume = FolderItem::Volume(FolderItem::VolumeCount() - 1);
    if (FolderItem::VolumeCount() > 1) {
        EXPECT_EQ(CFURL::CreateFromHFSPath(volume->Name() + ":x", false)->Path(), volume->NativePath() + "/x");
    }
    EXPECT_THROW(CFURL::CreateFromFSRef(nullptr), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
