// Fonts on FreeType: a font is a face of a file (named by the ATS font
// service's table, which "Carbon.framework" holds) or of a data provider's
// bytes, with the values of its variation axes. Text is drawn through
// cairo's FreeType font face, as outlines through the context's pipeline.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TAGS_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Images.h"
#include "platform/cg/Paths.h"

namespace platform::cg {

namespace {

// The memory of one face's FreeType library, every block of which the face
// owns: cairo 1.16 takes a variable face's axes (FT_Get_MM_Var) when it
// makes its font face over it and never gives them back, so what is left
// when the library is done is freed with the face.
class FaceMemory {
public:
    FaceMemory() = default;
    FaceMemory(const FaceMemory&) = delete;
    FaceMemory& operator=(const FaceMemory&) = delete;
    ~FaceMemory() {
        for (void* block : blocks_) std::free(block);
    }
    FT_Memory Get() noexcept { return &memory_; }

private:
    static FaceMemory& Of(FT_Memory memory) noexcept { return *static_cast<FaceMemory*>(memory->user); }
    static void* Alloc(FT_Memory memory, long size) noexcept {
        return Of(memory).Keep(std::malloc(static_cast<size_t>(size)), nullptr);
    }
    static void Free(FT_Memory memory, void* block) noexcept {
        Of(memory).Keep(nullptr, block);
        std::free(block);
    }
    static void* Realloc(FT_Memory memory, long, long size, void* block) noexcept {
        FaceMemory& self = Of(memory);
        const std::lock_guard guard(self.lock_);
        self.Track(nullptr, block);
        void* moved = std::realloc(block, static_cast<size_t>(size));
        self.Track(moved != nullptr ? moved : block, nullptr);  // a failed move leaves the block
        return moved;
    }
    void* Keep(void* made, void* given) noexcept {
        const std::lock_guard guard(lock_);
        return Track(made, given);
    }
    // Called from FreeType's C code, so nothing is thrown: a block the set
    // cannot take stays FreeType's alone.
    void* Track(void* made, void* given) noexcept {
        if (given != nullptr) blocks_.erase(given);
        if (made != nullptr) {
            try {
                blocks_.insert(made);
            } catch (...) {
            }
        }
        return made;
    }

    std::mutex lock_;
    std::unordered_set<void*> blocks_;
    FT_MemoryRec_ memory_{this, &Alloc, &Free, &Realloc};
};

// A FreeType face with its own library (FreeType's objects are not shared
// between threads) and the bytes it reads, kept as long as the face lives.
struct Face {
    FaceMemory memory;  // outlives the library
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Held provider;  // the bytes of a face read from memory
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_Library(library);
    }
};

// Where a font's face comes from, so that a copy with other variations
// opens a face of its own.
struct Source {
    std::string path;
    FT_Long index = 0;
    Held provider;
};

std::shared_ptr<Face> OpenFace(const Source& source) {
    auto made = std::make_shared<Face>();
    if (FT_New_Library(made->memory.Get(), &made->library) != 0) {
        made->library = nullptr;
        return nullptr;
    }
    FT_Add_Default_Modules(made->library);
    FT_Set_Default_Properties(made->library);
    FT_Error error = 0;
    if (const auto* data = As<DataProviderState>(source.provider.Get())) {
        made->provider = source.provider;
        error = FT_New_Memory_Face(made->library, data->Bytes(), static_cast<FT_Long>(data->Size()), source.index,
                                   &made->face);
    } else {
        error = FT_New_Face(made->library, source.path.c_str(), source.index, &made->face);
    }
    if (error != 0) {
        made->face = nullptr;
        return nullptr;
    }
    // Text is drawn as outlines: a face without them (bitmap-only formats
    // such as Windows FNT, BDF or PCF) is no font here. cairo would trace
    // such a face's bitmaps instead, and copies from a null buffer when
    // FreeType fails to load one.
    if (!FT_IS_SCALABLE(made->face)) return nullptr;
    // Text maps its bytes through the Unicode table (FreeType picks it when
    // there is one; some fonts list it after a symbol table).
    FT_Select_Charmap(made->face, FT_ENCODING_UNICODE);
    return made;
}

struct Axis {
    std::string name;
    FT_ULong tag = 0;
    double min = 0, max = 0, def = 0;
};

std::vector<Axis> AxesOf(FT_Face face) {
    std::vector<Axis> axes;
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return axes;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0 || mm == nullptr) return axes;
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& a = mm->axis[i];
        axes.push_back({a.name != nullptr ? a.name : "", a.tag, a.minimum / 65536.0, a.maximum / 65536.0,
                        a.def / 65536.0});
    }
    FT_Done_MM_Var(face->glyph->library, mm);
    return axes;
}

