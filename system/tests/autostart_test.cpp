/*
 * Runs the autostart functions against a Run key held in memory, so the real registry stays
 * untouched. The fake ports hand out key objects that write through to one shared record of
 * values, status codes and open and close counts. A test sets a code in that record or a path
 * error in the ports, makes the call, then checks the result, the stored values or the log.
 */
#include "system/autostart/autostart.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "log_capture.hpp"

namespace pexlor::system {
namespace autostart_test {
namespace {

// A Run key in memory with injectable status codes.
struct FakeRegistry {
    std::map<std::u16string, std::u16string> values;
    // When set, opening fails with this code and no key object is made, so neither count moves.
    std::optional<std::int32_t> open_status;
    std::int32_t set_status = kStatusSuccess;
    std::optional<std::int32_t> delete_status;  // none: as the registry answers
    // Counted on a successful open and in the key's destructor; equal numbers mean that no key was
    // left open.
    int opened = 0, closed = 0;
};

class FakeRunKey final : public RunKey {
public:
    explicit FakeRunKey(FakeRegistry& registry) : registry_(registry) {}
    ~FakeRunKey() override { ++registry_.closed; }
    std::int32_t set_string(std::u16string_view name, std::u16string_view data) override {
        // A refused write leaves the values as they were, as a real failed write would.
        if (registry_.set_status == kStatusSuccess) registry_.values[std::u16string(name)] = data;
        return registry_.set_status;
    }
    std::int32_t delete_value(std::u16string_view name) override {
        if (registry_.delete_status) return *registry_.delete_status;
        // erase returns the number of entries removed: 1 becomes success and 0 becomes file not
        // found, the answer a second disabling gets.
        return registry_.values.erase(std::u16string(name)) ? kStatusSuccess : kStatusFileNotFound;
    }

private:
    // A reference into the ports object, so a key must not outlive the ports it came from.
    FakeRegistry& registry_;
};

class FakeAutostartPorts final : public AutostartPorts {
public:
    std::expected<std::u16string, std::string> program_path() override {
        if (path_error) return std::unexpected(*path_error);
        return path;
    }
    std::expected<std::unique_ptr<RunKey>, std::int32_t> open_run_key() override {
        if (registry.open_status) return std::unexpected(*registry.open_status);
        ++registry.opened;
        return std::make_unique<FakeRunKey>(registry);
    }

    std::u16string path = u"C:\\Program Files\\Pexlor\\pexlor.exe";
    std::optional<std::string> path_error;
    FakeRegistry registry;
};

TEST(Autostart, EnablingWritesTheQuotedPathAndDisablingRemovesIt) {
    FakeAutostartPorts ports;
    // The second pass finds the entry already there and must leave the same single value, not a
    // second one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(set_autostart_with(ports, true));
        EXPECT_EQ(ports.registry.values, (std::map<std::u16string, std::u16string>{
                                             {u"Pexlor", u"\"C:\\Program Files\\Pexlor\\pexlor.exe\""}}));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(set_autostart_with(ports, false)) << "a missing entry is not a failure";
        EXPECT_TRUE(ports.registry.values.empty());
    }
    // Two enabling and two disabling calls open the key once each, 2 + 2 = 4, and each of them
    // must close it again.
    EXPECT_EQ(ports.registry.opened, 4);
    EXPECT_EQ(ports.registry.closed, 4);
}

TEST(Autostart, FailuresNameTheStepAndTheStatusCode) {
    struct Case {
        const char* name;
        bool enabled;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*fail)(FakeAutostartPorts&);
        const char* message;
    };
    const Case cases[] = {
        {"path", true, [](FakeAutostartPorts& p) { p.path_error = "GetModuleFileNameW: 0x8007007A"; },
         "GetModuleFileNameW: 0x8007007A"},
        {"open", true, [](FakeAutostartPorts& p) { p.registry.open_status = 5; },
         "could not open the startup registry key: 5"},
        {"open when disabling", false, [](FakeAutostartPorts& p) { p.registry.open_status = 1018; },
         "could not open the startup registry key: 1018"},
        {"write", true, [](FakeAutostartPorts& p) { p.registry.set_status = 5; },
         "could not write the startup entry: 5"},
        {"delete denied", false, [](FakeAutostartPorts& p) { p.registry.delete_status = 5; },
         "could not remove the startup entry: 5"},
    };
    for (const auto& c : cases) {
        // Fresh ports for each case keep one case's injected failure out of the next.
        FakeAutostartPorts ports;
        c.fail(ports);
        const auto result = set_autostart_with(ports, c.enabled);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
        // After a refused open both counts are 0; a failed write or delete must still close the
        // key it opened.
        EXPECT_EQ(ports.registry.opened, ports.registry.closed) << c.name;
    }
}

TEST(Autostart, ApplyLogsTheFailureAndGoesOn) {
    FakeAutostartPorts ports;
    // Only deleting is refused, so of the two calls below the first fails and the second can
    // write.
    ports.registry.delete_status = 5;
    testing::LogCapture log("pexlor_overlay::autostart");
    apply_autostart_with(ports, false);
    apply_autostart_with(ports, true);
    // One line for the failed removal and none for the enabling that worked.
    EXPECT_EQ(log.text(), "warning could not remove the startup entry: 5\n");
    EXPECT_EQ(ports.registry.values.size(), 1u);
}

}  // namespace
}  // namespace autostart_test
}  // namespace pexlor::system
