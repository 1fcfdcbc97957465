/*
 * Draws shapes, text and pictures through one cairo context made on the target picture's surface.
 * Pen and font settings are plain fields; drawing methods pass them to cairo at each call through
 * UseColor and UseFont, so a setter touches no cairo state. Each method sets the antialiasing and
 * operator it depends on, and ends in Done, which tells the picture that it changed. Single pixels
 * go straight to the picture instead, and Handle lends a separate CoreGraphics context that
 * reports its changes through a callback.
 */
#include "framework/gui/Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"
#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"

namespace framework {

namespace {

constexpr double kSystemFontSize = 12;
constexpr const char* kSystemFontFamily = "Sans";

// The lines of a text, split at CR LF, CR and LF.
std::vector<std::string> Lines(const String& text) {
    const std::string utf8 = text.ToUTF8();
    // Starting with one line means empty text counts as one, and a trailing line end adds an empty
    // last line: "a\n" gives "a" and "".
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CR LF pair, so the pair ends one line and not two.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// cairo reads text as UTF-8 and stops at a NUL character.
std::string Printable(std::string line) {
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

}  // namespace

Graphics::Graphics(Ref<Picture> picture) : picture_(std::move(picture)) {
    if (!picture_) throw NilObjectException("A Graphics needs a picture");
    cr_ = cairo_create(picture_->Surface());
    // cairo_create reports failure through a context in an error state, not a null pointer. That
    // context still has to be destroyed here, because the destructor does not run when a
    // constructor throws.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        throw std::bad_alloc();
    }
}

Graphics::~Graphics() {
    // Gives back only this object's reference; another owner may keep the context alive.
    if (cgContext_ != nullptr) {
        platform::objc::GuardTeardown(
            [&] { platform::objc::Send<void>(static_cast<id>(cgContext_), platform::objc::Sel<"release">()); });
    }
    cairo_destroy(cr_);
}

namespace {

// The CoreGraphics context's hold on the picture: a weak one, so that a
// context that outlives the picture (kept by another owner) tells nobody.
void PictureChanged(void* info) {
    // The info pointer is the heap-allocated WeakRef that Handle passed in. Value gives a strong
    // reference for the length of the call, or nil once the picture is gone.
    if (Ref<Picture> picture = static_cast<WeakRef<Picture>*>(info)->Value()) picture->Changed();
}
void ReleasePictureHold(void* info) { delete static_cast<WeakRef<Picture>*>(info); }

// hostbind_cg_context_create_for_surface's own type (Port.h).
using CreateForSurface = CGContextRef(cairo_surface_t*, void (*)(void*), void (*)(void*), void*);

}  // namespace

void* Graphics::Handle(int64_t kind) {
    if (kind != kHandleCGContext) return nullptr;
    // Only a successful creation is remembered, so after a failure the next call tries again.
    if (cgContext_ == nullptr) {
        // Found by name: this library links no CoreGraphics stand-in.
        auto* create = platform::gnustep::FunctionIfExported<CreateForSurface>("hostbind_cg_context_create_for_surface",
                                                                              "CoreGraphics.framework");
        if (create == nullptr) return nullptr;
        // The unique_ptr frees the hold if no context comes back.
        auto hold = std::make_unique<WeakRef<Picture>>(picture_);
        cgContext_ = create(picture_->Surface(), &PictureChanged, &ReleasePictureHold, hold.get());
        // The context owns the hold from now on (it releases it when it goes).
        if (cgContext_ != nullptr) hold.release();
    }
    return cgContext_;
}

int64_t Graphics::Width() const {
    return picture_->Width();
}

int64_t Graphics::Height() const {
    return picture_->Height();
}

void Graphics::SetPenWidth(int64_t pixels) noexcept {
    penWidth_ = std::max<int64_t>(pixels, 1);
}

// Used by DrawRect alone, for the top and bottom bands; lines and ovals take their thickness from
// the pen width.
void Graphics::SetPenHeight(int64_t pixels) noexcept {
    penHeight_ = std::max<int64_t>(pixels, 1);
}

void Graphics::UseColor(Color color) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    // Color's alpha counts transparency while cairo's counts opacity, so it is turned round: 0
    // becomes 1.0 (opaque) and 255 becomes 0 (invisible).
    cairo_set_source_rgba(cr_, color.Red() / 255.0, color.Green() / 255.0, color.Blue() / 255.0,
                          (255 - color.Alpha()) / 255.0);
}

// FreeType refuses an em of 65,536 pixels or more, and cairo then keeps the
// error on the cairo context for good: a text size of 1e5 left every later
// drawing of the Graphics undone. A size past this is measured at this size
// and the measures scaled; its text is drawn as nothing (an em that large
// is wider than any picture).
constexpr double kLargestTextSize = 16384;

double Graphics::UseFont() {
    const std::string family = textFont_.IsEmpty() || textFont_ == "System" ? kSystemFontFamily : textFont_.ToUTF8();
    cairo_select_font_face(cr_, family.c_str(), italic_ ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold_ ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    const double size = textSize_ > 0 ? textSize_ : kSystemFontSize;
    cairo_set_font_size(cr_, std::min(size, kLargestTextSize));
    // With a text size of 32768, cairo is set to 16384 and the answer is 2, so a measured width of
    // 100 is reported as 200. A size of exactly 16384 still answers 1 and can be drawn.
    return size > kLargestTextSize ? size / kLargestTextSize : 1;
}

void Graphics::Done() {
    picture_->Changed();
}

void Graphics::DrawLine(double x1, double y1, double x2, double y2) {
    UseColor(foreColor_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    // Through the pixel centres, with square ends, so that both end pixels
    // are set.
    cairo_set_line_width(cr_, static_cast<double>(penWidth_));
    // The square cap adds half the pen width at each end. A one-pixel line from x 2 to x 5 runs
    // from 2.5 to 5.5, and the caps stretch it to 2 to 6: pixels 2, 3, 4 and 5.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr_);
    Done();
}

void Graphics::DrawRect(double x, double y, double width, double height) {
    if (width < 1 || height < 1) return;
    UseColor(foreColor_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    const double pw = static_cast<double>(penWidth_);
    const double ph = static_cast<double>(penHeight_);
    // Opposite bands would meet or overlap here, leaving no hollow middle, so the whole rectangle
    // is filled. FillRect reports the change itself.
    if (width <= 2 * pw || height <= 2 * ph) {
        FillRect(x, y, width, height);
        return;
    }
    // Four bands inside the rectangle, the side ones fitted between top and bottom. For 10 by 8
    // with a 1 by 1 pen, top and bottom are 10 wide and the sides 6 high.
    cairo_rectangle(cr_, x, y, width, ph);
    cairo_rectangle(cr_, x, y + height - ph, width, ph);
    cairo_rectangle(cr_, x, y + ph, pw, height - 2 * ph);
    cairo_rectangle(cr_, x + width - pw, y + ph, pw, height - 2 * ph);
    cairo_fill(cr_);
    Done();
}

void Graphics::FillRect(double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) return;
    UseColor(foreColor_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
    Done();
}

void Graphics::ClearRect(double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) return;
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    // The clear operator ignores the source colour, so UseColor is not needed. OVER is put back
    // afterwards, as the operator stays set on the context.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    Done();
}

void Graphics::DrawOval(double x, double y, double width, double height) {
    const double pen = static_cast<double>(penWidth_);
    if (width < 1 || height < 1) return;
    if (width <= 2 * pen || height <= 2 * pen) {
        FillOval(x, y, width, height);
        return;
    }
    UseColor(foreColor_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_save(cr_);
    cairo_translate(cr_, x + width / 2, y + height / 2);
    // A stroke lies half on each side of its path, so the radii are shortened by half the pen to
    // keep it inside the rectangle. Width 20 with pen 2 gives radius 9, and the stroke covers 8 to
    // 10.
    cairo_scale(cr_, (width - pen) / 2, (height - pen) / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore but the scaling does not, so the stroke has an even thickness
    // on an oval that is not a circle.
    cairo_restore(cr_);
    cairo_set_line_width(cr_, pen);
    cairo_stroke(cr_);
    Done();
}

void Graphics::FillOval(double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) return;
    UseColor(foreColor_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_save(cr_);
    cairo_translate(cr_, x + width / 2, y + height / 2);
    cairo_scale(cr_, width / 2, height / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_fill(cr_);
    Done();
}

double Graphics::TextAscent() {
    const double scale = UseFont();
    cairo_font_extents_t extents{};
    cairo_font_extents(cr_, &extents);
    return extents.ascent * scale;
}

double Graphics::TextHeight() {
    const double scale = UseFont();
    cairo_font_extents_t extents{};
    cairo_font_extents(cr_, &extents);
    return extents.height * scale;
}

double Graphics::StringWidth(const String& text) {
    const double scale = UseFont();
    double widest = 0;
    for (const std::string& line : Lines(text)) {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr_, Printable(line).c_str(), &extents);
        // The advance, unlike the inked width, counts leading and trailing spaces.
        widest = std::max(widest, extents.x_advance);
    }
    return widest * scale;
}

double Graphics::StringHeight(const String& text) {
    return TextHeight() * static_cast<double>(Lines(text).size());
}

void Graphics::DrawString(const String& text, double x, double y) {
    UseColor(foreColor_);
    // Any factor other than 1 means the size is past kLargestTextSize, and the text is left
    // undrawn.
    if (UseFont() != 1) return;
    cairo_font_extents_t font{};
    cairo_font_extents(cr_, &font);
    double baseline = y;
    for (const std::string& line : Lines(text)) {
        const std::string printable = Printable(line);
        cairo_move_to(cr_, x, baseline);
        cairo_show_text(cr_, printable.c_str());
        if (underline_ && !printable.empty()) {
            cairo_text_extents_t extents{};
            cairo_text_extents(cr_, printable.c_str(), &extents);
            const double size = textSize_ > 0 ? textSize_ : kSystemFontSize;
            const double thickness = std::max(1.0, std::round(size / 14));
            cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
            // The underline grows with the text and is rounded to whole pixels. At size 28 with
            // the baseline at 20, it starts at round(20 + 2.8) = 23 and is 2 thick; small text
            // gets at least 1.
            cairo_rectangle(cr_, x, std::round(baseline + std::max(1.0, size / 10)), extents.x_advance, thickness);
            cairo_fill(cr_);
        }
        baseline += font.height;
    }
    // Showing text leaves a current point behind, and a later arc would be joined to it by a stray
    // line.
    cairo_new_path(cr_);
    Done();
}

void Graphics::DrawPicture(const Ref<Picture>& picture, double x, double y) {
    DrawPicture(picture, x, y, static_cast<double>(picture->Width()), static_cast<double>(picture->Height()), 0, 0,
                static_cast<double>(picture->Width()), static_cast<double>(picture->Height()));
}

void Graphics::DrawPicture(const Ref<Picture>& picture, double x, double y, double destWidth, double destHeight,
                           double sourceX, double sourceY, double sourceWidth, double sourceHeight) {
    if (!picture) throw NilObjectException("DrawPicture needs a picture");
    // Also keeps the scale divisions below from dividing by zero.
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    // Only the part of the source rectangle inside the picture is drawn, at
    // its place in the destination; the rest stays as it was.
    const double scaleX = destWidth / sourceWidth;
    const double scaleY = destHeight / sourceHeight;
    const double left = std::max(sourceX, 0.0);
    const double top = std::max(sourceY, 0.0);
    const double right = std::min(sourceX + sourceWidth, static_cast<double>(picture->Width()));
    const double bottom = std::min(sourceY + sourceHeight, static_cast<double>(picture->Height()));
    if (right <= left || bottom <= top) return;
    // Moves the destination by what was cut off at the left and top. A source from x -10, 20 wide,
    // drawn 40 wide has scale 2: x moves right by 20 and the remaining 10 source pixels fill 20.
    x += (left - sourceX) * scaleX;
    y += (top - sourceY) * scaleY;
    // Drawing a picture into itself reads from a copy.
    const Ref<Picture> source = picture.Get() == picture_.Get() ? picture->Copy() : picture;
    // A surface of the source rectangle alone, its edge pixels repeated
    // outwards, so that smoothing while scaling never mixes in the pixels
    // around the rectangle.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(source->Surface(), left, top, right - left, bottom - top);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr_, x, y, (right - left) * scaleX, (bottom - top) * scaleY);
    // The padded source has no edge, so without the clip the paint would spread over the whole
    // picture.
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, scaleX, scaleY);
    // cairo fixes a source to the transformation in force when it is set, so this comes after the
    // translate and scale.
    cairo_set_source_surface(cr_, part, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    const bool oneToOne = scaleX == 1 && scaleY == 1;
    // At one to one, nearest copies pixels without blurring them; scaled drawing is smoothed.
    cairo_pattern_set_filter(pattern, oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(part);
    Done();
}

Color Graphics::Pixel(int64_t x, int64_t y) const {
    return picture_->Pixel(x, y);
}

void Graphics::SetPixel(int64_t x, int64_t y, Color color) {
    picture_->SetPixel(x, y, color);
}

}  // namespace framework
