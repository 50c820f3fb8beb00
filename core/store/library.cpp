/*
 * Finds, stores and removes profiles and binds in the store's in-memory lists, with shared
 * templates doing the work for both record types. Only profiles have an active choice, so removing
 * one also has to repair activeProfileId, while removing a bind ends with the list.
 */
#include "core/store/library.hpp"

#include <algorithm>

#include "core/store/record_id.hpp"

namespace pexlor::core {

namespace {

// The result points into the list itself, so it must not be kept across an insertion or removal.
template <class Record>
const Record* find_by_id(const std::vector<Record>& list, std::string_view id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const Record& record) { return record.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// A match is overwritten whole and keeps its place in the list. The stored createdAt is not
// consulted: with now at 500, an incoming record whose createdAt is 0 gets 500 even if the one it
// replaces had 100.
template <class Record>
std::size_t upsert(std::vector<Record>& list, Record record, std::uint64_t now) {
    record.updatedAt = now;
    if (record.createdAt == 0) record.createdAt = now;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Record& stored) { return stored.id == record.id; });
    if (found != list.end()) {
        *found = std::move(record);
        return static_cast<std::size_t>(found - list.begin());
    }
    list.push_back(std::move(record));
    return list.size() - 1;
}

template <class Record>
void remove_all(std::vector<Record>& list, std::string_view id) {
    std::erase_if(list, [&](const Record& record) { return record.id == id; });
}

}  // namespace

const Profile* find_profile(const StoreData& data, std::string_view id) { return find_by_id(data.profiles.items(), id); }

const Bind* find_bind(const StoreData& data, std::string_view id) { return find_by_id(data.binds, id); }

// An activeProfileId that matches no profile is treated like an unset one, and the stored id is
// left unchanged.
const Profile* active_profile(const StoreData& data) {
    if (data.settings.activeProfileId)
        if (const Profile* active = find_profile(data, *data.settings.activeProfileId)) return active;
    return data.profiles.empty() ? nullptr : &data.profiles.front();
}

std::size_t upsert_profile(Store& store, Profile profile, const StorePorts& ports) {
    return upsert(store.data.profiles.edit(), std::move(profile), now_ms(ports));
}

std::size_t upsert_bind(Store& store, Bind bind, const StorePorts& ports) {
    return upsert(store.data.binds, std::move(bind), now_ms(ports));
}

void remove_profile(Store& store, std::string_view id_view) {
    const std::string id(id_view);  // the view may point into a record being removed
    remove_all(store.data.profiles.edit(), id);
    auto& active = store.data.settings.activeProfileId;
    // The removal has already happened, so front() below is a remaining profile. Removing a
    // profile that was not active leaves the choice alone.
    if (!active || *active != id) return;
    if (store.data.profiles.empty()) active.reset();
    else active = store.data.profiles.front().id;
}

// The id is copied because erase_if moves records about while the predicate still compares against
// it.
void remove_bind(Store& store, std::string_view id) { remove_all(store.data.binds, std::string(id)); }

void set_active_profile(Store& store, std::string_view id) {
    if (find_profile(store.data, id)) store.data.settings.activeProfileId = std::string(id);
}

}  // namespace pexlor::core
