#pragma once
// The command harness: one JSON object per input line, one per output line.
#include <istream>
#include <ostream>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

// The dispatcher's table: command name -> [[key, kind], ...] in reading order.
nlohmann::json command_table_json();

// Runs the harness until the end of `input`, then quits through the tray and
// returns the exit code the quit path asked for.
int run_command_harness(std::istream& input, std::ostream& output);

}  // namespace pexlor::tools
