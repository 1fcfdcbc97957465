// The application's one document file type, "3DMF Document".
#pragma once

#include "framework/system/FileType.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace app::FileTypes {

// Makes the document type; start-up calls it once.
void _Initialize();
// The same object at every call (Nil before _Initialize).
framework::Ref<framework::FileType> TDMFDocument();
// The names of the set's file types, each followed by ";".
framework::String All();

}  // namespace app::FileTypes
