// The state of a drawing context: a cairo context on a surface, the
// graphics state that cairo does not hold, and what a bitmap context or a
// context over a picture adds.
//
// User space is the platform's: origin bottom-left, y up. The flip to the
// surface's rows lives in a base transform below the current transform
// (CTM); CGContextGetCTM and the device-space conversions leave it out.
// The CTM is kept here too, so that a transform cairo cannot invert (a
// scale by 0) leaves the context drawing nothing instead of breaking it.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cg/Colors.h"
#include "platform/cg/Internal.h"
#include "platform/cg/Pixels.h"

namespace platform::cg {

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

    bool Usable() const noexcept { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
    // True when drawing can happen (usable and the CTM can be inverted).
    bool CanDraw() const noexcept { return Usable() && !singular_; }

    // Sets the CTM (cairo's matrix is the CTM, then the base).
    void SetCTM(const CGAffineTransform& ctm);
    void ApplyFlags();

    enum class Shape { Fill, EOFill, Stroke, Paint };
    // Draws the current path (or paints) with the state's colour, or with
    // `source` when given, through alpha, blend mode and shadow; consumes
    // the path.
    void Draw(Shape shape, cairo_pattern_t* source = nullptr);
    // After every drawing call: the bitmap copy and the picture's notice.
    void Finish();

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

    bool singular_ = false;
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
