// ctest runs every test case as a process of its own, many at once. Tests keep their files under
// ::testing::TempDir(); giving each process its own folder there (through TEST_TMPDIR, which
// GoogleTest reads) keeps two test cases from sharing, and racing on, one data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string gDir;

// Makes the folder when the tests start and removes it after a run that passed; a failed run
// keeps it for a look at its files.
class RemoveWhenPassed final : public ::testing::Environment {
public:
    // Made only when tests run (listing them for ctest makes nothing).
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove_all(gDir, ec);
        std::filesystem::create_directories(gDir, ec);
    }
    void TearDown() override {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code e;
        std::filesystem::remove_all(gDir, e);
    }
};

const bool gSet = [] {
    const char* base = std::getenv("TMPDIR");
    gDir = std::string(base && *base ? base : "/tmp") + "/printworks-tests-" + std::to_string(getpid());
    setenv("TEST_TMPDIR", (gDir + "/").c_str(), 1);
    ::testing::AddGlobalTestEnvironment(new RemoveWhenPassed);
    return true;
}();
}  // namespace
