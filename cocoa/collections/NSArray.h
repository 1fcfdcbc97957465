// Wrappers of Foundation's arrays and their enumerators, and the conversions
// between platform arrays and the framework's arrays.
//
// Absent arguments: an object argument that is Nil or a wrapper of nil is
// sent as nil, except where a member says that it refuses one
// (NilObjectException) because the platform cannot take nil there. Indexes
// and ranges of the readers are checked against Count before anything is
// sent (OutOfBoundsException). The search members answer UInt32: the
// platform's index cut to 32 bits, so "not found" is 4294967295.
//
// Conversions cross each element through the value converters of
// bridge/Convert.h (strings, numbers, dates, data, null), nested arrays and
// dictionaries through their own conversion, and any other object through
// the object factory; a collection that contains itself raises
// InvalidArgumentException "A collection that contains itself cannot be
// converted."
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "framework/system/FolderItem.h"

namespace CoreFoundation {
class CFArray;
}

namespace Cocoa {

class NSArray;
class NSIndexSet;
class NSURL;

class NSEnumerator : public NSObject {
public:
    NSEnumerator(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // The objects not yet enumerated; Nil for a nil answer.
    virtual framework::Ref<NSArray> AllObjects();
    // The next object, neither wrapped nor retained; nil at the end.
    virtual ::id NextObject();
};

class NSArray : public NSObject {
public:
    NSArray(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The same platform array as the CFArray; Nil raises NilObjectException.
    explicit NSArray(const framework::Ref<CoreFoundation::CFArray>& array);
    // The constructors adopt "alloc" and an init message; a file or URL that
    // holds no array leaves a wrapper of nil. Absent arguments raise
    // NilObjectException "NSArray.Constructor: <kind> argument cannot be nil."
    explicit NSArray(const framework::Ref<framework::FolderItem>& file);
    explicit NSArray(const framework::Ref<NSArray>& array);
    NSArray(const framework::Ref<NSArray>& array, bool copyItems);
    // The objects in order. An empty list raises NilObjectException
    // "NSArray.Constructor: NSObject argument cannot be nil."; an absent
    // element NilObjectException.
    explicit NSArray(const std::vector<framework::Ref<NSObject>>& objects);
    explicit NSArray(const framework::Ref<NSURL>& url);
    // The strings, through a CFArray (an empty array for none).
    explicit NSArray(const std::vector<framework::String>& strings);

    // Factories; Nil for a nil answer.
    static framework::Ref<NSArray> Create();
    // Never Nil.
    static framework::Ref<NSArray> CreateFromArrayOfStrings(const std::vector<framework::String>& strings);
    // The elements of `array` at the indexes of `indexes`; either absent
    // raises NilObjectException, an index past the array
    // OutOfBoundsException.
    static framework::Ref<NSArray> CreateFromNSArray(const framework::Ref<NSArray>& array,
                                                     const framework::Ref<NSIndexSet>& indexes);
    // An immutable array of the framework array's elements, each converted
    // to its platform object: Booleans, integers of every width (unsigned
    // values above 2^63 - 1 as unsigned numbers), Doubles, Strings, Dates,
    // Nil (NSNull) and objects as NSObjectFromVariant converts them; other
    // element types (Single, Color, Ptr) go one by one through
    // NSObjectFromVariant, which raises TypeMismatchException for what it
    // cannot convert. An object element that converts to nothing raises
    // TypeMismatchException, a wrapper of nil NilObjectException. A Nil
    // variant gives an empty array; a value that is no array
    // TypeMismatchException.
    static framework::Ref<NSArray> CreateFromObjectsArray(const framework::Variant& array);
    static framework::Ref<NSArray> CreateWithArray(const framework::Ref<NSArray>& array);
    // Nil for an absent argument, without a message.
    static framework::Ref<NSArray> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<NSArray> CreateWithObject(const framework::Ref<NSObject>& object);
    // Nil for an empty list; an absent element raises NilObjectException.
    static framework::Ref<NSArray> CreateWithObjects(const std::vector<framework::Ref<NSObject>>& objects);
    static framework::Ref<NSArray> CreateWithURL(const framework::Ref<NSURL>& url);

    // An absent object raises NilObjectException (the platform refuses nil).
    virtual framework::Ref<NSArray> ArrayByAddingObject(const framework::Ref<NSObject>& object);
    virtual framework::Ref<NSArray> ArrayByAddingObjectsFromArray(const framework::Ref<NSArray>& array);
    // An absent object raises NilObjectException
    // "NSArray.ContainsObject: NSObject argument cannot be nil."
    virtual bool ContainsObject(const framework::Ref<NSObject>& object);
    // An owned copy; a wrapper of nil for a nil answer.
    virtual framework::Ref<NSArray> Copy();
    // Nil on systems before 10.7. A nil answer (a wrapper of nil) raises
    // NilObjectException "NSArray.Enumerator: enumRef cannot be nil."
    virtual framework::Ref<NSEnumerator> Enumerator();
    virtual framework::Ref<NSEnumerator> ReverseEnumerator();
    virtual uint32_t IndexOf(const framework::Ref<NSObject>& object);
    // An absent object raises NilObjectException (GNUstep dies on it there).
    virtual uint32_t IndexOf(const framework::Ref<NSObject>& object, const NSRange& range);
    virtual uint32_t IndexOfObjectIdentical(const framework::Ref<NSObject>& object);
    virtual uint32_t IndexOfObjectIdentical(const framework::Ref<NSObject>& object, const NSRange& range);
    virtual bool IsEqual(const framework::Ref<NSArray>& other);
    virtual framework::String Join(const framework::String& separator);
    // Raw pointers, neither wrapped nor retained: they live while the array
    // holds them. nil for an empty array.
    virtual ::id LastValue();
    // The element at `index`; nil (Value) or Nil (NSValue) for a wrapper of
    // nil. NSValue wraps it in the wrapper of its class.
    virtual ::id Value(int64_t index);
    virtual framework::Variant NSValue(int64_t index);
    virtual framework::Ref<NSArray> Subarray(const NSRange& range);
    // Plain NSObject wrappers of the elements of the range.
    virtual std::vector<framework::Ref<NSObject>> Values(const NSRange& range);
    // The elements at the indexes (none for an empty list); an index past
    // the array raises OutOfBoundsException.
    virtual framework::Ref<NSArray> Values(const std::vector<uint32_t>& indexes);
    // The element pointers of the range, 8 bytes each, without references.
    virtual framework::Ref<framework::MemoryBlock> ValuesArray(const NSRange& range);
    // Every element as a plain NSObject wrapper.
    virtual std::vector<framework::Ref<NSObject>> ToObjects();
    // Every element's text; an element that is not a string raises
    // TypeMismatchException. StringValues is the same conversion.
    virtual std::vector<framework::String> ToStrings();
    virtual std::vector<framework::String> StringValues();
    // The same platform array as a CFArray (of nil for a wrapper of nil).
    virtual framework::Ref<CoreFoundation::CFArray> ToCFArray();
    // An XML property list; false, and nothing written, for content that is
    // not a property list. False for an absent file; an absent URL is sent
    // as nil.
    virtual bool Write(const framework::Ref<framework::FolderItem>& file, bool atomically);
    virtual bool Write(const framework::Ref<NSURL>& url, bool atomically);

    uint64_t Count();

    // A Variant array of each element's natural value.
    framework::Variant VariantValue() override;
};

class NSMutableArray : public NSArray {
public:
    NSMutableArray(::id object, bool hasOwnership) : NSArray(object, hasOwnership) {}
    // Every constructor makes a mutable array. An empty one; with a capacity
    // hint (above 1,048,576 sent as 1,048,576).
    NSMutableArray();
    explicit NSMutableArray(uint32_t capacity);
    // A Nil file makes no array (a wrapper of nil), nothing sent.
    explicit NSMutableArray(const framework::Ref<framework::FolderItem>& file);
    // An absent array or URL is sent as nil.
    explicit NSMutableArray(const framework::Ref<NSURL>& url);
    explicit NSMutableArray(const framework::Ref<NSArray>& array);
    NSMutableArray(const framework::Ref<NSArray>& array, bool copyItems);
    // An empty list makes an empty array; an absent element raises
    // NilObjectException.
    explicit NSMutableArray(const std::vector<framework::Ref<NSObject>>& objects);
    // A String without an encoding raises UnsupportedFormatException.
    explicit NSMutableArray(const std::vector<framework::String>& strings);

