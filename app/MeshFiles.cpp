#include "app/MeshFiles.h"

#include "app/FileTypes.h"
#include "app/TDMFWriter.h"
#include "framework/system/TextStreams.h"

namespace app {

std::optional<std::string> ReadMeshFile(const framework::Ref<framework::FolderItem>& file) {
    // Only a regular file is read: a FIFO would wait for a writer and a device
    // never ends. They are refused before a byte moves, as a folder is.
    const auto stream = framework::TextInputStream::Open(file, framework::FileKinds::RegularFiles);
    if (stream.IsNil()) return std::nullopt;
    // No encoding: the mesh's bytes are taken as they stand.
    framework::String text = stream->ReadAll(framework::Encodings::None);
    stream->Close();
    return std::string(std::move(text).Bytes());
}

TDMFFileResult WriteTDMFFile(const framework::Ref<framework::FolderItem>& dropped, std::string text) {
    TDMFFileResult result;
    result.name = TDMFFileName(dropped->Name());
    const auto folder = dropped->Parent();
    const auto target = folder.IsNil() ? folder : folder->Child(result.name);
    if (target.IsNil()) {
        result.outcome = WriteOutcome::NoReference;
        return result;
    }
    // A FIFO or a device at the output name is neither written through (the
    // text would be gone, or wait for a reader) nor replaced.
    const auto stream = framework::TextOutputStream::Create(target, framework::FileKinds::RegularFiles);
    if (stream.IsNil()) {
        result.outcome = WriteOutcome::NotCreated;
        return result;
    }
    try {
        // The texts of the input are copied unchanged, whatever their encoding.
        stream->Write(framework::String(std::move(text), framework::Encodings::None));
        stream->Close();
    } catch (const framework::IOException&) {
        result.outcome = WriteOutcome::NotCreated;
        result.keptIn = stream->KeptTextPath();
        return result;
    }
    const auto type = FileTypes::TDMFDocument();
    if (!type.IsNil()) {
        target->SetMacType(type->MacType);
        target->SetMacCreator(type->MacCreator);
    }
    result.outcome = WriteOutcome::Written;
    return result;
}

}  // namespace app
