// The saved inputs that once broke a fuzz harness (fuzz/regressions/), read
// by the tests that check each is now refused or read soundly. A test
// program reaches them through hostbind_test_fuzz_inputs() in CMake.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hostbind_test {

// The bytes of fuzz/regressions/<relative>; a missing input fails loudly.
inline std::string FuzzInput(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(HOSTBIND_FUZZ_INPUTS) / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fuzz input " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace hostbind_test
