// Wrapper of Foundation's mutable attributed strings: the editing members.
#pragma once

#include "cocoa/text/NSAttributedString.h"

namespace Cocoa {

class NSMutableString;
class NSString;

// Ranges of length 0 given to AddAttribute, RemoveAttribute, FixAttributes,
// Subscript, Superscript and Unscript mean the whole string; every range and
// index is then checked against the length before anything is sent
// (OutOfBoundsException). The wrapper keeps its own record of the editing
// bracket it opened; FixAttributes and the script members run inside one.
class NSMutableAttributedString : public NSAttributedString {
public:
    NSMutableAttributedString(::id object, bool hasOwnership) : NSAttributedString(object, hasOwnership) {}
    // An empty mutable attributed string.
    NSMutableAttributedString();
    // The base's constructors, each making a mutable attributed string.
    explicit NSMutableAttributedString(const framework::Ref<CoreFoundation::CFAttributedString>& cfString);
    explicit NSMutableAttributedString(const framework::Ref<NSAttributedString>& other);
    NSMutableAttributedString(const framework::Ref<NSData>& data, const framework::Ref<NSDictionary>& options,
                              framework::Ref<NSDictionary>& documentAttributes, framework::Ref<NSError>& error);
    explicit NSMutableAttributedString(const framework::String& text);
    NSMutableAttributedString(const framework::String& text, const framework::Ref<NSDictionary>& attributes);

    // Sets the value over the range under the name's key (see
    // AttributeAtIndex); the value is converted by the object factory (Nil
    // becomes the platform's null object; a value with no platform object
    // raises NilObjectException). The names "hostbind_Bold" and
    // "hostbind_Italic" (any letter case) instead give the font in effect at
    // the range's first character the bold or italic trait and set it over
    // the range; false, and nothing changed, when there is no font there or
    // no such face.
    virtual bool AddAttribute(const framework::String& name, const framework::Variant& value, const NSRange& range);
    // Absent arguments raise NilObjectException in every editing member.
    virtual void AppendAttributedString(const framework::Ref<NSAttributedString>& other);
    virtual void BeginEditing();
    virtual void DeleteCharactersInRange(const NSRange& range);
    virtual void EndEditing();
    virtual void FixAttributes(const NSRange& range);
    virtual void InsertAttributedString(const framework::Ref<NSAttributedString>& other, int64_t index);
    // Removes the attribute under the name's key (the rule of AddAttribute).
    virtual bool RemoveAttribute(const framework::String& name, const NSRange& range);
    virtual void ReplaceCharactersInRange(const NSRange& range, const framework::Ref<NSAttributedString>& other);
    virtual void ReplaceCharactersInRange(const NSRange& range, const framework::Ref<NSString>& text);
    virtual void SetAttributedString(const framework::Ref<NSAttributedString>& other);
    virtual void SetAttributes(const framework::Ref<NSDictionary>& attributes, const NSRange& range);
    virtual void Subscript(const NSRange& range);
    virtual void Superscript(const NSRange& range);
    virtual void Unscript(const NSRange& range);

    bool IsEditing() const noexcept { return isEditing_; }
    // The platform's live mutable view of the characters; Nil for nil.
    framework::Ref<NSMutableString> MutableString();

private:
    // Location 0 and the whole length for a range of length 0, then checked.
    NSRange WholeIfEmpty(const NSRange& range) const;
    // The script message over the range, fixed, inside a bracket.
    void Script(SEL message, const NSRange& range);
    // The font in effect at the range's location with the trait added.
    bool AddFontTrait(const NSRange& range, uint64_t trait);

    bool isEditing_ = false;
};

}  // namespace Cocoa
