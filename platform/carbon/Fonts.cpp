// The ATS font service's look-ups over fontconfig: every face fontconfig
// lists, in one table made on first use. The table never changes during the
// process, so a reference (position + 1) names the same face for as long as
// the process runs, and the paths it hands out stay valid.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/carbon/Internal.h"

namespace platform::carbon {

namespace {

struct Face {
    std::string file;
    int32_t index = 0;
    std::vector<std::string> fullNames;  // every language's; the first is the default
    std::string postScriptName;
};

std::vector<std::string> StringsOf(FcPattern* pattern, const char* object) {
    std::vector<std::string> values;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        values.emplace_back(reinterpret_cast<const char*>(value));
    }
    return values;
}

std::vector<Face> ListFaces() {
    std::vector<Face> faces;
    if (FcInit() == FcFalse) return faces;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> all(FcPatternCreate(), &FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FULLNAME, FC_POSTSCRIPT_NAME, nullptr), &FcObjectSetDestroy);
    if (!all || !objects) return faces;
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
        FcFontList(nullptr, all.get(), objects.get()), &FcFontSetDestroy);
    if (!set) return faces;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* pattern = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) continue;
        Face face;
        face.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
        face.fullNames = StringsOf(pattern, FC_FULLNAME);
        const std::vector<std::string> ps = StringsOf(pattern, FC_POSTSCRIPT_NAME);
        if (!ps.empty()) face.postScriptName = ps.front();
        faces.push_back(std::move(face));
    }
    // fontconfig's order follows its cache; files and indices give one that
    // is the same on every run over the same fonts.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
        return a.file != b.file ? a.file < b.file : a.index < b.index;
    });
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const Face& a, const Face& b) { return a.file == b.file && a.index == b.index; }),
                faces.end());
    return faces;
}

const std::vector<Face>& Faces() {
    static const framework::Immortal<std::vector<Face>> faces(ListFaces());
    return faces.Get();
}

const Face* FaceOf(ATSFontRef font) {
    const std::vector<Face>& faces = Faces();
    if (font == 0 || font > faces.size()) return nullptr;
    return &faces[font - 1];
}

// The UTF-8 text of a CF string; nullopt for NULL, anything else, and a
// string with a NUL inside (no face's name has one: cutting the name there
// would find a face of another name).
std::optional<std::string> TextOf(CFStringRef name) {
    if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return std::nullopt;
    const CFIndex length = CFStringGetLength(name);
    std::string text(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)), '\0');
    CFIndex used = 0;
    const CFIndex converted = CFStringGetBytes(name, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                                               reinterpret_cast<UInt8*>(text.data()),
                                               static_cast<CFIndex>(text.size()), &used);
    if (converted != length) return std::nullopt;
    text.resize(static_cast<size_t>(used));
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// The references by full name (every language's) and by PostScript name,
// the first face of the table's order winning, so that a look-up costs one
// hash whatever the number of installed faces.
struct FaceNames {
    std::unordered_map<std::string, ATSFontRef> byFullName;
    std::unordered_map<std::string, ATSFontRef> byPostScriptName;
};

const FaceNames& NamesOfFaces() {
    static const framework::Immortal<FaceNames> names([] {
        FaceNames made;
        const std::vector<Face>& faces = Faces();
        for (size_t i = 0; i < faces.size(); ++i) {
            const auto reference = static_cast<ATSFontRef>(i + 1);
            for (const std::string& fullName : faces[i].fullNames) made.byFullName.emplace(fullName, reference);
            if (!faces[i].postScriptName.empty()) made.byPostScriptName.emplace(faces[i].postScriptName, reference);
        }
        return made;
    }());
    return names.Get();
}

ATSFontRef Find(CFStringRef name, const std::unordered_map<std::string, ATSFontRef> FaceNames::*index) {
    return Guarded<ATSFontRef>(0, [&]() -> ATSFontRef {
        const std::optional<std::string> text = TextOf(name);
        if (!text || text->empty()) return 0;
        const auto& names = NamesOfFaces().*index;
        const auto found = names.find(*text);
        return found != names.end() ? found->second : 0;
    });
}

