// Flag values: each bad one is refused with one short line naming the flag and its rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"

using namespace pw;

namespace {
struct Parsed {
    // After a parse, the tests expect -1 when the program may go on and 2 when a value was
    // refused.
    int code = -1;
    std::string err;
    AppOptions options;
};

Parsed Parse(std::vector<std::string> args) {
    // The program's name takes the place of argv[0]. It has to go in before the pointers are
    // collected, as inserting can move the strings; `args` is a copy, so they stay valid and
    // writable during the call.
    args.insert(args.begin(), "printworks");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    ::testing::internal::CaptureStderr();
    p.code = ParseCommandLine(int(argv.size()), argv.data(), p.options);
    // Ends the capture begun just before the parse, so `err` holds what the parser alone wrote.
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}
}  // namespace

TEST(CommandLine, EachBadValueIsRefusedWithOneShortLineNamingTheFlagAndTheRule) {
    const std::string folder = ::testing::TempDir() + "/command-line-folder";
    // The folder has to exist, or the case that passes it to --scene would not be about a folder.
    std::filesystem::create_directories(folder);
    // The values sit at the edges of each rule: 18446744073709551616 is 2^64, one more than 64
    // unsigned bits hold, and 1e400 is beyond the largest double, about 1.8e308. The text is the
    // part between the program's name and the help hint.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--seconds", "nan"}, "--seconds must be a number of seconds, 0 or more"},
        {{"--seconds", "inf"}, "--seconds must be a number of seconds, 0 or more"},
        {{"--seconds", "-1"}, "--seconds must be a number of seconds, 0 or more, not negative"},
        {{"--seconds", "1e400"}, "--seconds must be a number of seconds, 0 or more, not that large"},
        {{"--seconds", "12abc"}, "--seconds must be a number of seconds, 0 or more"},
        {{"--seconds", ""}, "--seconds must be a number of seconds, 0 or more"},
        {{"--at", "-0.5"}, "--at must be a number of seconds, 0 or more, not negative"},
        {{"--seed", "-1"}, "--seed must be a whole number from 0 to 18446744073709551615"},
        {{"--seed", "18446744073709551616"}, "--seed must be a whole number from 0 to 18446744073709551615"},
        {{"--seed", "1.5"}, "--seed must be a whole number from 0 to 18446744073709551615"},
        {{"--data-dir", ""}, "--data-dir must not be empty"},
        {{"--scene", ""}, "--scene must not be empty"},
        {{"--scene", folder}, "--scene must be a scene file, not a folder"},
        {{"--screenshot", ""}, "--screenshot must not be empty"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.code, 2) << c.args[0] << " " << c.args[1];
        // Compares the whole output, so a second line or a missing line feed fails as well.
        EXPECT_EQ(p.err, "printworks: " + std::string(c.line) + " (see --help)\n");
    }
}

TEST(CommandLine, GoodValuesAreTakenAsGiven) {
    // The seed is the largest 64-bit value; passing through a double on the way would round it to
    // 2^64 and lose it. The 0 for --at shows that the lower limit itself is allowed.
    const Parsed p = Parse({"--seconds", "2.5", "--seed", "18446744073709551615", "--at", "0", "--data-dir", "d",
                            "--scene", "s.json", "--screenshot", "x.png", "--headless"});
    EXPECT_EQ(p.code, -1) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.options.seconds, 2.5);
    EXPECT_EQ(p.options.seed, 18446744073709551615ull);
    EXPECT_EQ(p.options.at, 0.0);
    EXPECT_EQ(p.options.dataDir, "d");
    EXPECT_EQ(p.options.scene, "s.json");
    EXPECT_EQ(p.options.screenshot, "x.png");
    EXPECT_TRUE(p.options.headless);

    // Only the program's name is passed here, so the values checked are those that stand when no
    // flag is given.
    const Parsed defaults = Parse({});
    EXPECT_EQ(defaults.code, -1);
    EXPECT_EQ(defaults.options.seed, 1u);
    EXPECT_EQ(defaults.options.seconds, 0.0);
}
