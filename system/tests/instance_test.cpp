/*
 * Tests the single-instance guard and the hand-over to a running copy against fake system calls.
 * The first three tests acquire the guard and check which status comes back and how often the
 * mutex handle is closed. The last two follow the hand-over, which finds the tray window,
 * registers a message and posts it. Each test builds its own ports, so no recorded call carries
 * over.
 */
#include "system/instance/instance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "log_capture.hpp"

namespace pexlor::system {
namespace instance_test {
namespace {

// The defaults describe a hand-over that works: a window is found, the message registers and the
// post succeeds. A test changes just the field for the step it wants to break.
class FakeInstancePorts final : public InstancePorts {
public:
    std::expected<CreatedMutex, std::string> create_mutex(std::u16string_view name) override {
        mutex_names.emplace_back(name);
        if (mutex_error) return std::unexpected(*mutex_error);
        // A handle comes back even when the mutex already exists, as with CreateMutexW, so the
        // second copy also has one to close.
        return CreatedMutex{0x44, already_exists};
    }
    void close_handle(SystemHandle handle) override { closed.push_back(handle); }
    SystemHandle find_window(std::u16string_view window_class) override {
        classes.emplace_back(window_class);
        return window;
    }
    std::uint32_t register_message(std::u16string_view name) override {
        messages.emplace_back(name);
        return message;
    }
    bool post_message(SystemHandle target, std::uint32_t number) override {
        posts.emplace_back(target, number);
        return post_succeeds;
    }

    std::optional<std::string> mutex_error;
    bool already_exists = false;
    SystemHandle window = 0x77;
    std::uint32_t message = 0xC123;
    bool post_succeeds = true;

    std::vector<std::u16string> mutex_names, classes, messages;
    std::vector<SystemHandle> closed;
    std::vector<std::pair<SystemHandle, std::uint32_t>> posts;
};

TEST(SingleInstance, FirstCopyOwnsTheMutexUntilItsHandleGoes) {
    // Shared, so the ports are still there to inspect after the status that closes the handle is
    // gone.
    auto ports = std::make_shared<FakeInstancePorts>();
    {
        auto status = acquire_single_instance_with(ports);
        ASSERT_TRUE(std::holds_alternative<instance_status::Acquired>(status));
        EXPECT_EQ(ports->mutex_names, std::vector<std::u16string>{u"Local\\PexlorSingleInstance"});
        EXPECT_TRUE(ports->closed.empty());
        // Moving the status (start-up keeps it) must not close the handle twice.
        auto kept = std::move(status);
        (void)kept;
    }
    // The inner scope has ended, so the owner is destroyed. Exactly one 0x44 shows that the
    // moved-from status closed nothing.
    EXPECT_EQ(ports->closed, std::vector<SystemHandle>{0x44});
}

TEST(SingleInstance, SecondCopyClosesItsHandleAndHandsOver) {
    auto ports = std::make_shared<FakeInstancePorts>();
    ports->already_exists = true;
    // The status is a temporary that dies with this statement, so the next check proves one close
    // in all, not the moment it happened.
    EXPECT_TRUE(std::holds_alternative<instance_status::AlreadyRunning>(acquire_single_instance_with(ports)));
    EXPECT_EQ(ports->closed, std::vector<SystemHandle>{0x44});
}

TEST(SingleInstance, NoMutexLetsThisCopyRunAndSaysWhy) {
    auto ports = std::make_shared<FakeInstancePorts>();
    ports->mutex_error = "CreateMutexW: Access is denied. (0x80070005)";
    testing::LogCapture log("pexlor_overlay::instance");
    EXPECT_TRUE(std::holds_alternative<instance_status::Unavailable>(acquire_single_instance_with(ports)));
    // The leading "warning" is the level that LogCapture's pattern puts before each message.
    EXPECT_EQ(log.text(),
              "warning single-instance mutex unavailable (CreateMutexW: Access is denied. (0x80070005)); "
              "allowing this instance\n");
    // The failed creation gave no handle, so there is nothing to close.
    EXPECT_TRUE(ports->closed.empty());
}

TEST(SingleInstance, HandOverPostsShowWindowToTheTrayWindow) {
    FakeInstancePorts ports;
    EXPECT_TRUE(activate_running_instance_with(ports));
    EXPECT_EQ(ports.classes, std::vector<std::u16string>{u"PexlorTrayWindow"});
    EXPECT_EQ(ports.messages, std::vector<std::u16string>{u"PexlorShowWindow"});
    // 0x77 is the window the fake found and 0xC123 the message number it registered, so both
    // results must reach the post unchanged.
    EXPECT_EQ(ports.posts, (std::vector<std::pair<SystemHandle, std::uint32_t>>{{0x77, 0xC123}}));
}

TEST(SingleInstance, HandOverFailsAtEachStep) {
    struct Case {
        const char* name;
        void (*fail)(FakeInstancePorts&);
        // Posts expected to be tried: 0 when an earlier step stops the hand-over, 1 when the post
        // itself is refused.
        std::size_t posts;
    };
    const Case cases[] = {
        {"no tray window yet", [](FakeInstancePorts& p) { p.window = 0; }, 0},
        {"message not registered", [](FakeInstancePorts& p) { p.message = 0; }, 0},
        {"post refused", [](FakeInstancePorts& p) { p.post_succeeds = false; }, 1},
    };
    for (const auto& c : cases) {
        FakeInstancePorts ports;
        c.fail(ports);
        EXPECT_FALSE(activate_running_instance_with(ports)) << c.name;
        EXPECT_EQ(ports.posts.size(), c.posts) << c.name;
    }
}

}  // namespace
}  // namespace instance_test
}  // namespace pexlor::system