void KeepFaceWithCairo(void* data) { delete static_cast<std::shared_ptr<Face>*>(data); }
const cairo_user_data_key_t kFaceKey{};

class FontState : public State {
public:
    static constexpr Kind kKind = Kind::Font;
    FontState(Source source, std::shared_ptr<Face> face)
        : source_(std::move(source)), face_(std::move(face)), axes_(AxesOf(face_->face)) {
        // A named instance starts at its own coordinates, not the defaults.
        std::vector<FT_Fixed> coords(axes_.size());
        const bool read = !coords.empty() && FT_Get_Var_Design_Coordinates(
                                                 face_->face, static_cast<FT_UInt>(coords.size()), coords.data()) == 0;
        for (size_t i = 0; i < axes_.size(); ++i) values_.push_back(read ? coords[i] / 65536.0 : axes_[i].def);
    }
    ~FontState() override {
        if (cairoFace_ != nullptr) cairo_font_face_destroy(cairoFace_);
    }
    FontState(const FontState&) = delete;
    FontState& operator=(const FontState&) = delete;

    FT_Face FTFace() const noexcept { return face_->face; }
    const Source& Origin() const noexcept { return source_; }
    const std::vector<Axis>& Axes() const noexcept { return axes_; }
    const std::vector<double>& Values() const noexcept { return values_; }

    // Sets the axes' values (each within its axis) before the face is drawn.
    bool SetValues(std::vector<double> values) {
        std::vector<FT_Fixed> coords;
        for (size_t i = 0; i < axes_.size(); ++i) {
            values[i] = std::clamp(values[i], axes_[i].min, axes_[i].max);
            coords.push_back(static_cast<FT_Fixed>(std::lround(values[i] * 65536.0)));
        }
        if (FT_Set_Var_Design_Coordinates(face_->face, static_cast<FT_UInt>(coords.size()), coords.data()) != 0) {
            return false;
        }
        values_ = std::move(values);
        return true;
    }

    // cairo's face over the FreeType face (which it keeps alive), one
    // reference for the caller; made on first use, after the variations
    // are set, since cairo reads them then. cairo keeps a face's error for
    // good once a scaled font made from it fails: such a face is replaced
    // by a new one (the text calls never hand cairo a scale it refuses,
    // but a face is shared by every context that draws the font).
    cairo_font_face_t* CairoFace() const {
        const std::lock_guard lock(faceLock_);
        if (cairoFace_ != nullptr && cairo_font_face_status(cairoFace_) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(cairoFace_);
            cairoFace_ = nullptr;
        }
        if (cairoFace_ == nullptr) {
            cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face_->face, FT_LOAD_NO_HINTING);
            auto* keep = new std::shared_ptr<Face>(face_);
            if (cairo_font_face_set_user_data(made, &kFaceKey, keep, &KeepFaceWithCairo) != CAIRO_STATUS_SUCCESS) {
                delete keep;
                cairo_font_face_destroy(made);
                return nullptr;
            }
            cairoFace_ = made;
        }
        return cairo_font_face_reference(cairoFace_);
    }

private:
    Source source_;
    std::shared_ptr<Face> face_;
    std::vector<Axis> axes_;
    std::vector<double> values_;
    mutable std::mutex faceLock_;
    mutable cairo_font_face_t* cairoFace_ = nullptr;
};

CGFontRef NewFont(const Source& source) {
    std::shared_ptr<Face> face = OpenFace(source);
    if (face == nullptr) return nullptr;
    return static_cast<CGFontRef>(Make<FontState>(source, std::move(face)));
}

// The file and face of an ATS font reference, through the function that
// the Carbon stand-in exports, found in the Carbon bundle (this library does
// not link it).
bool FaceOfPlatformFont(uint32_t reference, Source& source) {
    using FaceFunction = Boolean(uint32_t, const char**, SInt32*);
    const CFStringRef identifier = CFStringCreateWithCString(nullptr, "com.apple.Carbon", kCFStringEncodingUTF8);
    const CFStringRef name = CFStringCreateWithCString(nullptr, "hostbind_ats_font_face", kCFStringEncodingUTF8);
    const CFBundleRef carbon = CFBundleGetBundleWithIdentifier(identifier);
    auto* function =
        reinterpret_cast<FaceFunction*>(carbon ? CFBundleGetFunctionPointerForName(carbon, name) : nullptr);
    CFRelease(identifier);
    CFRelease(name);
    if (function == nullptr) return false;
    const char* path = nullptr;
    SInt32 index = 0;
    if (!function(reference, &path, &index) || path == nullptr) return false;
    source.path = path;
    source.index = index;
    return true;
}

