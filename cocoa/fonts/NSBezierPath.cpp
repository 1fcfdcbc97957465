/*
 * Forwards path operations to GNUstep's NSBezierPath as Objective-C messages, with numbers
 * converted to the platform's doubles and 32-bit enumerations. Sends that shape a path or set an
 * attribute mostly go through Taken, which turns a refusal recorded by the platform into a
 * hostbindException; queries and plain drawing are sent directly. Element indexes, point counts
 * and enumeration values are checked first, so a bad one raises before the message that would
 * carry it. Setters of the class-wide defaults also ask for the shared application before they
 * send.
 */
#include "cocoa/fonts/NSBezierPath.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "bridge/ClassLookup.h"
#include "bridge/LibraryExceptions.h"
#include "bridge/Members.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/images/SharedApplication.h"
#include "platform/gnustep/gui/PathGuard.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;

namespace {

// GNUstep's enumerations are C enums: 32 bits each way.
using PathEnum = int;

// Receiver of the class-side messages: the factories, the direct drawing calls and the defaults.
// Instance members send to id() instead.
Class PathClass() { return ClassRef<"NSBezierPath">(); }

// Runs a send that builds a path or sets an attribute: what the platform's
// completions leave as it was (a number CoreGraphics would not take, an
// edit whose points doubles do not hold) is refused with the library's
// exception, the path unchanged.
template <class F>
auto Taken(F&& send) {
    // Declared ahead of the send so that it is alive while the platform works. Moving it below the
    // send would leave nothing in place to record a refusal.
    const platform::gnustep::gui::PathRefusals refusals;
    // The result is held until the reason has been read. When a refusal is thrown, a path just
    // made by a factory is released with this frame and never reaches the caller.
    auto result = send();
    if (!refusals.Reason().empty()) throw hostbindException(refusals.Reason());
    return result;
}
// Sig is the C signature of the platform's method and has to match it, because the argument types
// here may differ: a float radius is passed where Sig names a double.
template <class Sig, class... A>
void SendTaken(platform::objc::Receiver receiver, SEL selector, A... args) {
    // Taken stores what the callable returns, and a void result cannot be stored, so the lambda
    // answers a dummy true that is dropped.
    Taken([&] {
        SendInPool<Sig>(receiver, selector, args...);
        return true;
    });
}

// Unlike SendTaken, this takes the message's signature from the arguments themselves. Callers must
// therefore pass exactly the platform's types: a float would be sent as a float to a method that
// reads a double.
template <platform::objc::Name S, class... A>
Ref<NSBezierPath> MakePath(A... args) {
    return Taken([&] { return SendWrapped<NSBezierPath, ::id(A...)>(PathClass(), Sel<S>(), args...); });
}

// A cap, join or winding rule narrowed to GNUstep's enumeration: a number
// it cannot hold is refused before anything is sent.
PathEnum Narrowed(int64_t value, const char* what) {
    // Without this test the cast would keep only the low 32 bits: 4294967297 would become 1 and
    // quietly select a real style. Values that fit, negative ones included, go on for the platform
    // to judge.
    if (value < INT32_MIN || value > INT32_MAX) {
        throw hostbindException(std::string("NSBezierPath: a ") + what + " of " + std::to_string(value) +
                                " that the platform does not name");
    }
    return static_cast<PathEnum>(value);
}

// These two must equal the platform's element numbering, in which 0 is a move and 1 a line.
// PointsOf relies on them to size point lists.
constexpr int64_t kCurveElement = 2;
constexpr int64_t kCloseElement = 3;

// How many points an element kind holds.
size_t PointsOf(int64_t kind) {
    // Kind 2 gives 3 points (two controls and the end), kind 3 gives 0, and a move, a line or any
    // other number gives 1.
    if (kind == kCurveElement) return 3;
    return kind == kCloseElement ? 0 : 1;
}

// Accepts 0 to count - 1: a path of 4 elements takes 0 to 3, and an empty path refuses every
// index. Callers pass a fresh elementCount(), since building calls change it.
void CheckIndex(int64_t index, int64_t count, const char* member) {
    if (index < 0 || index >= count) {
        throw framework::OutOfBoundsException(std::string(member) + ": element index " + std::to_string(index) +
                                              " outside a path of " + std::to_string(count) + " elements");
    }
}

// The default setters reach the current graphics state, which GNUstep makes
// with the shared application.
void WithApplication() { RequireSharedApplication(); }

}  // namespace

// --- Shared members ---

