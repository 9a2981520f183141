// Which printer prints which part, and when a project can start.
#include <gtest/gtest.h>

#include "game/production/PartChoice.h"

using namespace pw;

namespace {
constexpr PartSize S = PartSize::S, M = PartSize::M, L = PartSize::L;

TEST(PartChoice, APrinterTakesItsOwnSizeFirstThenTheNextSmaller) {
    struct Case {
        PartSize printer;
        // Indexed in size order, so waiting[0] is S, waiting[1] is M and waiting[2] is L.
        std::array<bool, 3> waiting;  // S, M, L parts waiting
        std::optional<PartSize> next;
    };
    // The rows with a gap matter most: M with {true, false, true} has no M to take, must ignore
    // the bigger L and falls to S, while S with {false, true, true} has nothing at or below its
    // size and gets nullopt.
    const Case cases[] = {
        {S, {true, true, true}, S},
        {S, {false, true, true}, std::nullopt},
        {M, {true, true, false}, M},
        {M, {true, false, true}, S},
        {M, {false, false, true}, std::nullopt},
        {L, {true, true, true}, L},
        {L, {true, true, false}, M},
        {L, {true, false, false}, S},
        {L, {false, false, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "printer " << int(c.printer) << " waiting " << c.waiting[0] << c.waiting[1]
                                        << c.waiting[2]);
        EXPECT_EQ(NextPartSize(c.printer, c.waiting), c.next);
        // An empty optional must not be dereferenced, so the cross-check that CanPrint agrees with
        // the pick runs only when there is one.
        if (c.next) {
            EXPECT_TRUE(CanPrint(c.printer, *c.next));
        }
    }
    EXPECT_FALSE(CanPrint(S, M));
    EXPECT_FALSE(CanPrint(M, L));
    EXPECT_TRUE(CanPrint(L, S));
}

TEST(PartChoice, APrinterSizeOutsideTheKnownSizesReadsNothingPastTheTable) {
    // A hand-edited scene can give any number: a size past L prints like L, one below S prints nothing.
    const std::array<bool, 3> none{false, false, false};
    const std::array<bool, 3> small{true, false, false};
    EXPECT_EQ(NextPartSize(PartSize(7), none), std::nullopt);
    // The search from 7 must come down to S, the only part waiting; the same array with size -1
    // gives nothing, because no known size lies at or below it.
    EXPECT_EQ(NextPartSize(PartSize(7), small), S);
    EXPECT_EQ(NextPartSize(PartSize(-1), small), std::nullopt);
}

TEST(PartChoice, AProjectNeedsPrintersOfItsSizeAndEverySmallerOne) {
    EXPECT_TRUE(CanStartProject(S, {S}));
    EXPECT_FALSE(CanStartProject(S, {}));
    EXPECT_FALSE(CanStartProject(M, {M}));
    EXPECT_TRUE(CanStartProject(M, {M, S}));
    // Owning the project's own size is not enough: the missing M blocks an L project even though L
    // and S are there.
    EXPECT_FALSE(CanStartProject(L, {L, S}));
    EXPECT_TRUE(CanStartProject(L, {S, M, L}));
}
}  // namespace
