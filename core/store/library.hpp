#pragma once
// Looking up, storing and removing profiles and binds in the open store,
// and choosing the active profile. Ids compare byte for byte; the first
// match in list order wins. Memory only: saving, asset files and telling
// the overlay are the callers' work.
#include <cstddef>
#include <string_view>

#include "core/store/store_data.hpp"
#include "core/store/store_file.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core {

const Profile* find_profile(const StoreData& data, std::string_view id);
const Bind* find_bind(const StoreData& data, std::string_view id);
// The profile named by activeProfileId, else the first one, else none.
const Profile* active_profile(const StoreData& data);

// Stamps updatedAt (and createdAt when it is 0) with now, then replaces the
// first record of that id or appends; gives the stored record's index.
std::size_t upsert_profile(Store& store, Profile profile, const StorePorts& ports = system_store_ports());
std::size_t upsert_bind(Store& store, Bind bind, const StorePorts& ports = system_store_ports());

// Removes every profile of that id; an activeProfileId equal to it moves to
// the first profile left (none when the list is empty).
void remove_profile(Store& store, std::string_view id);
void remove_bind(Store& store, std::string_view id);
// Only an id that some profile has becomes active.
void set_active_profile(Store& store, std::string_view id);

}  // namespace pexlor::core
