// RTFD data is a file wrapper (the package folder) as GNUstep's archiver
// serializes it. GNUstep reads it back with its general unarchiver, which
// makes whatever classes the bytes name and trusts every length in them (a
// damaged package crashes it or has it allocate gigabytes): the bytes are
// read here instead, by a reader that accepts only that one layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gnustep/gui/HtmlDocuments.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

// The package as a new NSFileWrapper (autoreleased): a folder of regular
// files, symbolic links and folders, named as the data names them. Nil for bytes that are
// not exactly such a serialized package: another header, another class, a
// size past the data's end, bytes left over.
id ReadSerializedPackage(std::string_view bytes);

// GNUstep's package reader takes an attachment's file for a regular file of
// four bytes at least (a picture's signature): at a folder, a symbolic link
// or a shorter file it lost all the text after the attachment. The package
// (a folder wrapper) with each such member as a regular file of its name
// that holds no picture: an autoreleased copy, or the package itself when
// it holds none; `others` receives those members by name (an autoreleased
// dictionary), or nil.
id ForGnustepsReader(id package, id* others);

// The attachments of the text (a mutable attributed string, as GNUstep's
// reader made it of that package) that carry the stand-ins of `others`
// carry those members again.
void PutMembersBack(id text, id others);

// The names of the attachments' files in a package, in the attachments'
// order (`given`: each one's name, UTF-8, nothing for none). GNUstep's
// writer keys the package by the names as they come: a file named like the
// text ("TXT.rtf") took its place, one named like another took the other's
// (or one a blank longer, or one GNUstep named itself, "__unnamed_file_0.tiff"),
// and names GNUstep's RTF reference cannot carry (a "/", "." or "..", a
// brace, a blank at an end, a control character, a character past ASCII)
// were unreadable, lost, or read back as another name. A name stands when
// it is none of those and no earlier attachment has it; any other is made
// from it: each character the reference cannot carry a "_", blanks at its
// ends left out, "Attachment" for one left empty (or for none, with the
// picture type `kind` gives as its extension), at most 255 bytes, and a
// number before its extension (" 2", " 3", ...) until no name before it and
// no name that stands has it.
std::vector<std::string> PackageNames(const std::vector<std::optional<std::string>>& given,
                                      const std::vector<std::string>& kinds);

// The range of the attributed string as GNUstep's RTFD writer should have
// it: the string itself when every attachment's name stands, else an
// autoreleased copy in which each attachment whose name does not stand
// carries a copy of its file under the name PackageNames gives it. An
// attachment without a file (its cell's image alone, which GNUstep's writer
// left out of the package) carries the image as a TIFF file. The caller's
// attachments and files are never renamed (GNUstep named an unnamed one in
// place).
id WithPackageNames(id attributedString, TextRange range);

}  // namespace platform::gnustep::gui
