/*
 * Stands in for the ports the Equalizer APO code takes, so a test can set up a machine's state and
 * check what was done to it. FakeApo creates one fake per port and hands them out together through
 * shared pointers, so the test keeps changing and reading the same objects the code under test
 * uses. Keys, answers and failures are filled in first; the recorded opens, log and calls are read
 * afterwards.
 */
#pragma once
// Fakes for the Equalizer APO ports: a registry and an environment held in
// memory, real files with failures injected per step and path, a shell that
// records what it was asked to open.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/audio/apo_ports.hpp"

namespace pexlor::desktop::testing {

struct FakeRegistryValue {
    std::uint32_t type = 1;
    std::vector<std::uint8_t> bytes;
};

// Little-endian UTF-16, low byte first: u"A" gives 41 00, then 00 00 for the terminator. Passing
// false leaves the terminator out, for a value stored without one.
inline std::vector<std::uint8_t> utf16_bytes(std::u16string_view text, bool terminated = true) {
    std::vector<std::uint8_t> bytes;
    for (const auto unit : text) bytes.insert(bytes.end(), {std::uint8_t(unit & 0xff), std::uint8_t(unit >> 8)});
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline FakeRegistryValue reg_sz(std::u16string_view text, std::uint32_t type = 1) { return {type, utf16_bytes(text)}; }

// Keys by root and path; `queries` counts every RegQueryValueExW.
class FakeRegistry final : public audio::RegistryPort {
public:
    using Values = std::map<std::u16string, FakeRegistryValue>;
    // Paths and value names match exactly, case included, so a test must spell them as the code
    // under test does.
    std::map<std::pair<audio::RegistryRoot, std::string>, Values> keys;
    std::vector<std::string> opened;
    int queries = 0;

    void set(std::string key, std::u16string name, FakeRegistryValue value,
             audio::RegistryRoot root = audio::RegistryRoot::local_machine) {
        keys[{root, std::move(key)}][std::move(name)] = std::move(value);
    }

    std::expected<std::unique_ptr<audio::RegistryKey>, std::uint32_t> open_key_read(audio::RegistryRoot root,
                                                                                     std::string_view sub_key) override {
        // Noted before the lookup, so opens of absent keys are listed too.
        opened.emplace_back(sub_key);
        const auto found = keys.find({root, std::string(sub_key)});
        if (found == keys.end()) return std::unexpected(audio::kErrorFileNotFound);
        // The key refers to the map's own entry, which std::map keeps in place as others are
        // added. Values set later are therefore seen through an open key; the registry and the
        // entry must outlive it.
        return std::make_unique<Key>(*this, found->second);
    }

private:
    class Key final : public audio::RegistryKey {
    public:
        Key(FakeRegistry& owner, const Values& values) : owner_(owner), values_(values) {}
        audio::RegistryQuery query(std::u16string_view name, std::span<std::uint8_t> buffer) override {
            ++owner_.queries;
            const auto found = values_.find(std::u16string(name));
            if (found == values_.end()) return {audio::kErrorFileNotFound, 0, 0};
            const auto& value = found->second;
            const auto length = static_cast<std::uint32_t>(value.bytes.size());
            // A short buffer is left untouched and the answer carries the length needed.
            // reg_sz(u"AB") holds 4 + 2 = 6 bytes: a 4-byte buffer gets kErrorMoreData with 6, a
            // 6-byte one gets 0 with 6.
            if (buffer.size() < value.bytes.size()) return {audio::kErrorMoreData, value.type, length};
            std::copy(value.bytes.begin(), value.bytes.end(), buffer.begin());
            return {0, value.type, length};
        }

    private:
        FakeRegistry& owner_;
        const Values& values_;
    };
};

class FakeEnvironment final : public audio::EnvironmentPort {
public:
    audio::EnvironmentBlock block;
    audio::EnvironmentBlock environment_block() override { return block; }
};

enum class FileStep { write, move_replace, move_no_replace, copy, remove, read };

// Real files (the system's port); a step listed in `failures` fails once for
// a path ending in the given text. `log` lists every changing step.
class FailingFiles final : public audio::ApoFilePort {
public:
    struct Failure {
        FileStep step;
        // Compared with the end of the full path, and for moves and copies with the destination.
        // Empty text matches any path.
        std::string path_end;
        std::string message = "injected failure";
        // Only read() passes this on; the other steps report the message alone.
        bool not_found = false;
    };
    std::vector<Failure> failures;
    std::vector<std::string> log;
    std::map<std::string, std::string> final_paths;  // overrides for final_path

    audio::PathKind kind(const std::string& path, bool followed) override { return real_->kind(path, followed); }
    std::expected<std::string, audio::ApoFileError> read(const std::string& path) override {
        if (auto failure = take(FileStep::read, path))
            return std::unexpected(audio::ApoFileError{failure->not_found, failure->message});
        return real_->read(path);
    }
    std::expected<void, std::string> write(const std::string& path, std::string_view bytes) override {
        log.push_back("write " + tail(path));
        // The step is logged before this check, so a failed attempt shows in the log. On failure
        // the first half of the bytes still goes to the real port, 2 of 5 for instance, so the
        // caller has to cope with a partial file.
        if (auto failure = take(FileStep::write, path)) {
            (void)real_->write(path, bytes.substr(0, bytes.size() / 2));  // a torn write
            return std::unexpected(failure->message);
        }
        return real_->write(path, bytes);
    }
    std::expected<void, std::string> move_replace(const std::string& from, const std::string& to) override {
        log.push_back("replace " + tail(from) + " " + tail(to));
        if (auto failure = take(FileStep::move_replace, to)) return std::unexpected(failure->message);
        return real_->move_replace(from, to);
    }
    std::expected<void, std::string> move_no_replace(const std::string& from, const std::string& to) override {
        log.push_back("move " + tail(from) + " " + tail(to));
        if (auto failure = take(FileStep::move_no_replace, to)) return std::unexpected(failure->message);
        return real_->move_no_replace(from, to);
    }
    std::expected<void, std::string> copy_replace(const std::string& from, const std::string& to) override {
        log.push_back("copy " + tail(from) + " " + tail(to));
        if (auto failure = take(FileStep::copy, to)) return std::unexpected(failure->message);
        return real_->copy_replace(from, to);
    }
    std::expected<void, std::string> remove(const std::string& path) override {
        log.push_back("remove " + tail(path));
        if (auto failure = take(FileStep::remove, path)) return std::unexpected(failure->message);
        return real_->remove(path);
    }
    std::optional<std::string> final_path(const std::string& path) override {
        // Lets a test claim that a path resolves elsewhere without making a link on disk.
        if (auto found = final_paths.find(path); found != final_paths.end()) return found->second;
        return real_->final_path(path);
    }
    std::uint32_t process_id() override { return 4242; }

    // The writes, moves and copies since the last call.
    std::vector<std::string> take_log() { return std::exchange(log, {}); }

private:
    // Cuts at the last separator of either kind, so log entries do not depend on the folder:
    // C:\a/b.txt becomes b.txt.
    static std::string tail(const std::string& path) {
        const auto cut = path.find_last_of("\\/");
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }
    std::optional<Failure> take(FileStep step, const std::string& path) {
        for (auto it = failures.begin(); it != failures.end(); ++it) {
            if (it->step == step && path.ends_with(it->path_end)) {
                // Copied before the erase, which invalidates the iterator. Removing the entry
                // makes the failure happen once: a retry reaches the real file unless a second
                // matching entry is listed, and earlier entries are used first.
                auto failure = *it;
                failures.erase(it);
                return failure;
            }
        }
        return std::nullopt;
    }
    std::shared_ptr<audio::ApoFilePort> real_ = audio::system_apo_files();
};

class FakeShellOpen final : public audio::ShellOpenPort {
public:
    struct Call {
        std::string verb;
        std::string path;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    // ShellExecute reports success with a value above 32, so the default means the open worked; a
    // test sets 32 or less for a refusal.
    std::intptr_t result = 42;
    std::vector<std::string> program_files;

    std::intptr_t shell_execute(const std::string& verb, const std::string& path) override {
        calls.push_back({verb, path});
        return result;
    }
    std::vector<std::string> program_files_folders() override { return program_files; }
};

class FakeEndpoints final : public audio::PlaybackEndpointsPort {
public:
    // Starts as a successful, empty list; assign an unexpected EndpointFailure to make the listing
    // fail.
    std::expected<audio::EndpointList, audio::EndpointFailure> answer = audio::EndpointList{};
    std::expected<audio::EndpointList, audio::EndpointFailure> list_render_endpoints() override { return answer; }
};

struct FakeApo {
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    std::shared_ptr<FakeEnvironment> environment = std::make_shared<FakeEnvironment>();
    std::shared_ptr<FailingFiles> files = std::make_shared<FailingFiles>();
    std::shared_ptr<FakeShellOpen> shell = std::make_shared<FakeShellOpen>();
    std::shared_ptr<FakeEndpoints> endpoints = std::make_shared<FakeEndpoints>();

    audio::ApoPorts ports() const { return {registry, environment, files, shell, endpoints}; }
    // Equalizer APO's native key names `folder` as its install path.
    void install_at(const std::string& folder) {
        // Widens each char to one UTF-16 unit without decoding, so the folder must be plain ASCII.
        // A second call replaces the earlier path.
        registry->set("SOFTWARE\\EqualizerAPO", u"InstallPath", reg_sz(std::u16string(folder.begin(), folder.end())));
    }
};

}  // namespace pexlor::desktop::testing
