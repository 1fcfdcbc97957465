#include "platform/gnustep/gui/OfficeModel.h"

namespace platform::gnustep::gui::office {

std::optional<Document> ReadOdt(std::string_view) { return std::nullopt; }
std::string WriteOdt(const Document&) { return ""; }

}  // namespace platform::gnustep::gui::office
