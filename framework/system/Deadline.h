// Time limits turned into moments of the steady clock without overflow. The
// clock counts nanoseconds in 64 bits, a little less than 292 years from its
// start: a limit whose end lies beyond that is no limit at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace framework::detail {

using SteadyClock = std::chrono::steady_clock;
// A moment of the steady clock; nullopt means "never" (no limit).
using Deadline = std::optional<SteadyClock::time_point>;

// The moment `milliseconds` (0 or more) after now; "never" when the clock
// cannot hold it.
inline Deadline DeadlineAfter(int64_t milliseconds) noexcept {
    const auto now = SteadyClock::now();
    const auto room = SteadyClock::time_point::max() - now;
    if (milliseconds > room / std::chrono::milliseconds(1)) return std::nullopt;
    return now + std::chrono::milliseconds(milliseconds);
}

// The span of `seconds` (0 or more) as the clock counts it; nullopt when it
// reaches beyond what the clock can hold from now (infinity included) or is
// not a number.
inline std::optional<SteadyClock::duration> SpanOfSeconds(double seconds) noexcept {
    // A second's margin: the double nearest the room may round up past it.
    const auto room = SteadyClock::time_point::max() - SteadyClock::now() - std::chrono::seconds(1);
    if (!(seconds < std::chrono::duration<double>(room).count())) return std::nullopt;
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

inline Deadline DeadlineAfterSeconds(double seconds) noexcept {
    const auto span = SpanOfSeconds(seconds);
    if (!span) return std::nullopt;
    return SteadyClock::now() + *span;
}

inline bool HasPassed(const Deadline& deadline, SteadyClock::time_point now = SteadyClock::now()) noexcept {
    return deadline && now >= *deadline;
}

// Waits until `done` holds or the deadline passes; `done`'s last answer.
template <class Predicate>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const Deadline& deadline,
               Predicate done) {
    if (!deadline) {
        condition.wait(lock, done);
        return true;
    }
    return condition.wait_until(lock, *deadline, done);
}

}  // namespace framework::detail
