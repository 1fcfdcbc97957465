/*
 * Forwards font and font-manager calls to GNUstep's NSFont and NSFontManager. Class-side sends get
 * their receiver from a helper that first brings up the font back end, while instance sends go to
 * the wrapped object. Text arguments become platform strings held in locals for the length of the
 * send, and array answers are copied into vectors before the surrounding pool can drain. The
 * shared font manager is asked for once, under a lock, and its wrapper is kept for the whole run;
 * the manager's default constructor wraps the same platform object.
 */
#include "cocoa/fonts/NSFont.h"

#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSFontDescriptor.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/text/NSCharacterSet.h"
#include "framework/core/Immortal.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/gui/FontBackend.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// Every font message needs GNUstep's back end and its font list (before
// both, look-ups raise or answer nil).
Class FontClassRef() {
    platform::gnustep::gui::EnsureFontBackend();
    return ClassRef<"NSFont">();
}

// The manager's counterpart of FontClassRef, with the same order: the back end first, then the
// class.
Class FontManagerClassRef() {
    platform::gnustep::gui::EnsureFontBackend();
    return ClassRef<"NSFontManager">();
}

// GNUstep's widths: glyphs, trait masks and the font manager's weights and
// collection options are 32 bits, and so are its rendering-mode and
// string-encoding enumerations (unsigned).
using PlatformGlyph = unsigned int;
using PlatformTraits = unsigned int;
using FontEnum = unsigned int;

// The selector is a template argument, so each role font below differs only in the message it
// names. The size goes to the platform as given, with no range check here.
template <platform::objc::Name S>
Ref<NSFont> RoleFont(double size) {
    return SendRetained<NSFont, ::id(double)>(FontClassRef(), Sel<S>(), size);
}

}  // namespace

// --- NSFont ---

Ref<NSFont> NSFont::FontWithName(const String& name, double size) {
    // Held in a local so that the platform string outlives the send, which receives only its bare
    // pointer. The other members that take text do the same.
    const auto text = Text(name);
    return SendRetained<NSFont, ::id(::id, double)>(FontClassRef(), Sel<"fontWithName:size:">(), text.Get(), size);
}