CFStringRef NewString(const std::string& text) {
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// A dictionary that owns nothing of the caller's: keys and values are
// retained by the dictionary and released here.
CFDictionaryRef NewDictionary(std::vector<CFTypeRef>& keys, std::vector<CFTypeRef>& values) {
    CFDictionaryRef made = CFDictionaryCreate(nullptr, keys.data(), values.data(), static_cast<CFIndex>(keys.size()),
                                              &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (CFTypeRef k : keys) CFRelease(k);
    for (CFTypeRef v : values) CFRelease(v);
    return made;
}

CFNumberRef NewNumber(double value) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value); }

}  // namespace

}  // namespace platform::cg

using namespace platform::cg;

extern "C" {

CFStringRef kCGFontVariationAxisName = nullptr;
CFStringRef kCGFontVariationAxisMinValue = nullptr;
CFStringRef kCGFontVariationAxisMaxValue = nullptr;
CFStringRef kCGFontVariationAxisDefaultValue = nullptr;

CGFontRef CGFontCreateWithPlatformFont(void* platformFontReference) {
    if (platformFontReference == nullptr) return nullptr;
    return Guarded<CGFontRef>(nullptr, [&]() -> CGFontRef {
        uint32_t reference = 0;
        std::memcpy(&reference, platformFontReference, sizeof reference);
        Source source;
        if (!FaceOfPlatformFont(reference, source)) return nullptr;
        return NewFont(source);
    });
}

CGFontRef CGFontCreateWithDataProvider(CGDataProviderRef provider) {
    if (As<DataProviderState>(provider) == nullptr) return nullptr;
    return Guarded<CGFontRef>(nullptr, [&] {
        Source source;
        source.provider = Held(provider);
        return NewFont(source);
    });
}

CGFontRef CGFontRetain(CGFontRef font) {
    return As<FontState>(font) ? static_cast<CGFontRef>(RetainObject(font)) : nullptr;
}

void CGFontRelease(CGFontRef font) {
    if (As<FontState>(font)) ReleaseObject(font);
}

CFStringRef CGFontCopyPostScriptName(CGFontRef font) {
    const auto* f = As<FontState>(font);
    if (f == nullptr) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&]() -> CFStringRef {
        const char* name = FT_Get_Postscript_Name(f->FTFace());
        return name != nullptr ? NewString(name) : nullptr;
    });
}

CFArrayRef CGFontCopyVariationAxes(CGFontRef font) {
    const auto* f = As<FontState>(font);
    if (f == nullptr || f->Axes().empty()) return nullptr;
    return Guarded<CFArrayRef>(nullptr, [&] {
        CFMutableArrayRef axes = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const Axis& a : f->Axes()) {
            std::vector<CFTypeRef> keys{CFRetain(kCGFontVariationAxisName), CFRetain(kCGFontVariationAxisMinValue),
                                        CFRetain(kCGFontVariationAxisMaxValue),
                                        CFRetain(kCGFontVariationAxisDefaultValue)};
            std::vector<CFTypeRef> values{NewString(a.name), NewNumber(a.min), NewNumber(a.max), NewNumber(a.def)};
            CFDictionaryRef axis = NewDictionary(keys, values);
            CFArrayAppendValue(axes, axis);
            CFRelease(axis);
        }
        return static_cast<CFArrayRef>(axes);
    });
}

CFDictionaryRef CGFontCopyVariations(CGFontRef font) {
    const auto* f = As<FontState>(font);
    if (f == nullptr || f->Axes().empty()) return nullptr;
    return Guarded<CFDictionaryRef>(nullptr, [&] {
        std::vector<CFTypeRef> keys, values;
        for (size_t i = 0; i < f->Axes().size(); ++i) {
            keys.push_back(NewString(f->Axes()[i].name));
            values.push_back(NewNumber(f->Values()[i]));
        }
        return NewDictionary(keys, values);
    });
}

