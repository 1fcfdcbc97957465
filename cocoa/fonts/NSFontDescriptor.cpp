/*
 * Builds, derives and matches font descriptors by turning each call into one Objective-C message
 * and wrapping the answer. Calls that start from nothing go to the descriptor class, which is
 * looked up only after the font back end has been set up; the others go to the object this wrapper
 * holds. Strings are converted to platform strings first, and optional arguments pass through
 * Optional, so that Nil travels as nil. Object answers come back through SendRetained, except the
 * list of matches, which is copied into a vector inside an autorelease pool. The attribute keys
 * need no descriptor and are looked up by symbol name.
 */
#include "cocoa/fonts/NSFontDescriptor.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/NSSet.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/system/Thread.h"
#include "platform/gnustep/gui/FontBackend.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

namespace {

// Matching reads the installed fonts: the back end and its list first.
Class DescriptorClassRef() {
    // Runs on every class-side call, so it must tolerate repetition. The instance methods below
    // use id() and do not come through here; a new class-side method should get its class from
    // this function, not from ClassRef directly.
    platform::gnustep::gui::EnsureFontBackend();
    return ClassRef<"NSFontDescriptor">();
}

}  // namespace

// An init message hands its caller a reference, so true gives that reference to the wrapper. The
// factory below receives an object it does not own and goes through SendRetained instead.
NSFontDescriptor::NSFontDescriptor(const Ref<NSDictionary>& attributes)
    : NSObject(NewObject<::id(::id)>(DescriptorClassRef(), Sel<"initWithFontAttributes:">(), Optional(attributes)),
               true) {}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithFontAttributes(const Ref<NSDictionary>& attributes) {
    return SendRetained<NSFontDescriptor, ::id(::id)>(DescriptorClassRef(), Sel<"fontDescriptorWithFontAttributes:">(),
                                                      Optional(attributes));
}

// The converted name stays in a local so that it outlives the message that uses its raw pointer;
// the other methods taking strings do the same.
Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithName(const String& name, double size) {
    const auto text = Text(name);
    return SendRetained<NSFontDescriptor, ::id(::id, double)>(DescriptorClassRef(), Sel<"fontDescriptorWithName:size:">(),
                                                              text.Get(), size);
}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithName(const String& name, const Ref<NSAffineTransform>& matrix) {
    const auto text = Text(name);
    return SendRetained<NSFontDescriptor, ::id(::id, ::id)>(
        DescriptorClassRef(), Sel<"fontDescriptorWithName:matrix:">(), text.Get(), Optional(matrix));
}

Ref<NSDictionary> NSFontDescriptor::FontAttributes() {
    return SendRetained<NSDictionary, ::id()>(id(), Sel<"fontAttributes">());
}

// The answer is a separate descriptor. Platform descriptors are immutable, so this one keeps its
// attributes, and the same holds for the five derivations that follow.
Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorByAddingAttributes(const Ref<NSDictionary>& attributes) {
    return SendRetained<NSFontDescriptor, ::id(::id)>(id(), Sel<"fontDescriptorByAddingAttributes:">(),
                                                      Optional(attributes));
}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithFace(const String& face) {
    const auto text = Text(face);
    return SendRetained<NSFontDescriptor, ::id(::id)>(id(), Sel<"fontDescriptorWithFace:">(), text.Get());
}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithFamily(const String& family) {
    const auto text = Text(family);
    return SendRetained<NSFontDescriptor, ::id(::id)>(id(), Sel<"fontDescriptorWithFamily:">(), text.Get());
}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithMatrix(const Ref<NSAffineTransform>& matrix) {
    return SendRetained<NSFontDescriptor, ::id(::id)>(id(), Sel<"fontDescriptorWithMatrix:">(), Optional(matrix));
}

Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithSize(double size) {
    return SendRetained<NSFontDescriptor, ::id(double)>(id(), Sel<"fontDescriptorWithSize:">(), size);
}