Ref<NSFont> NSFont::FontWithName(const String& name, const NSFontMatrix& matrix) {
    // The platform takes a pointer to six doubles, so the fields are laid out in the order that
    // Matrix() reads back. An upright 12-point font is {12, 0, 0, 12, 0, 0}.
    const double elements[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
    const auto text = Text(name);
    return SendRetained<NSFont, ::id(::id, const double*)>(FontClassRef(), Sel<"fontWithName:matrix:">(), text.Get(),
                                                            elements);
}

Ref<NSFont> NSFont::FontWithDescriptor(const Ref<NSFontDescriptor>& descriptor, double size) {
    // A Nil descriptor raises here with this message, before the back end is brought up and before
    // anything is sent.
    const ::id object = Required(descriptor, "FontWithDescriptor: the descriptor is Nil");
    return SendRetained<NSFont, ::id(::id, double)>(FontClassRef(), Sel<"fontWithDescriptor:size:">(), object, size);
}

Ref<NSFont> NSFont::FontWithDescriptor(const Ref<NSFontDescriptor>& descriptor,
                                       const Ref<NSAffineTransform>& transform) {
    // The descriptor is tested before the transform, so when both are Nil the exception names the
    // descriptor.
    const ::id object = Required(descriptor, "FontWithDescriptor: the descriptor is Nil");
    const ::id matrix = Required(transform, "FontWithDescriptor: the transform is Nil");
    return SendRetained<NSFont, ::id(::id, ::id)>(FontClassRef(), Sel<"fontWithDescriptor:textTransform:">(), object,
                                                  matrix);
}

Ref<NSFont> NSFont::SystemFontOfSize(double size) { return RoleFont<"systemFontOfSize:">(size); }
Ref<NSFont> NSFont::BoldSystemFontOfSize(double size) { return RoleFont<"boldSystemFontOfSize:">(size); }
Ref<NSFont> NSFont::ControlContentFontOfSize(double size) { return RoleFont<"controlContentFontOfSize:">(size); }
Ref<NSFont> NSFont::LabelFont(double size) { return RoleFont<"labelFontOfSize:">(size); }
Ref<NSFont> NSFont::MenuBarFont(double size) { return RoleFont<"menuBarFontOfSize:">(size); }
Ref<NSFont> NSFont::MenuFont(double size) { return RoleFont<"menuFontOfSize:">(size); }
Ref<NSFont> NSFont::MessageFont(double size) { return RoleFont<"messageFontOfSize:">(size); }
Ref<NSFont> NSFont::PaletteFont(double size) { return RoleFont<"paletteFontOfSize:">(size); }
Ref<NSFont> NSFont::TitleBarFont(double size) { return RoleFont<"titleBarFontOfSize:">(size); }
Ref<NSFont> NSFont::ToolTipsFont(double size) { return RoleFont<"toolTipsFontOfSize:">(size); }
Ref<NSFont> NSFont::UserFont(double size) { return RoleFont<"userFontOfSize:">(size); }
Ref<NSFont> NSFont::UserFixedPitchFont(double size) { return RoleFont<"userFixedPitchFontOfSize:">(size); }

double NSFont::SystemFontSize() { return Send<double>(FontClassRef(), Sel<"systemFontSize">()); }
double NSFont::SmallSystemFontSize() { return Send<double>(FontClassRef(), Sel<"smallSystemFontSize">()); }
double NSFont::LabelFontSize() { return Send<double>(FontClassRef(), Sel<"labelFontSize">()); }

double NSFont::SystemFontSizeForControlSize(NSControlSize controlSize) {
    // The message takes an NSUInteger, so the enumeration value is converted to that width and not
    // sent as its own type.
    return Send<double(NSUInteger)>(FontClassRef(), Sel<"systemFontSizeForControlSize:">(),
                                    static_cast<NSUInteger>(controlSize));
}

// Nil is let through as nil: Optional does not raise where Required would. This font and the
// fixed-pitch one below are settings of the class, not of one NSFont object.
void NSFont::SetUserFont(const Ref<NSFont>& font) {
    Send<void(::id)>(FontClassRef(), Sel<"setUserFont:">(), Optional(font));
}

void NSFont::SetUserFixedPitchFont(const Ref<NSFont>& font) {
    Send<void(::id)>(FontClassRef(), Sel<"setUserFixedPitchFont:">(), Optional(font));
}

// Glyph numbers belong to the font, as GlyphWithName answers them; they are not character codes,
// and a number from one font may name another shape in a different one.
NSSize NSFont::AdvancementForGlyph(uint32_t glyph) {
    return Send<NSSize(PlatformGlyph)>(id(), Sel<"advancementForGlyph:">(), glyph);
}
double NSFont::Ascender() { return Send<double>(id(), Sel<"ascender">()); }
NSRect NSFont::BoundingRectForFont() { return Send<NSRect>(id(), Sel<"boundingRectForFont">()); }
NSRect NSFont::BoundingRectForGlyph(uint32_t glyph) {
    return Send<NSRect(PlatformGlyph)>(id(), Sel<"boundingRectForGlyph:">(), glyph);
}
double NSFont::CapHeight() { return Send<double>(id(), Sel<"capHeight">()); }
Ref<NSCharacterSet> NSFont::CoveredCharacterSet() {
    return SendRetained<NSCharacterSet, ::id()>(id(), Sel<"coveredCharacterSet">());
}
// Usually negative, since it is measured from the baseline downwards. Line height is therefore
// ascender minus descender plus leading: 9 - (-3) + 1 = 13.
double NSFont::Descender() { return Send<double>(id(), Sel<"descender">()); }
String NSFont::DisplayName() { return SendString<::id()>(id(), Sel<"displayName">()); }
String NSFont::FamilyName() { return SendString<::id()>(id(), Sel<"familyName">()); }
Ref<NSFontDescriptor> NSFont::FontDescriptor() {
    return SendRetained<NSFontDescriptor, ::id()>(id(), Sel<"fontDescriptor">());
}
// The PostScript name, the one FontWithName looks up. DisplayName is meant for people to read, and
// FamilyName is what the font manager's family look-ups take.
String NSFont::FontName() { return SendString<::id()>(id(), Sel<"fontName">()); }
uint32_t NSFont::GlyphWithName(const String& name) {
    const auto text = Text(name);
    return Send<PlatformGlyph(::id)>(id(), Sel<"glyphWithName:">(), text.Get());
}
bool NSFont::IsFixedPitch() { return Send<bool>(id(), Sel<"isFixedPitch">()); }
bool NSFont::IsVertical() { return Send<bool>(id(), Sel<"isVertical">()); }
double NSFont::ItalicAngle() { return Send<double>(id(), Sel<"italicAngle">()); }
double NSFont::Leading() { return Send<double>(id(), Sel<"leading">()); }

NSFont::NSFontMatrix NSFont::Matrix() {
    // A wrapper of nil answers no array: its matrix is all 0, not a read
    // through NULL.
    const double* elements = Send<const double*>(id(), Sel<"matrix">());
    if (elements == nullptr) return {};
    // Copied into the returned structure element by element, so the result does not depend on how
    // long the font keeps its array.
    return {elements[0], elements[1], elements[2], elements[3], elements[4], elements[5]};
}

NSSize NSFont::MaximumAdvancement() { return Send<NSSize>(id(), Sel<"maximumAdvancement">()); }
NSFont::NSStringEncoding NSFont::MostCompatibleStringEncoding() {
    return Send<FontEnum>(id(), Sel<"mostCompatibleStringEncoding">());
}
int64_t NSFont::NumberOfGlyphs() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"numberOfGlyphs">())); }
Ref<NSFont> NSFont::PrinterFont() { return SendRetained<NSFont, ::id()>(id(), Sel<"printerFont">()); }
NSFont::NSFontRenderingMode NSFont::RenderingMode() { return Send<FontEnum>(id(), Sel<"renderingMode">()); }
Ref<NSFont> NSFont::ScreenFont() { return SendRetained<NSFont, ::id()>(id(), Sel<"screenFont">()); }
Ref<NSFont> NSFont::ScreenFontWithRenderingMode(NSFontRenderingMode mode) {
    return SendRetained<NSFont, ::id(FontEnum)>(id(), Sel<"screenFontWithRenderingMode:">(),
                                                    static_cast<FontEnum>(mode));
}
// Makes this the font for later text drawing in the current context; the overload below names the
// context instead.
void NSFont::Set() { Send<void>(id(), Sel<"set">()); }
void NSFont::Set(const Ref<NSGraphicsContext>& context) {
    const ::id object = Optional(context);
    // With no context the call ends and nothing is sent; the current context is not used in its
    // place.
    if (object == nullptr) return;
    Send<void(::id)>(id(), Sel<"setInContext:">(), object);
}
Ref<NSAffineTransform> NSFont::TextTransform() {
    return SendRetained<NSAffineTransform, ::id()>(id(), Sel<"textTransform">());
}
double NSFont::UnderlinePosition() { return Send<double>(id(), Sel<"underlinePosition">()); }
double NSFont::UnderlineThickness() { return Send<double>(id(), Sel<"underlineThickness">()); }
Ref<NSFont> NSFont::VerticalFont() { return SendRetained<NSFont, ::id()>(id(), Sel<"verticalFont">()); }
double NSFont::XHeight() { return Send<double>(id(), Sel<"xHeight">()); }
double NSFont::PointSize() { return Send<double>(id(), Sel<"pointSize">()); }

