// Linux stand-in for the system-version tool: the system's version (Debian's
// point release where it records one) and os-release's build.
#include "platform/tools/ProfileOutput.h"
#include "platform/tools/SystemFacts.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    using namespace platform::tools;
    const std::string_view argument = argc == 2 ? argv[1] : "";
    const bool product = argument == "-productVersion";
    if (!product && argument != "-buildVersion") {
        std::fputs("usage: sw_vers -productVersion | -buildVersion\n", stderr);
        return 2;
    }
    try {
        // Debian has no BUILD_ID: the placeholder, not an invented build.
        const auto value = product ? ProductVersion("/") : OSReleaseValue("/", "BUILD_ID");
        const auto text = XmlSafeText(value && !value->empty() ? *value : std::string(Placeholder)) + "\n";
        if (WriteToStandardOutput(text)) return 0;
        std::fputs("sw_vers: could not write the output\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sw_vers: %s\n", error.what());
    }
    return 1;
}
