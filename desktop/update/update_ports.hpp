#pragma once
// What the updater needs of the system: an HTTP client, the installer's
// start, and the program's orderly exit around it. The program gives it
// WinHTTP and the shell's open verb (win32/); tests give it fakes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pexlor::desktop {

struct HttpGet {
    std::string url;
    std::string accept;  // the Accept header
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::milliseconds read_timeout{60'000};
};

struct HttpHead {
    int status = 0;
    std::optional<std::string> content_length;  // the header's text, when sent
    std::optional<std::string> location;        // the same; a client follows no redirect itself
};

// Either callback returns false to stop reading; get then succeeds (the
// caller knows why it stopped).
struct HttpReceiver {
    std::function<bool(const HttpHead&)> head;
    std::function<bool(std::span<const std::uint8_t>)> body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // One GET: the head, then the body in chunks; a redirect is answered as
    // it comes, never followed. The error is the transport's text.
    virtual std::expected<void, std::string> get(const HttpGet& request, const HttpReceiver& receiver) = 0;
};

class InstallerPort {
public:
    virtual ~InstallerPort() = default;
    // A new folder under the temporary folder that only this user can open; its path.
    virtual std::expected<std::string, std::string> make_private_folder() = 0;
    // Creates `path` (failing when anything is there) holding exactly `bytes`.
    virtual std::expected<void, std::string> write_new_file(const std::string& path,
                                                            std::span<const std::uint8_t> bytes) = 0;
    // The Windows system folder, where msiexec.exe lives.
    virtual std::string system_folder() = 0;
    // The shell's "open" verb on `file` with `parameters`; returns once started.
    virtual std::expected<void, std::string> open(const std::string& file, const std::string& parameters) = 0;
};

// The program's side of an install: leave in order before the installer
// runs, and come back when it cannot start.
class UpdateExit {
public:
    virtual ~UpdateExit() = default;
    // Sets quitting, saves the store, runs the shutdown clean-up.
    virtual void prepare() = 0;
    // Undoes prepare as start-up does: quitting cleared, pointer, audio include and capture back.
    virtual void resume() = 0;
    virtual void exit(int code) = 0;
};

}  // namespace pexlor::desktop
