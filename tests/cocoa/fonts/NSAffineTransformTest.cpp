// Affine transforms against cairo's matrices on the same coefficients, the
// measured cases, and the arguments that count as Nil.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "tests/cocoa/WrapperChecks.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAffineTransform;
using Matrix = Cocoa::NSAffineTransform::TransformMatrix;
using framework::Ref;

// The platform's structure and cairo's matrix share their layout:
// m11 = xx, m12 = yx, m21 = xy, m22 = yy, tX = x0, tY = y0.
cairo_matrix_t TransformToCairo(const Matrix& m) { return {m.m11, m.m12, m.m21, m.m22, m.tX, m.tY}; }

// Each cairo field is paired by position, so m12 goes with yx and m21 with xy; swapping them would
// compare a matrix with its transpose and fail on every sheared case. The tolerance is absolute,
// which suits coefficients no larger than a few tens.
void TransformExpectNear(const Matrix& actual, const cairo_matrix_t& expected) {
    EXPECT_NEAR(actual.m11, expected.xx, 1e-12);
    EXPECT_NEAR(actual.m12, expected.yx, 1e-12);
    EXPECT_NEAR(actual.m21, expected.xy, 1e-12);
    EXPECT_NEAR(actual.m22, expected.yy, 1e-12);
    EXPECT_NEAR(actual.tX, expected.x0, 1e-12);
    EXPECT_NEAR(actual.tY, expected.y0, 1e-12);
}

// Matrix(m) replaces all six coefficients of the new transform, so nothing of its starting state
// is left. Each call gives a separate object, which the caller can change freely.
Ref<NSAffineTransform> TransformWith(const Matrix& m) {
    auto t = NSAffineTransform::Create();
    t->Matrix(m);
    return t;
}

