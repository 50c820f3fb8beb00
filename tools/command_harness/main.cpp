/*
 * Prints the command table for --commands, refuses other arguments with exit code 2, and with none
 * sets up logging before it runs the harness on the standard streams.
 */
#include <iostream>
#include <string_view>

#include "system/log/logging.hpp"
#include "tools/command_harness/harness.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--commands") {
        std::cout << pexlor::tools::command_table_json().dump() << '\n';
        return 0;
    }
    if (argc != 1) {
        std::cerr << "usage: command_harness [--commands] < lines.jsonl\n";
        return 2;
    }
    pexlor::log::init_logging_from_environment();
    return pexlor::tools::run_command_harness(std::cin, std::cout);
}
