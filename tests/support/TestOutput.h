// Where the tests leave what outlives one test: pictures saved for people to
// look at, and the lock files that test processes running side by side
// share. Both lie in the build folder (the build defines the two paths), so
// a test run writes nothing into /tmp or the user's home.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// <build>/test-pictures/<name>; the folder is made when missing.
inline std::string PictureFile(const std::string& name) {
    const std::filesystem::path folder(HOSTBIND_TEST_PICTURES);
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// <build>/<name>: one lock file for every test process of this build.
inline std::string LockFile(const std::string& name) {
    return (std::filesystem::path(HOSTBIND_TEST_LOCKS) / name).string();
}

}  // namespace testsupport