// Every row applies one operation to the wrapper and to cairo from the same start. cairo's rotate,
// scale and translate act before the matrix already there, so a wrapper that put them after it
// would fail.
TEST(NSAffineTransformTest, OperationsMatchCairo) {
    // The coefficients all differ, so a swapped pair shows up. The determinant is 1.5 * 2 - (-0.25
    // * 0.75) = 3.1875, which lets the invert row work.
    const Matrix start{1.5, -0.25, 0.75, 2, 10, -3};
    const Matrix other{0.5, 1, -1, 0.5, 4, 7};
    struct Case {
        const char* name;
        std::function<void(NSAffineTransform&)> wrapper;
        std::function<void(cairo_matrix_t&)> cairo;
    };
    const std::vector<Case> cases = {
        {"rotate degrees", [](NSAffineTransform& t) { t.RotateByDegrees(30); },
         [](cairo_matrix_t& m) { cairo_matrix_rotate(&m, std::numbers::pi / 6); }},
        {"rotate radians", [](NSAffineTransform& t) { t.RotateByRadians(-1.25); },
         [](cairo_matrix_t& m) { cairo_matrix_rotate(&m, -1.25); }},
        {"scale", [](NSAffineTransform& t) { t.Scale(2.5); }, [](cairo_matrix_t& m) { cairo_matrix_scale(&m, 2.5, 2.5); }},
        {"scale x y", [](NSAffineTransform& t) { t.Scale(2, -3); },
         [](cairo_matrix_t& m) { cairo_matrix_scale(&m, 2, -3); }},
        {"translate", [](NSAffineTransform& t) { t.Translate(10, -5); },
         [](cairo_matrix_t& m) { cairo_matrix_translate(&m, 10, -5); }},
        {"invert", [](NSAffineTransform& t) { t.Invert(); }, [](cairo_matrix_t& m) { cairo_matrix_invert(&m); }},
        {"append", [&](NSAffineTransform& t) { t.Append(TransformWith(other)); },
         [&](cairo_matrix_t& m) {
             // cairo_matrix_multiply applies its first operand first, so appending puts the
             // receiver's matrix in a and the other in b. The new tX is 10 * 0.5 + -3 * -1 + 4 =
             // 12.
             const cairo_matrix_t b = TransformToCairo(other), a = m;
             cairo_matrix_multiply(&m, &a, &b);
         }},
        {"prepend", [&](NSAffineTransform& t) { t.Prepend(TransformWith(other)); },
         [&](cairo_matrix_t& m) {
             // The operands are the other way round from the append row: the other matrix acts
             // first. The new tX is 4 * 1.5 + 7 * 0.75 + 10 = 21.25, so the two rows can't pass
             // with the same order.
             const cairo_matrix_t a = TransformToCairo(other), b = m;
             cairo_matrix_multiply(&m, &a, &b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each row keeps the operations from piling up.
        auto t = TransformWith(start);
        cairo_matrix_t expected = TransformToCairo(start);
        c.wrapper(*t);
        c.cairo(expected);
        TransformExpectNear(t->Matrix(), expected);
        // Points and sizes go through the same coefficients.
        double x = 3.5, y = -2;
        // cairo writes its results over x and y, so the wrapper gets the input as literals again.
        cairo_matrix_transform_point(&expected, &x, &y);
        const Cocoa::NSPoint p = t->Transform(Cocoa::NSPoint{3.5, -2});
        EXPECT_NEAR(p.x, x, 1e-12);
        EXPECT_NEAR(p.y, y, 1e-12);
        double w = 4, h = 6;
        // The distance form leaves out the translation: a size is scaled and sheared but not moved
        // by tX and tY.
        cairo_matrix_transform_distance(&expected, &w, &h);
        const Cocoa::NSSize s = t->Transform(Cocoa::NSSize{4, 6});
        EXPECT_NEAR(s.width, w, 1e-12);
        EXPECT_NEAR(s.height, h, 1e-12);
    }
}

TEST(NSAffineTransformTest, MeasuredCases) {
    auto rotated = NSAffineTransform::Create();
    rotated->RotateByDegrees(90);
    const Cocoa::NSPoint p = rotated->Transform(Cocoa::NSPoint{1, 0});
    // The cosine of pi / 2 in doubles is about 6e-17 rather than 0, because pi itself is rounded.
    EXPECT_NEAR(p.x, 6e-17, 1e-16);
    EXPECT_DOUBLE_EQ(p.y, 1);

    auto t = NSAffineTransform::Create();
    t->Scale(2, 3);
    t->Translate(10, -5);
    // The later translation acts before the scale, so its offsets are scaled: 10 * 2 = 20 and -5 *
    // 3 = -15.
    TransformExpectNear(t->Matrix(), {2, 0, 0, 3, 20, -15});

    auto m = TransformWith({1, 2, 3, 4, 5, 6});
    const Cocoa::NSPoint q = m->Transform(Cocoa::NSPoint{1, 1});
    // x = 1 * 1 + 3 * 1 + 5 = 9 and y = 2 * 1 + 4 * 1 + 6 = 12.
    EXPECT_DOUBLE_EQ(q.x, 9);
    EXPECT_DOUBLE_EQ(q.y, 12);
    m->Invert();
    // The determinant is 1 * 4 - 2 * 3 = -2, so m11 = 4 / -2 = -2 and m21 = -3 / -2 = 1.5.
    TransformExpectNear(m->Matrix(), {-2, 1, 1.5, -0.5, 1, -2});

    // A singular transform has no inverse: it stays as it was.
    const Matrix singular{1, 2, 2, 4, 3, 5};
    // The determinant is 1 * 4 - 2 * 2 = 0.
    auto s = TransformWith(singular);
    s->Invert();
    TransformExpectNear(s->Matrix(), TransformToCairo(singular));
}

TEST(NSAffineTransformTest, MatrixRoundTripsBitForBit) {
    // These values would show a trip through float or text, or a lost sign: 1e-300 underflows in a
    // float, and the last is one step above 1.
    const Matrix odd{0.1, -std::numbers::pi, 1e-300, -0.0, 123456789.123456789, std::nextafter(1.0, 2.0)};
    auto t = TransformWith(odd);
    const Matrix back = t->Matrix();
    // Bytes are compared because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &odd, sizeof odd), 0);
    t->Matrix(back);
    const Matrix again = t->Matrix();
    EXPECT_EQ(std::memcmp(&again, &odd, sizeof odd), 0);
}

TEST(NSAffineTransformTest, ConstructionAndNilArguments) {
    // Each construction makes a transform of its own, held once.
    NSAffineTransform constructed;
    EXPECT_NE(constructed.id(), nullptr);
    TransformExpectNear(constructed.Matrix(), {1, 0, 0, 1, 0, 0});
    auto a = NSAffineTransform::Create();
    auto b = NSAffineTransform::Create();
    EXPECT_NE(a->id(), b->id());
    // The reference is moved in, so the test keeps none of its own that would add to the count.
    wrapperchecks::ExpectSoleReference(std::move(a), "Create");
    wrapperchecks::ExpectSoleReference(framework::New<NSAffineTransform>(), "Constructor");

    const Matrix start{2, 0, 0, 3, 1, 1};
    // Nil comes in two forms: a Ref that holds no wrapper, and a wrapper whose platform object is
    // nil. Both must act alike as arguments.
    const std::vector<Ref<NSAffineTransform>> nils = {Ref<NSAffineTransform>(),
                                                       wrapperchecks::WrapperOfNil<NSAffineTransform>()};
    for (const auto& nil : nils) {
        auto t = TransformWith(start);
        t->Append(nil);
        t->Prepend(nil);
        EXPECT_TRUE(t->InitWithTransform(nil).IsNil());
        // One check after the three calls shows that none of them touched the receiver.
        TransformExpectNear(t->Matrix(), TransformToCairo(start));
        EXPECT_TRUE(t->Transform(Ref<Cocoa::NSBezierPath>()).IsNil());
    }

    // The receiver takes the other's coefficients and keeps its object.
    auto target = TransformWith(start);
    const Matrix source{0.5, 1, -1, 0.5, 4, 7};
    auto result = target->InitWithTransform(TransformWith(source));
    ASSERT_FALSE(result.IsNil());
    EXPECT_EQ(result->id(), target->id());
    TransformExpectNear(target->Matrix(), TransformToCairo(source));

    Ref<NSAffineTransform> nilSelf;
    wrapperchecks::ExpectNilObject([&] { nilSelf->Invert(); }, "");
}

TEST(NSAffineTransformTest, TransformsPaths) {
    auto path = Cocoa::NSBezierPath::bezierPathWithRect({{1, 2}, {3, 4}});
    auto t = NSAffineTransform::Create();
    t->Translate(10, 20);
    t->Scale(2);
    auto moved = t->Transform(path);
    ASSERT_FALSE(moved.IsNil());
    EXPECT_NE(moved->id(), path->id());
    const Cocoa::NSRect r = moved->bounds();
    // The scale was added last and so acts first: x = 1 * 2 + 10 = 12 and y = 2 * 2 + 20 = 24. The
    // size only doubles, from 3 by 4 to 6 by 8.
    EXPECT_DOUBLE_EQ(r.origin.x, 12);
    EXPECT_DOUBLE_EQ(r.origin.y, 24);
    EXPECT_DOUBLE_EQ(r.size.width, 6);
    EXPECT_DOUBLE_EQ(r.size.height, 8);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
