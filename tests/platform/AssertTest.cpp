/*
 * Checks that PW_ASSERT hands the text of a failed condition to the installed handler, and that
 * the default handler ends the process.
 */
#include "platform/Assert.h"

#include <gtest/gtest.h>

#include <string>

namespace pw {
namespace {

std::string gLast;
void Record(const char* condition, const char*, int) { gLast = condition; }

TEST(Assert, AnInstalledHandlerSeesTheFailedConditionAndPassingOnesAreSilent) {
    // The previous handler is kept and put back at the end, so the test leaves the global setting
    // as it found it.
    const AssertHandler before = SetAssertHandler(&Record);
    gLast.clear();
    int calls = 0;
    PW_ASSERT(++calls == 1 && "counted once");
    EXPECT_EQ(gLast, "");
    EXPECT_EQ(calls, 1);  // the condition is evaluated exactly once
    PW_ASSERT(calls == 2 && "no second call");
    EXPECT_EQ(gLast, "calls == 2 && \"no second call\"");
    EXPECT_EQ(SetAssertHandler(before), &Record);
}

TEST(AssertDeathTest, TheDefaultHandlerAbortsWithTheConditionAndPlace) {
    EXPECT_DEATH(PW_ASSERT(1 + 1 == 3 && "arithmetic"), "AssertTest.cpp:[0-9]+: assertion failed: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace pw