template <class NameOf>
OSStatus GetName(ATSFontRef font, CFStringRef* name, NameOf&& nameOf) {
    if (name == nullptr) return paramErr;
    *name = nullptr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const Face* face = FaceOf(font);
        if (face == nullptr) return kATSInvalidFontErr;
        *name = CFStringCreateWithCString(nullptr, nameOf(*face).c_str(), kCFStringEncodingUTF8);
        return *name != nullptr ? noErr : memFullErr;
    });
}

struct AtsFreeTypeLibraryFree {
    void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
struct AtsFreeTypeFaceFree {
    void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};

// A FreeType library and one face of it, for one call: a library per call
// keeps calls on different threads apart (FreeType's objects are not shared
// across threads), and metrics are read rarely enough not to keep faces.
struct AtsOpenFace {
    std::unique_ptr<FT_LibraryRec_, AtsFreeTypeLibraryFree> library;
    std::unique_ptr<FT_FaceRec_, AtsFreeTypeFaceFree> face;

    explicit AtsOpenFace(const Face& entry) {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return;
        library.reset(made);
        FT_Face opened = nullptr;
        if (FT_New_Face(made, entry.file.c_str(), entry.index, &opened) != 0) return;
        face.reset(opened);
    }
};

// The mean of a face's non-zero vertical advances in font units (vmtx, read
// by FreeType), as OS/2's average width is of the horizontal ones; 0 when
// FreeType reads none.
double AtsAverageVerticalAdvance(FT_Face face) {
    if (face->num_glyphs <= 0) return 0;
    std::vector<FT_Fixed> advances(static_cast<size_t>(face->num_glyphs));
    if (FT_Get_Advances(face, 0, static_cast<FT_UInt>(face->num_glyphs), FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT,
                        advances.data()) != 0) {
        return 0;
    }
    double sum = 0;
    double counted = 0;
    for (const FT_Fixed advance : advances) {
        if (advance == 0) continue;
        sum += static_cast<double>(advance);
        ++counted;
    }
    return counted > 0 ? sum / counted : 0;
}

// A face's metrics in ems from its tables (see Carbon.h for the sources).
ATSFontMetrics AtsMetricsOf(FT_Face face, bool vertical) {
    ATSFontMetrics m{};
    const double em = face->units_per_EM != 0 ? face->units_per_EM : 1000.0;
    auto ems = [em](double units) { return units / em; };
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* vhea = static_cast<const TT_VertHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_VHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (os2 != nullptr && os2->version != 0xFFFF) {
        m.avgAdvanceWidth = ems(os2->xAvgCharWidth);
        if (os2->version >= 2) {
            m.capHeight = ems(os2->sCapHeight);
            m.xHeight = ems(os2->sxHeight);
        }
    }
    if (post != nullptr) {
        m.italicAngle = static_cast<double>(post->italicAngle) / 65536.0;
        m.underlinePosition = ems(post->underlinePosition);
        m.underlineThickness = ems(post->underlineThickness);
    } else {
        m.underlinePosition = ems(face->underline_position);
        m.underlineThickness = ems(face->underline_thickness);
    }
    // Faces without sfnt tables (Type 1, bitmap formats) give FreeType's
    // global values.
    const double ascender = hhea != nullptr ? hhea->Ascender : face->ascender;
    const double descender = hhea != nullptr ? hhea->Descender : face->descender;
    const double lineGap = hhea != nullptr ? hhea->Line_Gap : face->height - face->ascender + face->descender;
    const double widest = hhea != nullptr ? hhea->advance_Width_Max : face->max_advance_width;
    if (!vertical) {
        m.ascent = ems(ascender);
        m.descent = ems(descender);
        m.leading = ems(lineGap);
        m.maxAdvanceWidth = ems(widest);
        if (hhea != nullptr) {
            m.minLeftSideBearing = ems(hhea->min_Left_Side_Bearing);
            m.minRightSideBearing = ems(hhea->min_Right_Side_Bearing);
        }
    } else if (vhea != nullptr) {
        m.ascent = ems(vhea->Ascender);
        m.descent = ems(vhea->Descender);
        m.leading = ems(vhea->Line_Gap);
        m.maxAdvanceWidth = ems(vhea->advance_Height_Max);
        m.minLeftSideBearing = ems(vhea->min_Top_Side_Bearing);
        m.minRightSideBearing = ems(vhea->min_Bottom_Side_Bearing);
        m.avgAdvanceWidth = ems(AtsAverageVerticalAdvance(face));
    } else {
        m.ascent = ems(widest / 2);
        m.descent = -ems(widest / 2);
        m.leading = ems(lineGap);
        m.maxAdvanceWidth = ems(ascender - descender);
        m.avgAdvanceWidth = m.maxAdvanceWidth;
    }
    return m;
}

OSStatus AtsGetMetrics(ATSFontRef font, ATSFontMetrics* metrics, bool vertical) {
    if (metrics == nullptr) return paramErr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const Face* face = FaceOf(font);
        if (face == nullptr) return kATSInvalidFontErr;
        const AtsOpenFace open(*face);
        if (!open.face) return kATSFontFileErr;
        *metrics = AtsMetricsOf(open.face.get(), vertical);
        return noErr;
    });
}

}  // namespace

}  // namespace platform::carbon

