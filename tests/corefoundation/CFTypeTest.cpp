// The wrapper base, the factory and the conversion of framework values.
#include "CFTestSupport.h"

#include "corefoundation/CFArray.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/FileManager.h"
#include "framework/system/FunctionAvailability.h"
#include "framework/core/Color.h"
#include "framework/system/FolderItem.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using CoreFoundation::CFRange;
using CoreFoundation::CFStringRef;
using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;

using CFTypeTest = cftest::CFTest;

void* NewPlatformString(const char* utf8) {
    return const_cast<__CFString*>(::CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}
int64_t Count(void* ref) { return ::CFGetRetainCount(ref); }

template <class T>
bool Is(const Ref<CFType>& w) {
    return w.IsA<T>();
}

TEST_F(CFTypeTest, NewObjectChoosesTheClassByKindAndMutability) {
    void* string = NewPlatformString("s");
    void* array = const_cast<__CFArray*>(::CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    void* dict = const_cast<__CFDictionary*>(
        ::CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    void* data = const_cast<__CFData*>(::CFDataCreate(nullptr, nullptr, 0));
    struct Row {
        void* ref;
        int64_t mutability;
        bool (*check)(const Ref<CFType>&);
        const char* what;
    };
    const Row rows[] = {
        {array, 0, [](const Ref<CFType>& w) { return Is<CFArray>(w) && !Is<CFMutableArray>(w); }, "array 0"},
        {array, 1, Is<CFMutableArray>, "array 1"},
        {array, 2, Is<CFMutableArray>, "array 2"},
        {array, -1, Is<CFMutableArray>, "array -1"},
        {array, 3, Is<CFMutableArray>, "array 3"},
        {dict, 0, [](const Ref<CFType>& w) { return Is<CFDictionary>(w) && !Is<CFMutableDictionary>(w); }, "dict 0"},
        {dict, 1, Is<CFMutableDictionary>, "dict 1"},
        {dict, -1, Is<CFMutableDictionary>, "dict -1"},
        {string, 0, [](const Ref<CFType>& w) { return Is<CFString>(w) && !Is<CFMutableString>(w); }, "string 0"},
        {string, 1, [](const Ref<CFType>& w) { return Is<CFString>(w) && !Is<CFMutableString>(w); }, "string 1"},
        {string, 2, Is<CFMutableString>, "string 2"},
        {string, -1, [](const Ref<CFType>& w) { return !Is<CFMutableString>(w); }, "string -1"},
        {string, 3, [](const Ref<CFType>& w) { return !Is<CFMutableString>(w); }, "string 3"},
        {data, 0, [](const Ref<CFType>& w) { return Is<CFData>(w) && !Is<CFMutableData>(w); }, "data 0"},
        {data, 1, [](const Ref<CFType>& w) { return !Is<CFMutableData>(w); }, "data 1"},
        {data, 2, Is<CFMutableData>, "data 2"},
        {const_cast<__CFNull*>(kCFNull), 0, Is<CFNull>, "null"},
    };
    for (const auto& row : rows) {
        const Ref<CFType> w = CFType::NewObject(CFTypeRef{row.ref}, false, row.mutability);
        EXPECT_TRUE(row.check(w)) << row.what << ": " << w->ClassName();
        EXPECT_EQ(w->Handle().p, row.ref) << row.what;
    }
    for (void* ref : {string, array, dict, data}) ::CFRelease(ref);
}

TEST_F(CFTypeTest, NewObjectOfOtherKindsAndOfNil) {
    const Ref<CFType> empty = CFType::NewObject(CFTypeRef{}, true, 0);
    ASSERT_FALSE(empty.IsNil());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->ClassName(), "CoreFoundation.CFType");
    // A kind outside the table (an error) gives a plain wrapper of its kind.
    void* domain = NewPlatformString("Domain");
    void* error = ::CFErrorCreate(nullptr, static_cast<::CFStringRef>(domain), 1, nullptr);
    const Ref<CFType> plain = CFType::NewObject(CFTypeRef{error}, true, 0);
    EXPECT_EQ(plain->ClassName(), "CoreFoundation.CFType");
    EXPECT_EQ(plain->TypeID(), ::CFErrorGetTypeID());
    ::CFRelease(domain);
    // Booleans come back as the shared wrappers.
    EXPECT_EQ(CFType::NewObject(CFTypeRef{const_cast<__CFBoolean*>(kCFBooleanTrue)}, false, 0).Get(),
              CFBoolean::GetTrue().Get());
    EXPECT_EQ(CFType::NewObject(CFTypeRef{const_cast<__CFBoolean*>(kCFBooleanFalse)}, true, 2).Get(),
              CFBoolean::GetFalse().Get());
}

TEST_F(CFTypeTest, OwnershipIsOneCountForTheWrappersLife) {
    void* ref = NewPlatformString("owned");
    const int64_t start = Count(ref);
    {
        const Ref<CFType> retained = CFType::NewObject(CFTypeRef{ref}, false, 0);
        EXPECT_EQ(Count(ref), start + 1);
        EXPECT_EQ(retained->RefCount(), start + 1);
        retained->Retain();
        EXPECT_EQ(Count(ref), start + 2);
        retained->Release();
        EXPECT_EQ(Count(ref), start + 1);
    }
    EXPECT_EQ(Count(ref), start);
    ::CFRetain(ref);
    {
        const Ref<CFType> adopted = CFType::NewObject(CFTypeRef{ref}, true, 0);
        EXPECT_EQ(Count(ref), start + 1);
    }
    EXPECT_EQ(Count(ref), start);
    {
        const Ref<CFType> fromHandle = CFType::FromHandle(static_cast<int64_t>(reinterpret_cast<uintptr_t>(ref)));
        EXPECT_TRUE(fromHandle.IsA<CFString>());
        EXPECT_EQ(Count(ref), start + 1);
    }
    EXPECT_EQ(Count(ref), start);
    ::CFRelease(ref);
}

TEST_F(CFTypeTest, AWrongKindIsRefusedWithBothDescriptions) {
    void* ref = NewPlatformString("text");
    const int64_t start = Count(ref);
    try {
        CFNumber number(CFTypeRef{ref}, false);
        FAIL() << "no exception";
    } catch (const framework::TypeMismatchException& e) {
        const std::string message = e.Message();
        EXPECT_EQ(message.rfind("CFTypeRef &h", 0), 0u) << message;
        EXPECT_NE(message.find(" has ID CFString but CFNumber was expected."), std::string::npos) << message;
        EXPECT_EQ(e.ErrorNumber(), 0);
    }
    EXPECT_EQ(Count(ref), start);
    // Every wrapper class checks its kind.
    const auto refused = [&](auto make) {
        try {
            make();
            return false;
        } catch (const framework::TypeMismatchException& e) {
            return e.Message().find(" has ID CFString but ") != std::string::npos;
        }
    };
    const CFTypeRef text{ref};
    EXPECT_TRUE(refused([&] { CFArray a(text, false); }));
    EXPECT_TRUE(refused([&] { CFMutableArray a(text, false); }));
    EXPECT_TRUE(refused([&] { CFDictionary d(text, false); }));
    EXPECT_TRUE(refused([&] { CFMutableDictionary d(text, false); }));
    EXPECT_TRUE(refused([&] { CFBoolean b(text, false); }));
    EXPECT_TRUE(refused([&] { CFNull n(text, false); }));
    EXPECT_TRUE(refused([&] { CFDate d(text, false); }));
    EXPECT_TRUE(refused([&] { CFData d(text, false); }));
    EXPECT_TRUE(refused([&] { CFMutableData d(text, false); }));
    EXPECT_TRUE(refused([&] { CFBundle b(text, false); }));
    EXPECT_TRUE(refused([&] { CFURL u(text, false); }));
    EXPECT_TRUE(refused([&] { CFUUID u(text, false); }));
    EXPECT_TRUE(refused([&] { CFAttributedString a(text, false); }));
    const Ref<CFNumber> number = New<CFNumber>(Variant(1));
    EXPECT_THROW(CFString(number->Handle(), false), framework::TypeMismatchException);
    EXPECT_THROW(CFMutableString(number->Handle(), false), framework::TypeMismatchException);
    EXPECT_EQ(Count(ref), start);
    // A plain wrapper accepts no reference through its constructor.
    EXPECT_THROW(CFType(CFTypeRef{ref}, false), framework::TypeMismatchException);
    ::CFRelease(ref);
}

TEST_F(CFTypeTest, AnEmptyWrapperAnswersWithoutThePlatform) {
    const Ref<CFString> empty = New<CFString>(CFTypeRef{}, false);
    EXPECT_EQ(Compare(empty, nullptr), 0);
    EXPECT_EQ(empty->TypeID(), 0u);
    EXPECT_EQ(empty->Hash(), 0u);
    EXPECT_EQ(empty->RefCount(), 0);
    EXPECT_EQ(empty->Description(), "");
    empty->Show();
    empty->Retain();
    empty->Release();
    EXPECT_EQ(CFType::TypeDescription(0), "");
    EXPECT_EQ(CFType::TypeDescription(static_cast<uint32_t>(CFString::ClassID())), "CFString");
}

TEST_F(CFTypeTest, EqualityAndIdentity) {
    const Ref<CFType> a = New<CFString>(String("x"));
    const Ref<CFType> b = New<CFString>(String("x"));
    const Ref<CFType> empty = New<CFType>();
    const Ref<CFType> otherEmpty = New<CFString>();
    EXPECT_NE(Compare(a, b), 0);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_FALSE(a->Equals(empty));
    EXPECT_FALSE(empty->Equals(a));
    EXPECT_TRUE(empty->Equals(nullptr));
    EXPECT_TRUE(empty->Equals(otherEmpty));
    const Ref<CFType> same = CFType::NewObject(a->Handle(), false, 0);
    EXPECT_EQ(Compare(a, same), 0);
    EXPECT_NE(Compare(a, nullptr), 0);
    EXPECT_EQ(Compare(nullptr, empty), 0);
    // A boolean equals only a boolean; 1 and 1.0 are equal.
    const Ref<CFType> one = CFTypeFromVariant(Variant(1));
    EXPECT_FALSE(CFBoolean::GetTrue()->Equals(one));
    EXPECT_TRUE(one->Equals(CFTypeFromVariant(Variant(1.0))));
    EXPECT_EQ(a->Description(), "x");
}

TEST_F(CFTypeTest, VariantsBecomeTheirPlatformKind) {
    struct Row {
        Variant value;
        bool (*check)(const Ref<CFType>&);
        const char* what;
    };
    const Row rows[] = {
        {Variant(), [](const Ref<CFType>& w) { return w.IsA<CFNull>() && w->IsEmpty(); }, "Nil"},
        {Variant(int32_t{5}), Is<CFNumber>, "Integer"},
        {Variant(int64_t{1} << 40), Is<CFNumber>, "Int64"},
        {Variant(2.5), Is<CFNumber>, "Double"},
        {Variant(true), [](const Ref<CFType>& w) { return w.Get() == CFBoolean::GetTrue().Get(); }, "Boolean"},
        {Variant(String("s")), Is<CFString>, "String"},
        {Variant(New<framework::Date>()), Is<CFDate>, "Date"},
        {Variant(New<framework::Dictionary>()), Is<CFMutableDictionary>, "Dictionary"},
        {Variant(New<framework::MemoryBlock>(3)), Is<CFData>, "MemoryBlock"},
        {Variant(std::vector<int>{1, 2}), Is<CFMutableArray>, "array"},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.check(CFTypeFromVariant(row.value))) << row.what;
    const Ref<CFType> wrapper = New<CFString>(String("kept"));
    EXPECT_EQ(CFTypeFromVariant(Variant(wrapper)).Get(), wrapper.Get());
    for (const Variant& refused : {Variant(1.5f), Variant(framework::Color(0x123456)),
                                   Variant(reinterpret_cast<void*>(0x10)),
                                   Variant(New<framework::FolderItem>("/tmp"))}) {
        try {
            CFTypeFromVariant(refused);
            ADD_FAILURE() << "no exception for type " << refused.Type();
        } catch (const framework::TypeMismatchException& e) {
            EXPECT_NE(e.Message(), "") << refused.Type();
        }
    }
}

TEST_F(CFTypeTest, StringExtractionChecksTheKindAndKeepsOwnership) {
    void* ref = NewPlatformString("héllo");
    const int64_t start = Count(ref);
    EXPECT_EQ(NotRetainedStringValue(ref), "héllo");
    EXPECT_EQ(RetainedStringValue(ref), "héllo");
    EXPECT_EQ(Count(ref), start);
    EXPECT_EQ(NotRetainedStringValue(nullptr), "");
    void* empty = NewPlatformString("");
    EXPECT_EQ(NotRetainedStringValue(empty), "");
    const Ref<CFNumber> number = New<CFNumber>(Variant(3));
    try {
        NotRetainedStringValue(number->Handle().p);
        FAIL();
    } catch (const framework::TypeMismatchException& e) {
        EXPECT_EQ(e.Message().rfind("CFTypeRef &h", 0), 0u);
        EXPECT_NE(e.Message().find(" has unexpected type CFNumber."), std::string::npos) << e.Message();
    }
    // U+0000 inside the text survives.
    const UInt8 bytes[] = {'a', 0, 'b'};
    void* withNul = const_cast<__CFString*>(::CFStringCreateWithBytes(nullptr, bytes, 3, kCFStringEncodingUTF8, false));
    EXPECT_EQ(NotRetainedStringValue(withNul).Bytes(), std::string("a\0b", 3));
    for (void* r : {ref, empty, withNul}) ::CFRelease(r);
}

TEST_F(CFTypeTest, TheCoreFoundationBundleAndItsConstants) {
    const Ref<CFBundle> bundle = Bundle();
    ASSERT_FALSE(bundle.IsNil());
    EXPECT_EQ(bundle->Identifier(), "com.apple.CoreFoundation");
    EXPECT_NE(bundle.Get(), Bundle().Get());
    EXPECT_EQ(CoreFoundation::kCFAllocatorNull(), static_cast<const void*>(::kCFAllocatorNull));
    EXPECT_TRUE(CFBundle::NewCFBundleFromID("com.example.none").IsNil());
    const Ref<CFBundle> carbon = Carbon::Bundle();
    ASSERT_FALSE(carbon.IsNil());
    EXPECT_EQ(carbon->Identifier(), "com.apple.Carbon");
    EXPECT_EQ(carbon->DataPointerNotRetained("kCFNull"), static_cast<const void*>(&::kCFNull));
    EXPECT_EQ(carbon->DataPointerNotRetained("kNoSuchSymbol"), nullptr);
    EXPECT_EQ(New<CFBundle>(CFTypeRef{}, false)->DataPointerNotRetained("kCFNull"), nullptr);
    EXPECT_NE(carbon->FunctionPointerForName("CFArrayCreate"), nullptr);
}

// A symbol that holds no string is never read as one: "" and no retain.
TEST_F(CFTypeTest, StringPointerRetainedReadsOnlyStringConstants) {
    const Ref<CFBundle> bundle = Bundle();
    for (const char* name : {"kNoSuchConstant", "kCFBooleanTrue", "kCFTypeArrayCallBacks", "CFArrayCreate",
                             "kCFAbsoluteTimeIntervalSince1904", "kCFNull"}) {
        EXPECT_EQ(bundle->StringPointerRetained(name).Value(), "") << name;
    }
    EXPECT_EQ(New<CFBundle>(CFTypeRef{}, false)->StringPointerRetained("kCFNull").Value(), "");
    EXPECT_EQ(CFConstant("kNoSuchConstant").Value(), "");
    // Look-ups in the library also find the C library's symbols.
    for (const char* name : {"close", "error", "stdout", "environ", "__objc_msg_forward2", "NSLog"}) {
        EXPECT_EQ(bundle->StringPointerRetained(name).Value(), "") << name;
    }
}

TEST_F(CFTypeTest, StringConstantsAreRetainedForTheCaller) {
    // (GNUstep's constant strings, such as the error domains, keep no count.)
    void* constant = const_cast<__CFString*>(::kCFStreamPropertyAppendToFile);
    const int64_t start = Count(constant);
    {
        const CFStringRef value = CFConstant("kCFStreamPropertyAppendToFile");
        EXPECT_EQ(value.Get(), constant);
        EXPECT_EQ(value.Value(), "kCFStreamPropertyAppendToFile");
        EXPECT_EQ(Count(constant), start + 1);
    }
    EXPECT_EQ(Count(constant), start);
    EXPECT_EQ(Carbon::Bundle()->StringPointerRetained("kCFErrorDomainPOSIX").Value(), "NSPOSIXErrorDomain");
}

}  // namespace

namespace {

TEST(FunctionAvailability, AsksTheFrameworksExports) {
    EXPECT_TRUE(framework::IsFunctionAvailable("CFStringTrim", "Carbon.framework"));
    EXPECT_TRUE(framework::IsFunctionAvailable("CFArrayCreate", "CoreFoundation"));
    EXPECT_FALSE(framework::IsFunctionAvailable("CFNoSuchFunction", "Carbon.framework"));
    EXPECT_FALSE(framework::IsFunctionAvailable("CFArrayCreate", "NoSuchKit.framework"));
    EXPECT_FALSE(framework::IsFunctionAvailable("", "Carbon.framework"));
}

TEST(FileManager, POSIXPathIsTheNativePath) {
    const auto item = framework::New<framework::FolderItem>("/tmp/a b/c");
    EXPECT_EQ(FileManager::POSIXPath(item), "/tmp/a b/c");
    EXPECT_THROW(FileManager::POSIXPath(nullptr), framework::NilObjectException);
    EXPECT_EQ(FileManager::GetFolderItemFromPOSIXPath("/tmp/x")->NativePath(), "/tmp/x");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
