// NSFont's metrics and glyphs from FreeType: GNUstep's back end rounds or
// guesses most of them (a 12-point DejaVu Sans has ascender 12, descender
// -3, x-height 7.2, an "A" 8 wide) and answers 0 for the rest (cap height,
// underline, italic angle, glyph count, glyphs by name). Here they are the
// face's unhinted design values scaled to the point size, as the platform's
// fonts report them: ascender, descender and leading from hhea, cap and
// x-height from OS/2 (else the outline heights of "H" and "x"), the italic
// angle and underline from post, the bounds from head, a glyph's advance
// and bounds and a glyph by name from the face glyph (in GNUstep's glyph
// numbers, see below), the covered characters fontconfig's charset.
// No vertical variants here: isVertical is NO and verticalFont the font.
// The font manager's localized name of a family without a face is the
// family's name (GNUstep gives "Family-(null)").
// Font descriptors: a size is kept as a number (GNUstep keeps the string
// "14.000000" and warns), a nil matrix is none (GNUstep raises putting
// nil in a dictionary), fontWithDescriptor:size: with 0 takes the
// descriptor's size, and matching honours the mandatory keys (GNUstep
// answers every installed face whatever the keys).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;

// --- FreeType faces by PostScript name ---

struct FontFaceRecord {
    FT_Face face = nullptr;
    FcCharSet* charset = nullptr;  // fontconfig's, owned
};

// One FreeType library for every font, and the faces opened so far, kept
// for the process: never closed nor destroyed, as a font may be measured
// until the end (GNUstep's exit work among the last: its panel lays out
// text after the exit handlers ran). FreeType's objects are not
// thread-safe, so every use holds the lock.
struct FontFaceTable {
    std::mutex lock;
    FT_Library library = nullptr;
    std::map<std::string, FontFaceRecord> faces;  // by PostScript name

    FontFaceTable() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
};

FontFaceTable& FontFaces() {
    static framework::Immortal<FontFaceTable> table;
    return table.Get();
}

// The face fontconfig lists under the PostScript name (nullptr face for
// none); the caller holds the lock.
const FontFaceRecord& FontFaceOf(FontFaceTable& table, const std::string& postScriptName) {
    const auto found = table.faces.find(postScriptName);
    if (found != table.faces.end()) return found->second;
    FontFaceRecord record;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    if (pattern != nullptr && objects != nullptr && table.library != nullptr) {
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
        if (FcFontSet* set = FcFontList(nullptr, pattern, objects); set != nullptr) {
            FcChar8* file = nullptr;
            int index = 0;
            if (set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, &index);
                FT_Face face = nullptr;
                if (FT_New_Face(table.library, reinterpret_cast<const char*>(file), index, &face) == 0) {
                    record.face = face;
                }
                FcCharSet* charset = nullptr;
                if (FcPatternGetCharSet(set->fonts[0], FC_CHARSET, 0, &charset) == FcResultMatch) {
                    record.charset = FcCharSetCopy(charset);
                }
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    return table.faces.emplace(postScriptName, record).first->second;
}

// Runs `read` with the font's face and its scale (points per font unit)
// under the lock; `fallback` when the font has no face FreeType can read.
template <class R, class Read>
R WithFontFace(id font, R fallback, Read&& read) {
    const id name = Msg<id>(font, Sel<"fontName">());
    if (name == nullptr) return fallback;
    const std::string postScriptName = objc::StringToUTF8(name);
    const double size = Msg<double>(font, Sel<"pointSize">());
    FontFaceTable& table = FontFaces();
    const std::lock_guard<std::mutex> hold(table.lock);
    const FontFaceRecord& record = FontFaceOf(table, postScriptName);
    if (record.face == nullptr || record.face->units_per_EM == 0) return fallback;
    return read(record, size / record.face->units_per_EM);
}

// The outline height of a character's glyph in font units; 0 without one.
double OutlineTop(FT_Face face, FT_ULong character) {
    const FT_UInt glyph = FT_Get_Char_Index(face, character);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return 0;
    return static_cast<double>(face->glyph->metrics.horiBearingY);
}

template <class T>
const T* Table(FT_Face face, FT_Sfnt_Tag tag) {
    return static_cast<const T*>(FT_Get_Sfnt_Table(face, tag));
}

double FontAscender(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        const auto* hhea = Table<TT_HoriHeader>(r.face, FT_SFNT_HHEA);
        return (hhea != nullptr ? hhea->Ascender : r.face->ascender) * scale;
    });
}