// The signature in the template argument fixes how the value is passed, so it has to agree with
// the platform method: an unsigned 32-bit mask here, a double for the size above.
Ref<NSFontDescriptor> NSFontDescriptor::FontDescriptorWithSymbolicTraits(uint32_t traits) {
    return SendRetained<NSFontDescriptor, ::id(uint32_t)>(id(), Sel<"fontDescriptorWithSymbolicTraits:">(), traits);
}

// The pool covers both the message and the loop, because the array and its elements may be
// autoreleased. Only the vector of wrappers leaves it.
std::vector<Ref<NSFontDescriptor>> NSFontDescriptor::MatchingFontDescriptorsWithMandatoryKeys(const Ref<NSSet>& keys) {
    return platform::objc::WithPoolIfNone([&] {
        std::vector<Ref<NSFontDescriptor>> result;
        for (::id element : elements::AllObjectsOf(
                 Send<::id(::id)>(id(), Sel<"matchingFontDescriptorsWithMandatoryKeys:">(), Optional(keys)))) {
            // False says that no reference comes with the element, since the array holds its own.
            result.push_back(framework::New<NSFontDescriptor>(element, false));
            // Gives way to other threads after each element, so three matches yield three times.
            framework::YieldToNextThread();
        }
        return result;
    });
}

Ref<NSFontDescriptor> NSFontDescriptor::MatchingFontDescriptorWithMandatoryKeys(const Ref<NSSet>& keys) {
    return SendRetained<NSFontDescriptor, ::id(::id)>(id(), Sel<"matchingFontDescriptorWithMandatoryKeys:">(),
                                                      Optional(keys));
}

Ref<NSAffineTransform> NSFontDescriptor::Matrix() {
    return SendRetained<NSAffineTransform, ::id()>(id(), Sel<"matrix">());
}

Ref<NSObject> NSFontDescriptor::ObjectForKey(const String& key) {
    const auto text = Text(key);
    return SendRetained<NSObject, ::id(::id)>(id(), Sel<"objectForKey:">(), text.Get());
}

double NSFontDescriptor::PointSize() { return Send<double>(id(), Sel<"pointSize">()); }
String NSFontDescriptor::PostscriptName() { return SendString<::id()>(id(), Sel<"postscriptName">()); }
uint32_t NSFontDescriptor::SymbolicTraits() { return Send<uint32_t>(id(), Sel<"symbolicTraits">()); }

// In each of these, the literal is the exported symbol's name and must match it letter for letter:
// a misspelling still compiles and gives an empty key at run time.
String NSFontDescriptor::NSFontCascadeListAttribute() { return StringConstant("NSFontCascadeListAttribute"); }
String NSFontDescriptor::NSFontCharacterSetAttribute() { return StringConstant("NSFontCharacterSetAttribute"); }
String NSFontDescriptor::NSFontColorAttribute() { return StringConstant("NSFontColorAttribute"); }
String NSFontDescriptor::NSFontFaceAttribute() { return StringConstant("NSFontFaceAttribute"); }
String NSFontDescriptor::NSFontFamilyAttribute() { return StringConstant("NSFontFamilyAttribute"); }
String NSFontDescriptor::NSFontFeatureSettingsAttribute() { return StringConstant("NSFontFeatureSettingsAttribute"); }
String NSFontDescriptor::NSFontFixedAdvanceAttribute() { return StringConstant("NSFontFixedAdvanceAttribute"); }
String NSFontDescriptor::NSFontMatrixAttribute() { return StringConstant("NSFontMatrixAttribute"); }
String NSFontDescriptor::NSFontNameAttribute() { return StringConstant("NSFontNameAttribute"); }
String NSFontDescriptor::NSFontSizeAttribute() { return StringConstant("NSFontSizeAttribute"); }
String NSFontDescriptor::NSFontTraitsAttribute() { return StringConstant("NSFontTraitsAttribute"); }
String NSFontDescriptor::NSFontVariationAttribute() { return StringConstant("NSFontVariationAttribute"); }
String NSFontDescriptor::NSFontVisibleNameAttribute() { return StringConstant("NSFontVisibleNameAttribute"); }

}  // namespace Cocoa
