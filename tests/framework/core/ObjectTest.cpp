/*
 * Checks counted references to objects: use through nil, sharing, casts and weak references. A
 * small family of classes with two siblings under one base gives the casts something to accept and
 * something to refuse.
 */
#include <gtest/gtest.h>

#include "framework/core/Object.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

struct Shape : Object {
    virtual ~Shape() = default;
    int sides = 0;
};
struct Square : Shape {
    Square() { sides = 4; }
};
struct Circle : Shape {};

}  // namespace

TEST(Object, MemberUseThroughNilRaisesNilObjectException) {
    Ref<Shape> nil;
    EXPECT_TRUE(nil.IsNil());
    EXPECT_THROW((void)nil->sides, NilObjectException);
    EXPECT_THROW((void)*nil, NilObjectException);
    Ref<Shape> made = New<Square>();
    EXPECT_EQ(made->sides, 4);
}

TEST(Object, ReferencesShareOneCountedObject) {
    Ref<Square> a = New<Square>();
    Ref<Shape> b = a;
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_TRUE(a == b);
    // Equality means the same object; another Square with equal fields does not match.
    EXPECT_FALSE(a == New<Square>());
    EXPECT_TRUE(Ref<Shape>() == nullptr);
}

TEST(Object, CheckedCastRaisesForAnotherClassAndKeepsNil) {
    Ref<Shape> s = New<Square>();
    EXPECT_EQ(s.Cast<Square>()->sides, 4);
    // The siblings share only their base. Cast raises for the wrong one, while As below answers
    // nil for the same question.
    EXPECT_THROW(s.Cast<Circle>(), IllegalCastException);
    EXPECT_TRUE(Ref<Shape>().Cast<Circle>().IsNil());
    EXPECT_TRUE(s.As<Circle>().IsNil());
    EXPECT_TRUE(s.IsA<Shape>());
}

TEST(Object, WeakRefDoesNotKeepItsObjectAlive) {
    WeakRef<Shape> w;
    {
        Ref<Square> s = New<Square>();
        w = WeakRef<Shape>(s);
        EXPECT_TRUE(w.IsAlive());
        EXPECT_EQ(w.Value()->sides, 4);
    }
    // The block above held the only counted reference, so the object went with it.
    EXPECT_FALSE(w.IsAlive());
    EXPECT_TRUE(w.Value().IsNil());
    EXPECT_THROW((void)w.Value()->sides, NilObjectException);
}

TEST(Object, ClassNameIsQualifiedWithPoints) {
    Ref<Shape> s = New<Square>();
    EXPECT_NE(s->ClassName().find("Square"), std::string::npos);
    EXPECT_EQ(s->ClassName().find("::"), std::string::npos);
}

}  // namespace HOSTBIND_TEST_UNIT
