// The two forms in which system_profiler writes a profile, and the tools'
// checked output.
#pragma once

#include "platform/tools/SystemFacts.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::tools {

// An XML property list: a root array of {"_dataType", "_items"} sections.
std::string ProfileAsXml(const std::vector<Section>& sections);

// The same data as indented "key: value" lines.
std::string ProfileAsText(const std::vector<Section>& sections);

// Writes and flushes; false when the text did not all get out.
bool WriteToStandardOutput(std::string_view text);

}  // namespace platform::tools
