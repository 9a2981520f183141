#pragma once
// A fresh folder per test case and process, so test cases run in parallel (and several builds'
// runs at once) never share a data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pw::test {

inline std::string UniqueTempDir(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = ::testing::TempDir() + "/" + stem;
    if (info) dir += std::string("-") + info->test_suite_name() + "-" + info->name();
    dir += "-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    return dir;
}

// Removes the folder when the test ends.
struct ScopedTempDir {
    std::string path;
    explicit ScopedTempDir(const std::string& stem) : path(UniqueTempDir(stem)) {}
    ~ScopedTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
};

}  // namespace pw::test
