// PNG through libpng's full reader. Samples are the stored values: a gAMA
// chunk changes nothing and 16-bit samples are scaled to 8 bits as they
// are, as every other reader gives its file's values. (The simplified API
// converts through the file's gamma and takes 16-bit data as linear.)
//
// libpng reports errors by longjmp. The steps that call into it keep every
// object with a destructor outside them, so the jump skips none.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/picture/png_rows.hpp"

namespace pexlor::core::picture {

// Outside the anonymous namespace: PngRows::State holds one.
struct PngRead {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::jmp_buf jump;
    char message[200] = "";
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool interlaced = false;
};

namespace {

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::strncpy(read->message, message ? message : "unknown error", sizeof read->message - 1);
    std::longjmp(read->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (read->bytes.size() - read->at < count) png_error(png, "the PNG file is truncated.");
    std::memcpy(out, read->bytes.data() + read->at, count);
    read->at += count;
}

// Reads up to the first image data and sets 8-bit grey, grey + alpha, RGB or
// RGBA output; false with the message on a libpng error.
bool read_header(PngRead& read) {
    if (setjmp(read.jump)) return false;
    png_set_read_fn(read.png, &read, &read_bytes);
    // Every chunk's CRC is still checked, IDAT's over the compressed image
    // data, so a damaged file is still refused; zlib's Adler-32 would check
    // the same data again after inflating, over many times as many bytes.
    png_set_option(read.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(read.png, read.info);
    const int colour = png_get_color_type(read.png, read.info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read.png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(read.png, read.info) < 8) png_set_expand_gray_1_2_4_to_8(read.png);
    if (png_get_valid(read.png, read.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(read.png);
    png_set_scale_16(read.png);
    read.interlaced = png_set_interlace_handling(read.png) > 1;
    png_read_update_info(read.png, read.info);
    return true;
}

bool read_one_row(PngRead& read, png_bytep row) {
    if (setjmp(read.jump)) return false;
    png_read_row(read.png, row, nullptr);
    return true;
}

bool read_rows(PngRead& read, png_bytepp rows) {
    if (setjmp(read.jump)) return false;
    png_read_image(read.png, rows);
    return true;
}

}  // namespace

struct PngRows::State {
    PngRead read;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    ~State() { png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr); }
};

PngRows::PngRows(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngRows::PngRows(PngRows&&) noexcept = default;
PngRows& PngRows::operator=(PngRows&&) noexcept = default;
PngRows::~PngRows() = default;

std::uint32_t PngRows::width() const { return state_->width; }
std::uint32_t PngRows::height() const { return state_->height; }
int PngRows::channels() const { return state_->channels; }
bool PngRows::interlaced() const { return state_->read.interlaced; }

std::expected<PngRows, std::string> PngRows::open(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    // Held on the heap: libpng keeps pointers to it.
    auto state = std::make_unique<State>();
    PngRead& read = state->read;
    read.bytes = bytes;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, &on_error, &on_warning);
    if (!read.png) return std::unexpected(read_error("out of memory."));
    read.info = png_create_info_struct(read.png);
    if (!read.info) return std::unexpected(read_error("out of memory."));
    if (!read_header(read)) return std::unexpected(read_error(read.message));

    state->width = png_get_image_width(read.png, read.info);
    state->height = png_get_image_height(read.png, read.info);
    state->channels = png_get_channels(read.png, read.info);
    if (auto fits = check_limits(state->width, state->height, static_cast<unsigned>(state->channels), state->channels, limits); !fits)
        return std::unexpected(fits.error());
    if (png_get_rowbytes(read.png, read.info) != std::size_t{state->width} * static_cast<unsigned>(state->channels))
        return std::unexpected(read_error("unexpected PNG row size."));
    return PngRows(std::move(state));
}

std::expected<void, std::string> PngRows::read_row(std::span<std::uint8_t> row) {
    if (row.size() != std::size_t{state_->width} * static_cast<unsigned>(state_->channels))
        return std::unexpected(read_error("unexpected PNG row size."));
    if (!read_one_row(state_->read, row.data())) return std::unexpected(read_error(state_->read.message));
    return {};
}

std::expected<DecodedPicture, std::string> PngRows::read_whole() {
    const std::size_t stride = std::size_t{state_->width} * static_cast<unsigned>(state_->channels);
    DecodedPicture picture{.width = state_->width, .height = state_->height, .channels = state_->channels};
    picture.samples.resize(stride * state_->height);
    std::vector<png_bytep> rows(state_->height);
    for (std::uint32_t y = 0; y < state_->height; ++y) rows[y] = picture.samples.data() + stride * y;
    if (!read_rows(state_->read, rows.data())) return std::unexpected(read_error(state_->read.message));
    return picture;
}

std::expected<DecodedPicture, std::string> read_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    auto png = PngRows::open(bytes, limits);
    if (!png) return std::unexpected(png.error());
    return png->read_whole();
}

}  // namespace pexlor::core::picture