Ref<NSBezierPath> NSBezierPath::bezierPath() { return MakePath<"bezierPath">(); }
Ref<NSBezierPath> NSBezierPath::bezierPathWithOvalInRect(const NSRect& rect) {
    return MakePath<"bezierPathWithOvalInRect:">(rect);
}
Ref<NSBezierPath> NSBezierPath::bezierPathWithRect(const NSRect& rect) {
    return MakePath<"bezierPathWithRect:">(rect);
}
Ref<NSBezierPath> NSBezierPath::bezierPathWithRoundedRect(const NSRect& rect, float xRadius, float yRadius) {
    // The explicit doubles matter: MakePath builds the signature from the argument types, so bare
    // floats would declare the wrong message.
    return MakePath<"bezierPathWithRoundedRect:xRadius:yRadius:">(rect, double{xRadius}, double{yRadius});
}

void NSBezierPath::clipRect(const NSRect& rect) { SendTaken<void(NSRect)>(PathClass(), Sel<"clipRect:">(), rect); }
void NSBezierPath::fillRect(const NSRect& rect) { SendTaken<void(NSRect)>(PathClass(), Sel<"fillRect:">(), rect); }
void NSBezierPath::strokeLine(const NSPoint& from, const NSPoint& to) {
    SendTaken<void(NSPoint, NSPoint)>(PathClass(), Sel<"strokeLineFromPoint:toPoint:">(), from, to);
}
void NSBezierPath::strokeRect(const NSRect& rect) { SendTaken<void(NSRect)>(PathClass(), Sel<"strokeRect:">(), rect); }

// The default getters send at once, without asking for the shared application; only the setters
// need it. A double with no exact float counterpart comes back rounded.
float NSBezierPath::defaultFlatness() {
    return static_cast<float>(Send<double>(PathClass(), Sel<"defaultFlatness">()));
}
void NSBezierPath::defaultFlatness(float value) {
    WithApplication();
    SendTaken<void(double)>(PathClass(), Sel<"setDefaultFlatness:">(), double{value});
}
NSBezierPath::NSLineCapStyle NSBezierPath::defaultLineCapStyle() {
    return Send<PathEnum>(PathClass(), Sel<"defaultLineCapStyle">());
}
void NSBezierPath::defaultLineCapStyle(NSLineCapStyle value) {
    // The application is asked for before the value is narrowed, so a style refused by Narrowed
    // may still leave the shared application made. The other enumeration defaults keep the same
    // order.
    WithApplication();
    SendTaken<void(PathEnum)>(PathClass(), Sel<"setDefaultLineCapStyle:">(), Narrowed(value, "line cap style"));
}
NSBezierPath::NSLineJoinStyle NSBezierPath::defaultLineJoinStyle() {
    return Send<PathEnum>(PathClass(), Sel<"defaultLineJoinStyle">());
}
void NSBezierPath::defaultLineJoinStyle(NSLineJoinStyle value) {
    WithApplication();
    SendTaken<void(PathEnum)>(PathClass(), Sel<"setDefaultLineJoinStyle:">(), Narrowed(value, "line join style"));
}
float NSBezierPath::defaultLineWidth() {
    return static_cast<float>(Send<double>(PathClass(), Sel<"defaultLineWidth">()));
}
void NSBezierPath::defaultLineWidth(float value) {
    WithApplication();
    SendTaken<void(double)>(PathClass(), Sel<"setDefaultLineWidth:">(), double{value});
}
float NSBezierPath::defaultMiterLimit() {
    return static_cast<float>(Send<double>(PathClass(), Sel<"defaultMiterLimit">()));
}
void NSBezierPath::defaultMiterLimit(float value) {
    WithApplication();
    SendTaken<void(double)>(PathClass(), Sel<"setDefaultMiterLimit:">(), double{value});
}
NSBezierPath::NSWindingRule NSBezierPath::defaultWindingRule() {
    return Send<PathEnum>(PathClass(), Sel<"defaultWindingRule">());
}
void NSBezierPath::defaultWindingRule(NSWindingRule value) {
    WithApplication();
    SendTaken<void(PathEnum)>(PathClass(), Sel<"setDefaultWindingRule:">(), Narrowed(value, "winding rule"));
}

// --- Building ---

void NSBezierPath::addClip() { SendInPool<void>(id(), Sel<"addClip">()); }

void NSBezierPath::appendBezierPath(const Ref<NSBezierPath>& other) {
    const ::id self = id();
    // Required raises for Nil before anything is sent, so a failed call leaves the path as it was.
    const ::id object = Required(other);
    SendInPool<void(::id)>(self, Sel<"appendBezierPath:">(), object);
}

