#pragma once
// Fakes for the updater's ports and a signing key made at test time: no
// private key is ever stored anywhere.
#include <sodium.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/shell/shell_ports.hpp"
#include "desktop/update/updater.hpp"

namespace pexlor::desktop::testing {

inline std::string base64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// An Ed25519 pair and the minisign files our tests need, written as the format says.
struct TestKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    std::string key_id;

    explicit TestKey(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(std::move(id)) {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_key, secret_key);
    }

    // The configuration's `pubkey`: Base64 of the whole public-key file.
    std::string pubkey() const {
        const std::string line = "Ed" + key_id + std::string(reinterpret_cast<const char*>(public_key), 32);
        return base64("untrusted comment: minisign public key test\n" + base64(line) + "\n");
    }

    std::string sign_raw(std::string_view message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key);
        return signature;
    }

    struct Lines {
        std::string untrusted = "untrusted comment: signature from test key";
        std::string signature_line;  // raw bytes: algorithm, key id, signature
        std::string trusted = "trusted comment: timestamp:1700000000\tfile:pexlor-setup.exe";
        std::string global;  // raw 64 bytes

        std::string file() const {
            return untrusted + "\n" + base64(signature_line) + "\n" + trusted + "\n" + base64(global) + "\n";
        }
    };

    // The four lines of a signature file, algorithm "Ed" (the bytes) or "ED" (their BLAKE2b-512).
    Lines sign_lines(std::string_view package, std::string_view algorithm = "ED") const {
        std::string signed_part(package);
        if (algorithm == "ED") {
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(package.data()),
                               package.size(), nullptr, 0);
            signed_part.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        }
        Lines lines;
        const auto signature = sign_raw(signed_part);
        lines.signature_line = std::string(algorithm) + key_id + signature;
        lines.global = sign_raw(signature + lines.trusted.substr(17));
        return lines;
    }

    // The release description's `signature`: Base64 of the whole signature file.
    std::string signature(std::string_view package, std::string_view algorithm = "ED") const {
        return base64(sign_lines(package, algorithm).file());
    }
};

// A small PE file: "MZ", the header offset at 0x3C, "PE\0\0" there.
inline std::string tiny_pe(std::size_t size = 256) {
    std::string bytes(size, '\0');
    bytes[0] = 'M', bytes[1] = 'Z', bytes[0x3C] = char(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    return bytes;
}

struct FakeResponse {
    int status = 200;
    std::optional<std::string> content_length;  // none: chunked
    std::vector<std::string> chunks;
    std::optional<std::string> transport_error;
    std::optional<std::string> location;
};

inline FakeResponse redirect(std::string location, int status = 302) {
    return FakeResponse{.status = status, .content_length = "0", .chunks = {}, .location = std::move(location)};
}

inline FakeResponse whole(std::string body, int status = 200) {
    FakeResponse response{.status = status, .content_length = std::to_string(body.size()), .chunks = {}};
    if (!body.empty()) response.chunks.push_back(std::move(body));
    return response;
}

// Answers by URL; an unknown URL is a transport failure. Records every request.
class FakeHttp final : public HttpClient {
public:
    std::map<std::string, FakeResponse> responses;
    std::vector<HttpGet> requests;
    // Chunks delivered in all (a stopped read delivers fewer).
    std::size_t chunks_delivered = 0;
    // The updater's clock: it moves only by `per_chunk` before each chunk arrives.
    std::chrono::steady_clock::time_point now{};
    std::chrono::milliseconds per_chunk{0};
    SteadyNow clock() {
        return [this] { return now; };
    }

    std::expected<void, std::string> get(const HttpGet& request, const HttpReceiver& receiver) override {
        requests.push_back(request);
        const auto found = responses.find(request.url);
        if (found == responses.end()) return std::unexpected("could not connect to " + request.url);
        const auto& response = found->second;
        if (response.transport_error) return std::unexpected(*response.transport_error);
        if (!receiver.head({response.status, response.content_length, response.location})) return {};
        for (const auto& chunk : response.chunks) {
            now += per_chunk;
            ++chunks_delivered;
            if (!receiver.body({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()})) return {};
        }
        return {};
    }
};

// One ordered journal of the installer, the exit and the events.
struct UpdateJournal {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
};

class FakeInstaller final : public InstallerPort {
public:
    explicit FakeInstaller(UpdateJournal& journal) : journal_(journal) {}
    std::optional<std::string> open_error;
    std::map<std::string, std::vector<std::uint8_t>> files;
    int folders = 0;
    // Runs while the installer is being opened, before the answer.
    std::function<void()> on_open;

    std::expected<std::string, std::string> make_private_folder() override {
        auto folder = "C:\\Temp\\pexlor-update-" + std::to_string(++folders);
        journal_.add("folder " + folder);
        return folder;
    }
    std::expected<void, std::string> write_new_file(const std::string& path,
                                                    std::span<const std::uint8_t> bytes) override {
        if (files.contains(path)) return std::unexpected("the file exists");
        files[path].assign(bytes.begin(), bytes.end());
        journal_.add("write " + path);
        return {};
    }
    std::string system_folder() override { return "C:\\Windows\\system32"; }
    std::expected<void, std::string> open(const std::string& file, const std::string& parameters) override {
        journal_.add("open " + file + " " + parameters);
        if (on_open) on_open();
        if (open_error) return std::unexpected(*open_error);
        return {};
    }

private:
    UpdateJournal& journal_;
};

class FakeExit final : public UpdateExit {
public:
    explicit FakeExit(UpdateJournal& journal) : journal_(journal) {}
    void prepare() override { journal_.add("prepare"); }
    void resume() override { journal_.add("resume"); }
    void exit(int code) override { journal_.add("exit " + std::to_string(code)); }

private:
    UpdateJournal& journal_;
};

// Events go to the journal as `event <name> <compact payload>`; tasks wait until run_tasks.
class RecordingApp final : public AppHandle {
public:
    explicit RecordingApp(UpdateJournal& journal) : journal_(journal) {}
    void emit(std::string_view event, const nlohmann::json& payload) override {
        journal_.add("event " + std::string(event) + " " + payload.dump());
    }
    void emit_text(std::string_view event, std::string json_text) override {
        journal_.add("event " + std::string(event) + " " + json_text);
    }
    void request_exit(int code) override { journal_.add("request_exit " + std::to_string(code)); }
    void spawn_task(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    void open_settings_window() override {}

    std::size_t pending_tasks() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Runs the oldest waiting task; false when none waits.
    // A task left waiting holds the handle that holds it: tests drop them at the end.
    void drop_tasks() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(tasks_);
        }
    }
    bool run_one_task() {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }

private:
    UpdateJournal& journal_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace pexlor::desktop::testing
