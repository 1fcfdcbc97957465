// Wrappers of AppKit's fonts and of the shared font manager: fonts by name,
// size, matrix, descriptor and role, their metrics, glyphs and names; the
// manager's lists, conversions and collections, and the framework's own font
// settings (a name, a size, bold, italic) mapped to a platform font.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSAffineTransform;
class NSCharacterSet;
class NSFontDescriptor;
class NSGraphicsContext;

class NSFont : public NSObject {
public:
    // The six elements of the platform's font matrix, in its order.
    struct NSFontMatrix {
        double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
    };
    // The platform's numbers, passed unchanged.
    using NSControlSize = int64_t;
    using NSFontRenderingMode = int64_t;
    using NSStringEncoding = int64_t;

    NSFont(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // Nil when no font has the name.
    static framework::Ref<NSFont> FontWithName(const framework::String& name, double size);
    static framework::Ref<NSFont> FontWithName(const framework::String& name, const NSFontMatrix& matrix);
    // A Nil descriptor (or transform) raises NilObjectException. A size of
    // 0 takes the descriptor's own.
    static framework::Ref<NSFont> FontWithDescriptor(const framework::Ref<NSFontDescriptor>& descriptor, double size);
    static framework::Ref<NSFont> FontWithDescriptor(const framework::Ref<NSFontDescriptor>& descriptor,
                                                     const framework::Ref<NSAffineTransform>& transform);
    static framework::Ref<NSFont> SystemFontOfSize(double size);
    static framework::Ref<NSFont> BoldSystemFontOfSize(double size);
    static framework::Ref<NSFont> ControlContentFontOfSize(double size);
    static framework::Ref<NSFont> LabelFont(double size);
    static framework::Ref<NSFont> MenuBarFont(double size);
    static framework::Ref<NSFont> MenuFont(double size);
    static framework::Ref<NSFont> MessageFont(double size);
    static framework::Ref<NSFont> PaletteFont(double size);
    static framework::Ref<NSFont> TitleBarFont(double size);
    static framework::Ref<NSFont> ToolTipsFont(double size);
    static framework::Ref<NSFont> UserFont(double size);
    static framework::Ref<NSFont> UserFixedPitchFont(double size);

    static double SystemFontSize();
    static double SmallSystemFontSize();
    static double LabelFontSize();
    static double SystemFontSizeForControlSize(NSControlSize controlSize);
    // Nil (or a wrapper of nil) sends nil.
    static void SetUserFont(const framework::Ref<NSFont>& font);
    static void SetUserFixedPitchFont(const framework::Ref<NSFont>& font);

    // Metrics are the unhinted design values scaled to the point size.
    // Glyphs are numbered as the platform's text system numbers them here
    // (by the character shown, as its layout manager answers them); a glyph
    // by name is the first character the face shows with it, 0 for none.
    virtual NSSize AdvancementForGlyph(uint32_t glyph);
    virtual double Ascender();
    virtual NSRect BoundingRectForFont();
    virtual NSRect BoundingRectForGlyph(uint32_t glyph);
    virtual double CapHeight();
    virtual framework::Ref<NSCharacterSet> CoveredCharacterSet();
    virtual double Descender();
    virtual framework::String DisplayName();
    virtual framework::String FamilyName();
    virtual framework::Ref<NSFontDescriptor> FontDescriptor();
    virtual framework::String FontName();
    virtual uint32_t GlyphWithName(const framework::String& name);
    virtual bool IsFixedPitch();
    virtual bool IsVertical();
    virtual double ItalicAngle();
    virtual double Leading();
    // All 0 for a wrapper of nil.
    virtual NSFontMatrix Matrix();
    virtual NSSize MaximumAdvancement();
    virtual NSStringEncoding MostCompatibleStringEncoding();
    virtual int64_t NumberOfGlyphs();
    virtual framework::Ref<NSFont> PrinterFont();
    virtual NSFontRenderingMode RenderingMode();
    virtual framework::Ref<NSFont> ScreenFont();
    virtual framework::Ref<NSFont> ScreenFontWithRenderingMode(NSFontRenderingMode mode);
    virtual void Set();
    // Nothing is sent for a Nil context (or a wrapper of nil).
    virtual void Set(const framework::Ref<NSGraphicsContext>& context);
    virtual framework::Ref<NSAffineTransform> TextTransform();
    virtual double UnderlinePosition();
    virtual double UnderlineThickness();
    // No vertical variants here: the font itself.
    virtual framework::Ref<NSFont> VerticalFont();
    virtual double XHeight();
    double PointSize();
};

class NSFontManager : public NSObject {
public:
    NSFontManager(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The shared font manager, with a reference of the wrapper's own;
    // NilObjectException when there is none.
    NSFontManager();

    // One wrapper for the run, made on the first call; Nil, for good, when
    // that call failed (its exception passes to that caller).
    static framework::Ref<NSFontManager> SharedManager();

    virtual bool AddCollection(const framework::String& name, int64_t options);
    // An empty or Nil list raises NilObjectException, as does a Nil element.
    virtual void AddFontDescriptors(const std::vector<framework::Ref<NSFontDescriptor>>& descriptors,
                                    const framework::String& collection);
    // The families, fonts and collections: an element that is not a string
    // raises TypeMismatchException.
    virtual std::vector<framework::String> AvailableFontFamilies();
    virtual std::vector<framework::String> AvailableFonts();
    // The names matching a descriptor or traits: an element that is not a
    // string gives "" in its place.
    virtual std::vector<framework::String> AvailableFonts(const framework::Ref<NSFontDescriptor>& descriptor);
    virtual std::vector<framework::String> AvailableFonts(uint32_t traits);
    // Each member's PostScript name, in the platform's order; empty for an
    // unknown family.
    virtual std::vector<framework::String> AvailableMembersOfFontFamily(const framework::String& family);
    virtual std::vector<framework::String> CollectionNames();
    virtual framework::Ref<NSFont> ConvertFontToFace(const framework::Ref<NSFont>& font, const framework::String& face);
    virtual framework::Ref<NSFont> ConvertFontToFamily(const framework::Ref<NSFont>& font,
                                                       const framework::String& family);
    // Nil for a Nil font, without a message; otherwise the answer wrapped,
    // nil included.
    virtual framework::Ref<NSFont> ConvertFontToHaveTrait(const framework::Ref<NSFont>& font, int64_t trait);
    virtual framework::Ref<NSFont> ConvertFontToNotHaveTrait(const framework::Ref<NSFont>& font, uint32_t trait);
    virtual framework::Ref<NSFont> ConvertFontToSize(const framework::Ref<NSFont>& font, double size);
    virtual framework::Ref<NSFont> ConvertWeight(const framework::Ref<NSFont>& font, bool up);
    virtual std::vector<framework::Ref<NSFontDescriptor>> FontDescriptorsInCollection(const framework::String& name);
    virtual bool FontHasTraits(const framework::String& fontName, uint32_t traits);
    // "System" is the system font of that size (bold: the bold system
    // font), "SmallSystem" the same at the small system size (the size
    // given is ignored), both in any case; any other name is a font family,
    // asked for with the traits, weight 5 and the size. Italic converts a
    // system font to the italic trait. A family the platform does not have
    // gives a wrapper of nil.
    virtual framework::Ref<NSFont> GetFont(const framework::String& name, double size, bool bold, bool italic);
    virtual framework::Ref<NSFont> GetFontFromFamily(const framework::String& family, int64_t traits, double size);
    virtual bool IsMultiple();
    // An empty face asks for the family's name alone.
    virtual framework::String LocalizedName(const framework::String& family, const framework::String& face);
    virtual bool RemoveCollection(const framework::String& name);
    virtual void RemoveFontDescriptor(const framework::Ref<NSFontDescriptor>& descriptor,
                                      const framework::String& collection);
    virtual framework::Ref<NSFont> SelectedFont();
    virtual void SetSelectedFont(const framework::Ref<NSFont>& font, bool isMultiple);
    virtual uint32_t TraitsOfFont(const framework::Ref<NSFont>& font);
    virtual int64_t WeightOfFont(const framework::Ref<NSFont>& font);

    bool Enabled();
    void Enabled(bool enabled);

private:
    static std::vector<framework::String> GetStringValues(::id array);
};

}  // namespace Cocoa