double FontDescender(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        const auto* hhea = Table<TT_HoriHeader>(r.face, FT_SFNT_HHEA);
        return (hhea != nullptr ? hhea->Descender : r.face->descender) * scale;
    });
}

double FontLeading(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        const auto* hhea = Table<TT_HoriHeader>(r.face, FT_SFNT_HHEA);
        return hhea != nullptr ? hhea->Line_Gap * scale : 0.0;
    });
}

// OS/2's height where it has one (version 2 and later, not 0), else the
// outline's.
double OS2OrOutline(FT_Face face, bool cap) {
    const auto* os2 = Table<TT_OS2>(face, FT_SFNT_OS2);
    if (os2 != nullptr && os2->version != 0xFFFF && os2->version >= 2) {
        const double height = cap ? os2->sCapHeight : os2->sxHeight;
        if (height != 0) return height;
    }
    return OutlineTop(face, cap ? 'H' : 'x');
}

double FontCapHeight(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd),
                        [](const FontFaceRecord& r, double scale) { return OS2OrOutline(r.face, true) * scale; });
}

double FontXHeight(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd),
                        [](const FontFaceRecord& r, double scale) { return OS2OrOutline(r.face, false) * scale; });
}

double FontItalicAngle(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd), [](const FontFaceRecord& r, double) {
        const auto* post = Table<TT_Postscript>(r.face, FT_SFNT_POST);
        return post != nullptr ? static_cast<double>(post->italicAngle) / 65536.0 : 0.0;
    });
}

double FontUnderlinePosition(IMP original, id self, SEL cmd) {
    // post's value: FreeType's face moves it down by half the thickness.
    return WithFontFace(self, CallImp<double>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        const auto* post = Table<TT_Postscript>(r.face, FT_SFNT_POST);
        return (post != nullptr ? post->underlinePosition : r.face->underline_position) * scale;
    });
}

double FontUnderlineThickness(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<double>(original, self, cmd),
                        [](const FontFaceRecord& r, double scale) { return r.face->underline_thickness * scale; });
}

Rect FontBounds(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<Rect>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        const FT_BBox& box = r.face->bbox;
        return Rect{{box.xMin * scale, box.yMin * scale},
                    {static_cast<double>(box.xMax - box.xMin) * scale, static_cast<double>(box.yMax - box.yMin) * scale}};
    });
}

Size FontMaximumAdvancement(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<Size>(original, self, cmd), [](const FontFaceRecord& r, double scale) {
        return Size{r.face->max_advance_width * scale, 0};
    });
}

NSUInteger FontNumberOfGlyphs(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<NSUInteger>(original, self, cmd),
                        [](const FontFaceRecord& r, double) { return static_cast<NSUInteger>(r.face->num_glyphs); });
}

BOOL FontIsFixedPitch(IMP original, id self, SEL cmd) {
    return WithFontFace(self, CallImp<BOOL>(original, self, cmd),
                        [](const FontFaceRecord& r, double) -> BOOL { return FT_IS_FIXED_WIDTH(r.face) ? YES : NO; });
}

// GNUstep's glyph numbers are not the face's. Its cairo back end numbers a
// glyph by the character it shows: glyphForCharacter: answers the character
// itself when the face covers it (0 when not), the layout manager lays
// "Meshdrop" out as 77, 101, 115, ..., and the back end answers a glyph's
// advance and bounds, hinted to whole points, for the face glyph that the
// face's Unicode map gives that character (measured over every character of
// the test faces). Characters past U+FFFF become "?" in its text system.

// The face glyph of a GNUstep glyph number; 0 where there is none (the null
// glyph, the control and attachment glyphs, numbers past Unicode, characters
// the face does not map).
FT_UInt FaceGlyphOfGlyph(FT_Face face, unsigned glyph) {
    constexpr unsigned kLastCharacter = 0x10FFFF;
    if (glyph == 0 || glyph > kLastCharacter) return 0;
    return FT_Get_Char_Index(face, glyph);
}