// Rounds a corner: the arc touches the line from the current point to point1 and the line from
// point1 to point2, so the path needs a current point first. From (0,0) with point1 (10,0), point2
// (10,10) and radius 2, the arc runs from (8,0) to (10,2).
void NSBezierPath::appendBezierPathWithArcFromPointtoPoint(const NSPoint& point1, const NSPoint& point2,
                                                           float radius) {
    SendTaken<void(NSPoint, NSPoint, double)>(id(), Sel<"appendBezierPathWithArcFromPoint:toPoint:radius:">(), point1,
                                              point2, radius);
}

// Angles are in degrees. This message carries no direction, and the platform then draws
// counterclockwise; the overload below lets the caller choose.
void NSBezierPath::appendBezierPathWithArcWithCenter(const NSPoint& center, float radius, float startAngle,
                                                     float endAngle) {
    SendTaken<void(NSPoint, double, double, double)>(
        id(), Sel<"appendBezierPathWithArcWithCenter:radius:startAngle:endAngle:">(), center, radius, startAngle,
        endAngle);
}

void NSBezierPath::appendBezierPathWithArcWithCenter(const NSPoint& center, float radius, float startAngle,
                                                     float endAngle, bool clockwise) {
    // The direction decides which part of the circle is drawn: from 0 to 90 degrees, false gives
    // the quarter arc and true goes the other way round, through 270 degrees.
    SendTaken<void(NSPoint, double, double, double, bool)>(
        id(), Sel<"appendBezierPathWithArcWithCenter:radius:startAngle:endAngle:clockwise:">(), center, radius,
        startAngle, endAngle, clockwise);
}

void NSBezierPath::appendBezierPathWithOvalinRect(const NSRect& rect) {
    SendTaken<void(NSRect)>(id(), Sel<"appendBezierPathWithOvalInRect:">(), rect);
}

void NSBezierPath::appendBezierPathWithPackedGlyphs(const NSRect&) {}

void NSBezierPath::appendBezierPathWithPoints(const std::vector<NSPoint>& points, int64_t count) {
    const ::id self = id();
    const auto n = static_cast<int64_t>(points.size());
    // With 5 points, a count of 3 sends the first 3, while 0 or 9 sends all 5. An empty vector
    // sends 0 whatever the count, so the platform is not told to read past the list.
    const int64_t sent = (count < 1 || count > n) ? n : count;
    // NSPoint is the platform's point, so the vector is its point list.
    SendTaken<void(const NSPoint*, NSInteger)>(self, Sel<"appendBezierPathWithPoints:count:">(), points.data(), sent);
}

void NSBezierPath::appendBezierPathWithRect(const NSRect& rect) {
    SendTaken<void(NSRect)>(id(), Sel<"appendBezierPathWithRect:">(), rect);
}

void NSBezierPath::appendBezierPathWithRoundedRect(const NSRect& rect, float xRadius, float yRadius) {
    SendTaken<void(NSRect, double, double)>(id(), Sel<"appendBezierPathWithRoundedRect:xRadius:yRadius:">(), rect,
                                            xRadius, yRadius);
}

void NSBezierPath::appendBezierWithGlyph(const Ref<NSBezierPath>&) {}
void NSBezierPath::appendBezierWithGlyphinFont(const Ref<NSBezierPath>&) {}
void NSBezierPath::appendBezierWithGlyphs(const Ref<NSBezierPath>&) {}
void NSBezierPath::appendBezierWithGlyphsinFont(const Ref<NSBezierPath>&) {}
void NSBezierPath::appendBezierWithPackedGlyphs(const Ref<NSBezierPath>&) {}

// This and the reversed path are separate objects; the receiver keeps its own elements. As in
// MakePath, a nil answer gives a wrapper of nil rather than Nil.
Ref<NSBezierPath> NSBezierPath::bezierPathByFlatteningPath() {
    return SendWrapped<NSBezierPath, ::id>(id(), Sel<"bezierPathByFlatteningPath">());
}
Ref<NSBezierPath> NSBezierPath::bezierPathByReversingPath() {
    return SendWrapped<NSBezierPath, ::id>(id(), Sel<"bezierPathByReversingPath">());
}

NSRect NSBezierPath::bounds() { return Send<NSRect>(id(), Sel<"bounds">()); }
void NSBezierPath::closePath() { SendInPool<void>(id(), Sel<"closePath">()); }
bool NSBezierPath::containsPoint(const NSPoint& point) {
    return Send<bool(NSPoint)>(id(), Sel<"containsPoint:">(), point);
}
NSRect NSBezierPath::controlPointBounds() { return Send<NSRect>(id(), Sel<"controlPointBounds">()); }
NSPoint NSBezierPath::currentPoint() { return Send<NSPoint>(id(), Sel<"currentPoint">()); }

