// The table of handlers that change themselves, shared by the suites of the
// libraries that hold handlers: each row is one handler of one type, raised
// through the path its events take. Inside its own call the handler puts
// another handler in its place, or none, then reads its capture (which must
// still be alive); the next raise must reach the new handler, or nothing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace handlerreplacement {

// One handler of a live object. `set` puts a handler in place (an empty one
// clears it); `raise` raises the handler's event once and returns when the
// handler ran, or would have. Both keep the object alive.
struct Subject {
    std::function<void(std::function<void()>)> set;
    std::function<void()> raise;
};

struct Row {
    const char* name;
    std::function<Subject()> make;
};

inline void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        for (const bool another : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (another ? ": sets another handler" : ": clears itself"));
            const Subject subject = row.make();
            int firstCalls = 0;
            int nextCalls = 0;
            std::string seen;
            // Long enough to live on the heap, where a freed copy shows.
            subject.set([&, capture = std::string(200, 'x')] {
                ++firstCalls;
                if (another) {
                    subject.set([&] { ++nextCalls; });
                } else {
                    subject.set({});
                }
                seen = capture;
            });
            subject.raise();
            EXPECT_EQ(firstCalls, 1);
            EXPECT_EQ(seen, std::string(200, 'x'));
            subject.raise();
            EXPECT_EQ(firstCalls, 1);
            EXPECT_EQ(nextCalls, another ? 1 : 0);
            // The object may outlive the row (a window holds it): nothing of
            // the row's may be reached from it afterwards.
            subject.set({});
        }
    }
}

}  // namespace handlerreplacement
