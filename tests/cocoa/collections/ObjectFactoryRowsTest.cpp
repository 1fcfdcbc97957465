// The object factory with the Foundation wrappers' rows and value kinds,
// GNUstep as the oracle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSProcessInfo.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

using framework::New;
using framework::Ref;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

namespace {

// The pool belongs to the fixture, and the test framework builds a new fixture for each test.
// Autoreleased objects made in a test body therefore stay valid until that test is over, and no
// test has to release them itself.
class FoundationFactory : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// The string comes back autoreleased, so the caller owns nothing and a pool must be in place when
// this is called.
id Str(const char* utf8) { return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", utf8); }
NSUInteger RetainCount(id object) { return Send<NSUInteger>(object, "retainCount"); }

// The class of the wrapper the factory makes, "Nil" for none.
std::string WrapperOf(id object) {
    // The type is asked of the object behind the reference. A subclass such as
    // Cocoa.NSMutableArray therefore shows, although the reference itself is typed as the base
    // class. Nil is answered first, because there would be no object to dereference.
    const Ref<Cocoa::NSObject> wrapper = Cocoa::NSObjectFromNSPtr(object, false, false).ObjectValue<Cocoa::NSObject>();
    return wrapper.IsNil() ? "Nil" : framework::QualifiedTypeName(testsupport::DynamicType(*wrapper));
}

// Later issues add their rows here.
TEST_F(FoundationFactory, RowsOfTheFoundationWrappers) {
    // A row holds a function and not a finished object, so the object is made only when the loop
    // reaches its row.
    struct Row {
        const char* made;
        std::function<id()> make;
        const char* wrapper;
    };
    // Mutable dictionaries, arrays, strings and index sets have wrapper classes of their own, so
    // the mutable and the immutable row differ. Mutable data is the exception: both data rows
    // expect Cocoa.NSData.
    const std::vector<Row> rows = {
        {"mutable dictionary", [] { return Send<id>(CachedClass<"NSMutableDictionary">(), "dictionary"); },
         "Cocoa.NSMutableDictionary"},
        {"dictionary", [] { return Send<id>(CachedClass<"NSDictionary">(), "dictionary"); }, "Cocoa.NSDictionary"},
        {"Boolean number", [] { return Send<id(BOOL)>(CachedClass<"NSNumber">(), "numberWithBool:", YES); },
         "Cocoa.NSNumber"},
        {"integer number", [] { return Send<id(int)>(CachedClass<"NSNumber">(), "numberWithInt:", 5); },
         "Cocoa.NSNumber"},
        {"value", [] { return Send<id(void*)>(CachedClass<"NSValue">(), "valueWithPointer:", nullptr); },
         "Cocoa.NSValue"},
        {"array", [] { return Send<id>(CachedClass<"NSArray">(), "array"); }, "Cocoa.NSArray"},
        {"mutable array", [] { return Send<id>(CachedClass<"NSMutableArray">(), "array"); }, "Cocoa.NSMutableArray"},
        {"string", [] { return Str("text"); }, "Cocoa.NSString"},
        {"mutable string", [] { return Send<id>(CachedClass<"NSMutableString">(), "string"); },
         "Cocoa.NSMutableString"},
        {"null", [] { return Send<id>(CachedClass<"NSNull">(), "null"); }, "Cocoa.NSNull"},
        {"data", [] { return Send<id>(CachedClass<"NSData">(), "data"); }, "Cocoa.NSData"},
        {"mutable data", [] { return Send<id>(CachedClass<"NSMutableData">(), "data"); }, "Cocoa.NSData"},
        {"date", [] { return Send<id>(CachedClass<"NSDate">(), "date"); }, "Cocoa.NSDate"},
        {"process information", [] { return Send<id>(CachedClass<"NSProcessInfo">(), "processInfo"); },
         "Cocoa.NSProcessInfo"},
        {"index set", [] { return Send<id>(CachedClass<"NSIndexSet">(), "indexSet"); }, "Cocoa.NSIndexSet"},
        {"mutable index set", [] { return Send<id>(CachedClass<"NSMutableIndexSet">(), "indexSet"); },
         "Cocoa.NSMutableIndexSet"},
        {"URL", [] { return Send<id(id)>(CachedClass<"NSURL">(), "URLWithString:", Str("http://example.com/")); },
         "Cocoa.NSURL"},
        // No row: locales, errors, locks and plain objects are plain wrappers.
        {"locale", [] { return Send<id>(CachedClass<"NSLocale">(), "systemLocale"); }, "Cocoa.NSObject"},
        {"error",
         [] {
             // The types given to Send must match the method's real signature. The error code is
             // an NSInteger, hence long and the literal 1L, where a plain int could be passed with
             // the wrong width.
             return Send<id(id, long, id)>(CachedClass<"NSError">(), "errorWithDomain:code:userInfo:", Str("d"), 1L,
                                           nullptr);
         },
         "Cocoa.NSObject"},
        {"lock", [] { return Send<id>(Send<id>(CachedClass<"NSLock">(), "new"), "autorelease"); }, "Cocoa.NSObject"},
    };
    for (const Row& row : rows) {
        const id object = row.make();
        // A null object ends the test here, since the comparison below would then say nothing
        // about the row's class.
        ASSERT_NE(object, nullptr) << row.made;
        // Foundation classes are often clusters whose objects belong to a concrete subclass. The
        // message therefore adds the runtime class name, which tells a maintainer what the factory
        // was really given.
        EXPECT_EQ(WrapperOf(object), row.wrapper) << row.made << " (" << object_getClassName(object) << ")";
    }
}

TEST_F(FoundationFactory, ValuesBecomePlatformObjects) {
    // The object outlives its wrapper in the test's pool.
    const auto platform = [](const Variant& v) {
        // The wrapper is a temporary that dies at the end of this statement. The retain happens
        // while it still holds the object, and the autorelease hands that extra reference to the
        // pool, so the counts stay balanced.
        return Send<id>(Send<id>(Cocoa::NSObjectFromVariant(v).ObjectValue<Cocoa::NSObject>()->id(), "retain"),
                        "autorelease");
    };
    // Booleans stay Booleans, a 32-bit integer becomes a 64-bit number.
    const id yes = platform(Variant(true));
    // This compares addresses, not values. The converted Boolean must be the very object
    // numberWithBool: returns, so an integer number that merely equals 1 would fail.
    EXPECT_EQ(yes, Send<id(BOOL)>(CachedClass<"NSNumber">(), "numberWithBool:", YES));
    EXPECT_EQ(Send<long long>(platform(Variant(int32_t{-5})), "longLongValue"), -5);
    EXPECT_EQ(Send<long long>(platform(Variant(INT64_MIN)), "longLongValue"), INT64_MIN);
    // The two extremes show that no sign or width is lost. UINT64_MAX pushed through a signed
    // 64-bit integer would come back as -1.
    EXPECT_EQ(Send<unsigned long long>(platform(Variant(UINT64_MAX)), "unsignedLongLongValue"), UINT64_MAX);
    EXPECT_EQ(Send<double>(platform(Variant(2.5)), "doubleValue"), 2.5);
    // The bytes C3 A4 are one character in UTF-8. Were they taken as two single-byte characters,
    // the string would have five characters instead of four and the comparison would fail.
    EXPECT_TRUE(Send<BOOL(id)>(platform(Variant("K\xC3\xA4se")), "isEqualToString:", Str("K\xC3\xA4se")));
    // NSNull has one shared instance, so comparing addresses is enough.
    EXPECT_EQ(platform(Variant()), Send<id>(CachedClass<"NSNull">(), "null"));

    auto block = New<framework::MemoryBlock>(3);
    // The leading zero byte shows that the length comes from the block and not from a search for a
    // terminator, which would give 0 instead of 3.
    block->Data()[0] = 0;
    block->Data()[1] = 0xFF;
    block->Data()[2] = 7;
    const id data = platform(Variant(block));
    ASSERT_EQ(Send<NSUInteger>(data, "length"), 3u);
    // The bytes are read as unsigned, since 0xFF read through a signed char would be -1 and never
    // equal 255.
    EXPECT_EQ(static_cast<const uint8_t*>(Send<const void*>(data, "bytes"))[1], 0xFF);

    // 29 February is day 59 of the year counted from zero (31 + 28). 946684800 for the start of
    // 2000, plus 59 * 86400, plus 43200 for noon, gives 951825600.
    const auto date = New<framework::Date>(2000, 2, 29, 12, 0, 0, 0.0);
    EXPECT_EQ(Send<double>(platform(Variant(date)), "timeIntervalSince1970"), 951825600.0);
    // The last argument is the offset from GMT in hours. 13:00 at +1 is the same instant as 12:00
    // at 0, so the expected seconds do not change.
    const auto paris = New<framework::Date>(2000, 2, 29, 13, 0, 0, 1.0);
    EXPECT_EQ(Send<double>(platform(Variant(paris)), "timeIntervalSince1970"), 951825600.0);

    // Foundation arrays cannot hold nil, so the empty third element needs an object to stand in
    // its slot. The count of 3 shows that it is not dropped.
    const id array = platform(Variant(std::vector<Variant>{Variant(1), Variant("two"), Variant()}));
    // The count is asserted first, because objectAtIndex: raises an exception for an index beyond
    // the end.
    ASSERT_EQ(Send<NSUInteger>(array, "count"), 3u);
    EXPECT_TRUE(Send<BOOL(id)>(Send<id(NSUInteger)>(array, "objectAtIndex:", 1), "isEqualToString:", Str("two")));

    auto dictionary = New<framework::Dictionary>();
    dictionary->Value("n", 1);
    // An integer key next to a string key: both must survive, which the count of 2 checks.
    dictionary->Value(2, "two");
    const id platformDictionary = platform(Variant(dictionary));
    ASSERT_EQ(Send<NSUInteger>(platformDictionary, "count"), 2u);
    EXPECT_EQ(Send<long long>(Send<id(id)>(platformDictionary, "objectForKey:", Str("n")), "longLongValue"), 1);

    // What no row converts.
    EXPECT_THROW(Cocoa::NSObjectFromVariant(Variant(framework::String::FromBytes("x"))),
                 framework::UnsupportedFormatException);
    // Width matters here: the double 2.5 above converts, but a single does not. The exception type
    // differs from that of the byte string before it, so callers can tell the two cases apart.
    EXPECT_THROW(Cocoa::NSObjectFromVariant(Variant(1.5f)), framework::TypeMismatchException);
    // Colours are AppKit's: a program without the AppKit wrappers cannot convert them.
    EXPECT_THROW(Cocoa::NSObjectFromVariant(Variant(framework::Color(1, 2, 3))), framework::TypeMismatchException);
}

TEST_F(FoundationFactory, CollectionsBackToFrameworkValues) {
    const id dictionary = Send<id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(id, id)>(dictionary, "setObject:forKey:", Str("lower"), Str("a"));
    // The keys "a" and "A" differ only in case. A target that folds case would let one overwrite
    // the other and end with two entries instead of three.
    Send<void(id, id)>(dictionary, "setObject:forKey:", Str("upper"), Str("A"));
    Send<void(id, id)>(dictionary, "setObject:forKey:", Send<id>(CachedClass<"NSArray">(), "array"), Str("list"));
    const Variant value = Cocoa::NSObjectFromNSPtr(dictionary, false, false).ObjectValue<Cocoa::NSObject>()->VariantValue();
    const auto converted = value.ObjectValue<NativeSubclass::DictionaryCaseSensitive>();
    EXPECT_EQ(converted->Count(), 3);
    EXPECT_EQ(converted->Value("a").StringValue(), "lower");
    EXPECT_EQ(converted->Value("A").StringValue(), "upper");
    EXPECT_TRUE(converted->Value("list").IsArray());
}

TEST_F(FoundationFactory, SelfContainingCollectionsAreRefused) {
    const std::string kMessage = "A collection that contains itself cannot be converted.";
    // Only InvalidArgumentException counts as a refusal, and its text must match exactly. Any
    // other exception leaves the lambda and fails the test.
    const auto expectRefused = [&](const std::function<void()>& body) {
        try {
            body();
            ADD_FAILURE() << "a collection inside itself was converted";
        } catch (const framework::InvalidArgumentException& e) {
            EXPECT_EQ(e.Message(), kMessage);
        }
    };

    // Framework side: a dictionary holding itself, directly and through an array.
    auto direct = New<framework::Dictionary>();
    direct->Value("self", direct);
    expectRefused([&] { Cocoa::NSObjectFromVariant(Variant(direct)); });
    direct->Remove("self");  // breaks the cycle, so the dictionary can go
    auto outer = New<framework::Dictionary>();
    // Here the cycle runs through a second kind of collection: dictionary, array, then the same
    // dictionary. The check has to follow both kinds to notice it.
    outer->Value("list", Variant(std::vector<Variant>{Variant(1), Variant(outer)}));
    expectRefused([&] { Cocoa::NSObjectFromVariant(Variant(outer)); });
    outer->Remove("list");

    // One dictionary met twice, not inside itself, converts.
    auto shared = New<framework::Dictionary>();
    shared->Value("k", 1);
    auto twice = New<framework::Dictionary>();
    twice->Value("first", shared);
    // The shared dictionary is reached under "first" and again inside the array under "second".
    // Refusing every collection already seen would be too strict; only one that is still being
    // converted further up may be refused.
    twice->Value("second", Variant(std::vector<Variant>{Variant(shared)}));
    const auto converted = Cocoa::NSObjectFromVariant(Variant(twice)).ObjectValue<Cocoa::NSObject>();
    EXPECT_EQ(Send<NSUInteger>(converted->id(), "count"), 2u);

    // Platform side: an array holding itself.
    const id array = Send<id>(CachedClass<"NSMutableArray">(), "array");
    // A Foundation array retains what is added to it, so it now keeps itself alive. Emptying it
    // further down ends that as well as the cycle.
    Send<void(id)>(array, "addObject:", array);
    const auto wrapper = Cocoa::NSObjectFromNSPtr(array, false, false).ObjectValue<Cocoa::NSObject>();
    expectRefused([&] { wrapper->VariantValue(); });
    Send<void>(array, "removeAllObjects");
    // The same wrapper is asked again after its refusal. It must read the array as it is now, and
    // the failed attempt must leave nothing behind that blocks a later one.
    const Variant empty = wrapper->VariantValue();
    EXPECT_EQ(empty.Array().Count(), 0u);
}

TEST_F(FoundationFactory, OneReferencePerWrapper) {
    // The autorelease only schedules a release for when the pool ends, so it does not alter the
    // retain count while the test measures it. The value needs more than 32 bits, which also
    // checks that it comes back whole.
    const id number = Send<id>(Send<id(long long)>(Send<id>(CachedClass<"NSNumber">(), "alloc"), "initWithLongLong:",
                                                   1234567890123LL),
                               "autorelease");
    const NSUInteger before = RetainCount(number);
    {
        // The inner block limits the wrapper's life. It adds one reference while it exists, and
        // the count after the block shows that this one, and any taken while reading the value,
        // has been given back.
        const Variant wrapped = Cocoa::NSObjectFromNSPtr(number, false, false);
        EXPECT_EQ(RetainCount(number), before + 1);
        EXPECT_EQ(wrapped.ObjectValue<Cocoa::NSObject>()->VariantValue().Int64Value(), 1234567890123LL);
    }
    EXPECT_EQ(RetainCount(number), before);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
