// Reads this machine's system profile through the installed reader, which
// runs the tools installed with the libraries; exits 0 when the profile names
// the running kernel.
#include <sys/utsname.h>

#include <cstdio>
#include <exception>

#include "plist/MacSystemProfiler.h"

int main() {
    try {
        if (!MacSystemProfiler::IsAvailable()) {
            std::fprintf(stderr, "system_profile: the installed reader finds no system_profiler\n");
            return 1;
        }
        std::vector<framework::String> types{"Software"};
        const auto profile = framework::New<MacSystemProfiler>(MacSystemProfiler::DetailLevel::Basic, types);
        utsname u{};
        ::uname(&u);
        const framework::String kernel = MacSystemProfiler::SW_KernelVersion();
        if (profile->SectionCount() != 1 || kernel != framework::String(std::string(u.sysname) + " " + u.release)) {
            std::fprintf(stderr, "system_profile: %lld sections, kernel \"%s\"\n",
                         static_cast<long long>(profile->SectionCount()), kernel.ToUTF8().c_str());
            return 1;
        }
        std::printf("system_profile: %s, %s\n", kernel.ToUTF8().c_str(),
                    MacSystemProfiler::SW_SystemVersion().ToUTF8().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "system_profile: %s\n", e.what());
        return 1;
    }
}