// --- NSFontManager ---

namespace {

// Bits of one mask, so they can be combined: 1 is italic, 2 is bold and 3 is both.
constexpr PlatformTraits kItalicTrait = 1, kBoldTrait = 2;
// The ordinary weight on the font manager's scale from 0 to 15, sent with the family look-ups,
// whose callers here give no weight.
constexpr int kRegularWeight = 5;

// The shared wrapper and the latch of its one attempt, closed before the
// platform is asked: a failed first attempt leaves Nil for the run (its
// exception went to its caller). Never destroyed: the wrapper keeps its
// reference to the platform manager for the life of the program.
struct SharedFontManager {
    // Guards both fields below; they are read and written only while it is held.
    std::mutex lock;
    // Kept apart from the wrapper because a Nil wrapper alone could not tell "not asked yet" from
    // "asked without success".
    bool tried = false;
    Ref<NSFontManager> wrapper;
};

SharedFontManager& SharedFontManagerState() {
    // Built at the first call, which C++ guarantees to happen once even with several threads, so
    // callers do not depend on any start-up order.
    static framework::Immortal<SharedFontManager> state;
    return state.Get();
}

// The font names that match a descriptor or traits: every element read as
// a name, without the class test of the manager's other lists; an element
// that is not a string has no text to read and gives "" in its place.
std::vector<String> MatchingFontNamesOf(::id array) {
    std::vector<String> names;
    for (const ::id element : elements::AllObjectsOf(array)) {
        // There is one entry for each element, so positions are kept: a name, a number and a name
        // give three strings with "" in the middle.
        names.push_back(elements::IsString(element) ? StringResult(element) : String());
        // Gives other threads a turn after each element, since a list of installed fonts can be
        // long.
        framework::YieldToNextThread();
    }
    return names;
}

::id SharedPlatformManager() {
    const Ref<NSFontManager> shared = NSFontManager::SharedManager();
    // Tested because the next line reads through the reference. This is where a failed first
    // attempt in SharedManager() shows as an exception rather than as Nil.
    if (shared.IsNil()) throw framework::NilObjectException("NSFontManager: there is no shared font manager");
    // The local reference ends here, but the kept state still holds the wrapper, so the platform
    // object stays alive for the caller.
    return shared->id();
}

}  // namespace

