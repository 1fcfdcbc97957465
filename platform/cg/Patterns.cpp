// Patterns: a cell drawn by the caller's callback into a context of its
// own, then tiled by cairo from the default user space (the pattern's
// matrix and the context's pattern phase; never the current transform).
#include <algorithm>
#include <cmath>

#include "platform/cg/Colors.h"
#include "platform/cg/Context.h"

namespace platform::cg {

namespace {

class PatternState : public State {
public:
  static constexpr Kind kKind = Kind::Pattern;
  PatternState() = default;
  ~PatternState() override {
    // The caller's C code: it must not throw into us.
    if (callbacks.releaseInfo != nullptr)
      callbacks.releaseInfo(info);
  }
  PatternState(const PatternState &) = delete;
  PatternState &operator=(const PatternState &) = delete;

  void *info = nullptr;
  CGRect bounds{};
  CGAffineTransform matrix{1, 0, 0, 1, 0, 0};
  double xStep = 0, yStep = 0;
  CGPatternTiling tiling = 0;
  bool isColored = true;
  CGPatternCallbacks callbacks{};
};

// Cells above this many pixels a side are not drawn (a caller's step
// scaled far up would otherwise ask for any amount of memory).
constexpr double kMaxCellSide = 4096;

} // namespace

cairo_pattern_t *ContextState::PatternSource(Shape shape) {
  const bool stroking = shape == Shape::Stroke || shape == Shape::Outline;
  if (shape == Shape::Paint)
    return nullptr;
  const auto *pattern =
      As<PatternState>((stroking ? gs.strokePattern : gs.fillPattern).Get());
  if (pattern == nullptr)
    return nullptr;
  const RGBA colour = stroking ? gs.strokePatternColor : gs.fillPatternColor;
  // The cell at the resolution the pattern space has on the surface.
  const CGAffineTransform &m = pattern->matrix;
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const double w = std::round(std::abs(pattern->xStep) * sx),
               h = std::round(std::abs(pattern->yStep) * sy);
  if (!(w >= 1 && h >= 1 && w <= kMaxCellSide && h <= kMaxCellSide))
    return nullptr;
  cairo_surface_t *cell = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cell);
    return nullptr;
  }
  // A cell that fills with its own pattern would draw cells without end.
  static thread_local int depth = 0;
  if (pattern->callbacks.drawPattern != nullptr && depth < 4) {
    ++depth;
    struct Leave {
      ~Leave() { --depth; }
    } leave;
    CGContextRef context = NewContext(std::make_unique<ContextState>(cell, h));
    if (auto *state = As<ContextState>(context)) {
      state->SetCTM({sx, 0, 0, sy, -pattern->bounds.origin.x * sx,
                     -pattern->bounds.origin.y * sy});
      // An uncoloured cell is a stencil: drawn in black, painted below
      // in the pattern's colour.
      pattern->callbacks.drawPattern(pattern->info, context);
    }
    ReleaseObject(context);
  }
  // The colour (uncoloured cells) or the alpha (coloured ones).
  cairo_surface_t *tile = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  cairo_t *t = cairo_create(tile);
  if (pattern->isColored) {
    cairo_set_source_surface(t, cell, 0, 0);
    cairo_paint_with_alpha(t, colour.a);
  } else {
    cairo_set_source_rgba(t, colour.r, colour.g, colour.b, colour.a);
    cairo_mask_surface(t, cell, 0, 0);
  }
  cairo_destroy(t);
  cairo_surface_destroy(cell);
  cairo_pattern_t *tiles = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REPEAT);
  // Cell pixels to pattern space (rows from the top, y up), to the default
  // user space (matrix, then the phase), to the device (the base).
  cairo_matrix_t cellToDevice;
  cairo_matrix_init(&cellToDevice, 1 / sx, 0, 0, -1 / sy,
                    pattern->bounds.origin.x,
                    h / sy + pattern->bounds.origin.y);
  const cairo_matrix_t patternMatrix{m.a,
                                     m.b,
                                     m.c,
                                     m.d,
                                     m.tx + gs.patternPhase.width,
                                     m.ty + gs.patternPhase.height};
  cairo_matrix_multiply(&cellToDevice, &cellToDevice, &patternMatrix);
  cairo_matrix_multiply(&cellToDevice, &cellToDevice, &base);
  if (cairo_matrix_invert(&cellToDevice) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(tiles);
    return nullptr;
  }
  cairo_matrix_t userToCell;
  cairo_get_matrix(cr, &userToCell);
  cairo_matrix_multiply(&userToCell, &userToCell, &cellToDevice);
  // The tiles repeat: an offset of whole cells changes nothing, and what is
  // left stays within what cairo's image pipeline (16.16 fixed point) holds
  // whatever the phase.
  userToCell.x0 = std::fmod(userToCell.x0, w);
  userToCell.y0 = std::fmod(userToCell.y0, h);
  cairo_pattern_set_matrix(tiles, &userToCell);
  cairo_pattern_set_filter(tiles, CAIRO_FILTER_NEAREST);
  return tiles;
}

} // namespace platform::cg