// The end point comes first and the controls after it, in the platform's order. All three are
// NSPoint, so a swapped pair would compile and draw another curve.
void NSBezierPath::curveToPoint(const NSPoint& end, const NSPoint& control1, const NSPoint& control2) {
    SendTaken<void(NSPoint, NSPoint, NSPoint)>(id(), Sel<"curveToPoint:controlPoint1:controlPoint2:">(), end, control1,
                                               control2);
}

NSBezierPath::NSBezierPathElement NSBezierPath::elementAtIndex(int64_t index) {
    const ::id self = id();
    CheckIndex(index, elementCount(), "elementAtIndex");
    // The platform's answer is 32 bits wide and is read as such, then widened to the wrapper's
    // int64_t on return.
    return Send<PathEnum(NSInteger)>(self, Sel<"elementAtIndex:">(), index);
}

NSBezierPath::NSBezierPathElement NSBezierPath::elementAtIndex(int64_t index, std::vector<NSPoint>& points) {
    const ::id self = id();
    CheckIndex(index, elementCount(), "elementAtIndex");
    // The message passes no buffer length, so there is always room for 3 points, the most an
    // element holds, whatever kind the index turns out to name.
    std::array<NSPoint, 3> buffer{};
    const int64_t kind = Send<PathEnum(NSInteger, NSPoint*)>(self, Sel<"elementAtIndex:associatedPoints:">(),
                                                                 index, buffer.data());
    points.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(PointsOf(kind)));
    return kind;
}

int64_t NSBezierPath::elementCount() { return Send<NSInteger>(id(), Sel<"elementCount">()); }
void NSBezierPath::fill() { SendInPool<void>(id(), Sel<"fill">()); }

void NSBezierPath::getLineDash(std::vector<float>& pattern, int64_t& count, float& phase) {
    const ::id self = id();
    // GNUstep reads the count as the buffer's capacity: ask for the count
    // first, then fill a buffer of that size.
    NSInteger length = 0;
    // With no buffer and no place for the phase, this send only reports how many dash lengths
    // there are.
    Send<void(double*, NSInteger*, double*)>(self, Sel<"getLineDash:count:phase:">(), nullptr, &length, nullptr);
    std::vector<double> lengths(static_cast<size_t>(std::max<NSInteger>(length, 0)));
    // Goes in as the capacity of the buffer and comes back as the number the platform filled.
    NSInteger filled = length;
    double platformPhase = 0;
    // A solid line needs no second send: the pattern stays empty and the phase keeps its 0.
    if (length > 0) {
        Send<void(double*, NSInteger*, double*)>(self, Sel<"getLineDash:count:phase:">(), lengths.data(), &filled,
                                                 &platformPhase);
    }
    // The second answer is held within the buffer: if the first send reports 4 and the second 2,
    // two lengths are copied, and a larger answer still copies no more than 4.
    pattern.assign(lengths.begin(), lengths.begin() + std::clamp<NSInteger>(filled, 0, length));
    // Taken from the vector just filled, so the count and the pattern agree.
    count = static_cast<int64_t>(pattern.size());
    phase = static_cast<float>(platformPhase);
}

bool NSBezierPath::isEmpty() { return Send<bool>(id(), Sel<"isEmpty">()); }
void NSBezierPath::linetoPoint(const NSPoint& point) { SendTaken<void(NSPoint)>(id(), Sel<"lineToPoint:">(), point); }
void NSBezierPath::moveToPoint(const NSPoint& point) { SendTaken<void(NSPoint)>(id(), Sel<"moveToPoint:">(), point); }
// All three points are offsets from the current point, the controls included; none is measured
// from another.
void NSBezierPath::relativeCurveToPoint(const NSPoint& end, const NSPoint& control1, const NSPoint& control2) {
    SendTaken<void(NSPoint, NSPoint, NSPoint)>(id(), Sel<"relativeCurveToPoint:controlPoint1:controlPoint2:">(), end,
                                               control1, control2);
}
// The point is an offset: from a current point of (10,10), an argument of (5,0) draws to (15,10).
void NSBezierPath::relativeLinetoPoint(const NSPoint& point) {
    SendTaken<void(NSPoint)>(id(), Sel<"relativeLineToPoint:">(), point);
}
void NSBezierPath::relativeMoveToPoint(const NSPoint& point) {
    SendTaken<void(NSPoint)>(id(), Sel<"relativeMoveToPoint:">(), point);
}
void NSBezierPath::removeAllPoints() { SendInPool<void>(id(), Sel<"removeAllPoints">()); }