// Wraps the one shared platform manager instead of making another, so a setting changed through
// this object also shows through SharedManager(). Ownership is false because the object is
// borrowed from the shared wrapper. Without a manager the exception leaves before the base is
// constructed.
NSFontManager::NSFontManager() : NSObject(SharedPlatformManager(), false) {}

Ref<NSFontManager> NSFontManager::SharedManager() {
    SharedFontManager& state = SharedFontManagerState();
    // Held across the platform's answer, so a second thread waits for the first attempt and sees
    // its outcome. The mutex is not recursive: nothing run by that send may call SharedManager()
    // again on the same thread.
    const std::lock_guard<std::mutex> hold(state.lock);
    if (!state.tried) {
        state.tried = true;
        state.wrapper = SendRetained<NSFontManager, ::id()>(FontManagerClassRef(), Sel<"sharedFontManager">());
    }
    return state.wrapper;
}

// Reads the lists of families, fonts and collections, and applies the class test that
// MatchingFontNamesOf leaves out. The array must stay alive until it returns, which is why its
// callers here run it inside their pool block.
std::vector<String> NSFontManager::GetStringValues(::id array) {
    return elements::StringsOf(elements::AllObjectsOf(array));
}

bool NSFontManager::AddCollection(const String& name, int64_t options) {
    const auto text = Text(name);
    // The collection options are 32 bits on the platform, so the int64_t is cut to an int to match
    // the signature.
    return Send<bool(::id, int)>(id(), Sel<"addCollection:options:">(), text.Get(), static_cast<int>(options));
}

void NSFontManager::AddFontDescriptors(const std::vector<Ref<NSFontDescriptor>>& descriptors,
                                       const String& collection) {
    // A vector of descriptor references does not convert to a vector of object references, so a
    // new one is built from the range, each element converted on the way.
    const Ref<NSArray> array =
        NSArray::CreateWithObjects(std::vector<Ref<NSObject>>(descriptors.begin(), descriptors.end()));
    // Tested before the collection's text is made and before the array is read through below;
    // nothing has been added at this point.
    if (array.IsNil()) throw framework::NilObjectException("AddFontDescriptors: the descriptors make no array");
    const auto text = Text(collection);
    Send<void(::id, ::id)>(id(), Sel<"addFontDescriptors:toCollection:">(), array->id(), text.Get());
}

std::vector<String> NSFontManager::AvailableFontFamilies() {
    // The platform's array may live only as long as the pool, so it is turned into strings inside
    // the block. The returned vector no longer needs the array; the other list members follow the
    // same pattern.
    return platform::objc::WithPoolIfNone(
        [&] { return GetStringValues(Send<::id>(id(), Sel<"availableFontFamilies">())); });
}

std::vector<String> NSFontManager::AvailableFonts() {
    return platform::objc::WithPoolIfNone([&] { return GetStringValues(Send<::id>(id(), Sel<"availableFonts">())); });
}

std::vector<String> NSFontManager::AvailableFonts(const Ref<NSFontDescriptor>& descriptor) {
    return platform::objc::WithPoolIfNone([&] {
        return MatchingFontNamesOf(
            Send<::id(::id)>(id(), Sel<"availableFontNamesMatchingFontDescriptor:">(), Optional(descriptor)));
    });
}

// The traits are a mask: 2 asks for bold names and 3 for names that are bold and italic.
std::vector<String> NSFontManager::AvailableFonts(uint32_t traits) {
    return platform::objc::WithPoolIfNone([&] {
        return MatchingFontNamesOf(
            Send<::id(PlatformTraits)>(id(), Sel<"availableFontNamesWithTraits:">(), traits));
    });
}

