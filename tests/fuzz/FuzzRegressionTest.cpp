// Replays every saved input of every fuzz harness: the inputs that once made
// one fail (each must now be refused or read soundly: a crash, a sanitizer
// report or a failed check ends the test) and the seeds the fuzzer starts
// from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    std::stringstream list(HOSTBIND_FUZZ_TARGETS);
    for (std::string name; std::getline(list, name, ',');) targets.push_back(name);
    return targets;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzRegressions : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressions, SavedInputsAreReadSoundly) {
    const auto harness = hostbind_fuzz::Harnesses().find(GetParam());
    ASSERT_NE(harness, hostbind_fuzz::Harnesses().end()) << "no harness " << GetParam();
    const fs::path top(HOSTBIND_FUZZ_DIR);
    ASSERT_TRUE(fs::is_directory(top / "seeds" / GetParam())) << "no seeds for " << GetParam();
    size_t replayed = 0;
    for (const char* folder : {"regressions", "seeds"}) {
        const fs::path dir = top / folder / GetParam();
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = Contents(entry.path());
            harness->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzRegressions, ::testing::ValuesIn(Targets()),
                         [](const auto& info) { return info.param; });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
