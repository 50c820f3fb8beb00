#pragma once
// Where a sound's bytes come from: a clip in memory or a file, read piece by
// piece so a long file is never held whole.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pexlor::desktop::sound {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; fewer bytes at the end (or on a read error).
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// The bytes must outlive the source.
std::unique_ptr<ByteSource> memory_source(std::span<const std::uint8_t> bytes);
// `path` is UTF-8; the error is the system's reason.
std::expected<std::unique_ptr<ByteSource>, std::string> open_file_source(std::string_view path);

// Reads a source front to back.
class SourceCursor {
public:
    explicit SourceCursor(ByteSource& source, std::uint64_t at = 0) : source_(&source), at_(at) {}
    std::size_t read(std::span<std::uint8_t> out) {
        const std::size_t got = source_->read_at(at_, out);
        at_ += got;
        return got;
    }
    std::uint64_t position() const { return at_; }

private:
    ByteSource* source_;
    std::uint64_t at_;
};

}  // namespace pexlor::desktop::sound
