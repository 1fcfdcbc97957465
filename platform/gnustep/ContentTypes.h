// Types of files and what they conform to, shared by the workspace (AppKit)
// and the CoreFoundation library's resource values, so that both give one
// answer. A file's type is its shared-mime-info type through GIO ("text/plain");
// the well-known uniform type identifiers ("public.plain-text") are aliases
// of those types, declared in one tree here with their parents; a type that
// only shared-mime-info knows conforms along its sub-class-of relations.
// GIO only: headless.
#pragma once

#include <string>
#include <string_view>

namespace platform::gnustep::types {

// The shared-mime-info type that a declared identifier stands for
// ("public.plain-text" is "text/plain", "public.image" is "image/*"); ""
// for a declared identifier that stands for none ("public.item"); any other
// text as it is.
std::string MimeTypeOf(std::string_view type);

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

// GIO's content type of the file at `path` (by name, then by its first
// bytes when the name leaves it unsure), links followed; 0, or the errno
// that stops it (ENOENT for a missing file).
int ContentTypeOfFile(const std::string& path, std::string* type);

}  // namespace platform::gnustep::types