// Axes are keyed by name; an axis the dictionary leaves out keeps the
// font's value, and every value is held within its axis.
CGFontRef CGFontCreateCopyWithVariations(CGFontRef font, CFDictionaryRef variations) {
    const auto* f = As<FontState>(font);
    if (f == nullptr || f->Axes().empty() || variations == nullptr ||
        CFGetTypeID(variations) != CFDictionaryGetTypeID()) {
        return nullptr;
    }
    return Guarded<CGFontRef>(nullptr, [&]() -> CGFontRef {
        std::vector<double> values = f->Values();
        for (size_t i = 0; i < f->Axes().size(); ++i) {
            const CFStringRef name = NewString(f->Axes()[i].name);
            const void* value = nullptr;
            const bool present = CFDictionaryGetValueIfPresent(variations, name, &value);
            CFRelease(name);
            double number = 0;
            if (present && value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID() &&
                CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloat64Type, &number) &&
                !std::isnan(number)) {
                values[i] = number;
            }
        }
        std::shared_ptr<Face> face = OpenFace(f->Origin());
        if (face == nullptr) return nullptr;
        auto state = std::make_unique<FontState>(f->Origin(), std::move(face));
        if (!state->SetValues(std::move(values))) return nullptr;
        return static_cast<CGFontRef>(NewObject(Kind::Font, std::move(state)));
    });
}

bool CGFontCanCreatePostScriptSubset(CGFontRef font, CGFontPostScriptFormat format) {
    const auto* f = As<FontState>(font);
    if (f == nullptr) return false;
    return Guarded<bool>(false, [&] {
        FT_Face face = f->FTFace();
        switch (format) {
            case kCGFontPostScriptFormatType1: {
                const char* kind = FT_Get_Font_Format(face);
                return kind != nullptr && (std::strcmp(kind, "CFF") == 0 || std::strcmp(kind, "Type 1") == 0);
            }
            case kCGFontPostScriptFormatType3:
                return FT_IS_SCALABLE(face) != 0;
            case kCGFontPostScriptFormatType42: {
                FT_ULong length = 0;
                return FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0 &&
                       length > 0;
            }
            default:
                return false;
        }
    });
}

}  // extern "C"

namespace {

// Text that cairo scales: an em of 1/64 to 16,384 device pixels (FreeType
// takes sizes in 26.6 fixed point and counts pixels per em in 16 bits), a
// font matrix cairo can invert, glyphs within its range. Other text (an em
// of 1e-7 or 1e7, a flat text matrix, a position far away) is drawn from
// FreeType's outlines in font units, placed here in doubles.
constexpr double kSmallestEm = 1.0 / 64, kLargestEm = 16384;
constexpr double kGlyphRange = 1 << 21;

// A glyph's outline in font units, into a path through `place`.
struct OutlineInto {
    PathState& path;
    const std::function<CGPoint(double, double)>& place;
    static OutlineInto& Of(void* user) { return *static_cast<OutlineInto*>(user); }
    CGPoint At(const FT_Vector* v) const { return place(static_cast<double>(v->x), static_cast<double>(v->y)); }
    static int Move(const FT_Vector* to, void* user) {
        auto& self = Of(user);
        self.path.Close();
        self.path.MoveTo(self.At(to));
        return 0;
    }
    static int Line(const FT_Vector* to, void* user) {
        Of(user).path.LineTo(Of(user).At(to));
        return 0;
    }
    static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        Of(user).path.QuadTo(Of(user).At(control), Of(user).At(to));
        return 0;
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Of(user).path.CurveTo(Of(user).At(c1), Of(user).At(c2), Of(user).At(to));
        return 0;
    }
};

// A reference to a cairo face, given back when it goes.
struct FaceRelease {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
using FaceRef = std::unique_ptr<cairo_font_face_t, FaceRelease>;

// Fills the glyphs' outlines from FreeType and answers where the run ends
// (user space): advances in font units along the text matrix.
CGPoint ShowOutlines(ContextState& s, const FontState& font, const char* text, size_t length, double size) {
    const CGAffineTransform& tm = s.textMatrix;
    CGPoint origin{s.textPosition.x + tm.tx, s.textPosition.y + tm.ty};
    // cairo's lock on the face, through a scaled font of one pixel an em.
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    const FaceRef cairoFace(font.CairoFace());
    if (cairoFace == nullptr) return origin;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(cairoFace.get(), &unit, &unit, options);
    cairo_font_options_destroy(options);
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    if (face != nullptr && face->units_per_EM > 0) {
        const double perUnit = size / face->units_per_EM;
        CGPoint at = origin;
        const std::function<CGPoint(double, double)> place = [&](double x, double y) {
            return Apply(s.Ctm(), CGPoint{at.x + perUnit * (tm.a * x + tm.c * y), at.y + perUnit * (tm.b * x + tm.d * y)});
        };
        PathState glyphs;
        static const FT_Outline_Funcs kFuncs{&OutlineInto::Move, &OutlineInto::Line, &OutlineInto::Conic,
                                             &OutlineInto::Cubic, 0, 0};
        for (size_t i = 0; i < length; ++i) {
            const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
            if (s.Ctm() != nullptr && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 &&
                face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                EditFinite(glyphs, [&](PathState& p) {
                    OutlineInto into{p, place};
                    FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &into);
                    p.Close();
                });
            }
            FT_Fixed advance = 0;
            if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) {
                at.x += perUnit * tm.a * static_cast<double>(advance);
                at.y += perUnit * tm.b * static_cast<double>(advance);
            }
        }
        origin = at;
        cairo_ft_scaled_font_unlock_face(scaled);
        s.DrawPath(ContextState::Shape::Fill, glyphs);
    }
    cairo_scaled_font_destroy(scaled);
    return origin;
}

}  // namespace

