// Shared by the runtime tests: a fixture with an autorelease pool, value
// structures with GNUstep's layout, and small object factories.
#pragma once

#include <gtest/gtest.h>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/TypeEncoding.h"

namespace objctest {

using platform::objc::NSInteger;
using platform::objc::NSUInteger;

struct Point {
    double x, y;
};
struct Size {
    double width, height;
};
struct Rect {
    Point origin;
    Size size;
};
struct Range {
    NSUInteger location, length;
};
// NSAffineTransformStruct: 48 bytes, the "larger than 32" case.
struct Transform {
    double m11, m12, m21, m22, tX, tY;
};

class ObjcTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// Autoreleased objects of GNUstep.
id MakeMutableArray();
id MakeString(const char* utf8);
id MakeNumberWithLong(long value);
// Retain count as GNUstep reports it.
NSUInteger RetainCount(id object);

}  // namespace objctest

template <>
struct platform::objc::StructEncoding<objctest::Rect> {
    static constexpr const char* value = "{_NSRect={_NSPoint=dd}{_NSSize=dd}}";
};
template <>
struct platform::objc::StructEncoding<objctest::Range> {
    static constexpr const char* value = "{_NSRange=QQ}";
};
