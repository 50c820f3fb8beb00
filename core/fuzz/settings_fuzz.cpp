// The settings reader against the writer: whatever reads must write a text
// that reads back as the same record and writes the same text again; the
// plain value reader must agree with the compact writer the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/settings_text.hpp"

namespace {

using namespace pexlor::core;

json::Result<Settings> read_whole(std::string_view text) {
    json::Reader reader(text);
    auto settings = read_settings(reader);
    if (settings) {
        if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    }
    return settings;
}

std::string write(const Settings& settings) {
    json::Writer writer;
    write_settings(writer, settings);
    return writer.take_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto settings = read_whole(text)) {
        const std::string written = write(*settings);
        auto back = read_whole(written);
        if (!back || !(*back == *settings) || write(*back) != written) std::abort();
    }

    if (auto value = json::parse_value(text)) {
        const std::string written = json::to_text(*value);
        auto back = json::parse_value(written);
        if (!back || json::to_text(*back) != written) std::abort();
    }
    return 0;
}
