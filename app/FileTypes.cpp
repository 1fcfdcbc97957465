/*
 * Holds the document type in one function-local static, which start-up fills and the file writer
 * later reads for its Mac type and creator.
 */
#include "framework/core/Immortal.h"
#include "app/FileTypes.h"

namespace app::FileTypes {

namespace {
framework::Ref<framework::FileType>& Stored() {
    static framework::Immortal<framework::Ref<framework::FileType>> type;
    return type.Get();
}
}  // namespace

void _Initialize() {
    auto type = framework::New<framework::FileType>();
    type->Name = "3DMF Document";
    type->Extensions = ".3dmf";
    type->MacType = "";
    type->MacCreator = "MVQR";
    type->MimeType = "";
    type->Imported = true;
    type->ConformsTo = "";
    // Stored last, so the shared reference never shows a half-filled type.
    Stored() = type;
}

framework::Ref<framework::FileType> TDMFDocument() { return Stored(); }

framework::String All() { return "3DMF Document;"; }

}  // namespace app::FileTypes
