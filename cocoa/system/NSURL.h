// Wrapper of Foundation's URLs, as far as the value and string wrappers pass
// them on: its object pointer, and its text.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "corefoundation/CFError.h"

namespace Cocoa {

class NSURL : public NSObject {
public:
    NSURL(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The absolute address as a String ("" for a wrapper of nil).
    framework::Variant VariantValue() override;

    // --- bookmarks, resource values, security scope, LastError
    // (NSURLResources.cpp) ---
    // Errors are recorded in LastError (BookmarkData, the constructor from
    // bookmark data, ResourceValues), handed back through `error`
    // (the shared BookmarkData, CreateWithBookmark, WriteBookmark: a success
    // leaves it as it was) or raised as NSException (ResourceValue,
    // ResourceValuePtr). An empty key array passes no keys.
    framework::Ref<NSData> BookmarkData(uint32_t options, const std::vector<framework::String>& keys,
                                        const framework::Ref<NSURL>& relativeTo);
    static framework::Ref<NSData> BookmarkData(const framework::Ref<NSURL>& url,
                                               framework::Ref<CoreFoundation::CFError>& error);
    // A wrapper of nil when the data cannot be resolved. `stale` True asks
    // for the staleness report too, which is then dropped.
    NSURL(const framework::Ref<NSData>& bookmarkData, uint32_t options, const framework::Ref<NSURL>& relativeTo,
          bool stale);
    static framework::Ref<NSURL> CreateWithBookmark(const framework::Ref<NSData>& bookmarkData, uint32_t options,
                                                    const framework::Ref<NSURL>& relativeTo, bool stale,
                                                    framework::Ref<CoreFoundation::CFError>& error);
    static bool WriteBookmark(const framework::Ref<NSData>& bookmarkData, const framework::Ref<NSURL>& url,
                              uint32_t options, framework::Ref<CoreFoundation::CFError>& error);
    static framework::Ref<NSDictionary> ResourceValues(const framework::Ref<NSArray>& keys,
                                                       const framework::Ref<NSData>& bookmarkData);
    bool StartAccessingSecurityScopedResource();
    // The message has no answer: True.
    bool StopAccessingSecurityScopedResource();
    // From 10.6 (BadSystemException before); a Nil value raises NilObjectException.
    bool ResourceValue(const framework::String& key, const framework::Ref<NSObject>& value);
    // From 10.6; the value (autoreleased: it lives until the caller's pool
    // drains), nullptr when the item has none.
    void* ResourceValuePtr(const framework::String& key);
    framework::Ref<NSDictionary> ResourceValues(const std::vector<framework::String>& keys);
    // The assignment form (setResourceValues:error:); the answer is dropped.
    void ResourceValues(const framework::Ref<NSDictionary>& values);
    // From 10.6; False when the value cannot be read.
    bool IsDirectory();
    // Nil until a recording member fails, then the latest such error.
    framework::Ref<CoreFoundation::CFError> LastError() const { return mLastError; }

private:
    struct Resolved {
        ::id url;
        ::id error;
    };
    explicit NSURL(Resolved resolved);
    void RecordError(::id error);
    framework::Ref<CoreFoundation::CFError> mLastError;
};

}  // namespace Cocoa
