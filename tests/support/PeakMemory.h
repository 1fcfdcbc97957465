// How far the process's peak resident memory rose over a span of code: for
// the tests that bound what a flood may cost. Linux keeps the peak
// (VmHWM); writing 5 to /proc/self/clear_refs sets it back to the present
// resident size, so the rise is the span's own. Other threads of the
// process count too: measure where they hold still.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/ProcFiles.h"

namespace testsupport {

class PeakMemoryRise {
public:
    PeakMemoryRise() {
        const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, "5", 1);
            ::close(fd);
        }
        start_ = Field("VmHWM:");
    }

    // Bytes by which the peak passed what it was at the start.
    uint64_t Bytes() const {
        const uint64_t peak = Field("VmHWM:");
        return peak > start_ ? peak - start_ : 0;
    }

private:
    // A size field of /proc/self/status ("VmHWM:   1234 kB"), in bytes.
    static uint64_t Field(const std::string& name) {
        const std::string status = ProcFileText("/proc/self/status");
        const size_t at = status.find(name);
        if (at == std::string::npos) return 0;
        return std::strtoull(status.c_str() + at + name.size(), nullptr, 10) * 1024;
    }

    uint64_t start_ = 0;
};

}  // namespace testsupport
