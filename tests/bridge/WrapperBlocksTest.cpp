#include <gmock/gmock.h>

#include <cstring>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "bridge/NSObject.h"
#include "bridge/WrapperBlocks.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HOSTBIND_TEST_POISON_VISIBLE 1
#endif

namespace HOSTBIND_TEST_UNIT {

using namespace bridgetest;
using Cocoa::NSObject;
using Cocoa::NewWrapper;
using framework::Ref;
namespace blocks = Cocoa::wrapperblocks;

namespace {

// Sizes on both sides of the step and of the largest kept size: a block
// handed out again must hold every byte asked for (the sanitizer build
// reports a block of a smaller class as an overflow).
TEST(WrapperBlocks, EveryBlockHoldsItsSizeWhenHandedOutAgain) {
    for (const size_t size : {size_t{1}, size_t{8}, size_t{16}, size_t{17}, size_t{100}, size_t{511}, size_t{512},
                              size_t{513}, size_t{4096}}) {
        SCOPED_TRACE(size);
        std::vector<void*> taken;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 4; ++i) {
                void* block = blocks::Take(size);
                ASSERT_NE(block, nullptr);
                std::memset(block, 0xA5, size);
                taken.push_back(block);
            }
            for (void* block : taken) blocks::Give(block, size);
            taken.clear();
        }
    }
}

TEST(WrapperBlocks, BlocksOfOneSizeServeEveryRequestOfTheirStep) {
    // 20 and 32 bytes round to one step: a block freed at one size comes back
    // whole for the other.
    void* block = blocks::Take(20);
    blocks::Give(block, 20);
    void* again = blocks::Take(32);
    std::memset(again, 0x5A, 32);
    blocks::Give(again, 32);
}

#ifdef HOSTBIND_TEST_POISON_VISIBLE
TEST(WrapperBlocks, AKeptBlockIsPoisonedUntilHandedOutAgain) {
    auto* block = static_cast<char*>(blocks::Take(64));
    blocks::Give(block, 64);
    EXPECT_TRUE(__asan_address_is_poisoned(block + 32));
    auto* again = static_cast<char*>(blocks::Take(64));
    EXPECT_FALSE(__asan_address_is_poisoned(again + 32));
    blocks::Give(again, 64);
}
#endif

using WrapperBlocksOwnership = BridgeTest;

// Wrappers in kept blocks keep the wrapper rules: one reference each, given
// back when the last Ref goes, on whatever thread that is, also after the
// thread that made them (and kept their blocks) has ended.
TEST_F(WrapperBlocksOwnership, WrappersMadeAndDroppedOnOtherThreadsGiveTheirReferencesBack) {
    const id array = NewArray(1);
    std::vector<Ref<NSObject>> made;
    std::thread maker([&] {
        const platform::objc::AutoreleasePool pool;
        for (int i = 0; i < 100; ++i) made.push_back(NewWrapper<NSObject>(array, false));
        // Blocks this thread keeps when it ends go back to the heap.
        for (int i = 0; i < 50; ++i) NewWrapper<NSObject>(array, false);
    });
    maker.join();
    EXPECT_EQ(RetainCount(array), 101u);
    // A shared owner: the delegate registry's weak references need it.
    EXPECT_FALSE(made.front()->weak_from_this().expired());

    std::thread dropper([&] {
        const platform::objc::AutoreleasePool pool;
        made.resize(10);
    });
    dropper.join();
    EXPECT_EQ(RetainCount(array), 11u);
    made.clear();
    EXPECT_EQ(RetainCount(array), 1u);

    // The blocks freed here are handed out again here.
    for (int i = 0; i < 100; ++i) made.push_back(NewWrapper<NSObject>(array, false));
    EXPECT_EQ(RetainCount(array), 101u);
    made.clear();
    EXPECT_EQ(RetainCount(array), 1u);
    platform::objc::Send<void>(array, "release");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
