/*
 * Checks that the main thread has id 0 and that other threads get stable, nonzero ids that are not
 * reused.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/core/ThreadId.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

TEST(ThreadId, UniquePerThreadAndZeroOnTheMainThread) {
    EXPECT_EQ(CurrentThreadId(), 0u) << "tests run on the process's main thread";
    std::vector<uint64_t> seen;
    for (int i = 0; i < 4; ++i) {
        uint64_t id = 0, again = 1;
        // Joined at once, so each thread has ended before the next starts, which is when a
        // recycled id would show up.
        std::thread([&] {
            id = CurrentThreadId();
            again = CurrentThreadId();
        }).join();
        EXPECT_EQ(id, again);
        EXPECT_NE(id, 0u);
        for (const uint64_t s : seen) EXPECT_NE(s, id) << "an id is never given out twice";
        seen.push_back(id);
    }
}

}  // namespace HOSTBIND_TEST_UNIT
