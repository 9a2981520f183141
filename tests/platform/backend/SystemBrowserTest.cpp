// The desktop link opener runs a program with the address as its one argument, never through a
// shell: a test opener records what it received.
#include "platform/backend/SystemBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pw {
namespace {

std::string WaitForFile(const std::filesystem::path& p) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(p);
        std::stringstream s;
        if (in) s << in.rdbuf();
        if (!s.str().empty() && s.str().back() == '\n') return s.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(SystemBrowser, TheAddressReachesTheOpenerAsOneUninterpretedArgument) {
    const std::filesystem::path dir = ::testing::TempDir() + "/browser";
    std::filesystem::create_directories(dir);
    const auto script = dir / "opener.sh";
    const auto out = dir / "opened.txt";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PW_URL_OPENER", script.c_str(), 1);
    // Shell metacharacters stay inside the one argument.
    const std::string url = "https://example.org/a?b=1&c=$(touch%20x);echo";
    std::string error;
    ASSERT_TRUE(OpenInSystemBrowser(url, &error)) << error;
    EXPECT_EQ(WaitForFile(out), "1|" + url + "\n");
    unsetenv("PW_URL_OPENER");
}

TEST(SystemBrowser, AMissingOpenerIsReportedNotFatal) {
    setenv("PW_URL_OPENER", "/nonexistent/printworks-opener", 1);
    std::string error;
    EXPECT_FALSE(OpenInSystemBrowser("https://example.org", &error));
    EXPECT_NE(error.find("/nonexistent/printworks-opener"), std::string::npos) << error;
    unsetenv("PW_URL_OPENER");
}

}  // namespace
}  // namespace pw
