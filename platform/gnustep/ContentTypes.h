// Types of files and what they conform to, shared by the workspace (AppKit)
// and the CoreFoundation library's resource values, so that both give one
// answer. A file's type is its shared-mime-info type through GIO ("text/plain");
// the well-known uniform type identifiers ("public.plain-text") are aliases
// of those types, declared in one tree here with their parents; a type that
// only shared-mime-info knows conforms along its sub-class-of relations.
// shared-mime-info's types and aliases are known in any letter case. GIO
// and the database's own files (aliases, globs2, the package files read
// with expat): headless.
#pragma once

#include <string>
#include <string_view>

namespace platform::gnustep::types {

// Whether `type` conforms to `to`: reflexive (for any text but ""),
// transitive, never both ways for two different types; identifiers and
// MIME types compare without case. Declared identifiers follow their
// declared parents and the type they claim; shared-mime-info types their
// sub-class-of relations and every declared identifier whose type they are
// a kind of; a chain may run through both kinds of parent. A text that is
// neither declared nor known to shared-mime-info (a media type such as
// "foo/*" included when the database has no type of it) conforms to itself
// only.
bool ConformsTo(std::string_view type, std::string_view to);

// What a type is, in words: shared-mime-info's comment for its type (in the
// user's language where the database has one), the declared text of an
// identifier that stands for no single type, GIO's text for any other.
std::string DescriptionOf(std::string_view type);

// The extension a file of the type is named with: the first of the type's
// extensions ("*.ext" globs) in the order its shared-mime-info package file
// lists them, else the first of the compiled globs2; an alias, a type in
// another letter case and a declared identifier answer their type's. ""
// for a type without one, a whole media type and an identifier that stands
// for none.
std::string PreferredExtensionOf(std::string_view type);

// Whether a file name with the extension (a leading dot ignored) suits the
// type: whether a type whose glob takes the extension conforms to it, so
// that "html" suits public.text through text/html although
// application/xhtml+xml claims it too.
bool IsValidExtension(std::string_view extension, std::string_view type);

// GIO's content type of the file at `path` (by name, then by its first
// bytes when the name leaves it unsure), links followed; 0, or the errno
// that stops it (ENOENT for a missing file).
int ContentTypeOfFile(const std::string& path, std::string* type);

}  // namespace platform::gnustep::types
