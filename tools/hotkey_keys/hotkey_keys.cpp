/*
 * Asks a parser passed in about each candidate key under all sixteen modifier sets and condenses
 * the answers into a JSON table, then into a script. verdict_of() reduces one key's sixteen
 * answers to a simple rule or throws; hotkey_keys_json() merges those rules and insists that the
 * typing keys agree on one unlocking set; hotkey_keys_script() lays the table out as text. A set
 * of modifiers travels through these functions as an unsigned in which bit i stands for
 * kModifiers[i]. Those are not the parser's own bits, which bits_of() supplies.
 */
#include "tools/hotkey_keys/hotkey_keys.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/fixture_writer/frozen_script.hpp"

namespace pexlor::tools {

namespace {

struct Modifier {
    std::string_view word;  // as the recorder writes it
    std::uint32_t bit;      // what the parser must make of it
};

// The order counts twice: it is the order of the words in the hotkey text, and it numbers the bits
// of a set. Ctrl is bit 0 and Shift bit 2, so set 5 is Ctrl with Shift.
constexpr std::array<Modifier, 4> kModifiers = {{
    {"Ctrl", overlay::kModControl},
    {"Alt", overlay::kModAlt},
    {"Shift", overlay::kModShift},
    {"Super", overlay::kModWin},
}};
// 1 << 4 = 16 sets, from 0 (nothing held) to 15 (all four held).
constexpr unsigned kModifierSets = 1u << kModifiers.size();

struct Candidate {
    std::string key;   // KeyboardEvent.key
    std::string name;  // the key's part of the hotkey text
};

// Every key the recorder can name, registrable or not, so that a key the
// parser learns to register shows up in the table.
std::vector<Candidate> candidates() {
    std::vector<Candidate> out;
    // "a" and "A" are separate key values with the same name "A", so the parser is asked about
    // that name twice and each value gets its own entry.
    for (char c = 'a'; c <= 'z'; ++c) out.push_back({std::string(1, c), std::string(1, static_cast<char>(c - 'a' + 'A'))});
    for (char c = 'A'; c <= 'Z'; ++c) out.push_back({std::string(1, c), std::string(1, c)});
    for (char c = '0'; c <= '9'; ++c) out.push_back({std::string(1, c), std::string(1, c)});
    for (int n = 1; n <= 99; ++n) {
        std::string name(1, 'F');
        name.append(std::to_string(n));
        out.push_back({name, name});
    }
    const std::array<std::pair<std::string_view, std::string_view>, 16> named = {{
        {" ", "Space"},
        {"ArrowUp", "Up"},
        {"ArrowDown", "Down"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"Enter", "Return"},
        {"CapsLock", "Capslock"},
        {"Tab", "Tab"},
        {"Backspace", "Backspace"},
        {"Delete", "Delete"},
        {"Home", "Home"},
        {"End", "End"},
        {"PageUp", "PageUp"},
        {"PageDown", "PageDown"},
        {"Insert", "Insert"},
        {"PrintScreen", "PrintScreen"},
    }};
    for (const auto& [key, name] : named) out.push_back({std::string(key), std::string(name)});
    // The rest of printable ASCII. Letters and digits are skipped because they are already in the
    // list, and a repeated candidate would be printed twice in the script; the space comes in
    // above under its word.
    for (char c = '!'; c <= '~'; ++c) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit) out.push_back({std::string(1, c), std::string(1, c)});
    }
    return out;
}

// The text the recorder writes for `name` with the modifiers of `set` held.
std::string hotkey_text(unsigned set, const std::string& name) {
    // Set 5 with "K" gives "Ctrl+Shift+K"; set 0 gives plain "K".
    std::string text;
    for (std::size_t i = 0; i < kModifiers.size(); ++i)
        if (set & (1u << i)) text += std::string(kModifiers[i].word) + "+";
    return text + name;
}

// Translates a set into the parser's modifier bits, to compare with what it parsed.
std::uint32_t bits_of(unsigned set) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kModifiers.size(); ++i)
        if (set & (1u << i)) bits |= kModifiers[i].bit;
    return bits;
}

// The defaults describe a key that no set registers. `unlocking` stays 0 unless `typing` is true.
struct Verdict {
    bool registers = false;    // with some set of modifiers
    bool typing = false;       // only with one of `unlocking` held
    unsigned unlocking = 0;    // a set of modifiers, as `hotkey_text` takes it
};

