/*
 * Checks how profiles and binds are looked up, added, replaced and removed in an in-memory Store,
 * and how the active profile id follows those changes. Each test starts from a fresh fixture whose
 * clock stands still at 1000 until the test moves it, so time stamps can be compared exactly.
 * Small builders make records that differ only in id, name and creation time. The tests then call
 * the library functions and inspect store.data directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/library.hpp"
#include "store_test_support.hpp"

namespace pexlor::core {
namespace store_library_test {
namespace {

using testing::FixedPorts;

// A created value of 0 stands for a record without a creation time, which upsert_profile fills
// from the clock.
Profile profile(std::string id, std::string name = "", std::uint64_t created = 0) {
    Profile p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.createdAt = created;
    return p;
}

Bind bind(std::string id, std::string name = "") {
    Bind b = default_bind();
    b.id = std::move(id);
    b.name = std::move(name);
    return b;
}

// Keeps the stored order, so comparing the result checks the order of the profiles as well as
// which ones remain.
std::vector<std::string> profile_ids(const Store& store) {
    std::vector<std::string> ids;
    for (const Profile& p : store.data.profiles) ids.push_back(p.id);
    return ids;
}

struct LibraryTest : ::testing::Test {
    FixedPorts fixed{.clock = 1000};
    // The ports point into fixed, so fixed must be declared first, and a later change to
    // fixed.clock shows in the next stamp.
    StorePorts ports = fixed.ports();
    Store store;

    // Replaces the profiles only. The active id stays as it was, which lets a test leave it stale.
    void set_profiles(std::initializer_list<const char*> ids) {
        store.data.profiles = {};
        for (const char* id : ids) store.data.profiles.push_back(profile(id));
    }
};

TEST_F(LibraryTest, UpsertStampsTimesFromTheGivenRecord) {
    store.data.profiles.push_back(profile("a", "old", 5));
    EXPECT_EQ(upsert_profile(store, profile("a", "new", 0), ports), 0u);
    EXPECT_EQ(store.data.profiles[0].createdAt, 1000u);  // not the stored 5
    EXPECT_EQ(store.data.profiles[0].updatedAt, 1000u);
    EXPECT_EQ(store.data.profiles[0].name, "new");
    fixed.clock = 2000;
    EXPECT_EQ(upsert_profile(store, profile("a", "again", 7), ports), 0u);
    EXPECT_EQ(store.data.profiles[0].createdAt, 7u);
    EXPECT_EQ(store.data.profiles[0].updatedAt, 2000u);
    EXPECT_EQ(store.data.profiles.size(), 1u);
}

TEST_F(LibraryTest, UpsertBindAppendsOrReplacesInPlace) {
    for (const char* id : {"a", "b", "c"}) store.data.binds.push_back(bind(id));
    EXPECT_EQ(upsert_bind(store, bind("d", "new"), ports), 3u);
    EXPECT_EQ(store.data.binds.back().id, "d");
    EXPECT_EQ(store.data.binds.back().updatedAt, 1000u);
    // The returned index is the record's place: 3 for the appended "d" after three binds, 1 for
    // "b", which keeps its position.
    EXPECT_EQ(upsert_bind(store, bind("b", "changed"), ports), 1u);
    EXPECT_EQ(store.data.binds.size(), 4u);
    EXPECT_EQ(store.data.binds[1].name, "changed");
    EXPECT_EQ(store.data.binds[1].createdAt, 1000u);
}

TEST_F(LibraryTest, SharedIdsUseTheFirstAndRemoveAll) {
    store.data.profiles = {profile("x", "first"), profile("y"), profile("x", "second")};
    EXPECT_EQ(find_profile(store.data, "x")->name, "first");
    EXPECT_EQ(upsert_profile(store, profile("x", "replaced"), ports), 0u);
    EXPECT_EQ(store.data.profiles[2].name, "second");
    remove_profile(store, "x");
    EXPECT_EQ(profile_ids(store), std::vector<std::string>{"y"});

    store.data.binds = {bind("b", "one"), bind("b", "two"), bind("c")};
    EXPECT_EQ(find_bind(store.data, "b")->name, "one");
    // Ids are compared with case, so "B" does not find "b".
    EXPECT_EQ(find_bind(store.data, "B"), nullptr);
    remove_bind(store, "b");
    ASSERT_EQ(store.data.binds.size(), 1u);
    remove_bind(store, "unknown");
    EXPECT_EQ(store.data.binds.size(), 1u);
}

TEST_F(LibraryTest, RemovingTheActiveProfileMovesToTheFirst) {
    // Must stay an aggregate: only then do the arrays behind the initializer lists live as long as
    // cases.
    struct Case {
        std::initializer_list<const char*> profiles;
        std::optional<std::string> active;
        std::string removed;
        std::vector<std::string> left;
        std::optional<std::string> active_after;
    };
    // The active id changes only when it equals the removed id. It then becomes the first id left,
    // or none when the list is empty. An unset id stays unset even when a profile goes.
    const Case cases[] = {
        {{"A", "B", "C"}, "B", "B", {"A", "C"}, "A"},
        {{"A"}, "A", "A", {}, std::nullopt},
        {{"A", "B"}, "gone", "gone", {"A", "B"}, "A"},  // stale active id equal to the removed one
        {{"A", "B"}, "B", "other", {"A", "B"}, "B"},
        {{"A", "B"}, std::nullopt, "A", {"B"}, std::nullopt},
        {{"A", "B", "C"}, "C", "A", {"B", "C"}, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        set_profiles(c.profiles);
        store.data.settings.activeProfileId = c.active;
        remove_profile(store, c.removed);
        EXPECT_EQ(profile_ids(store), c.left);
        EXPECT_EQ(store.data.settings.activeProfileId, c.active_after);
    }
    // The id may be a view of the active id itself.
    set_profiles({"A", "B"});
    store.data.settings.activeProfileId = "B";
    // Removing "B" overwrites the setting with "A" while the argument may still refer to it, so
    // the id must be fully used before that write.
    remove_profile(store, *store.data.settings.activeProfileId);
    EXPECT_EQ(store.data.settings.activeProfileId, "A");
}

TEST_F(LibraryTest, SetActiveProfileOnlyToAnExistingId) {
    set_profiles({"ABC", "def"});
    store.data.settings.activeProfileId = "def";
    set_active_profile(store, "abc");
    EXPECT_EQ(store.data.settings.activeProfileId, "def");
    set_active_profile(store, "ABC");
    EXPECT_EQ(store.data.settings.activeProfileId, "ABC");
    // With no profiles left the call matches nothing and keeps the stored id instead of clearing
    // it.
    set_profiles({});
    set_active_profile(store, "ABC");
    EXPECT_EQ(store.data.settings.activeProfileId, "ABC");
}

// An unset id or one that matches no profile falls back to the first profile. Null comes back only
// when there are no profiles, so callers must check for it.
TEST_F(LibraryTest, ActiveProfile) {
    EXPECT_EQ(active_profile(store.data), nullptr);
    set_profiles({"A", "B"});
    EXPECT_EQ(active_profile(store.data)->id, "A");
    store.data.settings.activeProfileId = "B";
    EXPECT_EQ(active_profile(store.data)->id, "B");
    store.data.settings.activeProfileId = "stale";
    EXPECT_EQ(active_profile(store.data)->id, "A");
    store.data.settings.activeProfileId = "";
    EXPECT_EQ(active_profile(store.data)->id, "A");
}

}  // namespace
}  // namespace store_library_test
}  // namespace pexlor::core
