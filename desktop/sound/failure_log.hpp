#pragma once
// Each distinct failure of the sound output logged once: a device that keeps
// failing the same way would otherwise log it for every sound, and one that
// fails another way says so. Not for several threads at once.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "system/log/logging.hpp"

namespace pexlor::desktop::sound {

class FailureLog {
public:
    void warn(std::string_view what, const std::string& text) {
        std::string line = std::string(what) + ": " + text;
        if (std::ranges::find(seen_, line) != seen_.end()) return;
        if (seen_.size() == kKept) seen_.erase(seen_.begin());
        seen_.push_back(line);
        log::logger("pexlor_desktop::sound")->warn("{}", line);
    }

private:
    static constexpr std::size_t kKept = 16;
    std::vector<std::string> seen_;
};

}  // namespace pexlor::desktop::sound
