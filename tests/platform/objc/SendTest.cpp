/*
 * Sends messages to real GNUstep objects through Send and checks that arguments and results
 * survive the trip for each kind of value: integers, floating point, pointers, objects and
 * structures. The function type given to Send decides how the call is made, so a test passes when
 * that type matches the method's real declaration. Objects come mostly from factory methods and
 * are autoreleased into the fixture's pool, which keeps them alive until the test ends. The later
 * tests cover the lookups that sends rest on: selectors, classes by name and the class chain.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "ObjcTestSupport.h"
#include "platform/objc/Runtime.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;
using namespace objctest;

namespace {

using SendTest = ObjcTest;

// The class object itself as receiver, for the factory methods below.
id NumberClass() { return AsId(CachedClass<"NSNumber">()); }

TEST_F(SendTest, VoidBoolAndIntegerResults) {
    id array = MakeMutableArray();
    id item = MakeString("item");
    // The selector may be given as text or as a cached Sel; the two lines reach the same method.
    Send<void(id)>(array, "addObject:", item);
    Send<void(id)>(array, Sel<"addObject:">(), MakeString("other"));
    EXPECT_EQ(Send<NSUInteger>(array, "count"), 2u);
    EXPECT_EQ(Send<BOOL(id)>(array, "containsObject:", item), YES);
    EXPECT_EQ(Send<BOOL(id)>(array, "containsObject:", MakeString("absent")), NO);
    EXPECT_EQ(Send<id(NSUInteger)>(array, "objectAtIndex:", 0), item);
}

TEST_F(SendTest, IntegerArgumentsAndResultsKeepTheirWidth) {
    // The two limits use the full 64 bits, so a result cut to 32 bits on the way would differ.
    for (const long value : {0L, -1L, 42L, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()}) {
        id number = Send<id(long long)>(NumberClass(), "numberWithLongLong:", value);
        EXPECT_EQ(Send<long long>(number, "longLongValue"), value);
    }
    // A negative narrow value shows whether the sign survives: the byte of -5 read as unsigned
    // would come back as 251.
    id negative = Send<id(signed char)>(NumberClass(), "numberWithChar:", static_cast<signed char>(-5));
    EXPECT_EQ(Send<signed char>(negative, "charValue"), -5);
    EXPECT_EQ(Send<int>(negative, "intValue"), -5);
    // The largest unsigned value has the same bits as -1, so it would expose a signed reading.
    id wide = Send<id(unsigned long long)>(NumberClass(), "numberWithUnsignedLongLong:",
                                           std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(Send<unsigned long long>(wide, "unsignedLongLongValue"),
              std::numeric_limits<unsigned long long>::max());
}

TEST_F(SendTest, FloatAndDoubleTravelInTheirOwnWidth) {
    // A method declared with float reads a single-precision register: the
    // signature converts the double literal on the caller's side.
    id f = Send<id(float)>(NumberClass(), "numberWithFloat:", 1.5);
    EXPECT_FLOAT_EQ(Send<float>(f, "floatValue"), 1.5f);
    id d = Send<id(double)>(NumberClass(), "numberWithDouble:", 0.1);
    EXPECT_DOUBLE_EQ(Send<double>(d, "doubleValue"), 0.1);
    // Asking a double for its float rounds 0.1 to single precision, so the comparison is with
    // 0.1f.
    EXPECT_FLOAT_EQ(Send<float>(d, "floatValue"), 0.1f);
}

TEST_F(SendTest, PointerAndObjectResults) {
    id text = MakeString("h\xC3\xA9llo");
    EXPECT_STREQ(Send<const char*>(text, "UTF8String"), "h\xC3\xA9llo");
    id upper = Send<id>(text, "uppercaseString");
    // The accented letter is two bytes in UTF-8, C3 A9, and its capital is C3 89: the text was
    // handled as characters, not bytes.
    EXPECT_STREQ(Send<const char*>(upper, "UTF8String"), "H\xC3\x89LLO");
    EXPECT_EQ(Send<Class>(text, "class"), object_getClass(text));
}

// How a structure is passed and returned depends on its size and field types, so the test takes 16
// bytes of integers, 16 and 32 bytes of doubles, and 48 bytes.
TEST_F(SendTest, StructuresOfSixteenThirtyTwoAndMoreBytes) {
    id valueClass = AsId(CachedClass<"NSValue">());
    const Range range{7, 11};
    const Range gotRange = Send<Range>(Send<id(Range)>(valueClass, "valueWithRange:", range), "rangeValue");
    EXPECT_EQ(gotRange.location, 7u);
    EXPECT_EQ(gotRange.length, 11u);

    const Point point{-1.25, 2.5};
    const Point gotPoint = Send<Point>(Send<id(Point)>(valueClass, "valueWithPoint:", point), "pointValue");
    EXPECT_EQ(gotPoint.x, -1.25);
    EXPECT_EQ(gotPoint.y, 2.5);

    const Rect rect{{1, 2}, {30, 40}};
    const Rect gotRect = Send<Rect>(Send<id(Rect)>(valueClass, "valueWithRect:", rect), "rectValue");
    // Comparing bytes is sound because the structure is four doubles without padding, and the
    // values should come back bit for bit.
    EXPECT_EQ(std::memcmp(&gotRect, &rect, sizeof rect), 0);

    id transform = Send<id>(CachedClass<"NSAffineTransform">(), "transform");
    const Transform t{2, 0.5, -0.5, 3, 10, -20};
    Send<void(Transform)>(transform, "setTransformStruct:", t);
    const Transform got = Send<Transform>(transform, "transformStruct");
    EXPECT_EQ(std::memcmp(&got, &t, sizeof t), 0);
}

// A message to nil must yield zero for structures too, not just for what fits a register;
// otherwise the caller would read whatever its result memory held.
TEST_F(SendTest, NilReceiverAnswersZeroOfEveryKind) {
    Send<void(id)>(nullptr, "addObject:", MakeString("x"));
    EXPECT_EQ(Send<id>(nullptr, "lastObject"), nullptr);
    EXPECT_EQ(Send<BOOL>(nullptr, "boolValue"), NO);
    EXPECT_EQ(Send<long long>(nullptr, "longLongValue"), 0);
    EXPECT_EQ(Send<double>(nullptr, "doubleValue"), 0.0);
    EXPECT_EQ(Send<float>(Class{}, "floatValue"), 0.0f);
    const Rect rect = Send<Rect>(nullptr, "rectValue");
    EXPECT_EQ(rect.size.width, 0.0);
    const Transform t = Send<Transform>(nullptr, "transformStruct");
    EXPECT_EQ(t.tY, 0.0);
}

TEST_F(SendTest, CachedAndRegisteredSelectorsAreTheSame) {
    EXPECT_EQ(Sel<"count">(), Selector("count"));
    // Selectors of one name can be distinct pointers in this runtime when they carry different
    // types, so equality is asked of sel_isEqual.
    EXPECT_TRUE(sel_isEqual(Sel<"objectAtIndex:">(), sel_registerName("objectAtIndex:")));
    EXPECT_EQ(Selector(nullptr), nullptr);
}

TEST(RuntimeLookup, ClassesByName) {
    EXPECT_EQ(ClassNamed("NSArray"), objc_lookUpClass("NSArray"));
    EXPECT_EQ(CachedClass<"NSArray">(), ClassNamed("NSArray"));
    EXPECT_EQ(ClassNamed("NoSuchClassAnywhere"), nullptr);
    // A missing class is an ordinary answer for the cached lookup as well, not an error.
    EXPECT_EQ(CachedClass<"NoSuchClassAnywhere">(), nullptr);
    EXPECT_EQ(ClassNamed(nullptr), nullptr);
}

TEST_F(SendTest, ClassNameChainRunsFromTheObjectToTheRoot) {
    id array = MakeMutableArray();
    const auto chain = ClassNameChain(array);
    // The concrete class behind an array is GNUstep's own choice, so the test fixes the two ends
    // of the chain and a minimum length, not the exact list.
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain.front(), object_getClassName(array));
    EXPECT_EQ(chain.back(), "NSObject");
    EXPECT_NE(std::find(chain.begin(), chain.end(), "NSArray"), chain.end());
    EXPECT_TRUE(IsKindOfClassNamed(array, "NSMutableArray"));
    // Class names are compared with regard to case.
    EXPECT_FALSE(IsKindOfClassNamed(array, "nsarray"));
    EXPECT_TRUE(ClassNameChain(nullptr).empty());
    EXPECT_FALSE(IsKindOfClassNamed(nullptr, "NSObject"));
}

TEST_F(SendTest, ClassAndSelectorFromPlatformStrings) {
    EXPECT_EQ(ClassFromString(MakeString("NSDictionary")), CachedClass<"NSDictionary">());
    EXPECT_EQ(ClassFromString(MakeString("NoSuchClassAnywhere")), nullptr);
    EXPECT_EQ(ClassFromString(nullptr), nullptr);
    // The selector is turned back into its name, so the check does not depend on which pointer
    // stands for it.
    EXPECT_EQ(SelectorName(SelectorFromString(MakeString("objectForKey:"))), "objectForKey:");
    EXPECT_EQ(SelectorFromString(nullptr), nullptr);
    EXPECT_EQ(SelectorName(nullptr), "");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
