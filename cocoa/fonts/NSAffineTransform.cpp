/*
 * Wraps the platform's affine transform by sending each operation to the underlying object; no
 * copy of the matrix is kept here, so changes made through one wrapper show in any other wrapper
 * of the same object. Mutators change the object in place, while the Transform overloads return a
 * converted point, size or path. An absent transform given to Append or Prepend leaves the matrix
 * alone.
 */
#include "cocoa/fonts/NSAffineTransform.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/fonts/NSBezierPath.h"

namespace Cocoa {

using framework::Ref;

namespace {

using TransformStruct = NSAffineTransform::TransformMatrix;
// The structure is passed and returned by value in messages, so its size must agree with the
// platform's six 8-byte numbers.
static_assert(sizeof(TransformStruct) == 48);

// Programs may load the class late: no cache.
Class TransformClass() { return NSClassFromString(framework::String("NSAffineTransform")); }

}  // namespace

NSAffineTransform::NSAffineTransform()
    : NSObject(SendRetainedObject<::id>(TransformClass(), Sel<"transform">()), true) {}

Ref<NSAffineTransform> NSAffineTransform::Create() {
    return SendRetained<NSAffineTransform, ::id>(TransformClass(), Sel<"transform">());
}

// Appending applies `other` after the current transform: with a translation by 10 and an appended
// scale of 2, x = 1 becomes 11, then 22.
void NSAffineTransform::Append(const Ref<NSAffineTransform>& other) {
    const ::id object = Optional(other);
    if (object == nullptr) return;
    SendInPool<void(::id)>(id(), Sel<"appendTransform:">(), object);
}

void NSAffineTransform::Concat() { SendInPool<void>(id(), Sel<"concat">()); }

// Overwrites this object's matrix with that of `other` and returns a further wrapper of the same
// object, not a copy. An absent `other` gives Nil and changes nothing.
Ref<NSAffineTransform> NSAffineTransform::InitWithTransform(const Ref<NSAffineTransform>& other) {
    const ::id self = id();
    const ::id object = Optional(other);
    if (object == nullptr) return Ref<NSAffineTransform>();
    Send<void(TransformStruct)>(self, Sel<"setTransformStruct:">(), Send<TransformStruct>(object, Sel<"transformStruct">()));
    // Ownership is false because `self` was borrowed from this wrapper and no retained reference
    // was obtained for the new one.
    return framework::New<NSAffineTransform>(self, false);
}

void NSAffineTransform::Invert() { SendInPool<void>(id(), Sel<"invert">()); }

NSAffineTransform::TransformMatrix NSAffineTransform::Matrix() { return Send<TransformStruct>(id(), Sel<"transformStruct">()); }

void NSAffineTransform::Matrix(const TransformMatrix& matrix) {
    Send<void(TransformStruct)>(id(), Sel<"setTransformStruct:">(), matrix);
}

// Prepending applies `other` first: with the same translation by 10 and scale of 2, x = 1 becomes
// 2, then 12.
void NSAffineTransform::Prepend(const Ref<NSAffineTransform>& other) {
    const ::id object = Optional(other);
    if (object == nullptr) return;
    SendInPool<void(::id)>(id(), Sel<"prependTransform:">(), object);
}

void NSAffineTransform::RotateByDegrees(double angle) {
    Send<void(double)>(id(), Sel<"rotateByDegrees:">(), angle);
}
void NSAffineTransform::RotateByRadians(double angle) {
    Send<void(double)>(id(), Sel<"rotateByRadians:">(), angle);
}
void NSAffineTransform::Scale(double factor) { Send<void(double)>(id(), Sel<"scaleBy:">(), factor); }
void NSAffineTransform::Scale(double x, double y) {
    Send<void(double, double)>(id(), Sel<"scaleXBy:yBy:">(), x, y);
}
void NSAffineTransform::Set() { SendInPool<void>(id(), Sel<"set">()); }

NSPoint NSAffineTransform::Transform(const NSPoint& point) {
    return Send<NSPoint(NSPoint)>(id(), Sel<"transformPoint:">(), point);
}
// A size has no position, so the translation part does not affect it, unlike a point.
NSSize NSAffineTransform::Transform(const NSSize& size) {
    return Send<NSSize(NSSize)>(id(), Sel<"transformSize:">(), size);
}

Ref<NSBezierPath> NSAffineTransform::Transform(const Ref<NSBezierPath>& path) {
    const ::id self = id();
    return SendRetained<NSBezierPath, ::id(::id)>(self, Sel<"transformBezierPath:">(), Optional(path));
}

void NSAffineTransform::Translate(double x, double y) {
    Send<void(double, double)>(id(), Sel<"translateXBy:yBy:">(), x, y);
}

}  // namespace Cocoa
