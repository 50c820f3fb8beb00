// Apply and restore of the system pointer over a fake Windows and a real
// scratch data folder: every failing step and what it leaves, the session
// fallback, the restore rules and the crash-time restore.
#include "system/cursor/cursor_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/cursor/cursor_file.hpp"
#include "core/store/data_paths.hpp"
#include "core/tests/store_test_support.hpp"
#include "system/common/system_error.hpp"
#include "system/cursor/cursor_files.hpp"
#include "system/tests/fake_cursor_system.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::system {
namespace cursor_service_test {
namespace {

using testing::FakeCursorSystem;
using testing::string_value;

// Four bytes per pixel, with the shade in the colour bytes and 255 in every fourth byte, so the
// image is opaque. Side 2 gives 16 bytes with 255 at indices 3, 7, 11 and 15. The side is widened
// to size_t before multiplying so that the product is not computed in 32 bits.
std::vector<std::uint8_t> filled(std::uint32_t side, std::uint8_t shade) {
    std::vector<std::uint8_t> pixels(std::size_t{side} * side * 4, shade);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// Managed file names are hashes of the file's bytes, so another side or shade gives another name.
// Tests use this to tell an earlier pointer from a later one. The hotspot is the centre, 16,16 for
// the default side.
CursorPayload still(std::uint32_t side = 32, std::uint8_t shade = 10) {
    return {.frames = {filled(side, shade)},
            .delays = {0},
            .hotspot_x = side / 2,
            .hotspot_y = side / 2,
            .width = side,
            .height = side};
}

// Two frames are what sends a payload down the animated path. Each frame has a delay of its own,
// as the payload check demands.
CursorPayload animated() {
    return {.frames = {filled(16, 1), filled(16, 2)}, .delays = {50, 70}, .width = 16, .height = 16};
}

// The zeros are the hotspot and the last two values the width and height.
CursorVariant variant(std::uint32_t side, std::uint8_t shade) { return {filled(side, shade), 0, 0, side, side}; }

// "unwritable" for a payload the writers refuse.
std::string file_name_for(const CursorPayload& payload) {
    // Mirrors the choice between the two formats: one frame makes a .cur file, several make an
    // .ani file. The name is worked out apart from the service, so the tests can predict the path
    // before they apply.
    if (payload.frames.size() == 1) {
        const auto bytes = still_cursor_file(payload);
        // The placeholder lets the oversized case build a path as the others do; no file appears
        // under it.
        return bytes ? managed_cursor_file_name(*bytes, "cur") : "unwritable";
    }
    std::vector<core::RgbaFrame> frames;
    // Frames and delays are paired by index, so the payload must have as many delays as frames.
    for (std::size_t i = 0; i < payload.frames.size(); ++i) frames.push_back({payload.frames[i], payload.delays[i]});
    // The writer's result is used unchecked, so an animated payload passed here must be one that
    // the writer accepts.
    return managed_cursor_file_name(
        *core::write_animated_cursor(payload.width, payload.height, frames, payload.hotspot_x, payload.hotspot_y),
        "ani");
}

// Real files in a scratch folder are combined with a fake Windows. The members are public because
// the arrange functions of the failure table are plain lambdas that reach into the fixture.
class CursorServiceTest : public ::testing::Test {
public:
    // Runs after ports and service have been built. They still see this folder because ports looks
    // the value up through fixed.
    CursorServiceTest() { fixed.appdata = folder.text(); }

    std::string cursors() { return core::cursors_dir(ports); }
    std::string backup_path() { return core::active_cursor_path(ports); }
    std::string path_for(const CursorPayload& payload) { return core::join_path(cursors(), file_name_for(payload)); }
    static bool exists(const std::string& path) { return std::filesystem::exists(core::platform::native_path(path)); }
    // The child folder keeps the directory non-empty, so neither writing a file at this path nor a
    // plain delete of it can succeed. This is how the tests make a chosen file step fail.
    static void make_folder(const std::string& path) {
        std::filesystem::create_directories(core::platform::native_path(path) / "inside");
    }
    // A backup that cannot be read and one that does not exist both come out as nullopt. Tests
    // that care about the difference look at the service's error instead.
    std::optional<CursorBackup> backup() {
        auto read = read_cursor_backup(ports);
        return read ? *read : std::nullopt;
    }
    // The managed files in the cursors folder.
    std::vector<std::string> managed_files() {
        std::vector<std::string> names;
        std::error_code error;
        // With the error code overload a missing folder yields an empty list instead of an
        // exception. The filter leaves out active.json and files that belong to others.
        for (const auto& entry : std::filesystem::directory_iterator(core::platform::native_path(cursors()), error))
            if (is_inside_cursor_folder(core::join_path(cursors(), entry.path().filename().string()), ports))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Declaration order is construction order: fixed must exist before ports, and system and ports
    // before service.
    core::testing::ScratchFolder folder;
    core::testing::FixedPorts fixed;
    core::StorePorts ports = fixed.ports();
    // The fake is shared with the service, so a failure set on it later takes effect in the
    // service's next call.
    std::shared_ptr<FakeCursorSystem> system = std::make_shared<FakeCursorSystem>();
    CursorService service{system, ports};
};

// The full round trip in scheme mode. Apply records the old value, writes the file and points
// Arrow at it; restore puts the value back and then removes both the file and the backup.
TEST_F(CursorServiceTest, AppliesThroughTheSchemeAndRestoresTheUsersPointer) {
    testing::LogCapture log("pexlor_overlay::cursor");
    system->values[u"Arrow"] = string_value("C:\\Windows\\Cursors\\mine.cur", kRegSz);
    const auto payload = still();
    const std::string path = path_for(payload);

    ASSERT_TRUE(service.apply_custom_cursor(payload));
    EXPECT_TRUE(service.custom_cursor_active());
    EXPECT_EQ(system->arrow(), path);
    EXPECT_EQ(system->arrow_type(), kRegSz) << "typed as the previous value";
    // The backup holds all that a restore needs: the old value with its type and existence, and
    // the applied path, which tells later whether Arrow is still ours.
    EXPECT_EQ(backup(),
              (CursorBackup{CursorMode::Scheme, "Arrow", true, kRegSz, "C:\\Windows\\Cursors\\mine.cur", path}));
    const auto bytes = *still_cursor_file(payload);
    EXPECT_EQ(core::testing::read_text(path), std::string(bytes.begin(), bytes.end()));
    // The file is written under a .tmp name and then moved into place, so nothing may remain under
    // the temporary name.
    EXPECT_FALSE(exists(path + ".tmp"));

    EXPECT_EQ(service.restore_system_cursor(), true);
    EXPECT_FALSE(service.custom_cursor_active());
    EXPECT_EQ(system->arrow(), "C:\\Windows\\Cursors\\mine.cur");
    EXPECT_EQ(system->arrow_type(), kRegSz);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(backup_path()));
    // False is a success with nothing to do, unlike an error. The log compared below shows that
    // this second call adds no line.
    EXPECT_EQ(service.restore_system_cursor(), false) << "nothing left to put back";
    EXPECT_EQ(log.text(), "info custom cursor applied: " + path + "\ninfo custom cursor restored\n");
}

// With no previous value, originalExists is what counts; the type and the empty text only fill the
// record. Without that flag a restore would write an empty Arrow where there had been none.
TEST_F(CursorServiceTest, AnAbsentArrowIsWrittenExpandableAndDeletedAgain) {
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    EXPECT_EQ(system->arrow_type(), kRegExpandSz);
    EXPECT_EQ(backup()->originalExists, false);
    EXPECT_EQ(backup()->originalType, kRegExpandSz);
    EXPECT_EQ(backup()->originalValue, "");
    ASSERT_EQ(service.restore_system_cursor(), true);
    EXPECT_FALSE(system->arrow());
}

TEST_F(CursorServiceTest, ApplyingAgainRestoresFirstAndClearsStaleFiles) {
    std::filesystem::create_directories(core::platform::native_path(cursors()));
    // This name fits the managed pattern, so apply may clear it even though no backup mentions it.
    // mine.cur does not fit and must survive.
    const std::string stale = core::join_path(cursors(), "active-0000000000000001.ani");
    const std::string foreign = core::join_path(cursors(), "mine.cur");
    core::testing::write_text(stale, "old");
    core::testing::write_text(foreign, "keep");
    system->values[u"Arrow"] = string_value("C:\\mine.cur");

    ASSERT_TRUE(service.apply_custom_cursor(still()));
    // The same payload gives the same file name, so the restore inside this apply deletes the very
    // file that is then written again. The file must be there at the end.
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    EXPECT_EQ(managed_files(), std::vector<std::string>{file_name_for(still())});
    EXPECT_TRUE(exists(foreign));
    // If the backup were taken before the earlier pointer was put back, it would record our own
    // path and the user's value would be lost.
    EXPECT_EQ(backup()->originalValue, "C:\\mine.cur") << "the second backup holds the user's value, not ours";

    // Moving from .cur to .ani changes the name, so the old file has to go as well.
    ASSERT_TRUE(service.apply_custom_cursor(animated()));
    EXPECT_EQ(managed_files(), std::vector<std::string>{file_name_for(animated())});
    EXPECT_EQ(system->arrow(), path_for(animated()));
}

// The first variant of each width wins: the second 32 is dropped. The payload's own 48 image,
// shade 9, is left out too because a variant has already taken that width. The file therefore
// holds shade 1 at 32 and shade 2 at 48.
TEST_F(CursorServiceTest, VariantsOfAWidthAlreadyTakenAreDropped) {
    auto payload = still(48, 9);
    payload.variants = {variant(32, 1), variant(48, 2), variant(32, 3)};
    ASSERT_TRUE(service.apply_custom_cursor(payload));
    const auto first32 = payload.variants[0].pixels;
    const auto second48 = payload.variants[1].pixels;
    const core::CursorFileImage expected[] = {{first32, 0, 0, 32, 32}, {second48, 0, 0, 48, 48}};
    const auto bytes = *core::write_cursor_file(expected);
    EXPECT_EQ(core::testing::read_text(*system->arrow()), std::string(bytes.begin(), bytes.end()));
}

// The payload is checked before the earlier pointer is put back, so a refused payload leaves that
// pointer active with its backup unchanged. Frames and variants are counted from 1 in the
// messages. A 2 by 2 image needs 2 * 2 * 4 = 16 bytes.
TEST_F(CursorServiceTest, AnInvalidPayloadChangesNothing) {
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    const auto before = backup();
    auto short_delays = still();
    short_delays.delays.clear();
    auto bad_variant = still();
    // The first variant is good, so the message has to name the second: a 1 by 1 image needs 4
    // bytes and gets 3.
    bad_variant.variants = {variant(16, 1), CursorVariant{{1, 2, 3}, 0, 0, 1, 1}};
    auto variant_hotspot = still();
    // A hotspot must lie within the image, so for a width of 16 the last allowed x is 15.
    variant_hotspot.variants = {CursorVariant{filled(16, 1), 16, 0, 16, 16}};
    const struct {
        CursorPayload payload;
        std::string message;
    } cases[] = {
        {CursorPayload{.width = 1, .height = 1}, "The cursor has no frames."},
        {CursorPayload{.frames = {{}}, .delays = {0}}, "The cursor has no pixels."},
        {CursorPayload{.frames = {filled(2, 1), filled(2, 1), {0}}, .delays = {1, 1, 1}, .width = 2, .height = 2},
         "Frame 3 has 1 bytes, expected 16."},
        {short_delays, "The cursor delay table does not match its frames."},
        {CursorPayload{.frames = {filled(2, 1)}, .delays = {0}, .hotspot_y = 2, .width = 2, .height = 2},
         "The cursor hotspot is outside the image."},
        {bad_variant, "Variant 2 has an invalid pixel buffer."},
        {variant_hotspot, "Variant 1 has its hotspot outside the image."},
    };
    for (const auto& c : cases) {
        const auto applied = service.apply_custom_cursor(c.payload);
        ASSERT_FALSE(applied) << c.message;
        EXPECT_EQ(applied.error(), c.message);
        EXPECT_EQ(backup(), before) << c.message;
        EXPECT_TRUE(service.custom_cursor_active()) << c.message;
    }
}

// One case per step that can fail after the earlier replacement was put back.
struct FailingApply {
    const char* name;
    CursorPayload payload;
    // Runs after the earlier apply and just before the failing one. It receives the path where the
    // new file would go.
    std::function<void(CursorServiceTest&, FakeCursorSystem&, const std::string& path)> arrange;
    // Just a prefix is compared, because the operating system's own text may follow.
    std::function<std::string(const std::string& path, const std::string& cursors)> message;  // the start of it
    // Stays false where Arrow ends up as the user's again, since a leftover backup would then
    // describe a replacement that no longer exists.
    bool keeps_backup = false;
    bool keeps_file = false;
    bool after_earlier = true;  // an earlier replacement is put back first
};

class CursorApplyFailureTest : public CursorServiceTest, public ::testing::WithParamInterface<FailingApply> {};

// Each case ends with no active pointer of ours, including the earlier one, which has been put
// back before the step fails. This differs from a refused payload, which leaves the earlier
// pointer in place.
TEST_P(CursorApplyFailureTest, EndsInTheDefaultStateWithItsMessage) {
    const auto& c = GetParam();
    system->values[u"Arrow"] = string_value("C:\\mine.cur");
    if (c.after_earlier) {
        // Side 16 with shade 200 matches no payload in the table, so the earlier file has a name
        // of its own and the check on path below concerns the new file alone.
        ASSERT_TRUE(service.apply_custom_cursor(still(16, 200)));
    }
    const std::string path = path_for(c.payload);
    c.arrange(*this, *system, path);

    const auto applied = service.apply_custom_cursor(c.payload);
    ASSERT_FALSE(applied);
    const std::string expected = c.message(path, cursors());
    EXPECT_EQ(applied.error().substr(0, expected.size()), expected) << applied.error();
    EXPECT_FALSE(service.custom_cursor_active());
    // Some cases plant a folder where a file should go. Directories are excluded so that such an
    // obstacle is not taken for a file that the apply left behind.
    EXPECT_EQ(exists(backup_path()) && !std::filesystem::is_directory(core::platform::native_path(backup_path())),
              c.keeps_backup);
    EXPECT_EQ(exists(path) && !std::filesystem::is_directory(core::platform::native_path(path)), c.keeps_file);
    if (c.keeps_backup) {
        EXPECT_EQ(system->arrow(), path) << "Arrow could not be put back";
    } else if (std::string_view(c.name) != "read Arrow") {
        EXPECT_EQ(system->arrow(), "C:\\mine.cur");
    }
}

// Conditions that would also disturb the restore of the earlier pointer are switched on from
// on_call, once that restore is past. The first row has a well-formed payload of side 300, which
// passes the payload check and is then turned down by the file writer.
const FailingApply kFailingApplies[] = {
    {"writer", still(300), [](auto&, auto&, auto&) {},
     [](auto&, auto&) { return std::string("Image 1: The cursor is too large (max 256×256)."); }},
    {"folder", still(),
     [](CursorServiceTest& t, auto&, auto&) {
         // The parent folder has to exist before a file can be written under the name of the
         // cursors folder. This case has no earlier pointer, since its apply would have created
         // that folder.
         std::filesystem::create_directories(core::platform::native_path(core::data_dir(t.ports)));
         core::testing::write_text(t.cursors(), "a file where the folder belongs");
     },
     [](auto&, const std::string& cursors) { return "Could not create " + cursors + ": "; }, false, false, false},
    {"write", still(), [](auto&, auto&, const std::string& path) { CursorServiceTest::make_folder(path + ".tmp"); },
     [](const std::string& path, auto&) { return "Could not write " + path + ".tmp: "; }},
    {"finalize", still(), [](auto&, auto&, const std::string& path) { CursorServiceTest::make_folder(path); },
     [](const std::string& path, auto&) { return "Could not finalize " + path + ": "; }},
    {"read Arrow", still(),
     [](auto&, FakeCursorSystem& s, auto&) {
         // Restoring an earlier pointer reads Arrow too and would stop at this type, so the case
         // runs without one.
         s.values[u"Arrow"] = {kRegDword, {1, 0, 0, 0}};
     },
     [](auto&, auto&) { return std::string("the cursor value has an unexpected registry type (4)"); }, false, false,
     false},
    {"backup", still(),
     [](CursorServiceTest& t, auto&, auto&) { CursorServiceTest::make_folder(t.backup_path() + ".tmp"); },
     [](auto&, const std::string& cursors) {
         return "Could not write " + core::join_path(cursors, "active.json") + ".tmp: ";
     }},
    {"animated reload", animated(),
     [](auto&, FakeCursorSystem& s, const std::string& path) {
         // The hook waits for Arrow to be set to the new path. The reload that belongs to the
         // earlier restore has succeeded by then, and the next one fails. An animated pointer has
         // no session fallback, so the failed reload ends the apply at once.
         s.on_call = [&s, path](const std::string& call) {
             if (call == "set " + path) s.reload_failure = 1439;
         };
     },
     [](auto&, auto&) {
         return std::string("Could not apply the animated cursor: could not reload the Windows cursor scheme: " +
                            win32_error_text(1439) +
                            ". Windows "
                            "may block cursor-scheme changes.");
     }},
    {"fallback state", still(),
     [](CursorServiceTest& t, FakeCursorSystem& s, const std::string& path) {
         // The backup is written twice on this route, first for the scheme and again when the
         // apply turns to the session fallback. Blocking the .tmp name only after Arrow was set
         // lets the first write through and stops the second.
         s.on_call = [&t, &s, path](const std::string& call) {
             if (call != "set " + path) return;
             s.reload_failure = 1439;
             CursorServiceTest::make_folder(t.backup_path() + ".tmp");
         };
     },
     [](auto&, const std::string& cursors) {
         return "Could not apply the cursor: could not reload the Windows cursor scheme: " + win32_error_text(1439) +
                "; could not save "
                "the fallback state: Could not write " +
                core::join_path(cursors, "active.json") + ".tmp: ";
     }},
    {"session", still(),
     [](auto&, FakeCursorSystem& s, auto&) {
         s.on_call = [&s](const std::string& call) {
             if (call == "reload") s.set_failure = 5;  // the earlier replacement is back by then
         };
         // Can be set from the start because the earlier restore reloads successfully and needs no
         // session cursor. The new apply then fails twice, and the message carries both reasons.
         s.session_failure = CursorSystem::SessionCursorError{true, 2};
     },
     [](const std::string& path, auto&) {
         return "Could not apply the cursor: could not write the cursor value (5); the static fallback also failed: "
                "could not load " +
                path + ": " + win32_error_text(2);
     }},
    // Arrow cannot be put back: the backup and the file are the way back, so both stay.
    {"put back", still(),
     [](auto&, FakeCursorSystem& s, const std::string& path) {
         // Before Arrow is put back it is read to see whether it still names our file. The failing
         // read leaves that unknown, so Arrow keeps pointing at the new file, and deleting that
         // file would leave the user with a broken pointer.
         s.on_call = [&s, path](const std::string& call) {
             if (call != "set " + path) return;
             s.reload_failure = 1439;
             s.read_failure = 1359;
             // Zero makes the very next read fail, which is the one that the put-back needs.
             s.reads_before_failure = 0;
         };
     },
     [](auto&, auto&) {
         return std::string(
             "Could not apply the cursor: could not reload the Windows cursor scheme: " + win32_error_text(1439) +
             "; could not restore "
             "the previous value: could not read the cursor value (1359)");
     },
     true, true},
};

// Test names may not contain spaces, so "read Arrow" becomes readArrow.
INSTANTIATE_TEST_SUITE_P(EachStep, CursorApplyFailureTest, ::testing::ValuesIn(kFailingApplies), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, ' ');
    return name;
});

// When the reload fails, Arrow is put back first, the backup is rewritten in static mode, and the
// file is then set for the running session alone. The mode tells a later restore that the registry
// is already right and that the session pointer is what has to end.
TEST_F(CursorServiceTest, AFailedReloadFallsBackToTheSessionPointer) {
    testing::LogCapture log("pexlor_overlay::cursor");
    system->values[u"Arrow"] = string_value("%SystemRoot%\\Cursors\\mine.cur", kRegExpandSz);
    system->reload_failure = 1439;
    const std::string path = path_for(still());

    ASSERT_TRUE(service.apply_custom_cursor(still()));
    EXPECT_TRUE(service.custom_cursor_active());
    EXPECT_EQ(system->arrow(), "%SystemRoot%\\Cursors\\mine.cur") << "the registry is the user's again";
    EXPECT_EQ(backup()->mode, CursorMode::Static);
    EXPECT_EQ(system->calls.back(), "session " + path);
    EXPECT_TRUE(exists(path));
    EXPECT_NE(log.text().find("info custom cursor applied via the session fallback: " + path + "\n"),
              std::string::npos);

    // Where reloads keep failing (Wine), the session pointer is ended with the
    // user's own file, expanded as Windows would read the value.
    system->calls.clear();
    EXPECT_EQ(service.restore_system_cursor(), true);
    // No set call appears because Arrow already holds the user's value. The reload is tried first
    // and would be enough by itself if it worked.
    EXPECT_EQ(system->calls, (std::vector<std::string>{"reload", "expand %SystemRoot%\\Cursors\\mine.cur",
                                                       "session C:\\Windows\\Cursors\\mine.cur"}));
    EXPECT_FALSE(exists(backup_path()));
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(service.custom_cursor_active());
    EXPECT_NE(log.text().find("warning could not reload the Windows cursor scheme: " + win32_error_text(1439) +
                              "; the previous cursor was set for the session instead\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("info custom cursor restored\n"), std::string::npos);
}

// Where reloads keep failing (Wine), a user without a pointer file of their
// own gets the system's standard arrow back, so the next apply can go on.
TEST_F(CursorServiceTest, WithoutAFileOfTheUsersTheStandardArrowEndsTheSessionPointer) {
    struct Case {
        const char* name;
        std::optional<testing::RegistryValue> arrow;
    };
    const Case cases[] = {
        {"no value", std::nullopt},
        {"an empty value", string_value("")},
        {"an empty expandable value", string_value("", kRegExpandSz)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log("pexlor_overlay::cursor");
        // Hides the fixture's fake so that no failure or value carries over. The scratch folder is
        // still shared through ports, so each case has to end with it empty.
        auto system = std::make_shared<FakeCursorSystem>();
        CursorService fresh{system, ports};
        if (c.arrow) system->values[u"Arrow"] = *c.arrow;
        system->reload_failure = 1439;
        ASSERT_TRUE(fresh.apply_custom_cursor(still()));
        const std::string first = backup()->appliedPath;
        ASSERT_EQ(backup()->mode, CursorMode::Static);

        // Another pointer: the apply restores first and goes on.
        system->calls.clear();
        // Side 24 gives another file name, so the first file has to disappear and cannot simply be
        // overwritten.
        ASSERT_TRUE(fresh.apply_custom_cursor(still(24)));
        ASSERT_GE(system->calls.size(), 2u);
        // The first two calls belong to the restore inside this apply, which must come before
        // anything is done for the new pointer.
        EXPECT_EQ(std::vector(system->calls.begin(), system->calls.begin() + 2),
                  (std::vector<std::string>{"reload", "session default scheme arrow"}));
        EXPECT_EQ(system->calls.back(), "session " + path_for(still(24)));
        EXPECT_FALSE(exists(first));

        system->calls.clear();
        EXPECT_EQ(fresh.restore_system_cursor(), true);
        EXPECT_EQ(system->calls, (std::vector<std::string>{"reload", "session default scheme arrow"}));
        EXPECT_FALSE(exists(backup_path()));
        EXPECT_TRUE(managed_files().empty());
        EXPECT_FALSE(fresh.custom_cursor_active());
        // An empty value and an absent one look the same on screen, but each must stay what it
        // was.
        EXPECT_EQ(system->arrow(), c.arrow ? std::optional<std::string>("") : std::nullopt) << "the registry untouched";
        EXPECT_NE(log.text().find("warning could not reload the Windows cursor scheme: " + win32_error_text(1439) +
                                  "; the standard arrow was set for the session instead\n"),
                  std::string::npos);
    }
}

// The arrow put back is a real standard one: the user's file when it loads,
// else the default scheme's file, and only then a copy of the shared arrow,
// which may be our own pointer by now. A user's file that is gone does not
// keep the backup: it would block every later apply and restore.
TEST_F(CursorServiceTest, AStaticRestoreFallsBackToAStandardArrowAndRemovesTheBackup) {
    // The true flag marks a load failure, which is the kind that lets the restore move on to the
    // next candidate. A failure to set the cursor ends the chain, as the next test shows.
    const CursorSystem::SessionCursorError not_found{true, 2};
    struct Case {
        const char* name;
        std::optional<testing::RegistryValue> arrow;  // the user's value before the apply
        bool users_file_loads;
        bool scheme_file_loads;
        std::vector<std::string> calls;  // of the restore
        std::string log;
    };
    // Has no newline, because each row appends how the pointer was replaced.
    const std::string reload = "warning could not reload the Windows cursor scheme: " + win32_error_text(1439);
    const std::string gone = "warning could not load C:\\gone.cur: " + win32_error_text(2) +
                             "; the standard arrow stands in for it\n";
    // The rows go down the chain one step at a time: the user's file, the default scheme's arrow,
    // then the copy of the shared one. The warning about the lost file comes before the one about
    // the reload, since the latter is logged once the outcome is known.
    const Case cases[] = {
        {"no value of the user's", std::nullopt, true, true,
         {"reload", "session default scheme arrow"}, reload + "; the standard arrow was set for the session instead\n"},
        {"no value of the user's and no default scheme file", std::nullopt, true, false,
         {"reload", "session default scheme arrow", "session copy of the shared arrow"},
         reload + "; the standard arrow was set for the session instead\n"},
        {"the user's file is gone", string_value("C:\\gone.cur"), false, true,
         {"reload", "session C:\\gone.cur", "session default scheme arrow"},
         gone + reload + "; the standard arrow was set for the session instead\n"},
        {"the user's file and the default scheme file are gone", string_value("C:\\gone.cur"), false, false,
         {"reload", "session C:\\gone.cur", "session default scheme arrow", "session copy of the shared arrow"},
         gone + reload + "; the standard arrow was set for the session instead\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto system = std::make_shared<FakeCursorSystem>();
        CursorService fresh{system, ports};
        if (c.arrow) system->values[u"Arrow"] = *c.arrow;
        system->reload_failure = 1439;
        ASSERT_TRUE(fresh.apply_custom_cursor(still()));
        const auto applied = backup();
        ASSERT_EQ(applied->mode, CursorMode::Static);
        // Set only after the apply, because the apply itself ends in the session fallback and
        // needs that call to work.
        if (!c.users_file_loads) system->session_failure = not_found;
        if (!c.scheme_file_loads) system->scheme_arrow_failure = not_found;
        system->calls.clear();
        // Capturing starts here so that the log holds the restore's lines alone and can be
        // compared as a whole.
        testing::LogCapture log("pexlor_overlay::cursor");

        EXPECT_EQ(fresh.restore_system_cursor(), true);
        EXPECT_EQ(system->calls, c.calls);
        EXPECT_EQ(log.text(), c.log + "info custom cursor restored\n");
        EXPECT_FALSE(exists(backup_path()));
        EXPECT_FALSE(exists(applied->appliedPath));
        EXPECT_FALSE(fresh.custom_cursor_active());
        EXPECT_EQ(fresh.restore_system_cursor(), false) << "nothing is left to put back";
    }
}

// A restore that leaves our pointer on screen must report an error and keep both the backup and
// the file, as they are needed for another try. When both standard arrows fail to load, the error
// is that of the last one tried, 1813 and not 2. A failure to set or to expand stops at once, so
// the call lists of those rows end there.
TEST_F(CursorServiceTest, AStaticRestoreThatCannotPutThePointerBackFailsAndKeepsTheBackup) {
    const std::string unrestored =
        "the previous pointer could not be put back: could not reload the Windows cursor scheme: " +
        win32_error_text(1439) + "; ";
    struct Case {
        const char* name;
        std::optional<testing::RegistryValue> arrow;  // the user's value before the apply
        // A flag of false means that the file loaded but could not be set. Another file would not
        // help then, so the standard arrow is not tried.
        std::optional<CursorSystem::SessionCursorError> session_failure;
        std::optional<CursorSystem::SessionCursorError> scheme_arrow_failure;
        std::optional<CursorSystem::SessionCursorError> shared_arrow_failure;
        // An expansion failure does not count as a missing file, so the standard arrow does not
        // stand in for it.
        std::optional<std::uint32_t> expand_failure;
        std::string error;
        std::vector<std::string> calls;  // of the failed restore
    };
    const Case cases[] = {
        {"no value of the user's and no standard arrow loads", std::nullopt, std::nullopt,
         CursorSystem::SessionCursorError{true, 2}, CursorSystem::SessionCursorError{true, 1813}, std::nullopt,
         unrestored + "could not load the standard arrow: " + win32_error_text(1813),
         {"reload", "session default scheme arrow", "session copy of the shared arrow"}},
        {"no value of the user's and the standard arrow cannot be set", std::nullopt, std::nullopt,
         CursorSystem::SessionCursorError{false, 5}, std::nullopt, std::nullopt,
         unrestored + "could not set the session cursor: " + win32_error_text(5),
         {"reload", "session default scheme arrow"}},
        {"the user's file loads but cannot be set", string_value("C:\\mine.cur"),
         CursorSystem::SessionCursorError{false, 5}, std::nullopt, std::nullopt, std::nullopt,
         unrestored + "could not set the session cursor: " + win32_error_text(5), {"reload", "session C:\\mine.cur"}},
        {"the user's value cannot be expanded", string_value("%X%\\a.cur", kRegExpandSz), std::nullopt, std::nullopt,
         std::nullopt, 8u, unrestored + "could not expand %X%\\a.cur: " + win32_error_text(8),
         {"reload", "expand %X%\\a.cur"}},
    };
    for (const auto& c : cases) {
        // A Windows of its own per case; the last restore of each case leaves the folder empty.
        auto system = std::make_shared<FakeCursorSystem>();
        CursorService fresh{system, ports};
        if (c.arrow) system->values[u"Arrow"] = *c.arrow;
        system->reload_failure = 1439;
        ASSERT_TRUE(fresh.apply_custom_cursor(still())) << c.name;
        const auto before = backup();
        ASSERT_EQ(before->mode, CursorMode::Static) << c.name;
        // The apply above needed a working session cursor, so the failures of the case come in
        // only now.
        system->session_failure = c.session_failure;
        system->scheme_arrow_failure = c.scheme_arrow_failure;
        system->shared_arrow_failure = c.shared_arrow_failure;
        system->expand_failure = c.expand_failure;
        system->calls.clear();

        const auto restored = fresh.restore_system_cursor();
        ASSERT_FALSE(restored) << c.name;
        EXPECT_EQ(restored.error(), c.error) << c.name;
        EXPECT_EQ(system->calls, c.calls) << c.name;
        EXPECT_EQ(backup(), before) << c.name;
        EXPECT_TRUE(exists(before->appliedPath)) << c.name;
        EXPECT_TRUE(fresh.custom_cursor_active()) << c.name;
        // Apply restores first and passes on that error unchanged. Going ahead would overwrite the
        // backup that still describes the user's pointer.
        const auto applied = fresh.apply_custom_cursor(still(24));
        ASSERT_FALSE(applied) << c.name << ": an apply cannot go past the pointer left in place";
        EXPECT_EQ(applied.error(), c.error) << c.name;

        // The next try, once Windows reloads again, puts the user's pointer back.
        system->reload_failure.reset();
        EXPECT_EQ(fresh.restore_system_cursor(), true) << c.name;
        EXPECT_FALSE(exists(backup_path())) << c.name;
        EXPECT_FALSE(fresh.custom_cursor_active()) << c.name;
    }
}

// Percent signs in a REG_SZ value are literal characters of the path. Expanding them could change
// the name, so the call list must hold no expand entry.
TEST_F(CursorServiceTest, OnlyAnExpandableValueIsExpanded) {
    system->values[u"Arrow"] = string_value("C:\\100%cool%\\a.cur", kRegSz);
    system->reload_failure = 1439;
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    system->calls.clear();
    EXPECT_EQ(service.restore_system_cursor(), true);
    EXPECT_EQ(system->calls, (std::vector<std::string>{"reload", "session C:\\100%cool%\\a.cur"}));
}

// In scheme mode a failed reload is an error, with no session cursor tried in its place as a
// static restore would do. After each failure the backup must be identical, so that the third try
// can still find the user's value.
TEST_F(CursorServiceTest, AFailedRestoreKeepsTheBackupForTheNextTry) {
    system->values[u"Arrow"] = string_value("C:\\mine.cur");
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    const auto before = backup();

    system->reload_failure = 5;
    EXPECT_EQ(service.restore_system_cursor().error(),
              "could not reload the Windows cursor scheme: " + win32_error_text(5));
    EXPECT_EQ(backup(), before);
    system->reload_failure.reset();
    system->set_failure = 5;
    // Points Arrow at our file again so that the restore has to write. With any other value it
    // would leave Arrow alone and set_failure would not be reached.
    system->values[u"Arrow"] = string_value(before->appliedPath);
    EXPECT_EQ(service.restore_system_cursor().error(), "could not write the cursor value (5)");
    EXPECT_EQ(backup(), before);
    system->set_failure.reset();
    EXPECT_EQ(service.restore_system_cursor(), true);
    EXPECT_EQ(system->arrow(), "C:\\mine.cur");
}

// Arrow was absent before the apply, so a blind restore would delete the user's new choice. The
// single reload shows that nothing was written. The result is still true, and the backup and the
// file are removed because they have no further use.
TEST_F(CursorServiceTest, ARestoreLeavesAPointerTheUserChoseSince) {
    ASSERT_TRUE(service.apply_custom_cursor(still()));
    system->values[u"Arrow"] = string_value("C:\\chosen.cur");
    system->calls.clear();
    EXPECT_EQ(service.restore_system_cursor(), true);
    EXPECT_EQ(system->arrow(), "C:\\chosen.cur");
    EXPECT_EQ(system->calls, std::vector<std::string>{"reload"});
    EXPECT_TRUE(managed_files().empty());
    EXPECT_FALSE(exists(backup_path()));
}

// The JSON is cut off before its closing brace. Without a readable backup the user's value is
// unknown, so both operations stop before any call to Windows and leave the text as it was,
// available for repair by hand.
TEST_F(CursorServiceTest, ACorruptBackupBlocksApplyAndRestore) {
    std::filesystem::create_directories(core::platform::native_path(cursors()));
    core::testing::write_text(backup_path(), "{\"mode\": \"scheme\"");
    // The parser's own text follows this prefix, so the checks look at the start alone.
    const std::string start = "Could not parse " + backup_path() + ": ";
    const auto restored = service.restore_system_cursor();
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().starts_with(start)) << restored.error();
    const auto applied = service.apply_custom_cursor(still());
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with(start)) << applied.error();
    EXPECT_EQ(core::testing::read_text(backup_path()), "{\"mode\": \"scheme\"");
    EXPECT_TRUE(system->calls.empty());
}

class PanicRestoreTest : public CursorServiceTest {
protected:
    // A fatal failure here keeps the test body from running, so each test can count on a
    // replacement in scheme mode being active.
    void SetUp() override {
        system->values[u"Arrow"] = string_value("C:\\mine.cur");
        ASSERT_TRUE(service.apply_custom_cursor(still()));
    }
    // Both halves are needed: Arrow alone could be right while the backup is still waiting to be
    // handled.
    bool restored() { return system->arrow() == "C:\\mine.cur" && !exists(backup_path()); }
};

// The panic path takes the same lock as apply and restore, and must have given it back when it
// returns.
TEST_F(PanicRestoreTest, RestoresWhenNoApplyOrRestoreIsRunning) {
    service.restore_cursor_on_panic();
    EXPECT_TRUE(restored());
    EXPECT_FALSE(service.lock().held());
}

TEST_F(PanicRestoreTest, ReturnsAtOnceWhileThisThreadHoldsTheLock) {
    {
        // The crash may strike in the middle of an apply on this very thread. Waiting for the lock
        // would then block forever, so the call has to notice the holder and give up.
        const auto held = service.lock().acquire();
        service.restore_cursor_on_panic();
        EXPECT_FALSE(restored());
        EXPECT_TRUE(service.lock().held()) << "the holder's lock is left to the holder";
    }
    EXPECT_FALSE(service.lock().held());
}

TEST_F(PanicRestoreTest, ReturnsAtOnceWhileAnotherThreadHoldsTheLock) {
    // The first promise reports that the lock is taken, the second lets the holder go. Together
    // they guarantee that the lock is held for the whole of the first panic call, without relying
    // on timing.
    std::promise<void> taken, done;
    std::thread holder([&, finish = done.get_future()] {
        const auto held = service.lock().acquire();
        taken.set_value();
        finish.wait();
    });
    taken.get_future().wait();
    service.restore_cursor_on_panic();
    EXPECT_FALSE(restored());
    // Must come before the join, as the holder does not finish until it is told to.
    done.set_value();
    holder.join();
    // Once the holder has released the lock in the normal way, the same call does its work, so
    // giving up earlier left no lasting mark.
    service.restore_cursor_on_panic();
    EXPECT_TRUE(restored());
}

TEST_F(PanicRestoreTest, ARestoreWaitsForTheHolderInsteadOfReturning) {
    // Declared outside the block on purpose. The destructor of a future from std::async waits for
    // its task, so inside the block it would wait for a restore that is itself waiting for the
    // lock still held there.
    std::future<std::expected<bool, std::string>> waiting;
    {
        const auto held = service.lock().acquire();
        waiting = std::async(std::launch::async, [&] { return service.restore_system_cursor(); });
        // The timeout shows that the ordinary restore is still blocked after 50 ms, where the
        // panic restore would have returned.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    }
    EXPECT_EQ(waiting.get(), true);
    EXPECT_TRUE(restored());
}

TEST_F(PanicRestoreTest, DoesNothingOnceAnApplyWasAbandonedButApplyAndRestoreGoOn) {
    try {
        // The exception unwinds past the guard, which releases the lock but marks it as damaged.
        // State guarded by it may be half changed at that point.
        const auto held = service.lock().acquire();
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(service.lock().damaged());
    // After an abandoned apply the panic path keeps its hands off, and leaves the lock free. The
    // ordinary restore below ignores the mark and works from the backup on disk.
    service.restore_cursor_on_panic();
    EXPECT_FALSE(restored());
    EXPECT_FALSE(service.lock().held());
    EXPECT_EQ(service.restore_system_cursor(), true);
    EXPECT_TRUE(restored());
}

}  // namespace
}  // namespace cursor_service_test
}  // namespace pexlor::system