void NSBezierPath::setAssociatedPoints(const std::vector<NSPoint>& points, int64_t index) {
    const ::id self = id();
    CheckIndex(index, elementCount(), "setAssociatedPoints");
    // The kind is read first because the setting message carries no point count: the platform
    // takes as many points as the element holds, so a short vector has to be caught here.
    const int64_t kind = Send<PathEnum(NSInteger)>(self, Sel<"elementAtIndex:">(), index);
    // A close holds no points, yet at least one is asked for, so the vector is not empty when its
    // data pointer is sent. A curve needs 3; points beyond the need are allowed.
    const size_t needed = std::max<size_t>(PointsOf(kind), 1);
    if (points.size() < needed) {
        throw framework::OutOfBoundsException("setAssociatedPoints: the element takes " + std::to_string(needed) +
                                              " points, " + std::to_string(points.size()) + " given");
    }
    SendTaken<void(const NSPoint*, NSInteger)>(self, Sel<"setAssociatedPoints:atIndex:">(), points.data(), index);
}

void NSBezierPath::setClip() { SendInPool<void>(id(), Sel<"setClip">()); }

void NSBezierPath::setLineDash(const std::vector<float>& pattern, int64_t count, float phase) {
    const ::id self = id();
    // The platform reads doubles, so the floats cannot be passed in place. This widened copy is a
    // local and lives until the send has returned.
    const std::vector<double> lengths(pattern.begin(), pattern.end());
    // For a pattern of 2 lengths, a count of 5 sends 2, 1 sends 1 and -3 sends 0. A count of 0
    // asks for a solid line.
    const int64_t sent = std::clamp<int64_t>(count, 0, static_cast<int64_t>(lengths.size()));
    SendTaken<void(const double*, NSInteger, double)>(self, Sel<"setLineDash:count:phase:">(), lengths.data(), sent,
                                                      phase);
}

void NSBezierPath::stroke() { SendInPool<void>(id(), Sel<"stroke">()); }

// Changes this path's own points in place, unlike NSAffineTransform::Transform, which answers a
// new path and leaves its argument alone.
void NSBezierPath::transform(const Ref<NSAffineTransform>& transform) {
    const ::id self = id();
    const ::id object = Required(transform);
    SendTaken<void(::id)>(self, Sel<"transformUsingAffineTransform:">(), object);
}

// --- Attributes ---

float NSBezierPath::Flatness() { return static_cast<float>(Send<double>(id(), Sel<"flatness">())); }
void NSBezierPath::Flatness(float value) { SendTaken<void(double)>(id(), Sel<"setFlatness:">(), double{value}); }
NSBezierPath::NSLineCapStyle NSBezierPath::LineCapStyle() { return Send<PathEnum>(id(), Sel<"lineCapStyle">()); }
// The attribute setters act on this path alone and, unlike the setters of the defaults, do not ask
// for the shared application. Narrowed runs before the send, so a number too large leaves the old
// style in force.
void NSBezierPath::LineCapStyle(NSLineCapStyle value) {
    SendTaken<void(PathEnum)>(id(), Sel<"setLineCapStyle:">(), Narrowed(value, "line cap style"));
}
NSBezierPath::NSLineJoinStyle NSBezierPath::LineJoinStyle() {
    return Send<PathEnum>(id(), Sel<"lineJoinStyle">());
}
void NSBezierPath::LineJoinStyle(NSLineJoinStyle value) {
    SendTaken<void(PathEnum)>(id(), Sel<"setLineJoinStyle:">(), Narrowed(value, "line join style"));
}
float NSBezierPath::LineWidth() { return static_cast<float>(Send<double>(id(), Sel<"lineWidth">())); }
void NSBezierPath::LineWidth(float value) { SendTaken<void(double)>(id(), Sel<"setLineWidth:">(), double{value}); }
float NSBezierPath::MiterLimit() { return static_cast<float>(Send<double>(id(), Sel<"miterLimit">())); }
void NSBezierPath::MiterLimit(float value) { SendTaken<void(double)>(id(), Sel<"setMiterLimit:">(), double{value}); }
NSBezierPath::NSWindingRule NSBezierPath::WindingRule() { return Send<PathEnum>(id(), Sel<"windingRule">()); }
// The rule decides which regions count as inside, so changing it can alter later fills, clips and
// containsPoint answers for the same outline.
void NSBezierPath::WindingRule(NSWindingRule value) {
    SendTaken<void(PathEnum)>(id(), Sel<"setWindingRule:">(), Narrowed(value, "winding rule"));
}

}  // namespace Cocoa
