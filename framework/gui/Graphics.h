// Drawing into a picture: lines, rectangles, ovals, text and other pictures,
// with a pen colour, a pen size and a text font. A canvas hands its Paint
// event a Graphics over the canvas's own picture.
//
// Coordinates are pixels from the top-left corner. Lines and rectangle
// outlines cover whole pixels (no smoothing), so that a one-pixel line from
// (x1, y1) to (x2, y2) sets exactly the pixels between them; text and ovals
// are smoothed.
#pragma once

#include <cstdint>

#include "framework/core/Color.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

typedef struct _cairo cairo_t;

namespace framework {

class Picture;

class Graphics : public Object {
public:
    // Draws into the picture (kept alive by the Graphics). Nil raises
    // NilObjectException.
    explicit Graphics(Ref<Picture> picture);
    ~Graphics() override;

    int64_t Width() const;
    int64_t Height() const;
    const Ref<Picture>& Target() const noexcept { return picture_; }

    // --- pen and font ---
    Color ForeColor() const noexcept { return foreColor_; }
    void SetForeColor(Color color) noexcept { foreColor_ = color; }
    // Pen size in pixels, at least 1 (smaller values count as 1). 1 unless set.
    int64_t PenWidth() const noexcept { return penWidth_; }
    void SetPenWidth(int64_t pixels) noexcept;
    int64_t PenHeight() const noexcept { return penHeight_; }
    void SetPenHeight(int64_t pixels) noexcept;
    // Font family; "System" (the default) and "" mean the platform's sans-serif
    // user-interface font.
    const String& TextFont() const noexcept { return textFont_; }
    void SetTextFont(const String& name) { textFont_ = name; }
    // Size in points (one point is one pixel here); 0, the default, is the
    // system font size (12).
    double TextSize() const noexcept { return textSize_; }
    void SetTextSize(double points) noexcept { textSize_ = points < 0 ? 0 : points; }
    bool Bold() const noexcept { return bold_; }
    void SetBold(bool on) noexcept { bold_ = on; }
    bool Italic() const noexcept { return italic_; }
    void SetItalic(bool on) noexcept { italic_ = on; }
    bool Underline() const noexcept { return underline_; }
    void SetUnderline(bool on) noexcept { underline_ = on; }

    // --- shapes, in ForeColor ---
    void DrawLine(double x1, double y1, double x2, double y2);
    // The outline inside the rectangle (pen width wide); nothing for a width
    // or height below 1.
    void DrawRect(double x, double y, double width, double height);
    void FillRect(double x, double y, double width, double height);
    void DrawOval(double x, double y, double width, double height);
    void FillOval(double x, double y, double width, double height);
    // Makes the rectangle fully transparent.
    void ClearRect(double x, double y, double width, double height);

    // --- text ---
    // Draws the text with its first line's base line at y. Line ends (CR, LF,
    // CR LF) start new lines.
    void DrawString(const String& text, double x, double y);
    // The advance width of the text's widest line, in pixels.
    double StringWidth(const String& text);
    // The height of that many lines of text in the current font.
    double StringHeight(const String& text);
    // Ascent (above the base line) and full line height of the current font.
    double TextAscent();
    double TextHeight();

    // --- pictures ---
    // Draws the whole picture with its top-left corner at (x, y).
    void DrawPicture(const Ref<Picture>& picture, double x, double y);
    // Draws the source rectangle of the picture scaled into the destination
    // rectangle. A source rectangle reaching outside the picture draws
    // transparency there; empty rectangles draw nothing.
    void DrawPicture(const Ref<Picture>& picture, double x, double y, double destWidth, double destHeight,
                     double sourceX, double sourceY, double sourceWidth, double sourceHeight);

    // --- pixels ---
    Color Pixel(int64_t x, int64_t y) const;
    void SetPixel(int64_t x, int64_t y, Color color);

    // --- platform handles ---
    // Handle kind 5: a CoreGraphics context drawing on the picture, made on
    // first use and lent (the Graphics keeps one reference until it goes).
    // It has its own cairo context (its state and this Graphics' pen never
    // mix) and the user space of a bitmap: y up, so that an image drawn over
    // (0, 0, width, height) shows upright. nullptr without the CoreGraphics
    // stand-in and for other kinds.
    static constexpr int64_t kHandleCGContext = 5;
    void* Handle(int64_t kind);

private:
    void UseColor(Color color);
    // Selects the text font; answers what cairo's measures are multiplied
    // by (1 unless the size is past what cairo scales, see Graphics.cpp).
    double UseFont();
    void Done();

    Ref<Picture> picture_;
    cairo_t* cr_ = nullptr;
    void* cgContext_ = nullptr;
    Color foreColor_{};
    int64_t penWidth_ = 1;
    int64_t penHeight_ = 1;
    String textFont_ = "System";
    double textSize_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
};

}  // namespace framework
