/*
 * Cleans the name of a shared crosshair; trimming comes before the cut, so leading white space
 * uses up none of the 100 scalars.
 */
#include "core/share/share_name.hpp"

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::core {
namespace {

constexpr std::size_t max_share_name_scalars = 100;

}  // namespace

std::string sanitize_share_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) return "Shared crosshair";
    return std::string(first_scalars(trimmed, max_share_name_scalars));
}

}  // namespace pexlor::core
