// Wrappers of Foundation's character sets. Ranges given to a set count code
// points (not UTF-16 units).
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSData;
class NSMutableCharacterSet;
class NSString;

class NSCharacterSet : public NSObject {
public:
    NSCharacterSet(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // The standard sets; Nil when the platform answers nil.
    static framework::Ref<NSCharacterSet> AlphanumericCharacterSet();
    static framework::Ref<NSCharacterSet> CapitalizedLetterCharacterSet();
    static framework::Ref<NSCharacterSet> ControlCharacterSet();
    static framework::Ref<NSCharacterSet> DecimalDigitCharacterSet();
    static framework::Ref<NSCharacterSet> DecomposableCharacterSet();
    static framework::Ref<NSCharacterSet> IllegalCharacterSet();
    static framework::Ref<NSCharacterSet> LetterCharacterSet();
    static framework::Ref<NSCharacterSet> LowercaseLetterCharacterSet();
    static framework::Ref<NSCharacterSet> NewlineCharacterSet();
    static framework::Ref<NSCharacterSet> NonBaseCharacterSet();
    static framework::Ref<NSCharacterSet> PunctuationCharacterSet();
    static framework::Ref<NSCharacterSet> SymbolCharacterSet();
    static framework::Ref<NSCharacterSet> UppercaseLetterCharacterSet();
    static framework::Ref<NSCharacterSet> WhitespaceAndNewlineCharacterSet();
    static framework::Ref<NSCharacterSet> WhitespaceCharacterSet();

    // Absent data is sent as nil.
    static framework::Ref<NSCharacterSet> CharacterSetWithBitmapRepresentation(const framework::Ref<NSData>& data);
    // The code points location to location + length - 1.
    static framework::Ref<NSCharacterSet> CharacterSetWithRange(const NSRange& range);
    // A bitmap file (its path must end in ".bitmap"); Nil for a Nil item and
    // for a file that cannot be read.
    static framework::Ref<NSCharacterSet> CreateFromFile(const framework::Ref<framework::FolderItem>& file);
    // The characters of the text; always a wrapper (of nil when the platform
    // answers nil).
    static framework::Ref<NSCharacterSet> CreateFromString(const framework::String& text);

    // Every member of plane 0 in ascending order, as one UTF-16 String.
    // NilObjectException when the set gives no bitmap.
    virtual framework::String AllowedCharacters();
    // The platform's bitmap: plane 0's 8,192 bytes, then higher planes.
    virtual framework::Ref<NSData> BitmapRepresentation();
    // Whether the first UTF-16 unit of the text is a member; false for "".
    virtual bool CharacterIsMember(const framework::String& text);
    virtual bool HasMemberInPlane(uint8_t plane);
    virtual framework::Ref<NSCharacterSet> InvertedSet();
    // An absent set is sent as nil.
    virtual bool IsSupersetOfSet(const framework::Ref<NSCharacterSet>& other);
    virtual bool LongCharacterIsMember(uint32_t codePoint);
    // A mutable copy (always a wrapper).
    virtual framework::Ref<NSMutableCharacterSet> MakeMutableCopy();
};

class NSMutableCharacterSet : public NSCharacterSet {
public:
    NSMutableCharacterSet(::id object, bool hasOwnership) : NSCharacterSet(object, hasOwnership) {}
    // An empty set.
    NSMutableCharacterSet();

    static framework::Ref<NSMutableCharacterSet> AlphanumericCharacterSet();
    static framework::Ref<NSMutableCharacterSet> CapitalizedLetterCharacterSet();
    // Always a wrapper (of nil when the platform answers nil).
    static framework::Ref<NSMutableCharacterSet> ControlCharacterSet();
    static framework::Ref<NSMutableCharacterSet> DecimalDigitCharacterSet();
    static framework::Ref<NSMutableCharacterSet> DecomposableCharacterSet();
    static framework::Ref<NSMutableCharacterSet> IllegalCharacterSet();
    static framework::Ref<NSMutableCharacterSet> LetterCharacterSet();
    static framework::Ref<NSMutableCharacterSet> LowercaseLetterCharacterSet();
    static framework::Ref<NSMutableCharacterSet> NewlineCharacterSet();
    static framework::Ref<NSMutableCharacterSet> NonBaseCharacterSet();
    static framework::Ref<NSMutableCharacterSet> PunctuationCharacterSet();
    static framework::Ref<NSMutableCharacterSet> SymbolCharacterSet();
    static framework::Ref<NSMutableCharacterSet> UppercaseLetterCharacterSet();
    static framework::Ref<NSMutableCharacterSet> WhitespaceAndNewlineCharacterSet();
    static framework::Ref<NSMutableCharacterSet> WhitespaceCharacterSet();

    static framework::Ref<NSMutableCharacterSet> CharacterSetWithBitmapRepresentation(
        const framework::Ref<NSData>& data);
    static framework::Ref<NSMutableCharacterSet> CharacterSetWithCharactersInString(const framework::String& text);
    static framework::Ref<NSMutableCharacterSet> CharacterSetWithContentsOfFile(
        const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<NSMutableCharacterSet> CharacterSetWithRange(const NSRange& range);

    virtual void AddCharacters(const NSRange& range);
    virtual void AddCharacters(const framework::String& text);
    // The caller's platform string itself, unconverted (the platform refuses
    // nil with its exception).
    virtual void AddCharactersInString(::id string);
    virtual void RemoveCharacters(const NSRange& range);
    virtual void RemoveCharacters(const framework::String& text);
    // An absent string changes nothing.
    virtual void RemoveCharactersInString(const framework::Ref<NSString>& s);
    // A Nil set raises NilObjectException; a wrapper of nil is sent as nil.
    virtual void FormUnionWithCharacterSet(const framework::Ref<NSCharacterSet>& other);
    virtual void FormIntersectionWithCharacterSet(const framework::Ref<NSCharacterSet>& other);
    // An absent set is sent as nil.
    virtual void Union(const framework::Ref<NSCharacterSet>& other);
    virtual void Intersect(const framework::Ref<NSCharacterSet>& other);
    virtual void Invert();
};

}  // namespace Cocoa
