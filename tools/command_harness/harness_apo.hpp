#pragma once
// The harness's Equalizer APO: a registry that names the folder a test
// gives ({"apoInstall": folder}) as the install path, real files, and a
// shell that prints each action ({"shellOpen": {...}}) and succeeds, with the
// Program Files folder a test gives ({"programFiles": folder}).
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/audio/apo_ports.hpp"

namespace pexlor::tools {

class HarnessApo {
public:
    explicit HarnessApo(std::function<void(const nlohmann::json&)> print);

    desktop::audio::ApoPorts ports() const { return ports_; }
    void set_install(std::string folder);
    void set_program_files(std::string folder);

    struct State;

private:
    std::shared_ptr<State> state_;
    desktop::audio::ApoPorts ports_;
};

}  // namespace pexlor::tools
