#pragma once
// One counted reference to a COM object, given back when it goes.
#include <unknwn.h>

namespace pexlor::desktop::audio {

template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    // For the call that hands out the object; any earlier one is released.
    T** out() {
        reset();
        return &object_;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

}  // namespace pexlor::desktop::audio