std::vector<String> NSFontManager::AvailableMembersOfFontFamily(const String& family) {
    // Made outside the pool block and held by this frame, so it is still alive when the block
    // sends it.
    const auto text = Text(family);
    return platform::objc::WithPoolIfNone([&] {
        // Each member is an array (PostScript name, face, weight, traits).
        std::vector<String> names;
        for (::id member : elements::AllObjectsOf(
                 Send<::id(::id)>(id(), Sel<"availableMembersOfFontFamily:">(), text.Get()))) {
            const std::vector<::id> fields = elements::AllObjectsOf(member);
            // Only the first field is kept: a member of ("Foo-Bold", "Bold", 9, 2) adds
            // "Foo-Bold". A member that is empty or does not start with a string is skipped, so
            // the result can be shorter than the family, unlike in MatchingFontNamesOf.
            if (!fields.empty() && elements::IsString(fields.front())) names.push_back(StringResult(fields.front()));
            framework::YieldToNextThread();
        }
        return names;
    });
}

std::vector<String> NSFontManager::CollectionNames() {
    return platform::objc::WithPoolIfNone([&] { return GetStringValues(Send<::id>(id(), Sel<"collectionNames">())); });
}

Ref<NSFont> NSFontManager::ConvertFontToFace(const Ref<NSFont>& font, const String& face) {
    const auto text = Text(face);
    return SendRetained<NSFont, ::id(::id, ::id)>(id(), Sel<"convertFont:toFace:">(), Optional(font), text.Get());
}

Ref<NSFont> NSFontManager::ConvertFontToFamily(const Ref<NSFont>& font, const String& family) {
    const auto text = Text(family);
    return SendRetained<NSFont, ::id(::id, ::id)>(id(), Sel<"convertFont:toFamily:">(), Optional(font), text.Get());
}

Ref<NSFont> NSFontManager::ConvertFontToHaveTrait(const Ref<NSFont>& font, int64_t trait) {
    // Nil comes back as Nil with nothing sent, while the other conversions pass nil on to the
    // platform. GetFont can therefore hand on whatever its system font look-up answered.
    if (font.IsNil()) return nullptr;
    return SendWrapped<NSFont, ::id(::id, PlatformTraits)>(id(), Sel<"convertFont:toHaveTrait:">(), font->id(),
                                                           static_cast<PlatformTraits>(trait));
}

Ref<NSFont> NSFontManager::ConvertFontToNotHaveTrait(const Ref<NSFont>& font, uint32_t trait) {
    return SendRetained<NSFont, ::id(::id, PlatformTraits)>(id(), Sel<"convertFont:toNotHaveTrait:">(),
                                                            Optional(font), trait);
}

Ref<NSFont> NSFontManager::ConvertFontToSize(const Ref<NSFont>& font, double size) {
    // This message takes a float, unlike fontWithName:size:, which takes a double. Signature and
    // cast must stay in step with it, or the platform would read the wrong bits as the size.
    return SendRetained<NSFont, ::id(::id, float)>(id(), Sel<"convertFont:toSize:">(), Optional(font),
                                                   static_cast<float>(size));
}

Ref<NSFont> NSFontManager::ConvertWeight(const Ref<NSFont>& font, bool up) {
    // The platform takes the flag first and the font second, the reverse of this method's order.
    // True asks for a heavier weight, false for a lighter one.
    return SendRetained<NSFont, ::id(bool, ::id)>(id(), Sel<"convertWeight:ofFont:">(), up, Optional(font));
}

std::vector<Ref<NSFontDescriptor>> NSFontManager::FontDescriptorsInCollection(const String& name) {
    const auto text = Text(name);
    return platform::objc::WithPoolIfNone([&] {
        std::vector<Ref<NSFontDescriptor>> result;
        for (::id element :
             elements::AllObjectsOf(Send<::id(::id)>(id(), Sel<"fontDescriptorsInCollection:">(), text.Get()))) {
            // The array owns its elements, so the wrapper is told that no reference is being
            // handed over to it.
            result.push_back(framework::New<NSFontDescriptor>(element, false));
            framework::YieldToNextThread();
        }
        return result;
    });
}

bool NSFontManager::FontHasTraits(const String& fontName, uint32_t traits) {
    const auto text = Text(fontName);
    return Send<bool(::id, PlatformTraits)>(id(), Sel<"fontNamed:hasTraits:">(), text.Get(), traits);
}

