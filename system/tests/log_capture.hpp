#pragma once
// Collects what one log target writes while the capture lives, at every
// level: the target is opened to trace and set back afterwards.
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include "system/log/logging.hpp"

namespace pexlor::system::testing {

class LogCapture {
public:
    explicit LogCapture(std::string_view target)
        : logger_(pexlor::log::logger(target)),
          sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)),
          previous_level_(logger_->level()) {
        // "\n" on both builds; Windows' default is "\r\n".
        sink_->set_formatter(std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, "\n"));
        logger_->sinks().push_back(sink_);
        logger_->set_level(spdlog::level::trace);
    }
    ~LogCapture() {
        std::erase(logger_->sinks(), std::shared_ptr<spdlog::sinks::sink>(sink_));
        logger_->set_level(previous_level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // One "level message" line per record.
    std::string text() const { return stream_.str(); }
    // Only the lines of warnings.
    std::string warnings() const {
        std::string kept;
        std::istringstream lines(stream_.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("warning ")) kept += line + "\n";
        return kept;
    }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    spdlog::level::level_enum previous_level_;
};

}  // namespace pexlor::system::testing