using namespace platform::cg;

namespace {

// Sets the pattern of fill or stroke from the components: a coloured
// pattern reads alpha alone, an uncoloured one the components of the colour
// model it replaces, then alpha.
void SetPattern(CGContextRef c, CGPatternRef pattern, const CGFloat *components,
                bool stroke) {
  const auto *p = As<PatternState>(pattern);
  ContextState *s = As<ContextState>(c);
  if (p == nullptr || components == nullptr || s == nullptr || !s->Usable())
    return;
  GuardedVoid([&] {
    const CGColorSpaceModel model =
        stroke ? s->gs.strokeModel : s->gs.fillModel;
    RGBA colour{0, 0, 0, std::clamp(components[0], 0.0, 1.0)};
    if (!p->isColored) {
      Held space = Held::Adopt(DeviceSpace(model));
      const auto *spaceState = As<ColorSpaceState>(space.Get());
      if (spaceState == nullptr)
        return;
      const size_t n = spaceState->Components() + 1;
      colour =
          ColorState(space, std::vector<double>(components, components + n))
              .AsRGBA();
    }
    if (!Finite(colour.r, colour.g, colour.b, colour.a))
      return;
    (stroke ? s->gs.strokePattern : s->gs.fillPattern) = Held(pattern);
    (stroke ? s->gs.strokePatternColor : s->gs.fillPatternColor) = colour;
  });
}

} // namespace

extern "C" {

CGPatternRef CGPatternCreate(void *info, CGRect bounds,
                             CGAffineTransform matrix, CGFloat xStep,
                             CGFloat yStep, CGPatternTiling tiling,
                             bool isColored,
                             const CGPatternCallbacks *callbacks) {
  if (callbacks == nullptr || !Finite(bounds) || !Finite(matrix) ||
      !Finite(xStep, yStep))
    return nullptr;
  return static_cast<CGPatternRef>(Guarded<void *>(nullptr, [&] {
    auto state = std::make_unique<PatternState>();
    state->info = info;
    state->bounds = CGRectStandardize(bounds);
    state->matrix = matrix;
    state->xStep = xStep, state->yStep = yStep;
    state->tiling = tiling;
    state->isColored = isColored;
    state->callbacks = *callbacks;
    return NewObject(Kind::Pattern, std::move(state));
  }));
}

CGPatternRef CGPatternRetain(CGPatternRef pattern) {
  return As<PatternState>(pattern)
             ? static_cast<CGPatternRef>(RetainObject(pattern))
             : nullptr;
}
void CGPatternRelease(CGPatternRef pattern) {
  if (As<PatternState>(pattern))
    ReleaseObject(pattern);
}

void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern,
                             const CGFloat *components) {
  SetPattern(c, pattern, components, false);
}
void CGContextSetStrokePattern(CGContextRef c, CGPatternRef pattern,
                               const CGFloat *components) {
  SetPattern(c, pattern, components, true);
}

void CGContextSetPatternPhase(CGContextRef c, CGSize phase) {
  ContextState *s = As<ContextState>(c);
  if (s == nullptr || !s->Usable() || !Finite(phase.width, phase.height))
    return;
  s->gs.patternPhase = phase;
}

} // extern "C"
