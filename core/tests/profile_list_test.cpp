/*
 * Holds ProfileList to its revision contract, on which readers that cache derived texts depend. A
 * table of actions runs against a small store, and the revision before and after each one is
 * compared. Moving from a list is covered on its own.
 */
#include "core/store/profile_list.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/builtin/builtin_library.hpp"
#include "core/store/library.hpp"
#include "core/store/store_text.hpp"
#include "store_test_support.hpp"

namespace pexlor::core {
namespace profile_list_test {
namespace {

using testing::FixedPorts;

// The pixel text decodes to four zero bytes, exactly what the 1x1 size calls for.
Profile profile(std::string id) {
    Profile p;
    p.id = std::move(id);
    p.name = "Name";
    p.width = p.height = 1;
    p.pixels = "AAAAAA==";
    return p;
}

// Whatever changes the list takes a revision no list had before; reading,
// copying and settings changes keep it. A reader that kept texts made at a
// revision relies on both halves.
TEST(ProfileList, EveryChangeTakesANewRevisionAndNothingElseDoes) {
    struct Case {
        const char* name;
        std::function<void(Store&, const StorePorts&)> act;
        bool changes;
    };
    // Some entries count as changes although the content may end up equal: replacing a with an
    // identical profile, or removing an id that is not in the list. A reader may then rebuild for
    // nothing, but it never keeps stale texts.
    const Case cases[] = {
        {"a profile added", [](Store& s, const StorePorts& p) { (void)upsert_profile(s, profile("c"), p); }, true},
        {"a profile replaced", [](Store& s, const StorePorts& p) { (void)upsert_profile(s, profile("a"), p); }, true},
        {"a profile removed", [](Store& s, const StorePorts&) { remove_profile(s, "a"); }, true},
        {"an unknown id removed", [](Store& s, const StorePorts&) { remove_profile(s, "nobody"); }, true},
        {"edited in place", [](Store& s, const StorePorts&) { s.data.profiles.edit()[0].pixels[0] = 'B'; }, true},
        {"pushed", [](Store& s, const StorePorts&) { s.data.profiles.push_back(profile("d")); }, true},
        {"the built-ins migrated in",
         [](Store& s, const StorePorts& p) {
             s.data.defaultsVersion = 0;
             s.data.profiles = {};
             (void)ensure_default_profiles(s.data, p);
         },
         true},
        {"a list assigned", [](Store& s, const StorePorts&) { s.data.profiles = {profile("x")}; }, true},
        {"read from text",
         [](Store& s, const StorePorts&) { s.data = *read_store_json(*write_store_json(s.data)); }, true},
        {"the active profile set", [](Store& s, const StorePorts&) { set_active_profile(s, "b"); }, false},
        {"a settings key", [](Store& s, const StorePorts&) { s.data.settings.thickness = 4; }, false},
        {"a bind added",
         [](Store& s, const StorePorts& p) {
             Bind bind = default_bind();
             bind.id = "k";
             (void)upsert_bind(s, bind, p);
         },
         false},
        {"read and looked up",
         [](Store& s, const StorePorts&) {
             (void)find_profile(s.data, "a");
             (void)active_profile(s.data);
             // The store is not const here, yet plain iteration must keep the revision; writing to
             // an element goes through edit(), as in the in-place case above.
             for (const Profile& p : s.data.profiles) (void)p;
         },
         false},
        {"copied", [](Store& s, const StorePorts&) { s.data = StoreData(s.data); }, false},
    };
    FixedPorts fixed{.clock = 1000};
    const StorePorts ports = fixed.ports();
    for (const Case& c : cases) {
        // A new store for each case keeps one action's changes out of the next.
        Store store;
        store.data.profiles = {profile("a"), profile("b")};
        const std::uint64_t before = store.data.profiles.revision();
        // Taken before the action, so it shows that changing the original leaves an earlier copy's
        // revision alone.
        ProfileList kept = store.data.profiles;
        c.act(store, ports);
        // One comparison covers both directions: a change that keeps the revision fails, and so
        // does a read that takes a new one.
        EXPECT_EQ(store.data.profiles.revision() != before, c.changes) << c.name;
        EXPECT_EQ(kept.revision(), before) << c.name << ": a copy keeps its own revision";
        if (c.changes) {
            // A reader that starts out holding 0 can therefore never match a changed list.
            EXPECT_NE(store.data.profiles.revision(), 0u) << c.name;
        }
    }
}

TEST(ProfileList, AMovedFromListIsEmptyAndNoLongerSharesTheRevision) {
    ProfileList list = {profile("a")};
    const std::uint64_t revision = list.revision();
    ProfileList taken = std::move(list);
    // The revision travels with the content, so texts cached for it remain valid for the new
    // owner.
    EXPECT_EQ(taken.revision(), revision);
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): what is left is the point
    // Were the emptied list to keep the old number, two lists with different content would share
    // one revision and a cache could serve the wrong texts.
    EXPECT_NE(list.revision(), revision);
}

}  // namespace
}  // namespace profile_list_test
}  // namespace pexlor::core
