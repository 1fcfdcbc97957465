/*
 * Resolves a family name by building a fontconfig pattern, applying substitutions and reading the
 * best match's family, with owning pointers freeing both patterns on every return.
 */
#include "platform/gnustep/gui/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace platform::gnustep::gui {

namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

}  // namespace

std::string MatchFontFamily(const std::string& family) {
    const Pattern request(FcPatternCreate());
    if (!request) return family;
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // FcFontMatch expects both substitutions to be done first; without this one the configured
    // aliases would not count.
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, request.get(), &result));
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || name == nullptr) {
        return family;
    }
    // The name belongs to the match pattern, so it is copied into the result before that is
    // destroyed.
    return reinterpret_cast<const char*>(name);
}

}  // namespace platform::gnustep::gui
