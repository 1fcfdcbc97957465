// NSURL's bookmarks, resource values, security scope and error record.
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/system/NSURL.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/FrameworkLoading.h"

namespace Cocoa {

using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// The platform array of the keys (retained by the holder), nil for none.
struct KeyArray {
    // An empty vector leaves `array` Nil instead of making an empty platform array, so that Get
    // hands nil to the message.
    explicit KeyArray(const std::vector<String>& keys)
        : array(keys.empty() ? nullptr : New<CoreFoundation::CFArray>(keys)) {}
    ::id Get() const { return array.IsNil() ? nullptr : static_cast<::id>(array->Reference()); }
    // Get lends out this reference's pointer, so a KeyArray has to live until the message that
    // uses it has returned; the callers declare it outside the pool lambda.
    Ref<CoreFoundation::CFArray> array;
};

// The platform's error slot, handed back through a ByRef error: a failure
// replaces the caller's wrapper, a success leaves it.
void HandBack(::id error, Ref<CoreFoundation::CFError>& out) {
    // The platform gives no reference away with its error, hence `false`. The wrapper has to be
    // made before the caller's pool drains, which is why HandBack is called inside the lambdas.
    if (error != nullptr) out = New<CoreFoundation::CFError>(CoreFoundation::CFTypeRef{error}, false);
}

// Called first by the members that need 10.6, so an older system raises before a selector is sent.
void RequireSnowLeopard() { AssertionModule::AssertOSVersion(100600, 0, ""); }

using ResolveSig = ::id(::id, NSUInteger, ::id, signed char*, ::id*);

}  // namespace

Ref<NSData> NSURL::BookmarkData(uint32_t options, const std::vector<String>& keys, const Ref<NSURL>& relativeTo) {
    const KeyArray list(keys);
    return platform::objc::WithPoolIfNone([&] {
        ::id error = nullptr;
        const ::id data = Send<::id(NSUInteger, ::id, ::id, ::id*)>(
            id(), Sel<"bookmarkDataWithOptions:includingResourceValuesForKeys:relativeToURL:error:">(),
            NSUInteger{options}, list.Get(), Optional(relativeTo), &error);
        // Runs inside the lambda because the error is autoreleased: if WithPoolIfNone made a pool,
        // it drains when the lambda ends, and LastError must hold the error by then. The same goes
        // for wrapping the data.
        RecordError(error);
        return WrapRetained<NSData>(data);
    });
}

Ref<NSData> NSURL::BookmarkData(const Ref<NSURL>& url, Ref<CoreFoundation::CFError>& error) {
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        // Sent to the class, not to an instance: it reads the bookmark stored in the file at
        // `url`, whereas the member above makes a new one. With no instance there is no LastError,
        // so the error goes out through the parameter.
        const ::id data = Send<::id(::id, ::id*)>(CachedClass<"NSURL">(), Sel<"bookmarkDataWithContentsOfURL:error:">(),
                                                  Optional(url), &failure);
        HandBack(failure, error);
        return WrapRetained<NSData>(data);
    });
}

// The base class needs the platform object before this object exists, while RecordError needs this
// object. The lambda therefore resolves first and carries both results out in a Resolved, which
// the delegated constructor takes apart.
NSURL::NSURL(const Ref<NSData>& bookmarkData, uint32_t options, const Ref<NSURL>& relativeTo, bool stale)
    : NSURL(platform::objc::WithPoolIfNone([&] {
          ::id error = nullptr;
          signed char isStale = 0;
          // The init message uses up the reference Allocate made and answers an owned URL, which
          // matches the `true` in the Resolved constructor.
          const ::id url = Send<ResolveSig>(
              NSObject::Allocate(CachedClass<"NSURL">()),
              Sel<"initByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:">(),
              Optional(bookmarkData), NSUInteger{options}, Optional(relativeTo), stale ? &isStale : nullptr, &error);
          // The error outlives the pool until the wrapper holds it.
          if (error != nullptr) Send<::id>(error, Sel<"retain">());
          return Resolved{url, error};
      })) {}

// Takes over the two references the lambda handed out: the URL's goes to the base class, and the
// error's is released only once RecordError has stored a wrapper of it.
NSURL::NSURL(Resolved resolved) : NSObject(resolved.url, true) {
    RecordError(resolved.error);
    if (resolved.error != nullptr) Send<void>(resolved.error, Sel<"release">());
}

Ref<NSURL> NSURL::CreateWithBookmark(const Ref<NSData>& bookmarkData, uint32_t options, const Ref<NSURL>& relativeTo,
                                     bool stale, Ref<CoreFoundation::CFError>& error) {
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        signed char isStale = 0;
        // Unlike alloc and init in the constructor, the class message answers an autoreleased URL,
        // so WrapRetained must take a reference before the pool ends.
        const ::id url = Send<ResolveSig>(
            CachedClass<"NSURL">(), Sel<"URLByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:">(),
            Optional(bookmarkData), NSUInteger{options}, Optional(relativeTo), stale ? &isStale : nullptr, &failure);
        HandBack(failure, error);
        return WrapRetained<NSURL>(url);
    });
}