Verdict verdict_of(const Candidate& candidate, const HotkeyParser& parse) {
    std::array<bool, kModifierSets> registers{};
    // The key code of the first set that registers; later sets must give the same one, since the
    // table has one name for one key.
    std::optional<std::uint32_t> code;
    for (unsigned set = 0; set < kModifierSets; ++set) {
        const std::string text = hotkey_text(set, candidate.name);
        const auto parsed = parse(text);
        registers[set] = parsed.has_value();
        if (!parsed) continue;
        if (parsed->modifiers != bits_of(set)) throw std::runtime_error(text + " parses to other modifiers");
        if (code && *code != parsed->key) throw std::runtime_error(text + " parses to another key");
        code = parsed->key;
    }
    Verdict verdict;
    verdict.registers = code.has_value();
    if (!verdict.registers) return verdict;
    // Set 0 is the bare key. If the parser refuses it but takes some other set, the key counts as
    // typing, and only the single-modifier sets 1, 2, 4 and 8 decide which modifiers unlock it.
    verdict.typing = !registers[0];
    if (verdict.typing)
        for (unsigned i = 0; i < kModifiers.size(); ++i)
            if (registers[1u << i]) verdict.unlocking |= 1u << i;
    // Checks the rule against all sixteen answers, as single modifiers alone could mislead. If
    // sets 1 and 2 register, `unlocking` is 3: set 5 must then register (5 & 3 = 1) and set 4 must
    // not. A key taken only with Ctrl+Alt leaves `unlocking` at 0, so set 3 breaks the rule and
    // throws.
    for (unsigned set = 0; set < kModifierSets; ++set) {
        const bool expected = !verdict.typing || (set & verdict.unlocking) != 0;
        if (registers[set] != expected)
            throw std::runtime_error(hotkey_text(set, candidate.name) + ": the parser's answer is no rule of the table");
    }
    return verdict;
}

nlohmann::json words_of(unsigned set) {
    nlohmann::json words = nlohmann::json::array();
    for (std::size_t i = 0; i < kModifiers.size(); ++i)
        if (set & (1u << i)) words.push_back(std::string(kModifiers[i].word));
    return words;
}

}  // namespace

nlohmann::json hotkey_keys_json(const HotkeyParser& parse) {
    nlohmann::json keys = nlohmann::json::object();
    // Empty until the first typing key sets it; if there is none, the table gets an empty word
    // list.
    std::optional<unsigned> typing_modifiers;
    for (const Candidate& candidate : candidates()) {
        const Verdict verdict = verdict_of(candidate, parse);
        if (!verdict.registers) continue;
        if (verdict.typing) {
            if (typing_modifiers && *typing_modifiers != verdict.unlocking)
                throw std::runtime_error(candidate.name + " needs other modifiers than the other typing keys");
            typing_modifiers = verdict.unlocking;
        }
        keys[candidate.key] = {{"name", candidate.name}, {"typing", verdict.typing}};
    }
    return {{"modifiers", words_of(kModifierSets - 1)},
            {"typingModifiers", words_of(typing_modifiers.value_or(0))},
            {"keys", std::move(keys)}};
}

std::string hotkey_keys_script(const HotkeyParser& parse) {
    // The JSON object sorts its keys, so the order of the lines has to come from a second walk
    // over the candidates.
    const nlohmann::json table = hotkey_keys_json(parse);
    // One key a line, in the order the candidates come: a regenerated file
    // then shows the keys that changed.
    std::string keys;
    for (const Candidate& candidate : candidates()) {
        // Keys that never register are absent, and operator[] on a const object needs an existing
        // key, so this check must come first.
        if (!table["keys"].contains(candidate.key)) continue;
        // The comma goes before each entry but the first, which leaves none after the last.
        keys += keys.empty() ? "\n" : ",\n";
        // dump() also quotes and escapes the key, which the quote and backslash candidates need.
        keys += "      " + nlohmann::json(candidate.key).dump() + ": " + table["keys"][candidate.key].dump();
    }
    const std::string value = "{\n"
                              "    \"modifiers\": " + table["modifiers"].dump() + ",\n"
                              "    \"typingModifiers\": " + table["typingModifiers"].dump() + ",\n"
                              "    \"keys\": {" + keys + "\n"
                              "    }\n"
                              "  }";
    return frozen_global_script("hotkey_keys", "the overlay's hotkey parser", "HotkeyKeys", value);
}

}  // namespace pexlor::tools
