/*
 * Serves bytes by offset from a span in memory or from an open file. The caller names the offset
 * on each read, so a source has no reading position of its own to agree on; FileSource remembers
 * the stream's position only to save seeks. Both give a short count near the end and 0 past it.
 */
#include "desktop/sound/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/store/platform_files.hpp"

namespace pexlor::desktop::sound {
namespace {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= bytes_.size()) return 0;
        // The check above keeps the subtraction from wrapping. With 10 bytes, offset 8 and room
        // for 4, n is 2.
        const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
public:
    FileSource(std::ifstream file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= size_) return 0;
        // A read that hit the end leaves the stream's failure bits set, and later seeks and reads
        // would fail until they are cleared.
        file_.clear();
        if (offset != position_) {
            file_.seekg(static_cast<std::streamoff>(offset));
            position_ = offset;
        }
        file_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0));
        position_ += got;
        // No offset below size_ equals this value, so the next read has to seek.
        if (got < out.size()) position_ = ~std::uint64_t{0};  // the stream's position is unknown now
        return got;
    }

private:
    std::ifstream file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> memory_source(std::span<const std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(bytes);
}

std::expected<std::unique_ptr<ByteSource>, std::string> open_file_source(std::string_view path) {
    std::ifstream file(core::platform::native_path(path), std::ios::binary | std::ios::ate);
    if (!file) return std::unexpected(std::string(std::strerror(errno)));
    // Opened at its end, so the position is the size; -1 means failure.
    const auto end = file.tellg();
    if (end < 0) return std::unexpected(std::string("the file's size cannot be read"));
    // FileSource starts with position_ 0 and would skip the seek for a first read at 0.
    file.seekg(0);
    return std::make_unique<FileSource>(std::move(file), static_cast<std::uint64_t>(end));
}

}  // namespace pexlor::desktop::sound