Ref<NSFont> NSFontManager::GetFont(const String& name, double size, bool bold, bool italic) {
    // "System" and "SmallSystem" are words of this method, not font families. The comparison is
    // exact, so any other spelling goes to the family look-up below.
    const bool system = name == "System";
    if (system || name == "SmallSystem") {
        // "SmallSystem" ignores the size it is given: a request for 30 points still gets the
        // platform's small size.
        const double points = system ? size : NSFont::SmallSystemFontSize();
        // Bold has a system message of its own, so it is settled by the choice of call; italic has
        // none here and is added to the finished font by conversion.
        Ref<NSFont> font = bold ? NSFont::BoldSystemFontOfSize(points) : NSFont::SystemFontOfSize(points);
        if (italic) font = ConvertFontToHaveTrait(font, kItalicTrait);
        return font;
    }
    // The two bits do not overlap, so adding them forms the mask: bold and italic give 2 + 1 = 3,
    // bold alone 2, neither 0.
    const PlatformTraits traits = (bold ? kBoldTrait : 0U) + (italic ? kItalicTrait : 0U);
    const auto text = Text(name);
    // The weight stays regular even for bold, which is asked for through the mask alone.
    return SendWrapped<NSFont, ::id(::id, PlatformTraits, int, float)>(
        id(), Sel<"fontWithFamily:traits:weight:size:">(), text.Get(), traits, kRegularWeight, static_cast<float>(size));
}

// Gives no word a special meaning: "System" is looked up here as a family name like any other. The
// caller supplies the whole trait mask, of which the low 32 bits are sent.
Ref<NSFont> NSFontManager::GetFontFromFamily(const String& family, int64_t traits, double size) {
    const auto text = Text(family);
    return SendRetained<NSFont, ::id(::id, PlatformTraits, int, float)>(
        id(), Sel<"fontWithFamily:traits:weight:size:">(), text.Get(), static_cast<PlatformTraits>(traits),
        kRegularWeight, static_cast<float>(size));
}

bool NSFontManager::IsMultiple() { return Send<bool>(id(), Sel<"isMultiple">()); }

String NSFontManager::LocalizedName(const String& family, const String& face) {
    const auto familyText = Text(family);
    // An empty face is sent as nil, not as an empty string, so the platform sees a request for the
    // family without a face.
    const auto faceText = face.IsEmpty() ? platform::objc::StrongId() : Text(face);
    return SendString<::id(::id, ::id)>(id(), Sel<"localizedNameForFamily:face:">(), familyText.Get(), faceText.Get());
}

bool NSFontManager::RemoveCollection(const String& name) {
    const auto text = Text(name);
    return Send<bool(::id)>(id(), Sel<"removeCollection:">(), text.Get());
}

void NSFontManager::RemoveFontDescriptor(const Ref<NSFontDescriptor>& descriptor, const String& collection) {
    // Only the collection's name is converted; the descriptor goes as its platform object, or as
    // nil when it is Nil.
    const auto text = Text(collection);
    Send<void(::id, ::id)>(id(), Sel<"removeFontDescriptor:fromCollection:">(), Optional(descriptor), text.Get());
}

Ref<NSFont> NSFontManager::SelectedFont() { return SendRetained<NSFont, ::id()>(id(), Sel<"selectedFont">()); }

// The flag tells the platform that the selection holds more fonts than the one passed;
// IsMultiple() reads it back.
void NSFontManager::SetSelectedFont(const Ref<NSFont>& font, bool isMultiple) {
    Send<void(::id, bool)>(id(), Sel<"setSelectedFont:isMultiple:">(), Optional(font), isMultiple);
}

// The answer uses the same bits as the masks sent above, so 3 means bold and italic; test single
// bits instead of comparing the whole number, as other traits may be set.
uint32_t NSFontManager::TraitsOfFont(const Ref<NSFont>& font) {
    return Send<PlatformTraits(::id)>(id(), Sel<"traitsOfFont:">(), Optional(font));
}

// On the same scale as kRegularWeight, where larger numbers are heavier; the platform's int is
// widened on return.
int64_t NSFontManager::WeightOfFont(const Ref<NSFont>& font) {
    return Send<int(::id)>(id(), Sel<"weightOfFont:">(), Optional(font));
}

bool NSFontManager::Enabled() { return Send<bool>(id(), Sel<"isEnabled">()); }
void NSFontManager::Enabled(bool enabled) { Send<void(bool)>(id(), Sel<"setEnabled:">(), enabled); }

namespace {
// The constants exist so that their initialisers run the registration during static
// initialisation. Each pairs a platform class name with the wrapper type for it, so the string
// must stay the platform's spelling.
const bool kFontRegistered = RegisterWrapper<NSFont>("NSFont");
const bool kFontManagerRegistered = RegisterWrapper<NSFontManager>("NSFontManager");
}  // namespace

}  // namespace Cocoa