extern "C" {

// Each byte is a Latin-1 code, mapped through the font's Unicode table; the
// glyphs' outlines are filled through the context's pipeline (alpha, blend
// mode, shadow, clip), from the text position along the text matrix, which
// then moves to the end of the run. The path being built is kept (it is the
// context's, not cairo's).
void CGContextShowText(CGContextRef c, const char* string, size_t length) {
    ContextState* s = As<ContextState>(c);
    if (s == nullptr || !s->Heal() || string == nullptr || length == 0 || length > kMaxElements) return;
    const auto* font = As<FontState>(s->gs.font.Get());
    const double size = s->gs.fontSize;
    if (font == nullptr || !Finite(size) || size == 0 || !Finite(s->textMatrix)) return;
    GuardedVoid([&] {
        if (!s->CanDraw()) return;
        const FaceRef held(font->CairoFace());
        cairo_font_face_t* face = held.get();
        if (face == nullptr) return;
        const CGAffineTransform& tm = s->textMatrix;
        // Glyph space is y-down in cairo, y-up in the text space.
        cairo_matrix_t fm;
        cairo_matrix_init(&fm, tm.a * size, tm.b * size, -tm.c * size, -tm.d * size, 0, 0);
        cairo_matrix_t inverse = fm;
        const double em = MajorAxis(fm.xx, fm.yx, fm.xy, fm.yy) * MajorAxis(s->gs.ctm);
        const bool cairoScales = s->CairoCtm() && em >= kSmallestEm && em <= kLargestEm &&
                                 Finite(fm.xx, fm.yx, fm.xy, fm.yy) && fm.xx * fm.yy - fm.xy * fm.yx != 0 &&
                                 cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
        std::vector<cairo_glyph_t> glyphs(length);
        double x = s->textPosition.x + tm.tx, y = s->textPosition.y + tm.ty;
        bool placed = cairoScales;
        cairo_t* cr = s->cr;
        if (cairoScales) {
            cairo_save(cr);
            cairo_set_font_face(cr, face);
            cairo_set_font_matrix(cr, &fm);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_set_font_options(cr, options);
            cairo_font_options_destroy(options);
            cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
            for (size_t i = 0; i < length; ++i) {
                const auto code = static_cast<unsigned char>(string[i]);
                glyphs[i] = {FT_Get_Char_Index(font->FTFace(), code), x, y};
                CGPoint device = Apply(&s->gs.ctm, {x, y});
                placed = placed && std::abs(device.x) <= kGlyphRange && std::abs(device.y) <= kGlyphRange;
                cairo_text_extents_t extents;
                cairo_scaled_font_glyph_extents(scaled, &glyphs[i], 1, &extents);
                x += extents.x_advance;
                y += extents.y_advance;
            }
            if (placed) {
                cairo_new_path(cr);
                cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            }
            cairo_restore(cr);  // the font state only: the path is not part of it
        }
        if (placed) {
            s->Draw(ContextState::Shape::Fill);
        } else {
            const CGPoint end = ShowOutlines(*s, *font, string, length, size);
            x = end.x, y = end.y;
        }
        s->textPosition = {x - tm.tx, y - tm.ty};
        s->Finish();
    });
    GuardedVoid([&] { s->Heal(); });
}

}  // extern "C"

__attribute__((constructor)) static void SetFontVariationKeys() {
    const struct {
        CFStringRef* symbol;
        const char* text;
    } names[] = {
        {&kCGFontVariationAxisName, "kCGFontVariationAxisName"},
        {&kCGFontVariationAxisMinValue, "kCGFontVariationAxisMinValue"},
        {&kCGFontVariationAxisMaxValue, "kCGFontVariationAxisMaxValue"},
        {&kCGFontVariationAxisDefaultValue, "kCGFontVariationAxisDefaultValue"},
    };
    for (const auto& n : names) *n.symbol = CFStringCreateWithCString(nullptr, n.text, kCFStringEncodingUTF8);
}
