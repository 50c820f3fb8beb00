/*
 * Checks the table of lock ranks, its copy in the architecture document, and the run-time check
 * that a thread takes locks in rising rank. The table tests always run, while the order tests are
 * built only when PEXLOR_LOCK_ORDER_CHECKS is defined. A new or renumbered lock therefore has to
 * be changed in both the code and the document.
 */
#include "desktop/common/lock_rank.hpp"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/common/guarded.hpp"
#include "tests/support/build_path.hpp"

namespace pexlor::desktop {
namespace lock_rank_test {
namespace {

TEST(LockRank, RanksRiseAndNamesDiffer) {
    for (std::size_t i = 1; i < kLockRanks.size(); ++i) {
        EXPECT_LT(kLockRanks[i - 1].rank, kLockRanks[i].rank) << kLockRanks[i].name;
        // Comparing neighbours is enough for ranks, since a strictly rising row has no duplicates.
        // Names have no order, so each is compared with all earlier ones.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(kLockRanks[j].name, kLockRanks[i].name);
    }
}

// The map's lock table lists every lock by rank and name, in rank order.
TEST(LockRank, TheArchitectureTableListsTheRanks) {
    const auto doc = pexlor::testing::read_build_file(PEXLOR_ARCHITECTURE_DOC);
    ASSERT_TRUE(doc) << PEXLOR_ARCHITECTURE_DOC;
    std::istringstream lines(*doc);
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("| rank | name |")) {
    }
    // The loop above ends either at the heading or with a failed read; the stream's state tells
    // which.
    ASSERT_TRUE(lines) << "no lock table";
    std::getline(lines, line);  // the rule under the heading
    std::vector<std::string> listed;
    while (std::getline(lines, line) && line.starts_with("|")) {
        // "| 60 | store | ..." -> "60 store"
        const auto second = line.find('|', 1);
        const auto third = line.find('|', second + 1);
        // A row with fewer than three bars has no closed name cell, and the positions below would
        // be meaningless.
        ASSERT_NE(third, std::string::npos) << line;
        // Returns the text between two bars without its outer spaces. In "| 60 | store |" the bars
        // are at 0, 5 and 13, so cell(0, 5) cuts out the four characters " 60 " and trims them to
        // "60".
        auto cell = [&](std::size_t from, std::size_t to) {
            auto text = line.substr(from + 1, to - from - 1);
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        listed.push_back(cell(0, second) + " " + cell(second, third));
    }
    std::vector<std::string> ranked;
    for (const auto& rank : kLockRanks) ranked.push_back(std::to_string(rank.rank) + " " + std::string(rank.name));
    // Whole lists are compared, so a missing, extra, renamed or misplaced row fails.
    EXPECT_EQ(listed, ranked);
}

#ifdef PEXLOR_LOCK_ORDER_CHECKS
TEST(LockOrder, RisingRanksPassWhateverOrderTheyEndIn) {
    Guarded<int> save(lock_rank::save, 0);
    Guarded<int> store(lock_rank::store, 0);
    Guarded<int> cache(lock_rank::bind_cache, 0);
    // Held in an optional so that it can be ended before the store guard, which was taken later.
    std::optional<Guarded<int>::Guard> outer(save.lock());
    auto middle = store.lock();
    outer.reset();  // the lower lock ends first
    { auto inner = cache.try_lock(); }
    { auto inner = cache.lock_unless_broken(); }
    EXPECT_EQ(*middle, 0);
}

TEST(LockOrderDeathTest, TakingALockNotAboveEveryHeldOneIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each death statement runs in a child process, so the locks it takes are not held here when
    // the next statement starts.
    Guarded<int> publish(lock_rank::publish, 0);
    Guarded<int> save(lock_rank::save, 0);
    Guarded<int> store(lock_rank::store, 0);
    Guarded<int> cache(lock_rank::bind_cache, 0);
    EXPECT_DEATH(
        {
            auto held = store.lock();
            auto taken = save.lock();
        },
        "the save lock \\(rank 50\\) was taken while the store lock \\(rank 60\\) is held");
    // Again the same lock: fatal instead of waiting for itself.
    EXPECT_DEATH(
        {
            auto held = store.lock();
            auto taken = store.lock_unless_broken();
        },
        "the store lock \\(rank 60\\) was taken while the store lock \\(rank 60\\) is held");
    // The held lock named is one ranked above the taken one, not the lowest held.
    EXPECT_DEATH(
        {
            auto first = publish.lock();
            auto second = cache.lock();
            auto taken = store.try_lock();
        },
        "the store lock \\(rank 60\\) was taken while the bind cache lock \\(rank 90\\) is held");
    // A lock that has ended no longer counts, but one still held does.
    EXPECT_DEATH(
        {
            { auto ended = cache.lock(); }
            auto held = store.lock();
            auto taken = save.lock();
        },
        "the save lock \\(rank 50\\) was taken while the store lock \\(rank 60\\) is held");
}
#endif

}  // namespace
}  // namespace lock_rank_test
}  // namespace pexlor::desktop
