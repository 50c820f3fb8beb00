#pragma once
// One request of the page as the host hands it to the dispatcher.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

class Shell;
class AppHandle;
class ShellServices;

struct CommandAnswer {
    bool rejected = false;
    nlohmann::json value;
    // The value already encoded as compact JSON (a large answer built as
    // text, in the pieces it was built from); when set, `value` is null.
    std::optional<TextPieces> value_text;
    // For a whole state (state_get): the keys of the profiles it holds in
    // full, which the asking page's stream need not send again.
    std::optional<std::vector<std::string>> profile_keys;

    // The value, decoded from its text when it came as one.
    nlohmann::json decoded() const;
};

// Answers a request exactly once: the first resolve or reject is delivered,
// any later one is dropped, so a handler cannot answer twice by mistake.
class Responder {
public:
    using Deliver = std::function<void(CommandAnswer)>;

    explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}

    void resolve(nlohmann::json value) { answer({false, std::move(value)}); }
    void resolve_text(TextPieces json_text) { answer({false, nullptr, std::move(json_text)}); }
    void resolve_state(TextPieces json_text, std::vector<std::string> profile_keys) {
        answer({false, nullptr, std::move(json_text), std::move(profile_keys)});
    }
    void reject(nlohmann::json value) { answer({true, std::move(value)}); }
    bool answered() const { return answered_; }

private:
    void answer(CommandAnswer answer) {
        if (answered_) return;
        answered_ = true;
        if (deliver_) deliver_(std::move(answer));
    }

    Deliver deliver_;
    bool answered_ = false;
};

struct CommandRequest {
    std::string name;
    // The JSON arguments as parsed from the page: integers and floats stay apart.
    nlohmann::json arguments;
    Responder responder;
    std::shared_ptr<AppHandle> app;
    // The registered shared state; null when none is.
    std::shared_ptr<Shell> shell;
    // The system services; a request without them is rejected.
    std::shared_ptr<ShellServices> services;
};

}  // namespace pexlor::desktop
