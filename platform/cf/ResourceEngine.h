// The resource properties of file URLs, from Linux's own answers (statx,
// access, /proc/self/mountinfo), and the errors of the URL functions: what
// the property and bookmark functions of this library share.
#pragma once

#include <optional>
#include <string>

#include "platform/cf/Internal.h"

namespace platform::cf::resources {

// The Cocoa error codes of file operations.
namespace Codes {
inline constexpr CFIndex NoSuchFile = 4;
inline constexpr CFIndex ReadUnknown = 256;
inline constexpr CFIndex ReadNoPermission = 257;
inline constexpr CFIndex ReadInvalidFileName = 258;
inline constexpr CFIndex ReadCorruptFile = 259;
inline constexpr CFIndex ReadNoSuchFile = 260;
inline constexpr CFIndex ReadUnsupportedScheme = 262;
inline constexpr CFIndex WriteUnknown = 512;
inline constexpr CFIndex WriteNoPermission = 513;
inline constexpr CFIndex WriteInvalidFileName = 514;
inline constexpr CFIndex WriteFileExists = 516;
}  // namespace Codes

// A new error of the Cocoa domain (owned): a description naming the item,
// its path, and the POSIX error as the underlying error when `posixError`
// is not 0.
CFErrorRef NewFileError(CFIndex code, const std::string& path, int posixError);
// The Cocoa code of a failed read (lstat, open) for an errno.
CFIndex ReadCodeOf(int posixError);
// Hands a new error to the caller's slot, or releases it when there is none.
void Report(CFErrorRef* slot, CFErrorRef error);

// The POSIX path of a file URL; nullopt (and error 262 reported) for any
// other reference.
std::optional<std::string> FilePath(const void* url, CFErrorRef* error);

// The value of one key for the item (a new reference; nil when the item has
// none): false, with the error reported, when the item cannot be examined.
bool CopyValue(const std::string& path, id key, id* value, CFErrorRef* error);
// The values of the keys (an NSArray) present for the item, as a new
// dictionary; nil with the error reported when the item cannot be examined.
id CopyValues(const std::string& path, id keys, CFErrorRef* error);

}  // namespace platform::cf::resources
