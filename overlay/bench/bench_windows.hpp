#pragma once
// Windows that take a pass's bytes and show nothing.
#include <benchmark/benchmark.h>

#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

class NullWindow : public LayeredWindowPort {
public:
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t> bgra) override {
        benchmark::DoNotOptimize(bgra.data());
        return {};
    }
    void hide() override {}
    WindowHandle handle() const override { return 0; }
};

// Its pixel memory kept from pass to pass, as a DIB section's is.
class KeptMemoryWindow final : public NullWindow {
public:
    std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height, const DrawPixels& draw) override {
        memory_.resize(std::size_t{width} * height * 4);
        draw(memory_);
        return present(x, y, width, height, memory_);
    }

private:
    std::vector<std::uint8_t> memory_;
};

}  // namespace pexlor::overlay
