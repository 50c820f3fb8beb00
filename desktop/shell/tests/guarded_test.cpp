/*
 * Checks that a guarded value becomes broken only when an exception thrown under its guard unwinds
 * through it, what each way of locking does afterwards, and that a SetOnce keeps its first value.
 */
#include "desktop/common/guarded.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace guarded_test {
namespace {

// Throws with the guard still alive, so the guard is destroyed by the unwinding. The exception is
// caught here and the caller goes on with a broken lock.
void fail_while_holding(Guarded<int>& guarded) {
    try {
        auto value = guarded.lock();
        *value = 2;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

// Takes the lock and leaves normally, from a destructor run while an exception unwinds.
struct LocksWhileUnwinding {
    Guarded<int>& guarded;
    ~LocksWhileUnwinding() { *guarded.lock() += 1; }
};

TEST(Guarded, BrokenOnlyWhenItsHolderUnwinds) {
    Guarded<int> normal({"normal", 1}, 1);
    { *normal.lock() = 5; }
    EXPECT_FALSE(normal.broken());
    EXPECT_EQ(*normal.lock(), 5);

    Guarded<int> failed({"failed", 1}, 1);
    fail_while_holding(failed);
    EXPECT_TRUE(failed.broken());
    // This way of locking reports the broken state with an empty result, where lock() would end
    // the process.
    EXPECT_FALSE(failed.lock_unless_broken());

    // The unwinding was already going on when the lock was taken: not the holder's failure.
    Guarded<int> bystander({"bystander", 1}, 1);
    try {
        LocksWhileUnwinding locker{bystander};
        throw std::runtime_error("someone else failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(bystander.broken());
    auto value = bystander.lock_unless_broken();
    ASSERT_TRUE(value);
    // The destructor's change from 1 to 2 was kept, so the lock really was taken during the
    // unwinding.
    EXPECT_EQ(**value, 2);
}

TEST(GuardedDeathTest, TakingABrokenLockIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Uses the real store rank because the expected message names that lock.
    Guarded<int> failed(lock_rank::store, 1);
    fail_while_holding(failed);
    EXPECT_DEATH({ auto value = failed.lock(); }, "the store lock was left broken");
}

TEST(SetOnce, NothingThenTheFirstValueForGood) {
    SetOnce<std::string> cell;
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_TRUE(cell.set("first"));
    EXPECT_FALSE(cell.set("second"));
    ASSERT_NE(cell.get(), nullptr);
    EXPECT_EQ(*cell.get(), "first");
}

}  // namespace
}  // namespace guarded_test
}  // namespace pexlor::desktop
