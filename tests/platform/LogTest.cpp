#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>

using namespace pw;

namespace {

// Line i of a run: its number, padded to a length that varies from line to line so that the
// text ring wraps at a different place on each lap.
std::string LineText(int i) { return "line " + std::to_string(i) + std::string(size_t(i * 37 % 300), '.'); }

struct LogCapture : ::testing::Test {
    void SetUp() override {
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override {
        Log::Clear();
        Log::SetEcho(true);
    }
};

}  // namespace

TEST_F(LogCapture, KeepsTheNewestLinesWholeAndInOrderAcrossManyLaps) {
    // About 40 laps of the text ring, and far more lines than the capture keeps.
    const int total = 60000;
    for (int i = 0; i < total; ++i) (i % 3 ? Log::Info : Log::Error)(LineText(i));
    const std::vector<LogLine> lines = Log::Captured();
    ASSERT_FALSE(lines.empty());
    ASSERT_LE(lines.size(), Log::kMaxCaptured);
    // The newest lines, each whole, with its level, oldest first and without a gap.
    const int first = total - int(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        const int i = first + int(k);
        ASSERT_EQ(lines[k].text, LineText(i)) << k;
        EXPECT_EQ(lines[k].level, i % 3 ? LogLevel::Info : LogLevel::Error);
    }
    // Enough of them to be useful: the lines average about 160 bytes.
    EXPECT_GT(lines.size(), 1000u);
    EXPECT_TRUE(Log::Contains("line " + std::to_string(total - 1)));
    EXPECT_FALSE(Log::Contains("line 0."));
}

TEST_F(LogCapture, ShortLinesAreCappedByCountAndClearEmptiesTheCapture) {
    for (int i = 0; i < int(Log::kMaxCaptured) + 10; ++i) Log::Info("n" + std::to_string(i));
    std::vector<LogLine> lines = Log::Captured();
    ASSERT_EQ(lines.size(), Log::kMaxCaptured);
    EXPECT_EQ(lines.front().text, "n10");
    EXPECT_EQ(lines.back().text, "n" + std::to_string(Log::kMaxCaptured + 9));
    Log::Info("");  // an empty line is a line
    EXPECT_EQ(Log::Captured().back().text, "");
    Log::Clear();
    EXPECT_TRUE(Log::Captured().empty());
    EXPECT_FALSE(Log::Contains("n10"));
    Log::Info("after");
    lines = Log::Captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "after");
}

TEST_F(LogCapture, ALineLongerThanTheCaptureKeepsItsStart) {
    const std::string huge(300 * 1024, 'x');
    Log::Info("before");
    Log::Info("head" + huge);
    const std::vector<LogLine> lines = Log::Captured();
    ASSERT_EQ(lines.size(), 1u);  // the long line took all the room
    EXPECT_EQ(lines[0].text.substr(0, 5), "headx");
    EXPECT_LT(lines[0].text.size(), huge.size());
    Log::Info("next");
    EXPECT_EQ(Log::Captured().back().text, "next");
}
