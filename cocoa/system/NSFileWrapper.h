// Wrapper of Foundation's file wrappers: a regular file, a folder of child
// wrappers or a symbolic link held in memory, read from and written to URLs.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSData;
class NSDictionary;
class NSError;
class NSURL;

class NSFileWrapper : public NSObject {
public:
    NSFileWrapper(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A regular file holding the data; a folder of the children by name; a
    // link to the destination. A Nil argument passes nil.
    explicit NSFileWrapper(const framework::Ref<NSData>& contents);
    explicit NSFileWrapper(const framework::Ref<NSDictionary>& childrenByName);
    explicit NSFileWrapper(const framework::Ref<NSURL>& destination);
    // The item at the URL with its whole tree. On failure the wrapper holds
    // nil and `error` gets the platform's error; a success leaves it as it
    // was.
    NSFileWrapper(const framework::Ref<NSURL>& url, uint32_t options, framework::Ref<NSError>& error);

    // The key the folder keeps the child under.
    virtual framework::String AddFileWrapper(const framework::Ref<NSFileWrapper>& child);
    virtual framework::String AddRegularFile(const framework::Ref<NSData>& contents,
                                             const framework::String& preferredFilename);
    virtual framework::Ref<NSDictionary> FileWrappers();
    virtual framework::String Key(const framework::Ref<NSFileWrapper>& child);
    virtual bool MatchesContents(const framework::Ref<NSURL>& url);
    virtual bool Read(const framework::Ref<NSURL>& url, uint32_t options, framework::Ref<NSError>& error);
    virtual framework::Ref<NSData> RegularFileContents();
    virtual void RemoveFileWrapper(const framework::Ref<NSFileWrapper>& child);
    virtual framework::Ref<NSData> SerializedRepresentation();
    // Nil on systems before 10.6, before anything is sent.
    virtual framework::Ref<NSURL> SymbolicLinkURL();
    virtual bool Write(const framework::Ref<NSURL>& url, uint32_t options,
                       const framework::Ref<NSURL>& previousContentsURL, framework::Ref<NSError>& error);

    framework::Ref<NSDictionary> FileAttributes() const;
    void FileAttributes(const framework::Ref<NSDictionary>& attributes);
    framework::String Filename() const;
    void Filename(const framework::String& name);
    framework::String PreferredFilename() const;
    void PreferredFilename(const framework::String& name);
    bool isDirectory() const;
    bool isRegularFile() const;
    bool isSymbolicLink() const;
};

}  // namespace Cocoa
