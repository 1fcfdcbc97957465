#include "platform/gnustep/gui/PathGuard.h"

namespace platform::gnustep::gui {

namespace {

// The open record of this thread's wrapper call: whether one is open, and
// the first reason given.
struct Record {
    bool open = false;
    std::string reason;
};
thread_local Record record;

// The most dash lengths read (as CoreGraphics reads at most 2^28).
constexpr long kMostDashes = long{1} << 28;

}  // namespace

bool TakesDash(const double* lengths, long count, double phase) noexcept {
    if (count < 0 || count > kMostDashes || !IsNumber(phase) || (count > 0 && lengths == nullptr)) return false;
    for (long i = 0; i < count; ++i) {
        if (!IsNumber(lengths[i]) || lengths[i] < 0) return false;
    }
    return true;
}

PathRefusals::PathRefusals() : outer_(!record.open) {
    if (outer_) record = Record{true, {}};
}

PathRefusals::~PathRefusals() {
    if (outer_) record = Record{};
}

const std::string& PathRefusals::Reason() const noexcept { return record.reason; }

void RefusePathCall(const char* reason) {
    if (record.open && record.reason.empty()) record.reason = reason;
}

}  // namespace platform::gnustep::gui
