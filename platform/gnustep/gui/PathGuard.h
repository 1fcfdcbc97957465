// What AppKit's bezier paths and graphics states take: the numbers the
// CoreGraphics stand-in's path and pen functions take (points, rectangles,
// radii and angles that are numbers, a radius or width not negative, a
// flatness above 0, the caps, joins and winding rules the platform names, a
// dash pattern of lengths not negative). The completions leave a path or a
// graphics state as it was for anything else, and for an edit whose points
// doubles do not hold, as CoreGraphics does; while a wrapper's call is
// under way they also say why, so that the wrapper refuses the call with
// the library's exception.
#pragma once

#include <cmath>
#include <string>

#include "platform/gnustep/gui/ImageSupport.h"

namespace platform::gnustep::gui {

inline bool IsNumber(double v) noexcept { return std::isfinite(v); }
inline bool IsNumber(const Point& p) noexcept { return IsNumber(p.x) && IsNumber(p.y); }
// A rectangle whose corners are numbers too (its far side is its origin
// plus its size).
inline bool IsNumber(const Rect& r) noexcept {
    return IsNumber(r.origin) && IsNumber(r.size.width) && IsNumber(r.size.height) &&
           IsNumber(r.origin.x + r.size.width) && IsNumber(r.origin.y + r.size.height);
}

inline bool TakesLineWidth(double width) noexcept { return IsNumber(width) && width >= 0; }
inline bool TakesFlatness(double flatness) noexcept { return IsNumber(flatness) && flatness > 0; }
inline bool TakesMiterLimit(double limit) noexcept { return IsNumber(limit); }
inline bool TakesRadius(double radius) noexcept { return IsNumber(radius) && radius >= 0; }
// Line caps and joins: butt, round, square; miter, round, bevel.
inline bool TakesPenStyle(long style) noexcept { return style >= 0 && style <= 2; }
// Non-zero and even-odd.
inline bool TakesWindingRule(long rule) noexcept { return rule == 0 || rule == 1; }
// A dash pattern: a count not negative, lengths that are numbers not below
// 0 (a pattern of zeros alone is a solid line), a phase that is a number.
bool TakesDash(const double* lengths, long count, double phase) noexcept;

// While one lives on a thread, the path completions record the first
// reason they refused an edit or an attribute on it (a wrapper's call);
// nested ones share the outer record.
class PathRefusals {
public:
    PathRefusals();
    ~PathRefusals();
    PathRefusals(const PathRefusals&) = delete;
    PathRefusals& operator=(const PathRefusals&) = delete;
    // "" while nothing was refused.
    const std::string& Reason() const noexcept;

private:
    bool outer_;
};

// Records the reason when a record is open on this thread.
void RefusePathCall(const char* reason);

}  // namespace platform::gnustep::gui