// The GNUstep glyph number of a face glyph: the first character the face's
// Unicode map sends to it; 0 for a glyph no character reaches (it has no
// number in GNUstep's text system).
unsigned GlyphOfFaceGlyph(FT_Face face, FT_UInt faceGlyph) {
    if (faceGlyph == 0) return 0;
    FT_UInt mapped = 0;
    for (FT_ULong character = FT_Get_First_Char(face, &mapped); mapped != 0;
         character = FT_Get_Next_Char(face, character, &mapped)) {
        if (mapped == faceGlyph) return static_cast<unsigned>(character);
    }
    return 0;
}

// A named glyph in GNUstep's numbering, so that the advance and bounds of the
// answer are the named glyph's.
unsigned GlyphWithName(IMP original, id self, SEL cmd, id glyphName) {
    if (glyphName == nullptr) return 0;
    const std::string name = objc::StringToUTF8(glyphName);
    return WithFontFace(self, CallImp<unsigned>(original, self, cmd, glyphName),
                        [&](const FontFaceRecord& r, double) -> unsigned {
                            if (!FT_HAS_GLYPH_NAMES(r.face) || name.empty()) return 0;
                            return GlyphOfFaceGlyph(r.face, FT_Get_Name_Index(r.face, name.c_str()));
                        });
}

// Runs `read` with the face, the face glyph of a GNUstep glyph and the
// scale; GNUstep's own answer where the glyph has no face glyph or `read`
// has no answer.
template <class R, class Read>
R WithFaceGlyph(IMP original, id self, SEL cmd, unsigned glyph, Read&& read) {
    const std::optional<R> face =
        WithFontFace(self, std::optional<R>{}, [&](const FontFaceRecord& r, double scale) -> std::optional<R> {
            const FT_UInt faceGlyph = FaceGlyphOfGlyph(r.face, glyph);
            if (faceGlyph == 0) return std::nullopt;
            return read(r.face, faceGlyph, scale);
        });
    return face ? *face : CallImp<R>(original, self, cmd, glyph);
}

// The layout manager asks this for every glyph it lays out: FreeType's
// advance alone (hmtx), without loading the outline.
Size FontAdvancement(IMP original, id self, SEL cmd, unsigned glyph) {
    return WithFaceGlyph<Size>(original, self, cmd, glyph,
                               [](FT_Face face, FT_UInt faceGlyph, double scale) -> std::optional<Size> {
                                   FT_Fixed advance = 0;
                                   if (FT_Get_Advance(face, faceGlyph, FT_LOAD_NO_SCALE, &advance) != 0) {
                                       return std::nullopt;
                                   }
                                   return Size{static_cast<double>(advance) * scale, 0};
                               });
}