    static framework::Ref<NSMutableArray> Create();
    static framework::Ref<NSMutableArray> CreateWithArray(const framework::Ref<NSArray>& array);
    static framework::Ref<NSMutableArray> CreateWithCapacity(uint32_t capacity);
    // Nil for an absent argument or an empty list, without a message.
    static framework::Ref<NSMutableArray> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<NSMutableArray> CreateWithObject(const framework::Ref<NSObject>& object);
    static framework::Ref<NSMutableArray> CreateWithObjects(const std::vector<framework::Ref<NSObject>>& objects);
    static framework::Ref<NSMutableArray> CreateWithURL(const framework::Ref<NSURL>& url);

    // An absent object raises NilObjectException where the platform refuses
    // nil (Append, Insert and Replace of one object).
    virtual void Append(const framework::Ref<NSArray>& array);
    virtual void Append(const framework::Ref<NSObject>& object);
    // Either argument absent raises NilObjectException; a set of another
    // count than the objects' InvalidArgumentException, an index past the
    // array as it is after the insertion OutOfBoundsException.
    virtual void Insert(const framework::Ref<NSArray>& objects, const framework::Ref<NSIndexSet>& indexes);
    virtual void Insert(const framework::Ref<NSObject>& object, uint32_t index);
    virtual void Remove(const NSRange& range);
    virtual void Remove(const framework::Ref<NSArray>& array);
    // An absent set removes nothing and sends nothing; an index past the
    // array raises OutOfBoundsException.
    virtual void Remove(const framework::Ref<NSIndexSet>& indexes);
    virtual void Remove(const framework::Ref<NSObject>& object);
    virtual void Remove(const framework::Ref<NSObject>& object, const NSRange& range);
    virtual void Remove(uint32_t index);
    virtual void RemoveAll();
    virtual void RemoveIdentical(const framework::Ref<NSObject>& object);
    virtual void RemoveIdentical(const framework::Ref<NSObject>& object, const NSRange& range);
    virtual void RemoveLast();
    virtual void Replace(const NSRange& range, const framework::Ref<NSArray>& array);
    virtual void Replace(const NSRange& range, const framework::Ref<NSArray>& array, const NSRange& sourceRange);
    virtual void Replace(const framework::Ref<NSArray>& array);
    // An absent set replaces nothing and sends nothing; objects of another
    // count than the set's (an absent array counts 0) raise
    // InvalidArgumentException, an index past the array OutOfBoundsException.
    virtual void Replace(const framework::Ref<NSIndexSet>& indexes, const framework::Ref<NSArray>& array);
    virtual void Replace(uint32_t index, const framework::Ref<NSObject>& object);
};

// A capacity as the platform gets it: a hint, so a negative one is 0 and
// one above 1,048,576 is 1,048,576 (GNUstep allocates the whole capacity at
// once and fails on a huge one).
uint64_t CapacityHint(int64_t capacity) noexcept;

}  // namespace Cocoa
