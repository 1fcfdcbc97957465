// The slot that every handler of the framework and the library lives in:
// a handler replacing or clearing itself while it runs (the table of
// support/HandlerReplacement.h), and what an empty slot answers.
#include "framework/core/HandlerSlot.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::HandlerSlot;
using handlerreplacement::Row;
using handlerreplacement::Subject;

TEST(HandlerSlot, TheRunningHandlerLivesUntilItReturns) {
    handlerreplacement::Check({
        Row{"HandlerSlot, called",
            [] {
                const auto slot = std::make_shared<HandlerSlot<void()>>();
                return Subject{[slot](std::function<void()> handler) { *slot = std::move(handler); },
                               [slot] { (*slot)(); }};
            }},
    });
}

TEST(HandlerSlot, AnEmptySlotAnswersZeroAndAReplacedOneTheNewHandler) {
    HandlerSlot<int64_t(int64_t)> slot;
    EXPECT_FALSE(slot);
    EXPECT_EQ(slot(5), 0);
    slot = [](int64_t n) { return n * 2; };
    const HandlerSlot<int64_t(int64_t)> copy = slot;
    EXPECT_EQ(copy(5), 10);
    // Exchange answers the handler it replaced; the copy keeps its own.
    const auto previous = slot.Exchange([](int64_t n) { return n + 1; });
    EXPECT_EQ(previous(5), 10);
    EXPECT_EQ(slot(5), 6);
    EXPECT_EQ(copy(5), 10);
    slot = nullptr;
    EXPECT_FALSE(slot);
    EXPECT_EQ(slot.Exchange(nullptr), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
