/*
 * Gathers what the store file holds in one value; built without arguments it has no binds, default
 * settings and version 0.
 */
#pragma once
// The root of the store file.
#include <cstdint>
#include <vector>

#include "core/store/profile_list.hpp"
#include "core/store/records.hpp"
#include "core/store/settings.hpp"

namespace pexlor::core {

struct StoreData {
    ProfileList profiles;
    std::vector<Bind> binds;
    Settings settings = default_settings();
    std::uint32_t defaultsVersion = 0;

    friend bool operator==(const StoreData&, const StoreData&) = default;
};

}  // namespace pexlor::core