bool NSURL::WriteBookmark(const Ref<NSData>& bookmarkData, const Ref<NSURL>& url, uint32_t options,
                          Ref<CoreFoundation::CFError>& error) {
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        // Success is read from the platform's BOOL, not from the error slot; the two are passed on
        // independently.
        const bool ok = Send<signed char(::id, ::id, NSUInteger, ::id*)>(
                            CachedClass<"NSURL">(), Sel<"writeBookmarkData:toURL:options:error:">(),
                            Optional(bookmarkData), Optional(url), NSUInteger{options}, &failure) != 0;
        HandBack(failure, error);
        return ok;
    });
}

// The platform message has no error parameter, so a call changes neither LastError nor an argument
// of the caller.
Ref<NSDictionary> NSURL::ResourceValues(const Ref<NSArray>& keys, const Ref<NSData>& bookmarkData) {
    return SendRetained<NSDictionary, ::id(::id, ::id)>(CachedClass<"NSURL">(),
                                                        Sel<"resourceValuesForKeys:fromBookmarkData:">(),
                                                        Optional(keys), Optional(bookmarkData));
}

// The caller balances each True answer with one StopAccessingSecurityScopedResource; the calls are
// not counted here.
bool NSURL::StartAccessingSecurityScopedResource() {
    return Send<signed char>(id(), Sel<"startAccessingSecurityScopedResource">()) != 0;
}

bool NSURL::StopAccessingSecurityScopedResource() {
    Send<void>(id(), Sel<"stopAccessingSecurityScopedResource">());
    return true;
}

// This overload writes the value; ResourceValuePtr is the reading side. The version check precedes
// the Nil check, so on a system before 10.6 a Nil value still raises BadSystemException.
bool NSURL::ResourceValue(const String& key, const Ref<NSObject>& value) {
    RequireSnowLeopard();
    const ::id object = Required(value);
    return platform::objc::WithPoolIfNone([&] {
        ::id error = nullptr;
        const bool ok = Send<signed char(::id, ::id, ::id*)>(id(), Sel<"setResourceValue:forKey:error:">(), object,
                                                            Text(key).Get(), &error) != 0;
        // The error slot decides whether to raise, so a refusal without an error comes back as
        // False. The exception is built while the pool still keeps the error alive.
        if (error != nullptr) throw NSException(error);
        return ok;
    });
}

// Opens no pool of its own: one made here would drain at return and leave the caller with a
// pointer to a released value.
void* NSURL::ResourceValuePtr(const String& key) {
    RequireSnowLeopard();
    ::id value = nullptr;
    ::id error = nullptr;
    // The value stays in the caller's pool, as the platform's does.
    const bool ok = Send<signed char(::id*, ::id, ::id*)>(id(), Sel<"getResourceValue:forKey:error:">(), &value,
                                                        Text(key).Get(), &error) != 0;
    // Here the BOOL decides, so a nil value after a successful read is no failure and gives
    // nullptr below.
    if (!ok) throw NSException(error);
    if (value == nullptr) return nullptr;
    return NSObjectFromNSPtr(value, false, false).PtrValue();
}

Ref<NSDictionary> NSURL::ResourceValues(const std::vector<String>& keys) {
    const KeyArray list(keys);
    return platform::objc::WithPoolIfNone([&] {
        ::id error = nullptr;
        const ::id values =
            Send<::id(::id, ::id*)>(id(), Sel<"resourceValuesForKeys:error:">(), list.Get(), &error);
        RecordError(error);
        return WrapRetained<NSDictionary>(values);
    });
}

void NSURL::ResourceValues(const Ref<NSDictionary>& values) {
    platform::objc::WithPoolIfNone([&] {
        ::id error = nullptr;
        (void)Send<signed char(::id, ::id*)>(id(), Sel<"setResourceValues:error:">(), Optional(values), &error);
        // As the BOOL is dropped, LastError is the only trace of a failure. A success leaves the
        // earlier error in place, so a non-Nil LastError may stem from an older call.
        RecordError(error);
        return 0;
    });
}

bool NSURL::IsDirectory() {
    RequireSnowLeopard();
    return platform::objc::WithPoolIfNone([&] {
        ::id value = nullptr;
        // The platform expects the text held by the exported constant, so it is looked up by
        // symbol name rather than passed as that name.
        const String key = StringConstant("NSURLIsDirectoryKey");
        const bool ok = Send<signed char(::id*, ::id, ::id*)>(id(), Sel<"getResourceValue:forKey:error:">(), &value,
                                                            Text(key).Get(), nullptr) != 0;
        // A failed read, a missing value and a stored false all end as False. The tests before
        // boolValue keep an unset `value` from being asked, and the null error slot means the
        // reason for a failure is not kept.
        return ok && value != nullptr && Send<signed char>(value, Sel<"boolValue">()) != 0;
    });
}

}  // namespace Cocoa
