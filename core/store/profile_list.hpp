#pragma once
// The library's profiles with a revision that every change takes anew, so a
// reader that kept something made from the list (the encoded texts of a
// snapshot) knows without comparing megabytes of pixels whether the list is
// still the one it read. Reading is open; every way to change the list goes
// through edit() or the members below, each of which takes a new revision.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/store/records.hpp"

namespace pexlor::core {

// A revision no list of this process has had before; never 0.
std::uint64_t next_profile_list_revision();

class ProfileList {
public:
    using value_type = Profile;
    using const_iterator = std::vector<Profile>::const_iterator;
    using iterator = const_iterator;  // reading only: edit() is the way to change
    using size_type = std::size_t;

    ProfileList() = default;
    explicit ProfileList(std::vector<Profile> items) : items_(std::move(items)), revision_(fresh_revision()) {}
    ProfileList(std::initializer_list<Profile> items) : ProfileList(std::vector<Profile>(items)) {}
    // A copy holds what the original holds, so it may share its revision.
    ProfileList(const ProfileList&) = default;
    ProfileList& operator=(const ProfileList&) = default;
    ProfileList(ProfileList&& other) noexcept
        : items_(std::move(other.items_)), revision_(std::exchange(other.revision_, 0)) {
        other.items_.clear();
    }
    ProfileList& operator=(ProfileList&& other) noexcept {
        if (this == &other) return *this;
        items_ = std::move(other.items_);
        other.items_.clear();
        revision_ = std::exchange(other.revision_, 0);
        return *this;
    }

    ProfileList& operator=(std::vector<Profile> items) {
        edit() = std::move(items);
        return *this;
    }
    ProfileList& operator=(std::initializer_list<Profile> items) { return *this = std::vector<Profile>(items); }

    // 0 for an empty list that was never changed.
    std::uint64_t revision() const { return revision_; }

    const std::vector<Profile>& items() const { return items_; }
    operator const std::vector<Profile>&() const { return items_; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Profile* data() const { return items_.data(); }
    const Profile& operator[](std::size_t index) const { return items_[index]; }
    const Profile& at(std::size_t index) const { return items_.at(index); }
    const Profile& front() const { return items_.front(); }
    const Profile& back() const { return items_.back(); }

    // The list to change. The revision is taken now: keep the reference only
    // for the change at hand, under the same hold of the store.
    std::vector<Profile>& edit() {
        revision_ = fresh_revision();
        return items_;
    }
    void push_back(Profile profile) { edit().push_back(std::move(profile)); }

    friend bool operator==(const ProfileList& a, const ProfileList& b) { return a.items_ == b.items_; }
    friend bool operator==(const ProfileList& a, const std::vector<Profile>& b) { return a.items_ == b; }

private:
    static std::uint64_t fresh_revision() { return next_profile_list_revision(); }

    std::vector<Profile> items_;
    std::uint64_t revision_ = 0;
};

}  // namespace pexlor::core
