#pragma once
// The updater's system failures as the user reads them: what could not be
// done, why when we know it, then the system's code.
#include <cstdint>
#include <string>
#include <string_view>

namespace pexlor::desktop {

// What the updater was doing when a system call failed it.
enum class UpdateStep {
    read_address,       // the URL could not be taken apart
    prepare_request,    // a session, a request or one of its options
    reach_server,       // connecting and sending the request
    await_answer,       // waiting for the answer's head
    read_answer,        // reading the answer's head
    receive_data,       // reading the answer's body
    make_folder,        // the installer's private temporary folder
    write_installer,    // the installer file in it
};

// "the connection to the update server broke off: the connection timed out
// (0x8007274C)". The reason is ours for the codes a user meets most, else
// the system's message; "...: 0x8007274C" when there is neither.
std::string update_failure(UpdateStep step, std::string_view system_message, std::uint32_t code);

}  // namespace pexlor::desktop
