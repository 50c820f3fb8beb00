// The store-text reader and writer side by side with nlohmann::json's parse
// and dump of the same texts: the settings alone, and a store text whose
// settings carry 500 KB of undeclared values.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/settings_text.hpp"

namespace {

using namespace pexlor::core;

// Starts from the defaults and appends generated items until their compact dumps add up to at
// least extra_bytes, so the last item may overshoot. With 0 the loop never runs and history is an
// empty array.
Settings settings_with_extra(std::size_t extra_bytes) {
    Settings settings = default_settings();
    settings.activeProfileId = "loyw3v28-mv6o0b5b";
    settings.audio.customProfiles = {AudioCustomProfile{"Footsteps+", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}}};
    nlohmann::json items = nlohmann::json::array();
    std::size_t approx = 0;
    for (std::size_t i = 0; approx < extra_bytes; ++i) {
        // Each item mixes value kinds: escaped and non-ASCII text, unsigned, signed and floating
        // numbers, literals, an array and a nested object. Item 3, for example, has count 23757,
        // delta -3 and ratio 3/7.
        nlohmann::json item = {
            {"id", "item-" + std::to_string(i)},
            {"label", "A longer label with \"quotes\", a tab\tand \xc3\xa9 for item " + std::to_string(i)},
            {"count", i * 7919},
            {"delta", -static_cast<std::int64_t>(i)},
            {"ratio", static_cast<double>(i) / 7.0},
            {"flags", {true, false, nullptr}},
            {"point", {{"x", 0.25 * static_cast<double>(i)}, {"y", 1e-7 * static_cast<double>(i)}}},
        };
        // Counts the item before it is moved away. Separators between items and any indentation
        // are left out, so the finished text is longer than this sum.
        approx += item.dump().size();
        items.push_back(std::move(item));
    }
    settings.extra["history"] = std::move(items);
    return settings;
}

// Both readers get their input from here, so they parse identical bytes; write_ours times this
// whole function, including the small members around the settings.
std::string store_text(const Settings& settings) {
    json::Writer writer;
    writer.begin_object();
    writer.key("profiles");
    writer.begin_array();
    writer.end_array();
    writer.key("binds");
    writer.begin_array();
    writer.end_array();
    writer.key("settings");
    write_settings(writer, settings);
    writer.key("defaultsVersion");
    writer.unsigned_value(2);
    writer.end_object();
    return writer.take_text();
}

// What read_store_json does for this text: the root object, `settings` read
// as a record, the other members skipped.
bool read_store(std::string_view text, Settings& out) {
    json::Reader reader(text);
    if (!reader.begin_record("struct StoreData", true)) return false;
    std::string_view key;
    while (true) {
        // Three outcomes: no value means the read failed, false means the object has ended, and
        // true means key names a member whose value must be consumed before the next call.
        auto more = reader.next_key(key);
        if (!more) return false;
        if (!*more) break;
        if (key == "settings") {
            auto settings = read_settings(reader);
            if (!settings) return false;
            // Assigned at once, so a failure later in the text returns false with out already
            // changed. Without a settings member, out keeps its old value.
            out = std::move(*settings);
        } else if (!reader.skip_value()) {
            return false;
        }
    }
    return reader.end_object() && reader.finish();
}

// Built on the first call and then shared. The benchmarks call it while passing arguments, before
// the timed loop starts, so construction is not measured.
const Settings& small_settings() {
    static const Settings settings = settings_with_extra(0);
    return settings;
}
const Settings& large_settings() {
    static const Settings settings = settings_with_extra(500 * 1024);
    return settings;
}

// The text is made once outside the loop. Each pass reads into a new Settings, so its construction
// and destruction count towards the time.
void read_ours(benchmark::State& state, const Settings& settings) {
    const std::string text = store_text(settings);
    for (auto _ : state) {
        Settings out;
        if (!read_store(text, out)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

void write_ours(benchmark::State& state, const Settings& settings) {
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = store_text(settings);
        // Kept for the byte rate after the loop, where text no longer exists; the settings don't
        // change, so each pass gives the same size.
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Builds a generic JSON tree, whereas read_ours fills a typed Settings from the same text.
void parse_nlohmann(benchmark::State& state, const Settings& settings) {
    const std::string text = store_text(settings);
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void dump_nlohmann(benchmark::State& state, const Settings& settings) {
    // Parsed once before timing, so only the dump is measured. The byte rate uses the dump's own
    // length, with an indent of 2, not the length of the text parsed here.
    const auto value = nlohmann::json::parse(store_text(settings));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = value.dump(2);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Settings_ReadOurs(benchmark::State& state) { read_ours(state, small_settings()); }
void BM_Settings_ParseNlohmann(benchmark::State& state) { parse_nlohmann(state, small_settings()); }
void BM_Settings_WriteOurs(benchmark::State& state) { write_ours(state, small_settings()); }
void BM_Settings_DumpNlohmann(benchmark::State& state) { dump_nlohmann(state, small_settings()); }
void BM_Store500K_ReadOurs(benchmark::State& state) { read_ours(state, large_settings()); }
void BM_Store500K_ParseNlohmann(benchmark::State& state) { parse_nlohmann(state, large_settings()); }
void BM_Store500K_WriteOurs(benchmark::State& state) { write_ours(state, large_settings()); }
void BM_Store500K_DumpNlohmann(benchmark::State& state) { dump_nlohmann(state, large_settings()); }

BENCHMARK(BM_Settings_ReadOurs);
BENCHMARK(BM_Settings_ParseNlohmann);
BENCHMARK(BM_Settings_WriteOurs);
BENCHMARK(BM_Settings_DumpNlohmann);
// The large cases report microseconds; the small ones above keep the library's default of
// nanoseconds.
BENCHMARK(BM_Store500K_ReadOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store500K_ParseNlohmann)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store500K_WriteOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store500K_DumpNlohmann)->Unit(benchmark::kMicrosecond);

}  // namespace
