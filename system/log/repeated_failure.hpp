#pragma once
// A failure that repeats is worth one message when it starts, not one on
// every try: a window presented each pass or a capture retried every second
// would otherwise fill the log with the same line. `Key` is what makes two
// failures the same one: the error's text, or nothing beyond the place that
// failed when its text carries a detail that moves (a size being dragged).
// Not for several threads at once.
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace pexlor::log {

template <class Key = std::string>
class RepeatedFailure {
public:
    // True when `key` is not the failure recorded last: worth a message.
    bool failed(const Key& key) {
        if (last_ == key) return false;
        last_ = key;
        return true;
    }
    // Forgets the last failure (it went right, or stopped mattering):
    // whatever fails next is worth a message, the same failure too.
    void clear() { last_.reset(); }
    // A failure recorded and not cleared since.
    bool failing() const { return last_.has_value(); }

    // An outcome: a failure as failed(error), a success as clear().
    template <class T>
    bool record(const std::expected<T, Key>& outcome) {
        if (outcome) {
            clear();
            return false;
        }
        return failed(outcome.error());
    }

private:
    std::optional<Key> last_;
};

}  // namespace pexlor::log
