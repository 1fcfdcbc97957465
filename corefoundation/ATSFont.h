// A font of the ATS font service ("Carbon.framework"): its reference, found
// by full or PostScript name, the names read back, its metrics and its file.
// Every member looks its function up by name at the call, so the library
// runs where the service is missing and fails only when a member that needs
// it is called.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace ATSForFonts {

// The service's metrics record, byte for byte (116 bytes, packed): values in
// ems, the italic angle in degrees.
#pragma pack(push, 1)
struct ATSFontMetrics {
    uint32_t version = 0;
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double avgAdvanceWidth = 0;
    double maxAdvanceWidth = 0;
    double minLeftSideBearing = 0;
    double minRightSideBearing = 0;
    double stemWidth = 0;
    double stemHeight = 0;
    double capHeight = 0;
    double xHeight = 0;
    double italicAngle = 0;
    double underlinePosition = 0;
    double underlineThickness = 0;
};
#pragma pack(pop)
static_assert(sizeof(ATSFontMetrics) == 116 && offsetof(ATSFontMetrics, ascent) == 4);

class ATSFont : public framework::Object {
public:
    // Holds the reference 0 (no font).
    ATSFont() = default;

    // A new font of that name, Nil when no font has it (FunctionNotFoundException
    // when the service is missing).
    static framework::Ref<ATSFont> FindFromName(const framework::String& name);
    static framework::Ref<ATSFont> FindFromPostScriptName(const framework::String& name);

    // "" for the reference 0 (nothing looked up) and for a failing status.
    framework::String Name() const;
    framework::String PostScriptName() const;

    // The file that holds the font: through the file-reference function
    // where the service has it, else the FSSpec one (which of
    // the two exist is asked once per run); Nil for a failing status or
    // when the service has neither.
    virtual framework::Ref<framework::FolderItem> File() const;
    // MacOSError with the service's status when it fails (an unknown
    // reference, 0 included): a failure never passes for a font whose
    // metrics are all 0.
    virtual ATSFontMetrics HorizontalMetrics() const;
    virtual ATSFontMetrics VerticalMetrics() const;

    // The service's reference of the font.
    virtual uint32_t Operator_Convert() const { return mATSFontRef; }

private:
    // A new font holding the reference (the finders' answer).
    static framework::Ref<ATSFont> Holding(uint32_t reference);

    uint32_t mATSFontRef = 0;
};

}  // namespace ATSForFonts
