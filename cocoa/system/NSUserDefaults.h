// Wrapper of Foundation's user-defaults store: the standard store (one
// wrapper for the run), typed values by key, registered fallbacks, removal,
// the forced-value query, a flush to disk and a snapshot of all values.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSArray;
class NSData;
class NSDictionary;
class NSURL;

class NSUserDefaults : public NSObject {
public:
    NSUserDefaults(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // The same wrapper at every call, made at the first; a first call that
    // raised leaves Nil for the rest of the run.
    static framework::Ref<NSUserDefaults> StandardUserDefaults();

    // The array, data and dictionary getters always answer a wrapper (of nil
    // for a missing key); their setters store through ObjectValue.
    virtual framework::Ref<NSArray> ArrayValue(const framework::String& key);
    virtual void ArrayValue(const framework::String& key, const framework::Ref<NSArray>& value);
    virtual bool BooleanValue(const framework::String& key);
    virtual void BooleanValue(const framework::String& key, bool value);
    virtual framework::Ref<NSData> DataValue(const framework::String& key);
    virtual void DataValue(const framework::String& key, const framework::Ref<NSData>& value);
    virtual framework::Ref<NSDictionary> DictionaryValue(const framework::String& key);
    virtual void DictionaryValue(const framework::String& key, const framework::Ref<NSDictionary>& value);
    virtual double DoubleValue(const framework::String& key);
    virtual void DoubleValue(const framework::String& key, double value);
    // Single precision on the platform side.
    virtual double FloatValue(const framework::String& key);
    virtual void FloatValue(const framework::String& key, double value);
    virtual int64_t IntegerValue(const framework::String& key);
    virtual void IntegerValue(const framework::String& key, int64_t value);
    virtual bool ObjectIsForcedForKey(const framework::String& key);
    // The wrapper the object factory makes; Nil for a missing key.
    virtual framework::Ref<NSObject> ObjectValue(const framework::String& key);
    // Nil (or a wrapper of nil) stores nothing. A value that is not a
    // property list raises the platform's exception and stores nothing.
    virtual void ObjectValue(const framework::String& key, const framework::Ref<NSObject>& value);
    // Nil (or a wrapper of nil) sends nothing.
    virtual void RegisterDefaults(const framework::Ref<NSDictionary>& defaults);
    virtual void Remove(const framework::String& key);
    virtual framework::String StringValue(const framework::String& key);
    virtual void StringValue(const framework::String& key, const framework::String& value);
    // The platform's answer is not passed on.
    virtual void Synchronize();
    // Nil for a missing key.
    virtual framework::Ref<NSURL> URLValue(const framework::String& key);
    // Nil (or a wrapper of nil) sends nothing.
    virtual void URLValue(const framework::String& key, const framework::Ref<NSURL>& value);

    // Always a wrapper (of nil for a nil answer).
    framework::Ref<NSDictionary> DictionaryRepresentation();
};

}  // namespace Cocoa
