// NSUserDefaults: URLForKey:, setURL:forKey: and objectIsForcedForKey:,
// which GNUstep lacks; a value that is no property list refused before it is
// stored; and what GNUstep writes made durable.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "framework/core/SystemCalls.h"

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

extern "C" id GSDefaultsRootForUser(id userName);
extern "C" id NSUserName(void);

namespace platform::gnustep::completions {

namespace {

using objc::CachedClass;
using objc::NSUInteger;
using objc::Sel;
using objc::Send;

bool IsKind(id object, Class cls) { return Send<BOOL(Class)>(object, Sel<"isKindOfClass:">(), cls) != NO; }

// A stored string names a file by its path, anything else by its text.
id URLForKey(id self, SEL, id key) {
    const id value = Send<id(id)>(self, Sel<"objectForKey:">(), key);
    if (value == nullptr) return nullptr;
    if (IsKind(value, CachedClass<"NSURL">())) return value;
    if (!IsKind(value, CachedClass<"NSString">())) return nullptr;
    const id tilde = Send<id>(value, Sel<"stringByExpandingTildeInPath">());
    if (Send<BOOL>(tilde, Sel<"isAbsolutePath">()) != NO) {
        return Send<id(id)>(CachedClass<"NSURL">(), Sel<"fileURLWithPath:">(), tilde);
    }
    return Send<id(id)>(CachedClass<"NSURL">(), Sel<"URLWithString:">(), value);
}

// A file URL is kept as its path, another URL as its absolute text; nil
// removes the key.
void SetURLForKey(id self, SEL, id url, id key) {
    if (url == nullptr) {
        Send<void(id)>(self, Sel<"removeObjectForKey:">(), key);
        return;
    }
    const bool file = Send<BOOL>(url, Sel<"isFileURL">()) != NO;
    const id text = file ? Send<id>(url, Sel<"path">()) : Send<id>(url, Sel<"absoluteString">());
    Send<void(id, id)>(self, Sel<"setObject:forKey:">(), text, key);
}

BOOL ObjectIsForced(id, SEL, id) { return NO; }

// What a property list may hold: strings, numbers, data, dates, arrays of
// these and dictionaries with string keys, at any depth. GNUstep checks the
// values but not the keys of dictionaries; a non-string key passes and then
// every later save fails while reporting success.
bool IsPropertyList(id value, int depth) {
    if (value == nullptr || depth > 512) return false;
    if (IsKind(value, CachedClass<"NSString">()) || IsKind(value, CachedClass<"NSNumber">()) ||
        IsKind(value, CachedClass<"NSData">()) || IsKind(value, CachedClass<"NSDate">())) {
        return true;
    }
    if (IsKind(value, CachedClass<"NSArray">())) {
        const NSUInteger count = Send<NSUInteger>(value, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            if (!IsPropertyList(Send<id(NSUInteger)>(value, Sel<"objectAtIndex:">(), i), depth + 1)) return false;
        }
        return true;
    }
    if (IsKind(value, CachedClass<"NSDictionary">())) {
        const id keys = Send<id>(value, Sel<"allKeys">());
        const NSUInteger count = Send<NSUInteger>(keys, Sel<"count">());
        for (NSUInteger i = 0; i < count; ++i) {
            const id key = Send<id(NSUInteger)>(keys, Sel<"objectAtIndex:">(), i);
            if (!IsKind(key, CachedClass<"NSString">())) return false;
            if (!IsPropertyList(Send<id(id)>(value, Sel<"objectForKey:">(), key), depth + 1)) return false;
        }
        return true;
    }
    return false;
}

IMP originalSetObject = nullptr;
IMP originalSynchronize = nullptr;

// Not guarded: the refusal is the platform's own exception, raised to the
// sender as GNUstep raises its other refusals; nothing here throws C++.
void SetObjectForKey(id self, SEL cmd, id value, id key) {
    if (value != nullptr) {
        bool valid = false;
        {
            const objc::AutoreleasePool pool;
            valid = IsPropertyList(value, 0);
        }
        if (!valid) {
            const objc::StrongId name = objc::MakeString("NSInvalidArgumentException");
            const objc::StrongId reason = objc::MakeString(
                "Attempt to set a value that is not a property list (a dictionary key that is "
                "not a string, or an object of another kind) in the user defaults");
            const id exception =
                Send<id(id, id, id)>(CachedClass<"NSException">(), Sel<"exceptionWithName:reason:userInfo:">(),
                                     name.Get(), reason.Get(), nullptr);
            Send<void>(exception, Sel<"raise">());
        }
    }
    Original<void (*)(id, SEL, id, id)>(originalSetObject)(self, cmd, value, key);
}

void SyncPath(const std::string& path, int flags) {
    const int fd = framework::Uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC); });
    if (fd < 0) return;
    framework::Uninterrupted([&] { return ::fsync(fd); });
    ::close(fd);
}

// GNUstep writes each domain to a temporary file and renames it; the data
// and the rename are made durable here, file first, then its folder.
void SyncDefaultsFiles() {
    const objc::AutoreleasePool pool;
    const std::string folder = objc::StringToUTF8(GSDefaultsRootForUser(NSUserName()));
    if (folder.empty()) return;
    const id names = Send<id>(Send<id>(CachedClass<"NSUserDefaults">(), Sel<"standardUserDefaults">()),
                              Sel<"persistentDomainNames">());
    const NSUInteger count = Send<NSUInteger>(names, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const std::string name = objc::StringToUTF8(Send<id(NSUInteger)>(names, Sel<"objectAtIndex:">(), i));
        if (name.empty() || name.find('/') != std::string::npos) continue;
        SyncPath(folder + "/" + name + ".plist", O_RDONLY);
    }
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

BOOL Synchronize(id self, SEL cmd) {
    const BOOL written = Original<BOOL (*)(id, SEL)>(originalSynchronize)(self, cmd);
    if (written != NO) objc::GuardCallback(&SyncDefaultsFiles);
    return written;
}

}  // namespace

void DefaultsAnswers() {
    using namespace platform::objc;
    const Class defaults = CachedClass<"NSUserDefaults">();
    if (!FirstToComplete(defaults, "hostbindDefaultsAnswers")) return;
    AddMethod<&URLForKey>(defaults, Sel<"URLForKey:">());
    AddMethod<&SetURLForKey>(defaults, Sel<"setURL:forKey:">());
    AddMethod<&ObjectIsForced>(defaults, Sel<"objectIsForcedForKey:">());
    originalSetObject = ReplaceUnguarded<&SetObjectForKey>(defaults, Sel<"setObject:forKey:">());
    originalSynchronize = ReplaceUnguarded<&Synchronize>(defaults, Sel<"synchronize">());
}

}  // namespace platform::gnustep::completions
