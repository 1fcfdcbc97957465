// Wrapper of AppKit's font descriptors: fonts described by attribute
// dictionaries, names, sizes and matrices, descriptors derived from them and
// matched against the installed fonts, and the thirteen attribute keys.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSAffineTransform;
class NSDictionary;
class NSSet;

class NSFontDescriptor : public NSObject {
public:
    NSFontDescriptor(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new descriptor of the attributes (Nil sends nil).
    explicit NSFontDescriptor(const framework::Ref<NSDictionary>& attributes);

    // Nil attributes and a Nil matrix are sent as nil.
    static framework::Ref<NSFontDescriptor> FontDescriptorWithFontAttributes(
        const framework::Ref<NSDictionary>& attributes);
    static framework::Ref<NSFontDescriptor> FontDescriptorWithName(const framework::String& name, double size);
    static framework::Ref<NSFontDescriptor> FontDescriptorWithName(const framework::String& name,
                                                                   const framework::Ref<NSAffineTransform>& matrix);

    virtual framework::Ref<NSDictionary> FontAttributes();
    virtual framework::Ref<NSFontDescriptor> FontDescriptorByAddingAttributes(
        const framework::Ref<NSDictionary>& attributes);
    virtual framework::Ref<NSFontDescriptor> FontDescriptorWithFace(const framework::String& face);
    virtual framework::Ref<NSFontDescriptor> FontDescriptorWithFamily(const framework::String& family);
    virtual framework::Ref<NSFontDescriptor> FontDescriptorWithMatrix(const framework::Ref<NSAffineTransform>& matrix);
    virtual framework::Ref<NSFontDescriptor> FontDescriptorWithSize(double size);
    virtual framework::Ref<NSFontDescriptor> FontDescriptorWithSymbolicTraits(uint32_t traits);
    // The installed faces that have this descriptor's values of the keys
    // (of all its keys for Nil), in the platform's order; never Nil.
    virtual std::vector<framework::Ref<NSFontDescriptor>> MatchingFontDescriptorsWithMandatoryKeys(
        const framework::Ref<NSSet>& keys);
    virtual framework::Ref<NSFontDescriptor> MatchingFontDescriptorWithMandatoryKeys(const framework::Ref<NSSet>& keys);
    virtual framework::Ref<NSAffineTransform> Matrix();
    // The value as a plain NSObject wrapper; Nil when the key has none.
    virtual framework::Ref<NSObject> ObjectForKey(const framework::String& key);
    virtual double PointSize();
    virtual framework::String PostscriptName();
    virtual uint32_t SymbolicTraits();

    // The platform's attribute keys, read at each call ("" where none is
    // exported).
    static framework::String NSFontCascadeListAttribute();
    static framework::String NSFontCharacterSetAttribute();
    static framework::String NSFontColorAttribute();
    static framework::String NSFontFaceAttribute();
    static framework::String NSFontFamilyAttribute();
    static framework::String NSFontFeatureSettingsAttribute();
    static framework::String NSFontFixedAdvanceAttribute();
    static framework::String NSFontMatrixAttribute();
    static framework::String NSFontNameAttribute();
    static framework::String NSFontSizeAttribute();
    static framework::String NSFontTraitsAttribute();
    static framework::String NSFontVariationAttribute();
    static framework::String NSFontVisibleNameAttribute();
};

}  // namespace Cocoa
