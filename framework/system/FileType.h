// A document file type as the application declares it: name, extensions and
// the Mac type and creator codes that files of the type are given.
#pragma once

#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class FileType : public Object {
public:
    String Name;
    // Extensions, each with its point, separated by ";" (".3dmf").
    String Extensions;
    String MacType;
    String MacCreator;
    String MimeType;
    bool Imported = false;
    String ConformsTo;
};

}  // namespace framework
