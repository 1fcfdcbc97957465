// Linux stand-in for the system profiler: the hardware, software and
// wireless facts of this machine as an XML property list or as text.
#include "platform/tools/ProfileOutput.h"
#include "platform/tools/SystemFacts.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::tools;

int Usage() {
    std::fputs("usage: system_profiler -listDataTypes\n"
               "       system_profiler [-xml] [-detailLevel mini|basic|full] [dataType ...]\n",
               stderr);
    return 2;
}

int Run(const std::vector<std::string_view>& arguments) {
    if (arguments.size() == 1 && arguments[0] == "-listDataTypes") {
        std::string list = "Available Datatypes:\n";
        for (const auto& name : DataTypeNames()) list += name + "\n";
        return WriteToStandardOutput(list) ? 0 : 1;
    }
    bool xml = false;
    bool named = false;
    std::vector<std::string> dataTypes;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        if (argument == "-xml") {
            xml = true;
        } else if (argument == "-detailLevel") {
            // Every level gives the same facts; only the word is checked.
            if (++i == arguments.size()) return Usage();
            const auto level = arguments[i];
            if (level != "mini" && level != "basic" && level != "full") return Usage();
        } else if (argument.empty() || argument.front() == '-') {
            return Usage();
        } else {
            named = true;
            // Unknown names are left out; a name asked twice gives one section.
            if (const auto known = KnownDataType(argument);
                known && std::find(dataTypes.begin(), dataTypes.end(), *known) == dataTypes.end())
                dataTypes.push_back(*known);
        }
    }
    if (!named) dataTypes = DataTypeNames();

    const Sources sources;
    std::vector<Section> sections;
    for (const auto& dataType : dataTypes) sections.push_back(CollectSection(dataType, sources));
    return WriteToStandardOutput(xml ? ProfileAsXml(sections) : ProfileAsText(sections)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int status = Run(std::vector<std::string_view>(argv + 1, argv + argc));
        if (status == 1) std::fputs("system_profiler: could not write the output\n", stderr);
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "system_profiler: %s\n", error.what());
        return 1;
    }
}
