// Wrappers of Foundation's dictionaries, and the conversions between
// platform dictionaries and the framework's Dictionary.
//
// Absent arguments: the platform takes no nil key or value. A member that
// would store or look up nil refuses it with NilObjectException before
// anything is sent; the messages "<name> cannot be nil." name the argument.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "bridge/NSObject.h"
#include "cocoa/collections/NSArray.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSDate;
class NSNumber;
class NSString;
class NSURL;

class NSDictionary : public NSObject {
public:
    NSDictionary(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // values[i] under keys[i] ("dictionaryWithObjects:forKeys:"). Nil keys
    // raise NilObjectException "Cocoa.NSDictionary.Constructor: keys cannot
    // be nil.", Nil objects NilObjectException; the objects are looked at
    // first.
    NSDictionary(const framework::Ref<NSArray>& keys, const framework::Ref<NSArray>& objects);
    // The constructors below adopt "alloc" and an init message; a file or URL
    // without a dictionary leaves a wrapper of nil. A Nil argument raises
    // NilObjectException "<otherDictionary|path|aURL> cannot be nil.".
    explicit NSDictionary(const framework::Ref<NSDictionary>& otherDictionary);
    // Each list through NSArray's constructor from wrappers (empty lists
    // refused), keys first.
    NSDictionary(const std::vector<framework::Ref<NSObject>>& keys,
                 const std::vector<framework::Ref<NSObject>>& objects);
    explicit NSDictionary(const framework::Ref<NSString>& path);
    explicit NSDictionary(const framework::Ref<NSURL>& aURL);

    // Factories: Nil for an absent argument (nothing sent) and a nil answer.
    static framework::Ref<NSDictionary> Create();
    // The entries of a framework Dictionary, keys and values converted as
    // NSArray::CreateFromObjectsArray converts elements (Nil is NSNull); a
    // later key equal on the platform wins. Nil for Nil. A key or value that
    // converts to nothing raises TypeMismatchException.
    static framework::Ref<NSDictionary> CreateFromDictionary(const framework::Ref<framework::Dictionary>& d);
    static framework::Ref<NSDictionary> CreateFromDictionary(const framework::Ref<NSDictionary>& d);
    static framework::Ref<NSDictionary> CreateFromFile(const framework::Ref<framework::FolderItem>& file);
    // `anObject` under `key`; a nil pointer raises NilObjectException.
    static framework::Ref<NSDictionary> CreateFromObject(::id key, ::id anObject);
    static framework::Ref<NSDictionary> CreateFromObjects(const std::vector<framework::Ref<NSObject>>& keys,
                                                          const std::vector<framework::Ref<NSObject>>& objects);
    static framework::Ref<NSDictionary> CreateFromURL(const framework::Ref<NSURL>& aURL);

    // Always wrappers (of nil for a nil answer).
    virtual framework::Ref<NSArray> AllKeys();
    virtual framework::Ref<NSArray> AllKeys(const framework::Ref<NSObject>& anObject);
    virtual framework::Ref<NSArray> AllValues();
    virtual framework::Ref<NSEnumerator> KeyEnumerator();
    virtual framework::Ref<NSEnumerator> ValueEnumerator();
    // The value of the key, neither wrapped nor retained; nil when absent. A
    // nil key raises NilObjectException "key cannot be nil."
    virtual ::id Value(::id key);
    // Through Value; a Nil key raises NilObjectException.
    virtual bool HasKey(const framework::Ref<NSObject>& key);
    virtual framework::Ref<NSString> NSStringValue(const framework::Ref<NSObject>& key);
    virtual framework::Ref<NSURL> NSURLValue(const framework::Ref<NSObject>& key);
    virtual bool IsEqual(const framework::Ref<NSDictionary>& other);
    virtual framework::Ref<NSDictionary> Copy();
    // A case-sensitive framework dictionary of each key's and value's
    // natural value (strings, numbers, dates, data, nested collections; the
    // wrapper itself for others, NSNull included).
    virtual framework::Ref<NativeSubclass::DictionaryCaseSensitive> ToDictionary();
    // An XML property list; false, and nothing written, for content that is
    // not a property list. A Nil file raises NilObjectException "file cannot
    // be nil."; a Nil URL NilObjectException.
    virtual bool WriteToFile(const framework::Ref<framework::FolderItem>& file, bool atomically);
    virtual bool WriteToURL(const framework::Ref<NSURL>& aURL, bool atomically);

    // The attributes of a file-manager attribute dictionary; 0, false or Nil
    // (the strings: wrappers of nil) for a missing entry.
    virtual framework::Ref<NSDate> FileCreationDate();
    virtual bool FileExtensionHidden();
    virtual framework::Ref<NSNumber> FileGroupOwnerAccountID();
    virtual framework::Ref<NSString> FileGroupOwnerAccountName();
    virtual uint32_t FileHFSCreatorCode();
    virtual uint32_t FileHFSTypeCode();
    virtual bool FileIsAppendOnly();
    virtual bool FileIsImmutable();
    virtual framework::Ref<NSDate> FileModificationDate();
    virtual framework::Ref<NSNumber> FileOwnerAccountID();
    virtual framework::Ref<NSString> FileOwnerAccountName();
    virtual uint32_t FilePosixPermissions();
    virtual uint64_t FileSize();
    virtual uint32_t FileSystemFileNumber();
    virtual int64_t FileSystemNumber();
    virtual framework::Ref<NSString> FileType();

    int64_t Count();

    // The ToDictionary conversion.
    framework::Variant VariantValue() override;
};

class NSMutableDictionary : public NSDictionary {
public:
    NSMutableDictionary(::id object, bool hasOwnership) : NSDictionary(object, hasOwnership) {}
    // Every constructor makes a mutable dictionary. Nil arguments raise
    // NilObjectException; the keys-and-objects and path forms check as
    // NSDictionary's do.
    explicit NSMutableDictionary(const framework::Ref<framework::FolderItem>& file);
    // A capacity hint (see CapacityHint).
    explicit NSMutableDictionary(int64_t capacity);
    explicit NSMutableDictionary(const framework::Ref<NSDictionary>& otherDictionary);
    NSMutableDictionary(const framework::Ref<NSDictionary>& otherDictionary, bool copyItems);
    NSMutableDictionary(const std::vector<framework::Ref<NSObject>>& keys,
                        const std::vector<framework::Ref<NSObject>>& objects);
    explicit NSMutableDictionary(const framework::Ref<NSURL>& aURL);
    NSMutableDictionary(const framework::Ref<NSArray>& keys, const framework::Ref<NSArray>& objects);
    explicit NSMutableDictionary(const framework::Ref<NSString>& path);

