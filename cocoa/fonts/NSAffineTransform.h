// Wrapper of AppKit's affine transforms: six coefficients that programs
// change (rotate, scale, translate, invert, combine), apply to points,
// sizes and paths, make current, and read or write as one structure.
#pragma once

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSBezierPath;

class NSAffineTransform : public NSObject {
public:
    // The platform's transform structure, field for field, so it passes
    // by value unchanged.
    struct TransformMatrix {
        double m11 = 0;
        double m12 = 0;
        double m21 = 0;
        double m22 = 0;
        double tX = 0;
        double tY = 0;
    };

    NSAffineTransform(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new identity transform ("transform" to the class, looked up at each
    // call); a wrapper of nil when the class answers nil.
    NSAffineTransform();
    // The same, Nil for nil.
    static framework::Ref<NSAffineTransform> Create();

    // Nil, or a wrapper of nil, sends nothing.
    virtual void Append(const framework::Ref<NSAffineTransform>& other);
    virtual void Concat();
    // The receiver takes the other's six coefficients; the result is a new
    // wrapper of the receiver's object. Nil sends nothing and answers Nil
    // (the platform's initialiser would initialise a live object again,
    // and with nil it crashes).
    virtual framework::Ref<NSAffineTransform> InitWithTransform(const framework::Ref<NSAffineTransform>& other);
    virtual void Invert();
    virtual TransformMatrix Matrix();
    virtual void Matrix(const TransformMatrix& matrix);
    virtual void Prepend(const framework::Ref<NSAffineTransform>& other);
    virtual void RotateByDegrees(double angle);
    virtual void RotateByRadians(double angle);
    virtual void Scale(double factor);
    virtual void Scale(double x, double y);
    virtual void Set();
    virtual NSPoint Transform(const NSPoint& point);
    virtual NSSize Transform(const NSSize& size);
    // A new path; Nil when the platform answers nil (as for a Nil path).
    virtual framework::Ref<NSBezierPath> Transform(const framework::Ref<NSBezierPath>& path);
    virtual void Translate(double x, double y);
};

}  // namespace Cocoa