using namespace platform::carbon;

extern "C" {

ATSFontRef ATSFontFindFromName(CFStringRef name, ATSOptionFlags) {
    return Find(name, &FaceNames::byFullName);
}

ATSFontRef ATSFontFindFromPostScriptName(CFStringRef name, ATSOptionFlags) {
    return Find(name, &FaceNames::byPostScriptName);
}

OSStatus ATSFontGetName(ATSFontRef font, ATSOptionFlags, CFStringRef* name) {
    return GetName(font, name, [](const Face& face) {
        return face.fullNames.empty() ? std::string() : face.fullNames.front();
    });
}

OSStatus ATSFontGetPostScriptName(ATSFontRef font, ATSOptionFlags, CFStringRef* name) {
    return GetName(font, name, [](const Face& face) { return face.postScriptName; });
}

OSStatus ATSFontGetHorizontalMetrics(ATSFontRef font, ATSOptionFlags, ATSFontMetrics* metrics) {
    return AtsGetMetrics(font, metrics, false);
}

OSStatus ATSFontGetVerticalMetrics(ATSFontRef font, ATSOptionFlags, ATSFontMetrics* metrics) {
    return AtsGetMetrics(font, metrics, true);
}

OSStatus ATSFontGetFileReference(ATSFontRef font, FSRef* file) {
    if (file == nullptr) return paramErr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const Face* face = FaceOf(font);
        if (face == nullptr) return kATSInvalidFontErr;
        return MakeRef(face->file, file);
    });
}

OSStatus ATSFontGetFileSpecification(ATSFontRef font, FSSpec* file) {
    if (file == nullptr) return paramErr;
    return Guarded<OSStatus>(paramErr, [&]() -> OSStatus {
        const Face* face = FaceOf(font);
        if (face == nullptr) return kATSInvalidFontErr;
        FSRef ref{};
        if (const OSErr status = MakeRef(face->file, &ref); status != noErr) return status;
        return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, file, nullptr);
    });
}

Boolean hostbind_ats_font_face(ATSFontRef font, const char** path, SInt32* faceIndex) {
    if (path == nullptr || faceIndex == nullptr) return false;
    return Guarded<Boolean>(false, [&]() -> Boolean {
        const Face* face = FaceOf(font);
        if (face == nullptr) return false;
        *path = face->file.c_str();
        *faceIndex = face->index;
        return true;
    });
}

}  // extern "C"
