// The state of a drawing context: a cairo context on a surface, and the
// graphics state and current path, kept here whole so that cairo is told
// only numbers it can take and a cairo context that fails is replaced, its
// state built again from what is kept here.
//
// User space is the platform's: origin bottom-left, y up. The flip to the
// surface's rows lives in a base transform below the current transform
// (CTM); CGContextGetCTM and the device-space conversions leave it out.
// The CTM is kept here too, so that a transform cairo cannot invert (a
// scale by 0) leaves the context drawing nothing instead of breaking it.
// The current path is kept in doubles in device space without the flip
// (points through the CTM as it was when they were added): cairo gets it
// only to draw or clip, brought within its range.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cg/Colors.h"
#include "platform/cg/Internal.h"
#include "platform/cg/Paths.h"
#include "platform/cg/Pixels.h"

namespace platform::cg {

// The pen, in user space.
struct Pen {
    double width = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miterLimit = 10;
    std::vector<double> dashes;  // none: solid; else finite, not negative, not all 0
    double dashOffset = 0;
};

// A clip as it was made: its region in device space (without the flip) as
// cairo got it, its rule, and the antialiasing and tolerance it was made
// with; a cairo context made again applies it again.
struct ClipStep {
    PathState region;
    bool evenOdd = false;
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
    double tolerance = 0.1;
};

struct GState {
    CGAffineTransform ctm{1, 0, 0, 1, 0, 0};
    RGBA fill{0, 0, 0, 1};
    RGBA stroke{0, 0, 0, 1};
    double alpha = 1;
    CGBlendMode blend = kCGBlendModeNormal;
    bool shadow = false;
    CGSize shadowOffset{0, 0};
    double shadowBlur = 0;
    RGBA shadowColor{0, 0, 0, 1.0 / 3};
    double flatness = 0.1;  // cairo's default tolerance
    Pen pen;
    // The clips made in this state and the states it was saved from, in
    // order (shared with them).
    std::vector<std::shared_ptr<const ClipStep>> clips;
    bool antialias = true;
    bool allowsAntialiasing = true;
    bool smoothFonts = true;
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGColorRenderingIntent intent = kCGRenderingIntentDefault;
    Held font;
    double fontSize = 0;
    // Patterns replace the colour until a colour is set; an uncoloured
    // pattern takes its colour in the model of the colour it replaced.
    CGColorSpaceModel fillModel = kCGColorSpaceModelMonochrome;
    CGColorSpaceModel strokeModel = kCGColorSpaceModelMonochrome;
    Held fillPattern, strokePattern;
    RGBA fillPatternColor{0, 0, 0, 1}, strokePatternColor{0, 0, 0, 1};
    CGSize patternPhase{0, 0};
    void SetFill(const RGBA& color, CGColorSpaceModel model) {
        fill = color, fillModel = model, fillPattern = Held();
    }
    void SetStroke(const RGBA& color, CGColorSpaceModel model) {
        stroke = color, strokeModel = model, strokePattern = Held();
    }

    // The mask clip (CGContextClipToMask): coverage in device pixels of the
    // context's surface (A8); none when nothing was clipped to a mask.
    std::shared_ptr<cairo_surface_t> clipMask;
};

// What a bitmap context draws into.
struct Bitmap {
    uint8_t* data = nullptr;  // the caller's memory, or own.data()
    std::vector<uint8_t> own;
    size_t width = 0, height = 0, bitsPerComponent = 0, bitsPerPixel = 0, bytesPerRow = 0;
    Held space;
    uint32_t info = 0;
    Layout layout;
    // cairo draws straight into `data`; else into a surface of ours that is
    // copied into `data` after every drawing call.
    bool native = false;
    CGBitmapContextReleaseDataCallback release = nullptr;
    void* releaseInfo = nullptr;
};

// A context over a picture: told after drawing, and told once when the
// context goes.
struct PortHooks {
    void (*changed)(void* info) = nullptr;
    void (*release)(void* info) = nullptr;
    void* info = nullptr;
};

class ContextState : public State {
public:
    static constexpr Kind kKind = Kind::Context;
    // Draws on the surface (referenced) of `height` rows.
    ContextState(cairo_surface_t* surface, double height);
    ~ContextState() override;
    ContextState(const ContextState&) = delete;
    ContextState& operator=(const ContextState&) = delete;

    bool Usable() const noexcept {
        return cairo_status(cr) == CAIRO_STATUS_SUCCESS && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    }
    // True when drawing can happen (usable and the CTM can be inverted).
    bool CanDraw() const noexcept { return Usable() && !singular_; }
    // True when cairo holds the CTM (its user space is the context's), as
    // drawing that cairo places in user space needs.
    bool CairoCtm() const noexcept { return CanDraw() && cairoCtm_; }
    // After cairo was used: a cairo context in an error state (cairo keeps
    // an error for good: every later call would do nothing) is replaced by
    // a new one on the same surface, with the graphics states, clips and
    // transparency layers built again from the kept state (what a layer had
    // drawn is lost with its cairo context). A surface in an error state
    // (cairo marks it so when pixman refuses a drawing) is replaced first
    // by a new one on the same pixels. False when none can be made.
    bool Heal();

