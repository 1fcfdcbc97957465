// A font of the ATS font service ("Carbon.framework"): its reference, found
// by full or PostScript name, and the names read back. Every member looks its
// function up by name at the call, so the library runs where the service is
// missing and fails only when a member that needs it is called.
#pragma once

#include <cstdint>

#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace ATSForFonts {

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

    // The service's reference of the font.
    virtual uint32_t Operator_Convert() const { return mATSFontRef; }

private:
    // A new font holding the reference (the finders' answer).
    static framework::Ref<ATSFont> Holding(uint32_t reference);

    uint32_t mATSFontRef = 0;
};

}  // namespace ATSForFonts
