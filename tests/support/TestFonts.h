// The fonts a font test sees: fontconfig reads a configuration of its own
// (FONTCONFIG_FILE) whose one font folder links chosen DejaVu and Liberation
// files, its cache in the same temporary folder, so the answers are the same
// on every machine whatever else is installed. GNUstep finds its fonts
// through the same fontconfig. Call Use() before anything in the process
// asks fontconfig (each suite runs in a process of its own); the folder goes
// when the process ends.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace testsupport {

struct TestFontFile {
    const char* file;            // under /usr/share/fonts/truetype
    const char* family;          // fontconfig's family
    const char* postScriptName;  // the face's PostScript name
};

inline const std::vector<TestFontFile>& TestFontFiles() {
    static const std::vector<TestFontFile> files = {
        {"dejavu/DejaVuSans.ttf", "DejaVu Sans", "DejaVuSans"},
        {"dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", "DejaVuSans-Bold"},
        {"dejavu/DejaVuSans-Oblique.ttf", "DejaVu Sans", "DejaVuSans-Oblique"},
        {"dejavu/DejaVuSans-BoldOblique.ttf", "DejaVu Sans", "DejaVuSans-BoldOblique"},
        {"dejavu/DejaVuSans-ExtraLight.ttf", "DejaVu Sans", "DejaVuSans-ExtraLight"},
        {"dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono", "DejaVuSansMono"},
        {"dejavu/DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", "DejaVuSansMono-Bold"},
        {"liberation2/LiberationSerif-Regular.ttf", "Liberation Serif", "LiberationSerif"},
        {"liberation2/LiberationSerif-Bold.ttf", "Liberation Serif", "LiberationSerif-Bold"},
        {"liberation2/LiberationSerif-Italic.ttf", "Liberation Serif", "LiberationSerif-Italic"},
        {"liberation2/LiberationSerif-BoldItalic.ttf", "Liberation Serif", "LiberationSerif-BoldItalic"},
        {"liberation2/LiberationMono-Regular.ttf", "Liberation Mono", "LiberationMono"},
        {"liberation2/LiberationMono-Bold.ttf", "Liberation Mono", "LiberationMono-Bold"},
        {"liberation2/LiberationMono-Italic.ttf", "Liberation Mono", "LiberationMono-Italic"},
        {"liberation2/LiberationMono-BoldItalic.ttf", "Liberation Mono", "LiberationMono-BoldItalic"},
    };
    return files;
}

// A FreeType face of a file (face nullptr when FreeType cannot read it),
// for the values the tests expect.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::string& file) {
        if (FT_Init_FreeType(&library) == 0) FT_New_Face(library, file.c_str(), 0, &face);
    }
    ~FreeTypeFace() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// Points fontconfig (FONTCONFIG_FILE) at a configuration, written in
// `folder`, whose one font folder is `fonts`, its cache in `folder` too.
inline void UseFontFolder(const TempFolder& folder, const std::filesystem::path& fonts) {
    const std::string config = folder.Write(
        "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                          fonts.string() + "</dir>\n<cachedir>" + (folder.Path() / "cache").string() +
                          "</cachedir>\n</fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
}

class TestFonts {
public:
    // Makes the folder and the configuration once and points FONTCONFIG_FILE
    // at it.
    static const TestFonts& Use() {
        static const TestFonts fonts;
        return fonts;
    }

    // The linked file of a test font (its name in the folder).
    std::string FileOf(const TestFontFile& font) const {
        return (fonts_ / std::filesystem::path(font.file).filename()).string();
    }
    const std::filesystem::path& Folder() const { return fonts_; }

private:
    TestFonts() : fonts_(folder_.Path() / "fonts") {
        std::filesystem::create_directories(fonts_);
        for (const TestFontFile& font : TestFontFiles()) {
            const std::filesystem::path source = std::filesystem::path("/usr/share/fonts/truetype") / font.file;
            std::filesystem::create_symlink(source, fonts_ / source.filename());
        }
        UseFontFolder(folder_, fonts_);
    }

    TempFolder folder_;
    std::filesystem::path fonts_;
};

}  // namespace testsupport
