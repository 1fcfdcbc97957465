/*
 * Wraps the Carbon font functions that work on a numeric font reference. The finders turn a name
 * into a reference, and Holding puts a nonzero one into a new ATSFont; the other members hand that
 * number back to the service. The paired functions share one template body, with the function's
 * name as the template argument. Failures surface differently: the names come back empty, File
 * gives Nil, and the metrics throw.
 */
#include "corefoundation/ATSFont.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/FileManager.h"
#include "framework/system/FunctionAvailability.h"
#include "platform/carbon/Carbon.h"

#include "corefoundation/CFString.h"
#include "corefoundation/Conversions.h"
#include "corefoundation/Functions.h"

namespace ATSForFonts {

using framework::Ref;
using framework::String;
using platform::objc::Name;

namespace {

// ATSFontFindFromName and ATSFontFindFromPostScriptName.
template <Name F>
uint32_t FindReference(const String& name) {
    // The pointer type is taken from ATSFontFindFromName for both names, which holds only while
    // the two functions share one signature.
    auto* find = CoreFoundation::detail::Carbon<F, decltype(::ATSFontFindFromName)>();
    // Named rather than temporary, so that the platform string stays alive while find works on its
    // bare pointer.
    const platform::objc::StrongId text = CoreFoundation::PlatformString(name);
    return find(reinterpret_cast<::CFStringRef>(text.Get()), 0);
}

// ATSFontGetName and ATSFontGetPostScriptName.
template <Name F>
String NameOf(uint32_t reference) {
    // Leaving before the lookup lets a font without a reference answer even where the service is
    // missing.
    if (reference == 0) return String();
    auto* get = CoreFoundation::detail::Carbon<F, decltype(::ATSFontGetName)>();
    ::CFStringRef name = nullptr;
    const int32_t status = get(reference, 0, &name);
    // The string is the caller's whatever the status.
    const platform::objc::StrongId owned =
        platform::objc::StrongId::Adopt(static_cast<::id>(const_cast<void*>(static_cast<const void*>(name))));
    if (status != 0 || name == nullptr) return String();
    return CoreFoundation::NotRetainedStringValue(owned.Get());
}

// std::bit_cast in MetricsOf needs equal sizes. This compares the size alone, so a change to the
// order of the fields would go unnoticed here.
static_assert(sizeof(::ATSFontMetrics) == sizeof(ATSFontMetrics));

// ATSFontGetHorizontalMetrics and ATSFontGetVerticalMetrics, into the
// platform's structure, which has this one's layout.
template <Name F>
ATSFontMetrics MetricsOf(uint32_t reference) {
    auto* get = CoreFoundation::detail::Carbon<F, decltype(::ATSFontGetHorizontalMetrics)>();
    ::ATSFontMetrics found{};
    const int32_t status = get(reference, 0, &found);
    const auto metrics = std::bit_cast<ATSFontMetrics>(found);
    // A failing ATSFontGetVerticalMetrics for the reference 0 reads "ATSFontGetVerticalMetrics
    // failed for the font reference 0".
    if (status != 0) {
        throw MacOSError(status, std::string(F.c_str()) + " failed for the font reference " + std::to_string(reference));
    }
    return metrics;
}

// Which of the two file functions the service has, asked on the first call
// that gets through both questions (one cut short by an exception is asked
// again) and kept for the run.
struct AtsFileFunctions {
    std::atomic<bool> known{false};
    std::atomic<bool> reference{false};
    std::atomic<bool> fsSpec{false};

    void Check() {
        // No lock is taken: threads that arrive together may each ask the questions and store
        // their answers.
        if (known.load(std::memory_order_acquire)) return;
        const bool hasReference = framework::IsFunctionAvailable("ATSFontGetFileReference", "Carbon.framework");
        const bool hasFSSpec =
            framework::IsFunctionAvailable("ATSFontGetFileSpecification", "Carbon.framework");
        reference.store(hasReference, std::memory_order_relaxed);
        fsSpec.store(hasFSSpec, std::memory_order_relaxed);
        // Stored last, with release, to pair with the acquire load above: whoever reads true here
        // also sees both answers. Set any earlier, it could let File read two flags still false
        // and return Nil.
        known.store(true, std::memory_order_release);
    }
};

AtsFileFunctions& FileFunctions() {
    static AtsFileFunctions functions;
    return functions;
}

}  // namespace

Ref<framework::FolderItem> ATSFont::File() const {
    AtsFileFunctions& functions = FileFunctions();
    // Has to come before the flags are read, since they are false until it has run.
    functions.Check();
    if (functions.reference.load(std::memory_order_relaxed)) {
        const auto ref = framework::New<FileManager::FSRef>();
        auto* get = CoreFoundation::detail::Carbon<"ATSFontGetFileReference", decltype(::ATSFontGetFileReference)>();
        // The service writes straight into the bytes that ref holds, so ref is filled once the
        // call succeeds.
        if (get(mATSFontRef, reinterpret_cast<::FSRef*>(ref->Operator_Convert()->Data())) != 0) return nullptr;
        return FileManager::GetFolderItemFromFSRef(ref);
    }
    // Reached only when the reference function is absent. When that function exists but fails, the
    // result is Nil and this one is not tried.
    if (functions.fsSpec.load(std::memory_order_relaxed)) {
        ::FSSpec found{};
        auto* get = CoreFoundation::detail::Carbon<"ATSFontGetFileSpecification", decltype(::ATSFontGetFileSpecification)>();
        if (get(mATSFontRef, &found) != 0) return nullptr;
        FileManager::FSSpec spec{};
        spec.vRefNum = found.vRefNum;
        spec.parID = found.parID;
        // The length comes from the destination field, so the platform's name field must be at
        // least that long.
        std::memcpy(&spec.name, found.name, sizeof spec.name);
        return FileManager::GetFolderItemFromFSSpec(spec);
    }
    return nullptr;
}

ATSFontMetrics ATSFont::HorizontalMetrics() const { return MetricsOf<"ATSFontGetHorizontalMetrics">(mATSFontRef); }

ATSFontMetrics ATSFont::VerticalMetrics() const { return MetricsOf<"ATSFontGetVerticalMetrics">(mATSFontRef); }

Ref<ATSFont> ATSFont::Holding(uint32_t reference) {
    // The finders report "no font" as 0; it becomes Nil here so that callers get no object holding
    // an unusable reference.
    if (reference == 0) return nullptr;
    auto font = framework::New<ATSFont>();
    font->mATSFontRef = reference;
    return font;
}

Ref<ATSFont> ATSFont::FindFromName(const String& name) {
    return Holding(FindReference<"ATSFontFindFromName">(name));
}

Ref<ATSFont> ATSFont::FindFromPostScriptName(const String& name) {
    return Holding(FindReference<"ATSFontFindFromPostScriptName">(name));
}

String ATSFont::Name() const { return NameOf<"ATSFontGetName">(mATSFontRef); }

String ATSFont::PostScriptName() const { return NameOf<"ATSFontGetPostScriptName">(mATSFontRef); }

}  // namespace ATSForFonts
