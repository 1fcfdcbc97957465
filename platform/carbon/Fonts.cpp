// The ATS font service's look-ups over fontconfig: every face fontconfig
// lists, in one table made on first use. The table never changes during the
// process, so a reference (position + 1) names the same face for as long as
// the process runs, and the paths it hands out stay valid.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
    static const std::vector<Face> faces = ListFaces();
    return faces;
}

const Face* FaceOf(ATSFontRef font) {
    const std::vector<Face>& faces = Faces();
    if (font == 0 || font > faces.size()) return nullptr;
    return &faces[font - 1];
}

// The UTF-8 text of a CF string; nullopt for NULL or anything else.
std::optional<std::string> TextOf(CFStringRef name) {
    if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return std::nullopt;
    // Three UTF-8 bytes at most for each UTF-16 unit.
    std::string text(static_cast<size_t>(CFStringGetLength(name)) * 3 + 1, '\0');
    if (!CFStringGetCString(name, text.data(), static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8)) {
        return std::nullopt;
    }
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

template <class Matches>
ATSFontRef Find(CFStringRef name, Matches&& matches) {
    return Guarded<ATSFontRef>(0, [&]() -> ATSFontRef {
        const std::optional<std::string> text = TextOf(name);
        if (!text || text->empty()) return 0;
        const std::vector<Face>& faces = Faces();
        for (size_t i = 0; i < faces.size(); ++i) {
            if (matches(faces[i], *text)) return static_cast<ATSFontRef>(i + 1);
        }
        return 0;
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

}  // namespace

}  // namespace platform::carbon

using namespace platform::carbon;

extern "C" {

ATSFontRef ATSFontFindFromName(CFStringRef name, ATSOptionFlags) {
    return Find(name, [](const Face& face, const std::string& text) {
        return std::find(face.fullNames.begin(), face.fullNames.end(), text) != face.fullNames.end();
    });
}

ATSFontRef ATSFontFindFromPostScriptName(CFStringRef name, ATSOptionFlags) {
    return Find(name, [](const Face& face, const std::string& text) { return face.postScriptName == text; });
}

OSStatus ATSFontGetName(ATSFontRef font, ATSOptionFlags, CFStringRef* name) {
    return GetName(font, name, [](const Face& face) {
        return face.fullNames.empty() ? std::string() : face.fullNames.front();
    });
}

OSStatus ATSFontGetPostScriptName(ATSFontRef font, ATSOptionFlags, CFStringRef* name) {
    return GetName(font, name, [](const Face& face) { return face.postScriptName; });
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
