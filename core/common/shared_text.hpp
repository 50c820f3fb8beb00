#pragma once
// An immutable text that copies share. A frame's Base64 runs to hundreds of
// kilobytes and the largest animation to 70 MB: the store's records and the
// page's profile texts hold the same pixels, and share them instead of each
// keeping its own copy. Reads as a const std::string; it is only ever replaced.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pexlor::core {

class SharedText {
public:
    SharedText() = default;
    // Implicit both ways: a record's text is read and assigned as a string.
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : no_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return !text_; }
    const char* data() const { return str().data(); }
    // The string itself, for a holder that keeps it alive; null when empty.
    const std::shared_ptr<const std::string>& shared() const { return text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    static const std::string& no_text() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> text_;
};

}  // namespace pexlor::core