    static framework::Ref<NSMutableDictionary> Create();
    static framework::Ref<NSMutableDictionary> CreateWithCapacity(int64_t capacity);
    static framework::Ref<NSMutableDictionary> CreateWithDictionary(const framework::Ref<NSDictionary>& d);
    static framework::Ref<NSMutableDictionary> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    static framework::Ref<NSMutableDictionary> CreateWithObject(::id key, ::id anObject);
    static framework::Ref<NSMutableDictionary> CreateWithObjects(const std::vector<framework::Ref<NSObject>>& keys,
                                                                 const std::vector<framework::Ref<NSObject>>& objects);
    static framework::Ref<NSMutableDictionary> CreateWithURL(const framework::Ref<NSURL>& aURL);

    // Nil raises NilObjectException "Cocoa.NSMutableDictionary.AddEntries: d
    // cannot be nil."; a wrapper of nil adds nothing.
    virtual void AddEntries(const framework::Ref<NSDictionary>& d);
    // AddEntries, then this same wrapper.
    virtual framework::Ref<NSDictionary> Operator_Add(const framework::Ref<NSDictionary>& d);
    virtual void Clear();
    virtual void RemoveAll();
    // Nothing happens for an absent keys array or dictionary.
    virtual void Remove(const framework::Ref<NSArray>& keys);
    virtual void Replace(const framework::Ref<NSDictionary>& d);
    // A nil key or value raises NilObjectException.
    virtual void Remove(::id key);
    virtual void Value(::id key, ::id value);
    using NSDictionary::Value;
};

// a + b: b's entries added to a, and a itself.
framework::Ref<NSDictionary> operator+(const framework::Ref<NSMutableDictionary>& a,
                                       const framework::Ref<NSDictionary>& b);

}  // namespace Cocoa
