// Moments near the ends of the framework's years and local zones that move
// their wall clock past them (east and west, whole, half and three-quarter
// hours, a POSIX rule), for the tests of each conversion between a moment
// and a Date; and the local zone set for a scope.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ZoneEdge {
    const char* zone;          // TZ
    double secondsSince1970;   // UTC
};

// 9999-12-31 23:59:59, 20:00 and 12:00 UTC; 0001-01-01 00:00, 09:00 and 11:00 UTC.
inline const std::vector<ZoneEdge>& ZoneEdges() {
    static const std::vector<ZoneEdge> edges = {
        {"Asia/Kolkata", 253402300799.0},       {"Asia/Kathmandu", 253402286400.0},
        {"Pacific/Kiritimati", 253402257600.0}, {"Pacific/Chatham", 253402257600.0},
        {"America/St_Johns", -62135596800.0},   {"<-0930>9:30", -62135564400.0},
        {"Etc/GMT+12", -62135557200.0},
    };
    return edges;
}

// TZ for the life of the scope (the C library reads it again at once).
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace testsupport
