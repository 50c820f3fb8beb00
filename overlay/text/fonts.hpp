#pragma once
// The two process-wide font slots. Each fills once, on first use, from the
// first file of its list that parses; a slot left empty stays empty.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "overlay/text/font_face.hpp"

namespace pexlor::overlay {

inline constexpr std::array<std::string_view, 5> kStatusFontFiles = {"consola.ttf", "consolab.ttf", "cour.ttf",
                                                                     "courbd.ttf", "lucon.ttf"};
inline constexpr std::array<std::string_view, 5> kBindFontFiles = {"segoeui.ttf", "segoeuib.ttf", "arial.ttf",
                                                                   "arialbd.ttf", "consola.ttf"};

// `folder` ends with its separator ("C:\Windows\Fonts\"); an empty folder finds nothing.
std::unique_ptr<FontFace> load_status_font(std::string_view folder);
std::unique_ptr<FontFace> load_bind_font(std::string_view folder);

class FontSlot {
public:
    using Loader = std::unique_ptr<FontFace> (*)(std::string_view folder);
    explicit FontSlot(Loader loader) : loader_(loader) {}
    // The first caller's folder decides; null when no font loaded.
    const FontFace* get(std::string_view folder) {
        std::call_once(once_, [&] { font_ = loader_(folder); });
        return font_.get();
    }

private:
    Loader loader_;
    std::once_flag once_;
    std::unique_ptr<FontFace> font_;
};

FontSlot& status_font_slot();
FontSlot& bind_font_slot();

}  // namespace pexlor::overlay
