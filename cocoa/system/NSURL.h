// Wrapper of Foundation's URLs. Their parsing, resolution and components are
// the CoreFoundation library's RFC 3986 engine (platform/gnustep completes
// NSURL with it), so an NSURL answers as its CFURL does: "" and a port
// above 65535 make no URL, relative references resolve as RFC 3986 says.
//
// The members are in two files: construction, conversions, files and
// components here (NSURL.cpp); bookmarks, resource values, security scope
// and LastError in NSURLResources.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "corefoundation/CFError.h"
#include "corefoundation/CFUUID.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSString;

class NSURL : public NSObject {
public:
    NSURL(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // "URLWithString:": a string the platform refuses gives a wrapper of nil.
    // A String assigned to an NSURL makes the same wrapper.
    NSURL(const framework::String& url);
    // The item's file URL through "URLWithString:"; Nil raises
    // NilObjectException.
    explicit NSURL(const framework::Ref<framework::FolderItem>& file);
    // "initWithString:relativeToURL:" (Nil: no base).
    NSURL(const framework::String& url, const framework::Ref<NSURL>& relativeTo);
    // "initWithScheme:host:path:".
    NSURL(const framework::String& scheme, const framework::String& host, const framework::String& path);

    // Nil for a refused string.
    static framework::Ref<NSURL> Create(const framework::String& url, const framework::Ref<NSURL>& relativeTo);
    static framework::Ref<NSURL> CreateWithString(const framework::String& url);
    // "fileURLWithPath:isDirectory:" with the item's folder flag; Nil for Nil.
    static framework::Ref<NSURL> CreateWithFile(const framework::Ref<framework::FolderItem>& file);
    // The pasteboard members are AppKit's additions to NSURL: sent by name,
    // so a process without AppKit gets the platform's unrecognized-selector
    // exception. The pasteboard is any wrapper of an NSPasteboard.
    // "URLFromPasteboard:"; Nil raises NilObjectException.
    static framework::Ref<NSURL> CreateFromPasteboard(const framework::Ref<NSObject>& pasteboard);
    // "writeToPasteboard:"; Nil passes nil.
    virtual void WriteToPasteboard(const framework::Ref<NSObject>& pasteboard);

    // --- conversions ---
    // "absoluteString".
    framework::String StringValue();
    // The absolute string, as a String.
    framework::Variant VariantValue() override;
    // The file item of the absolute string (URL kind); Nil for a wrapper of nil.
    framework::Ref<framework::FolderItem> Item();
    virtual bool IsEqual(void* other);

    // --- components ("" when absent) ---
    framework::String absoluteString();
    virtual framework::String ResourceSpecifier();
    framework::String Fragment();
    framework::String Host();
    framework::String LastPathComponent();
    framework::String ParameterString();
    framework::String Password();
    framework::String Path();
    framework::String PathExtension();
    framework::String Query();
    framework::String RelativePath();
    framework::String RelativeString();
    framework::String Scheme();
    framework::String User();
    // 0 when the URL names no port.
    int64_t Port();
    // Never Nil.
    virtual framework::Ref<NSString> pathExtension();
    // Empty when the platform gives none.
    virtual std::vector<framework::String> PathComponents();

    // --- derived URLs (Nil for nil) ---
    virtual framework::Ref<NSURL> AppendComponent(const framework::String& component);
    virtual framework::Ref<NSURL> AppendComponent(const framework::String& component, bool isDirectory);
    virtual framework::Ref<NSURL> AppendExtension(const framework::String& extension);
    virtual framework::Ref<NSURL> BaseURL();
    virtual framework::Ref<NSURL> DeleteExtension();
    virtual framework::Ref<NSURL> DeleteLastComponent();
    framework::Ref<NSURL> absoluteURL();
    framework::Ref<NSURL> FilePathURL();
    framework::Ref<NSURL> FileReferenceURL();
    framework::Ref<NSURL> ResolveSymlinks();
    framework::Ref<NSURL> StandardizedPathURL();
    framework::Ref<NSURL> StandardizedURL();

    // --- kinds ---
    bool IsFile();
    bool IsFileReference();
    // The platform's answer; its error is kept in LastError.
    bool IsReachable();

    // The error of the latest failed member that records errors (Nil until
    // one fails).
    framework::Ref<CoreFoundation::CFError> LastError() const { return mLastError; }

    // --- bookmarks, resource values, security scope (NSURLResources.cpp) ---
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

protected:
    // Replaces LastError with the error the platform handed back (nil: kept).
    void RecordError(::id error);

private:
    struct Resolved {
        ::id url;
        ::id error;
    };
    explicit NSURL(Resolved resolved);
    framework::Ref<CoreFoundation::CFError> mLastError;
};

}  // namespace Cocoa
