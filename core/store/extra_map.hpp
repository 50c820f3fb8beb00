#pragma once
// The catch-all of a settings section: the members of its object that the
// record does not declare, by key in ascending byte order, each key once.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::core {

using ExtraMap = std::map<std::string, nlohmann::json>;

}  // namespace pexlor::core
