/*
 * Builds the one-line text a user sees when a system call fails the updater. The step selects a
 * sentence from one table, and the code selects a plain reason from another. If the code is not
 * listed there, the system's own message is used. Both lookups are linear searches over
 * compile-time arrays, so no state is kept between calls.
 */
#include "desktop/update/update_failures.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "system/common/system_error.hpp"

namespace pexlor::desktop {
namespace {

// Each UpdateStep needs a row here: a step without one compiles, but look_up then gives an empty
// text and the message starts with a bare colon.
constexpr std::array<std::pair<UpdateStep, std::string_view>, 8> kStepSentences{{
    {UpdateStep::read_address, "the update address could not be read"},
    {UpdateStep::prepare_request, "Windows could not prepare a connection to the update server"},
    {UpdateStep::reach_server, "the update server could not be reached"},
    {UpdateStep::await_answer, "the update server did not answer"},
    {UpdateStep::read_answer, "the update server's answer could not be read"},
    {UpdateStep::receive_data, "the connection to the update server broke off"},
    {UpdateStep::make_folder, "no temporary folder could be made for the installer"},
    {UpdateStep::write_installer, "the installer could not be saved in the temporary folder"},
}};

// WinHTTP's and Winsock's codes as HRESULTs; Wine has no messages for them.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 11> kKnownReasons{{
    {0x80072EE2, "the connection timed out"},                              // ERROR_WINHTTP_TIMEOUT
    {0x8007274C, "the connection timed out"},                              // WSAETIMEDOUT
    {0x80072EE7, "the server's name was not found"},  // ERROR_WINHTTP_NAME_NOT_RESOLVED
    {0x80072AF9, "the server's name was not found"},  // WSAHOST_NOT_FOUND
    {0x80072EFD, "no connection could be made"},                           // ERROR_WINHTTP_CANNOT_CONNECT
    {0x8007274D, "the server refused the connection"},                     // WSAECONNREFUSED
    {0x80072EFE, "the connection was closed"},                             // ERROR_WINHTTP_CONNECTION_ERROR
    {0x80072746, "the connection was closed"},                             // WSAECONNRESET
    {0x80072F8F, "a secure connection could not be set up"},               // ERROR_WINHTTP_SECURE_FAILURE
    {0x80072F7D, "a secure connection could not be set up"},               // ERROR_WINHTTP_SECURE_CHANNEL_ERROR
    {0x80070070, "the disk is full"},                                      // ERROR_DISK_FULL
}};

// Compares the key with each row's first member and returns the second of the first match. A
// missing key gives an empty view, which the caller takes as "not known".
template <typename Table, typename Key>
std::string_view look_up(const Table& table, const Key& key) {
    const auto found = std::ranges::find(table, key, &Table::value_type::first);
    return found == table.end() ? std::string_view{} : found->second;
}

}  // namespace

// For receive_data and 0x8007274C the sentence is "the connection to the update server broke off"
// and the reason "the connection timed out", whatever system_message holds. For an unlisted code
// system_message is handed on, even when it is empty.
std::string update_failure(UpdateStep step, std::string_view system_message, std::uint32_t code) {
    const auto known = look_up(kKnownReasons, code);
    return fmt::format("{}: {}", look_up(kStepSentences, step),
                       system::describe_system_error(known.empty() ? system_message : known, code));
}

}  // namespace pexlor::desktop