Rect FontGlyphBounds(IMP original, id self, SEL cmd, unsigned glyph) {
    return WithFaceGlyph<Rect>(original, self, cmd, glyph,
                               [](FT_Face face, FT_UInt faceGlyph, double scale) -> std::optional<Rect> {
                                   if (FT_Load_Glyph(face, faceGlyph, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
                                   const FT_Glyph_Metrics& m = face->glyph->metrics;
                                   return Rect{{m.horiBearingX * scale,
                                                static_cast<double>(m.horiBearingY - m.height) * scale},
                                               {m.width * scale, m.height * scale}};
                               });
}

// fontconfig's charset as ranges of a new character set.
id FontCoveredCharacters(IMP original, id self, SEL cmd) {
    struct Range {
        NSUInteger location, length;
    };
    const id set = Msg<id>(
        Msg<id>(Msg<id>(objc::AsId(objc::CachedClass<"NSMutableCharacterSet">()), Sel<"alloc">()), Sel<"init">()),
        Sel<"autorelease">());
    const bool filled = WithFontFace(self, false, [&](const FontFaceRecord& r, double) {
        if (r.charset == nullptr) return false;
        FcChar32 map[FC_CHARSET_MAP_SIZE];
        FcChar32 next = 0;
        Range open{0, 0};
        auto flush = [&] {
            if (open.length != 0) Msg<void, Range>(set, Sel<"addCharactersInRange:">(), open);
            open = {0, 0};
        };
        for (FcChar32 base = FcCharSetFirstPage(r.charset, map, &next); base != FC_CHARSET_DONE;
             base = FcCharSetNextPage(r.charset, map, &next)) {
            for (unsigned word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
                for (unsigned bit = 0; bit < 32; ++bit) {
                    if ((map[word] & (1U << bit)) == 0) continue;
                    const NSUInteger character = base + word * 32 + bit;
                    if (open.length != 0 && open.location + open.length == character) {
                        ++open.length;
                    } else {
                        flush();
                        open = {character, 1};
                    }
                }
            }
        }
        flush();
        return true;
    });
    if (!filled) return CallImp<id>(original, self, cmd);
    return Msg<id>(Msg<id>(set, Sel<"copy">()), Sel<"autorelease">());
}

BOOL FontIsVertical(id, SEL) { return NO; }
id FontVerticalFont(id self, SEL) { return self; }

// --- The font manager ---

id LocalizedFamilyName(IMP original, id self, SEL cmd, id family, id face) {
    if (face == nullptr) return family;
    return CallImp<id>(original, self, cmd, family, face);
}

// --- Descriptors ---

id SizeNumber(double size) {
    return Msg<id, double>(objc::AsId(objc::CachedClass<"NSNumber">()), Sel<"numberWithDouble:">(), size);
}

// An attribute key's text (GNUstep's keys hold their own names), in the
// caller's pool.
id Key(const char* text) {
    return Msg<id>(objc::MakeString(text).Detach(), Sel<"autorelease">());
}

id DescriptorWithNameAndSize(IMP, id self, SEL, id name, double size) {
    const id dictionary = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    if (name != nullptr) Msg<void, id, id>(dictionary, Sel<"setObject:forKey:">(), name, Key("NSFontNameAttribute"));
    Msg<void, id, id>(dictionary, Sel<"setObject:forKey:">(), SizeNumber(size), Key("NSFontSizeAttribute"));
    return Msg<id, id>(self, Sel<"fontDescriptorWithFontAttributes:">(), dictionary);
}

id DescriptorWithSize(IMP, id self, SEL, double size) {
    const id dictionary = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    Msg<void, id, id>(dictionary, Sel<"setObject:forKey:">(), SizeNumber(size), Key("NSFontSizeAttribute"));
    return Msg<id, id>(self, Sel<"fontDescriptorByAddingAttributes:">(), dictionary);
}

// A nil matrix is no matrix (GNUstep raises, putting nil in a dictionary).
id DescriptorWithNameAndMatrix(IMP original, id self, SEL cmd, id name, id matrix) {
    if (matrix != nullptr) return CallImp<id>(original, self, cmd, name, matrix);
    const id dictionary = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableDictionary">()), Sel<"dictionary">());
    if (name != nullptr) Msg<void, id, id>(dictionary, Sel<"setObject:forKey:">(), name, Key("NSFontNameAttribute"));
    return Msg<id, id>(self, Sel<"fontDescriptorWithFontAttributes:">(), dictionary);
}

id DescriptorWithMatrix(IMP original, id self, SEL cmd, id matrix) {
    if (matrix != nullptr) return CallImp<id>(original, self, cmd, matrix);
    return self;
}

id FontWithDescriptorAndSize(IMP original, id self, SEL cmd, id descriptor, double size) {
    if (size == 0 && descriptor != nullptr) {
        const double own = Msg<double>(descriptor, Sel<"pointSize">());
        if (own > 0) size = own;
    }
    return CallImp<id>(original, self, cmd, descriptor, size);
}

// The faces GNUstep lists whose values of the mandatory keys (every key
// the receiver has when the set is nil) are the receiver's; a size and a
// matrix are no condition, as any face takes any.
id MatchingDescriptors(IMP original, id self, SEL cmd, id keys) {
    const id all = CallImp<id>(original, self, cmd, keys);
    if (all == nullptr) return all;
    const id attributes = Msg<id>(self, Sel<"fontAttributes">());
    id wanted = keys != nullptr ? Msg<id>(keys, Sel<"allObjects">()) : Msg<id>(attributes, Sel<"allKeys">());
    const id sizeKey = Key("NSFontSizeAttribute");
    const id matrixKey = Key("NSFontMatrixAttribute");
    const id result = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
    const NSUInteger keyCount = Msg<NSUInteger>(wanted, Sel<"count">());
    const NSUInteger count = Msg<NSUInteger>(all, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id candidate = Msg<id, NSUInteger>(all, Sel<"objectAtIndex:">(), i);
        bool matches = true;
        for (NSUInteger k = 0; k < keyCount && matches; ++k) {
            const id key = Msg<id, NSUInteger>(wanted, Sel<"objectAtIndex:">(), k);
            if (Msg<BOOL, id>(key, Sel<"isEqual:">(), sizeKey) || Msg<BOOL, id>(key, Sel<"isEqual:">(), matrixKey)) {
                continue;
            }
            const id mine = Msg<id, id>(self, Sel<"objectForKey:">(), key);
            const id theirs = Msg<id, id>(candidate, Sel<"objectForKey:">(), key);
            matches = mine == nullptr ? theirs == nullptr : theirs != nullptr && Msg<BOOL, id>(mine, Sel<"isEqual:">(), theirs);
        }
        if (matches) Msg<void, id>(result, Sel<"addObject:">(), candidate);
    }
    return result;
}

}  // namespace

void FontMembers() {
    const Class font = objc::CachedClass<"NSFont">();
    const Class manager = objc::CachedClass<"NSFontManager">();
    const Class descriptor = objc::CachedClass<"NSFontDescriptor">();
    if (font == nullptr || manager == nullptr || descriptor == nullptr ||
        !FirstToComplete(font, "hostbindFontCompletions")) {
        return;
    }
    MethodHooks<&FontAscender>::Install(font, Sel<"ascender">(), false);
    MethodHooks<&FontDescender>::Install(font, Sel<"descender">(), false);
    MethodHooks<&FontLeading>::Install(font, Sel<"leading">(), false);
    MethodHooks<&FontCapHeight>::Install(font, Sel<"capHeight">(), false);
    MethodHooks<&FontXHeight>::Install(font, Sel<"xHeight">(), false);
    MethodHooks<&FontItalicAngle>::Install(font, Sel<"italicAngle">(), false);
    MethodHooks<&FontUnderlinePosition>::Install(font, Sel<"underlinePosition">(), false);
    MethodHooks<&FontUnderlineThickness>::Install(font, Sel<"underlineThickness">(), false);
    MethodHooks<&FontBounds>::Install(font, Sel<"boundingRectForFont">(), false);
    MethodHooks<&FontMaximumAdvancement>::Install(font, Sel<"maximumAdvancement">(), false);
    MethodHooks<&FontNumberOfGlyphs>::Install(font, Sel<"numberOfGlyphs">(), false);
    MethodHooks<&FontIsFixedPitch>::Install(font, Sel<"isFixedPitch">(), false);
    MethodHooks<&GlyphWithName>::Install(font, Sel<"glyphWithName:">(), false);
    MethodHooks<&FontAdvancement>::Install(font, Sel<"advancementForGlyph:">(), false);
    MethodHooks<&FontGlyphBounds>::Install(font, Sel<"boundingRectForGlyph:">(), false);
    MethodHooks<&FontCoveredCharacters>::Install(font, Sel<"coveredCharacterSet">(), false);
    MethodHooks<&FontWithDescriptorAndSize>::Install(font, Sel<"fontWithDescriptor:size:">(), true);
    objc::AddMethod<&FontIsVertical>(font, Sel<"isVertical">());
    objc::AddMethod<&FontVerticalFont>(font, Sel<"verticalFont">());
    MethodHooks<&LocalizedFamilyName>::Install(manager, Sel<"localizedNameForFamily:face:">(), false);
    MethodHooks<&DescriptorWithNameAndSize>::Install(descriptor, Sel<"fontDescriptorWithName:size:">(), true);
    MethodHooks<&DescriptorWithNameAndMatrix>::Install(descriptor, Sel<"fontDescriptorWithName:matrix:">(), true);
    MethodHooks<&DescriptorWithMatrix>::Install(descriptor, Sel<"fontDescriptorWithMatrix:">(), false);
    MethodHooks<&DescriptorWithSize>::Install(descriptor, Sel<"fontDescriptorWithSize:">(), false);
    MethodHooks<&MatchingDescriptors>::Install(descriptor, Sel<"matchingFontDescriptorsWithMandatoryKeys:">(), false);
}

}  // namespace platform::gnustep::gui::completions
