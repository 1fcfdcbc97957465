// The file ends of the conversion: reading the dropped file, writing the
// 3DMF file beside it.
#pragma once

#include <optional>
#include <string>

#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace app {

// The whole file as bytes; nothing when it cannot be opened or is not a
// regular file (or a link to one).
std::optional<std::string> ReadMeshFile(const framework::Ref<framework::FolderItem>& file);

enum class WriteOutcome {
    Written,
    NoReference,  // no file reference can be made for the output name
    NotCreated,   // the file could not be created, written or closed
};

struct TDMFFileResult {
    WriteOutcome outcome = WriteOutcome::NotCreated;
    framework::String name;  // the output file's name
    // NotCreated after the old file was touched and could not be put back:
    // the file that keeps the 3DMF text; "" otherwise.
    std::string keptIn;
};

// Writes the 3DMF text beside the dropped file under its output name, whole
// or not at all (an existing file of that name stays as it was on failure),
// and gives it the document type's Mac type and creator code (the one
// exception to "not at all": keptIn). Something
// other than a regular file at the output name (a FIFO, a device) is left
// as it is: NotCreated.
TDMFFileResult WriteTDMFFile(const framework::Ref<framework::FolderItem>& dropped, std::string text);

}  // namespace app
