// Bezier paths: elements built by each member, point lists, widths of the
// attributes, geometry against cairo's (bounds, containment), flattening
// and reversing, dash patterns and the guards of indexes and counts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "platform/objc/Send.h"
#include "tests/cocoa/WrapperChecks.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBezierPath;
using Cocoa::NSPoint;
using Cocoa::NSRect;
using framework::Ref;

// The element kinds as elementAtIndex returns them. PathCairo switches on them, so they must match
// the platform's numbering.
constexpr int64_t kPathMove = 0, kPathLine = 1, kPathCurve = 2, kPathClose = 3;

std::vector<int64_t> PathKinds(const Ref<NSBezierPath>& path) {
    std::vector<int64_t> kinds;
    for (int64_t i = 0; i < path->elementCount(); ++i) kinds.push_back(path->elementAtIndex(i));
    return kinds;
}

// The same path in a cairo context (on a small image surface).
struct PathCairo {
    // Members are initialised in the order they are declared, so the surface must stay above the
    // context made from it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    cairo_t* cr = cairo_create(surface);
    // Replays the path element by element. The points vector is reused, and each elementAtIndex
    // call leaves in it the points of that element alone: one for a move or a line, three for a
    // curve, none for a close.
    explicit PathCairo(const Ref<NSBezierPath>& path) {
        std::vector<NSPoint> points;
        for (int64_t i = 0; i < path->elementCount(); ++i) {
            switch (path->elementAtIndex(i, points)) {
                case kPathMove: cairo_move_to(cr, points[0].x, points[0].y); break;
                case kPathLine: cairo_line_to(cr, points[0].x, points[0].y); break;
                case kPathCurve:
                    // A curve's points come as first control, second control, end, which is also
                    // the order cairo takes.
                    cairo_curve_to(cr, points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
                    break;
                default: cairo_close_path(cr); break;
            }
        }
    }
    // The context goes before the surface it draws on, the reverse of how they were made.
    ~PathCairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // A copy would destroy the same context and surface a second time.
    PathCairo(const PathCairo&) = delete;
    PathCairo& operator=(const PathCairo&) = delete;
};

// Starts from an empty path and hands it to the builder by reference, so a test can state a path
// as one expression.
Ref<NSBezierPath> PathOf(const std::function<void(NSBezierPath&)>& build) {
    auto path = NSBezierPath::bezierPath();
    build(*path);
    return path;
}

// Curves of each shape: the bulge (its y derivative is linear), an S, a
// loop, one with both extremes inside, a straight one.
std::vector<Ref<NSBezierPath>> PathCurves() {
    // Each row holds start, first control, second control, end.
    const std::vector<std::array<NSPoint, 4>> curves = {
        {{{0, 0}, {3, 10}, {7, 10}, {10, 0}}},   {{{0, 0}, {10, 10}, {-10, 10}, {0, 20}}},
        {{{0, 0}, {20, 20}, {-10, 20}, {10, 0}}}, {{{5, 5}, {-3, 12}, {14, -6}, {6, 6}}},
        {{{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    std::vector<Ref<NSBezierPath>> paths;
    for (const auto& c : curves) {
        paths.push_back(PathOf([&](NSBezierPath& p) {
            // curveToPoint takes the end first and the controls after it, hence the order c[3],
            // c[1], c[2].
            p.moveToPoint(c[0]);
            p.curveToPoint(c[3], c[1], c[2]);
        }));
    }
    return paths;
}

TEST(NSBezierPathTest, ElementsOfEachMember) {
    struct Case {
        const char* name;
        std::function<void(NSBezierPath&)> build;
        std::vector<int64_t> kinds;
    };
    // A rectangle has three lines because the close draws the fourth side, while the oval is four
    // curves with no close. The order of the rows matters: the relative row is built again below
    // by its index, 3.
    const std::vector<Case> cases = {
        {"rect", [](NSBezierPath& p) { p.appendBezierPathWithRect({{1, 2}, {3, 4}}); },
         {kPathMove, kPathLine, kPathLine, kPathLine, kPathClose}},
        {"oval", [](NSBezierPath& p) { p.appendBezierPathWithOvalinRect({{0, 0}, {10, 6}}); },
         {kPathMove, kPathCurve, kPathCurve, kPathCurve, kPathCurve}},
        {"lines and a curve",
         [](NSBezierPath& p) {
             p.moveToPoint({0, 0});
             p.linetoPoint({5, 0});
             p.curveToPoint({5, 5}, {6, 1}, {6, 4});
             p.closePath();
         },
         {kPathMove, kPathLine, kPathCurve, kPathClose}},
        {"relative",
         [](NSBezierPath& p) {
             // The points run (1,1), line to (3,1), move to (3,3), curve to (5,5). The curve's
             // controls are offsets from (3,3) too, not from each other.
             p.moveToPoint({1, 1});
             p.relativeLinetoPoint({2, 0});
             p.relativeMoveToPoint({0, 2});
             p.relativeCurveToPoint({2, 2}, {1, 0}, {2, 1});
         },
         {kPathMove, kPathLine, kPathMove, kPathCurve}},
        {"arc", [](NSBezierPath& p) { p.appendBezierPathWithArcWithCenter({0, 0}, 5, 0, 90); }, {kPathMove, kPathCurve}},
        {"removed", [](NSBezierPath& p) {
             p.appendBezierPathWithRect({{1, 2}, {3, 4}});
             p.removeAllPoints();
         }, {}},
        {"glyph members send nothing", [](NSBezierPath& p) {
             p.appendBezierPathWithPackedGlyphs({{0, 0}, {1, 1}});
             p.appendBezierWithGlyph(Ref<NSBezierPath>());
             p.appendBezierWithGlyphinFont(Ref<NSBezierPath>());
             p.appendBezierWithGlyphs(Ref<NSBezierPath>());
             p.appendBezierWithGlyphsinFont(Ref<NSBezierPath>());
             // A real path is passed here, so the empty result does not come from a Nil argument.
             p.appendBezierWithPackedGlyphs(NSBezierPath::bezierPathWithRect({{0, 0}, {1, 1}}));
         }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = PathOf(c.build);
        EXPECT_EQ(PathKinds(path), c.kinds);
        EXPECT_EQ(path->isEmpty(), c.kinds.empty());
    }
    // The relative members move from the current point.
    auto relative = PathOf(cases[3].build);
    // x is 1 + 2 + 0 + 2 = 5 and y is 1 + 0 + 2 + 2 = 5. Inserting a row above the relative one
    // would make cases[3] build another path.
    EXPECT_DOUBLE_EQ(relative->currentPoint().x, 5);
    EXPECT_DOUBLE_EQ(relative->currentPoint().y, 5);
}

TEST(NSBezierPathTest, PointListsAndTheirCounts) {
    const std::vector<NSPoint> five = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    // Pairs of the count given and the number of elements expected. A count from 1 to the size of
    // the list is used as it is; zero, a negative count or one past the end takes the whole list,
    // so 9 gives 5. 1 << 31 does not fit a signed 32-bit integer and would turn negative if
    // narrowed.
    const std::vector<std::pair<int64_t, int64_t>> counts = {{2, 2}, {0, 5}, {-3, 5}, {9, 5}, {5, 5},
                                                             {int64_t{1} << 31, 5}, {-1, 5}};
    for (const auto& count : counts) {
        const int64_t given = count.first;  // not a structured binding: the lambda below takes it
        const int64_t sent = count.second;
        SCOPED_TRACE(given);
        auto path = PathOf([&](NSBezierPath& p) { p.appendBezierPathWithPoints(five, given); });
        // The loop below reads up to this count, so a wrong one stops the test here.
        ASSERT_EQ(path->elementCount(), sent);
        // The points arrive in order, as pairs of doubles.
        std::vector<NSPoint> points;
        for (int64_t i = 0; i < sent; ++i) {
            // The first point starts the subpath with a move and the rest are lines from it.
            EXPECT_EQ(path->elementAtIndex(i, points), i == 0 ? kPathMove : kPathLine);
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(points[0].x, five[static_cast<size_t>(i)].x);
            EXPECT_EQ(points[0].y, five[static_cast<size_t>(i)].y);
        }
    }
    // A count larger than an empty list must not read past it: nothing is added, not even a move.
    auto empty = PathOf([](NSBezierPath& p) { p.appendBezierPathWithPoints({}, 3); });
    EXPECT_TRUE(empty->isEmpty());
}

TEST(NSBezierPathTest, AttributesWidenAndNarrow) {
    auto path = NSBezierPath::bezierPath();
    // Reads the attribute from the platform object itself as a double, without the wrapper's
    // narrowing to float, so the tests see what was really stored.
    const auto sentDouble = [&](const char* getter) { return platform::objc::Send<double>(path->id(), getter); };
    path->LineWidth(0.5f);
    EXPECT_EQ(path->LineWidth(), 0.5f);
    path->Flatness(0.1f);
    // This is the double nearest to 0.1f. The float is widened as it stands, not rounded to the
    // double 0.1, and narrowing it again gives 0.1f exactly.
    EXPECT_EQ(sentDouble("flatness"), 0.10000000149011612);
    EXPECT_EQ(path->Flatness(), 0.1f);
    path->MiterLimit(3.3f);
    EXPECT_EQ(sentDouble("miterLimit"), double{3.3f});
    for (int64_t style : {0, 1, 2}) {
        path->LineCapStyle(style);
        path->LineJoinStyle(style);
        EXPECT_EQ(path->LineCapStyle(), style);
        EXPECT_EQ(path->LineJoinStyle(), style);
    }
    path->WindingRule(1);
    EXPECT_EQ(path->WindingRule(), 1);

    // The class defaults (their setters make the shared application).
    const float flatness = NSBezierPath::defaultFlatness();
    const float width = NSBezierPath::defaultLineWidth();
    const float miter = NSBezierPath::defaultMiterLimit();
    const int64_t cap = NSBezierPath::defaultLineCapStyle(), join = NSBezierPath::defaultLineJoinStyle(),
                  rule = NSBezierPath::defaultWindingRule();
    NSBezierPath::defaultFlatness(0.1f);
    EXPECT_EQ(platform::objc::Send<double>(platform::objc::CachedClass<"NSBezierPath">(), "defaultFlatness"),
              0.10000000149011612);
    NSBezierPath::defaultLineWidth(2.5f);
    NSBezierPath::defaultMiterLimit(4.5f);
    NSBezierPath::defaultLineCapStyle(2);
    NSBezierPath::defaultLineJoinStyle(1);
    NSBezierPath::defaultWindingRule(1);
    EXPECT_EQ(NSBezierPath::defaultLineWidth(), 2.5f);
    EXPECT_EQ(NSBezierPath::defaultMiterLimit(), 4.5f);
    EXPECT_EQ(NSBezierPath::defaultLineCapStyle(), 2);
    EXPECT_EQ(NSBezierPath::defaultLineJoinStyle(), 1);
    EXPECT_EQ(NSBezierPath::defaultWindingRule(), 1);
    // A path made now starts with the class default, which shows that the setter reached the
    // platform and not just the wrapper's getter.
    EXPECT_EQ(NSBezierPath::bezierPath()->LineWidth(), 2.5f);
    // Put back before any other test makes a path that would take these values.
    NSBezierPath::defaultFlatness(flatness);
    NSBezierPath::defaultLineWidth(width);
    NSBezierPath::defaultMiterLimit(miter);
    NSBezierPath::defaultLineCapStyle(cap);
    NSBezierPath::defaultLineJoinStyle(join);
    NSBezierPath::defaultWindingRule(rule);
}

TEST(NSBezierPathTest, BoundsMatchCairo) {
    auto paths = PathCurves();
    paths.push_back(NSBezierPath::bezierPathWithOvalInRect({{-3, 2}, {11, 7}}));
    paths.push_back(NSBezierPath::bezierPathWithRoundedRect({{1, 1}, {20, 10}}, 4, 3));
    for (size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(k);
        // The path is copied into cairo as elements, so both sides measure the same curves and not
        // two constructions of an oval or a rounded rectangle.
        PathCairo cairo(paths[k]);
        double x1, y1, x2, y2;
        cairo_path_extents(cairo.cr, &x1, &y1, &x2, &y2);
        const NSRect r = paths[k]->bounds();
        // cairo gives two corners and NSRect an origin with a size, so the far corner is summed
        // before comparing. cairo keeps coordinates in fixed point with 8 fraction bits, hence the
        // tolerance of 1 / 256.
        EXPECT_NEAR(r.origin.x, x1, 1.0 / 256);
        EXPECT_NEAR(r.origin.y, y1, 1.0 / 256);
        EXPECT_NEAR(r.origin.x + r.size.width, x2, 1.0 / 256);
        EXPECT_NEAR(r.origin.y + r.size.height, y2, 1.0 / 256);
    }
    // The curve to y = 7.5 from a flat line.
    EXPECT_DOUBLE_EQ(PathCurves()[0]->bounds().size.height, 7.5);
    // The control points count in the other bounds.
    EXPECT_DOUBLE_EQ(PathCurves()[0]->controlPointBounds().size.height, 10);
}

TEST(NSBezierPathTest, ContainsPointMatchesCairo) {
    // A star (its centre is inside under non-zero, outside under even-odd)
    // and a rectangle with a rectangle inside it.
    const auto star = PathOf([](NSBezierPath& p) {
        // Joining every second corner makes the edges cross, so the path winds twice around the
        // centre.
        p.appendBezierPathWithPoints({{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}}, 5);
        p.closePath();
    });
    const auto nested = PathOf([](NSBezierPath& p) {
        // Both rectangles run the same way, so the inner one has winding number 2: filled under
        // non-zero, a hole under even-odd.
        p.appendBezierPathWithRect({{0, 0}, {20, 20}});
        p.appendBezierPathWithRect({{5, 5}, {10, 10}});
    });
    for (const auto& path : {star, nested}) {
        for (int64_t rule : {0, 1}) {
            SCOPED_TRACE(rule);
            path->WindingRule(rule);
            PathCairo cairo(path);
            // Rule 0 is non-zero winding and 1 is even-odd, the numbers WindingRule takes. cairo
            // has its own setting, so both sides must be told.
            cairo_set_fill_rule(cairo.cr, rule == 0 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            int differences = 0;
            // Starting at -1.3 in steps of 0.5 keeps the samples near .2 and .7, away from the
            // whole-number sides where inside and outside are a matter of convention. The grid
            // runs past the shapes on each side, so points outside are tested as well.
            for (double y = -1.3; y < 22; y += 0.5) {
                for (double x = -1.3; x < 22; x += 0.5) {
                    // cairo_in_fill returns an int, which becomes a bool before the comparison.
                    // Mismatches are counted so that a bad path gives one failure and not
                    // thousands.
                    if (path->containsPoint({x, y}) != static_cast<bool>(cairo_in_fill(cairo.cr, x, y))) ++differences;
                }
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

// The distance from a point to the nearest of many points along a cubic.
double PathDistanceToCurve(const std::array<NSPoint, 4>& c, const NSPoint& p) {
    double best = INFINITY;
    // Evaluates the cubic at 4001 evenly spaced values of t, both ends included, and keeps the
    // smallest distance. Since it measures to samples, the result can be slightly larger than the
    // true distance, never smaller apart from rounding.
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0, u = 1 - t;
        const double x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
        const double y = u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y;
        best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    return best;
}

TEST(NSBezierPathTest, FlattenedAndReversedPaths) {
    const std::array<NSPoint, 4> curve = {{{0, 0}, {30, 60}, {70, -40}, {100, 20}}};
    for (float flatness : {0.6f, 0.1f}) {
        SCOPED_TRACE(flatness);
        auto path = PathOf([&](NSBezierPath& p) {
            p.moveToPoint(curve[0]);
            p.curveToPoint(curve[3], curve[1], curve[2]);
        });
        // Set on the path before flattening, which reads its tolerance from there.
        path->Flatness(flatness);
        auto flat = path->bezierPathByFlatteningPath();
        ASSERT_FALSE(flat.IsNil());
        // More than a move and three lines, so a flattening that merely joins the ends or the
        // control points fails.
        EXPECT_GT(flat->elementCount(), 4);
        std::vector<NSPoint> points;
        for (int64_t i = 0; i < flat->elementCount(); ++i) {
            EXPECT_NE(flat->elementAtIndex(i, points), kPathCurve);
            // The extra 0.01 allows for measuring to samples of the curve. Only the corners of the
            // flat path are checked, not the middles of its lines.
            EXPECT_LE(PathDistanceToCurve(curve, points[0]), flatness + 0.01);
            // The check below is for the last element alone.
            if (i + 1 < flat->elementCount()) continue;
            EXPECT_DOUBLE_EQ(points[0].x, 100);  // the curve's own end
        }
    }

    // Each subpath runs the other way: a closed one from the same start
    // (its closing line first), an open one from its end, curves with
    // their control points swapped.
    auto path = PathOf([](NSBezierPath& p) {
        // The rectangle runs (1,2), (4,2), (4,6), (1,6) and closes; the open subpath after it
        // shows that each is reversed in its place and the subpaths keep their order.
        p.appendBezierPathWithRect({{1, 2}, {3, 4}});
        p.moveToPoint({10, 10});
        p.linetoPoint({12, 10});
        p.curveToPoint({14, 14}, {13, 11}, {13, 13});
    });
    path->LineWidth(3);
    auto reversed = path->bezierPathByReversingPath();
    ASSERT_FALSE(reversed.IsNil());
    // The attributes come along with the reversed path, not only its elements.
    EXPECT_EQ(reversed->LineWidth(), 3);
    // The closed subpath has six elements where the original has five: the closing side becomes a
    // real line to (1,6), and a line back to (1,2) comes before the close. In the open one the
    // curve now ends at (12,10), where it began, with controls (13,13) and (13,11).
    const std::vector<std::pair<int64_t, std::vector<NSPoint>>> expected = {
        {kPathMove, {{1, 2}}},   {kPathLine, {{1, 6}}},   {kPathLine, {{4, 6}}},
        {kPathLine, {{4, 2}}},   {kPathLine, {{1, 2}}},   {kPathClose, {}},
        {kPathMove, {{14, 14}}}, {kPathCurve, {{13, 13}, {13, 11}, {12, 10}}}, {kPathLine, {{10, 10}}},
    };
    // The loop indexes the path by the expected list, so the lengths must agree first.
    ASSERT_EQ(reversed->elementCount(), static_cast<int64_t>(expected.size()));
    std::vector<NSPoint> points;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reversed->elementAtIndex(static_cast<int64_t>(i), points), expected[i].first);
        // For the close element both lists are empty, which also shows that the points of the line
        // before it were cleared.
        ASSERT_EQ(points.size(), expected[i].second.size());
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k].x, expected[i].second[k].x);
            EXPECT_EQ(points[k].y, expected[i].second[k].y);
        }
    }
    // Twice reversed, the open subpath is itself again.
    auto twice = reversed->bezierPathByReversingPath();
    // Only the end of the open subpath is checked: it finishes with the curve to x = 14 again. The
    // closed one need not return to its first form, having gained a line.
    EXPECT_EQ(PathKinds(twice).back(), kPathCurve);
    EXPECT_DOUBLE_EQ(twice->currentPoint().x, 14);
}

TEST(NSBezierPathTest, DashPatterns) {
    struct Case {
        std::vector<float> pattern;
        int64_t count;
        std::vector<float> expected;
    };
    // A count within the list takes that many entries, so 2 of {5, 3, 1} gives {5, 3}, and one
    // past the end takes them all. A negative count sets no dash, unlike the point lists above,
    // where it means the whole list.
    const std::vector<Case> cases = {
        {{5, 3, 1}, 2, {5, 3}},      {{5, 3, 1}, 3, {5, 3, 1}}, {{5, 3, 1}, 9, {5, 3, 1}},
        {{5, 3, 1}, -1, {}},         {{}, 0, {}},               {{0.1f, 2}, int64_t{1} << 31, {0.1f, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto path = NSBezierPath::bezierPath();
        path->setLineDash(c.pattern, c.count, 1.5f);
        // The outputs start with values that no row expects, so a getter that leaves one unwritten
        // is caught.
        std::vector<float> pattern = {42};
        int64_t count = -7;
        float phase = -7;
        path->getLineDash(pattern, count, phase);
        EXPECT_EQ(pattern, c.expected);
        EXPECT_EQ(count, static_cast<int64_t>(c.expected.size()));
        // Without a pattern the phase reads back as 0, although 1.5 was sent.
        EXPECT_EQ(phase, c.expected.empty() ? 0.0f : 1.5f);
    }
    // A path without a dash.
    std::vector<float> pattern = {1};
    int64_t count = 5;
    float phase = 5;
    // Even with no dash ever set, the three outputs are overwritten and keep nothing of the
    // caller's values.
    NSBezierPath::bezierPath()->getLineDash(pattern, count, phase);
    EXPECT_TRUE(pattern.empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(phase, 0);
}

TEST(NSBezierPathTest, IndexesAndPointsAreChecked) {
    auto path = PathOf([](NSBezierPath& p) {
        p.moveToPoint({0, 0});
        p.curveToPoint({9, 9}, {1, 2}, {3, 4});
        p.closePath();
    });
    // The path has three elements, so 3 is the first index past the end. 1 << 31 would become
    // negative in a signed 32-bit integer, so it must be checked at full width.
    for (int64_t index : {int64_t{-1}, int64_t{3}, int64_t{1} << 31}) {
        SCOPED_TRACE(index);
        std::vector<NSPoint> points = {{7, 7}};
        EXPECT_THROW(path->elementAtIndex(index), framework::OutOfBoundsException);
        EXPECT_THROW(path->elementAtIndex(index, points), framework::OutOfBoundsException);
        // The index is checked before the output is touched, so the caller's single point survives
        // the exception.
        EXPECT_EQ(points.size(), 1u);
        // Three points are enough for any kind of element, so the index alone is at fault here.
        EXPECT_THROW(path->setAssociatedPoints({{1, 1}, {2, 2}, {3, 3}}, index), framework::OutOfBoundsException);
    }
    // A curve takes three points, the others one.
    EXPECT_THROW(path->setAssociatedPoints({{1, 1}, {2, 2}}, 1), framework::OutOfBoundsException);
    EXPECT_THROW(path->setAssociatedPoints({}, 0), framework::OutOfBoundsException);
    // The points go in as controls first and end last, so {8, 9} becomes the curve's end and is
    // read back below as points[2].
    path->setAssociatedPoints({{4, 5}, {6, 7}, {8, 9}}, 1);
    path->setAssociatedPoints({{-1, -2}}, 0);
    std::vector<NSPoint> points;
    EXPECT_EQ(path->elementAtIndex(1, points), kPathCurve);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].x, 8);
    EXPECT_EQ(points[2].y, 9);
    EXPECT_EQ(path->elementAtIndex(0, points), kPathMove);
    // The vector held three points from the curve, so the size shows that it shrinks to fit each
    // element.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, -1);
    EXPECT_EQ(path->elementAtIndex(2, points), kPathClose);
    EXPECT_TRUE(points.empty());
}

TEST(NSBezierPathTest, NilArguments) {
    auto path = NSBezierPath::bezierPathWithRect({{0, 0}, {2, 2}});
    wrapperchecks::ExpectNilObject([&] { path->appendBezierPath(Ref<NSBezierPath>()); }, "");
    wrapperchecks::ExpectNilObject([&] { path->transform(Ref<Cocoa::NSAffineTransform>()); }, "");
    // A wrapper around a nil object is accepted where the empty Ref above is not. It adds nothing,
    // so the count stays at the rectangle's 5.
    path->appendBezierPath(wrapperchecks::WrapperOfNil<NSBezierPath>());
    EXPECT_EQ(path->elementCount(), 5);
    path->appendBezierPath(NSBezierPath::bezierPathWithRect({{5, 5}, {1, 1}}));
    EXPECT_EQ(path->elementCount(), 10);
    auto t = Cocoa::NSAffineTransform::Create();
    t->Translate(1, 1);
    // Changes this path in place, where NSAffineTransform's Transform returns another one. The
    // left edge moves from 0 to 1; the rectangle appended at (5,5) lies inside the same bounds and
    // does not affect it.
    path->transform(t);
    EXPECT_DOUBLE_EQ(path->bounds().origin.x, 1);

    Ref<NSBezierPath> nilPath;
    wrapperchecks::ExpectNilObject([&] { nilPath->stroke(); }, "");
    wrapperchecks::ExpectNilObject([&] { nilPath->setLineDash({1}, 1, 0); }, "");
    auto ofNil = wrapperchecks::WrapperOfNil<NSBezierPath>();
    // The wrapper exists but its object is nil, so the count is 0 and even index 0 is out of
    // bounds.
    EXPECT_EQ(ofNil->elementCount(), 0);
    EXPECT_THROW(ofNil->elementAtIndex(0), framework::OutOfBoundsException);
    std::vector<float> pattern;
    int64_t count = 1;
    float phase = 1;
    ofNil->getLineDash(pattern, count, phase);
    // The count started at 1, so a 0 shows that the output is written even when there is no object
    // to ask.
    EXPECT_EQ(count, 0);
    wrapperchecks::ExpectSoleReference(NSBezierPath::bezierPath(), "bezierPath");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