    // Sets the CTM (cairo's matrix is the CTM, then the base).
    void SetCTM(const CGAffineTransform& ctm);
    void ApplyFlags();
    // The CTM when it can be inverted (a path can be built), or nullptr.
    const CGAffineTransform* Ctm() const noexcept { return singular_ ? nullptr : &gs.ctm; }
    // How finely arcs are drawn under the CTM.
    ArcQuality Arcs() const;

    // Outline: the outline of a stroke (a path that fills where the pen
    // paints), filled in the stroke's paint.
    enum class Shape { Fill, EOFill, Stroke, Outline, Paint };
    // Draws cairo's current path (or paints) with the state's colour, or
    // with `source` when given, through alpha, blend mode and shadow;
    // consumes the path.
    void Draw(Shape shape, cairo_pattern_t* source = nullptr);
    // Draws a path in device space (the current path or a shape of its
    // own): brought within cairo's range, stroked with the pen as cairo can
    // take it.
    void DrawPath(Shape shape, const PathState& device, cairo_pattern_t* source = nullptr);
    // Intersects the clip with a path in device space.
    void ClipPath(const PathState& device, bool evenOdd);
    // Makes a path in device space cairo's current path, brought within
    // its range; for a stroke, the pen is set as cairo can take it.
    void LoadPath(const PathState& device, Shape shape);
    // Whether the point (user space) lies where the pen would paint the
    // path: asked of a cairo context of its own with the pen and path that
    // drawing would give cairo, so that it costs what drawing costs and a
    // failure stays there.
    bool StrokeContains(const PathState& device, CGPoint point);
    // The outline of a stroke of a path in device space with the pen
    // (StrokeOutline), flattened finely where it may show on the surface.
    PathState Outline(const PathState& device) const;
    // After every drawing call: the bitmap copy and the picture's notice.
    void Finish();
    // Loads a path in device space into another library's cairo context
    // (`target`, on a device of `size` pixels) as LoadPath loads it into
    // this context's, a stroke whose pen needs it as its filled outline:
    // true when that outline was loaded (PathExchange.cpp).
    bool LoadForeign(cairo_t* target, const PathState& device, Shape shape, CGSize size) const;

    void Save();
    void Restore();
    // Intersects the mask clip with `coverage` (alpha of width × height
    // pixels, drawn over `rect` in user space; outside it nothing shows).
    // nullptr clips everything away.
    void ClipToMask(cairo_surface_t* coverage, CGRect rect, size_t width, size_t height);
    // The cairo filter for drawing images at the interpolation quality.
    cairo_filter_t ImageFilter() const noexcept;
    void BeginLayer();
    void EndLayer();

    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_matrix_t base{};
    GState gs;
    PathState path;
    CGAffineTransform textMatrix{1, 0, 0, 1, 0, 0};
    CGPoint textPosition{0, 0};
    std::optional<Bitmap> bitmap;
    PortHooks port;

private:
    struct Layer {
        GState saved;
        size_t depth;
    };
    void DrawShape(cairo_t* target, Shape shape, cairo_pattern_t* source) const;
    void DrawUnmasked(Shape shape, cairo_pattern_t* source);
    // The tiles of the shape's pattern (owned by the caller), or nullptr
    // when the shape paints with a colour.
    cairo_pattern_t* PatternSource(Shape shape);
    void DrawShadow(Shape shape, cairo_pattern_t* source, const cairo_path_t* path);
    void DrawBounded(Shape shape, cairo_pattern_t* source, bool plusDarker);
    // Applies the clips of `state` from the `done`-th on.
    void ApplyClips(const GState& state, size_t& done);
    // Loads a path in device space into a cairo context (this context's or
    // a scratch one) with the CTM, and for a stroke the pen, as cairo can
    // take them.
    // `work`: where cairo does its full work (a stroke's dashes are
    // budgeted by their length there), in device space; the surface when
    // nullptr.
    // `range`: how far from the origin (device pixels) the path is brought
    // within (kDeviceRange to draw, kHitRange to hit-test).
    void LoadInto(cairo_t* target, const PathState& device, Shape shape, double range,
                  const CGRect* work = nullptr) const;
    // The pen for a stroke of the loaded path, the dashes coarsened to what
    // cairo can draw and walk in bounded time.
    void SetPen(cairo_t* target, const PathState& loaded, CGRect work) const;
    // Whether the pen reaches farther than cairo's range leaves room for
    // (its width, or a miter's tip at one of the path's corners, in device
    // pixels): the stroke is then drawn as its outline, filled.
    bool NeedsOutline(const PathState& device) const;

    // A new surface on the pixels of the current one, which it keeps.
    bool ReplaceSurface();

    bool singular_ = false;
    bool cairoCtm_ = true;
    std::vector<GState> stack_;
    std::vector<Layer> layers_;
};

// The context state of a reference whose drawing can proceed, or nullptr.
ContextState* Drawable(CGContextRef c) noexcept;

// A new context object (owned) over the state.
CGContextRef NewContext(std::unique_ptr<ContextState> state);

// The cairo operator of a blend mode; nullopt for plus-darker (drawn by a
// pixel loop) and unknown modes.
std::optional<cairo_operator_t> OperatorOf(CGBlendMode mode) noexcept;

}  // namespace platform::cg
