#include <gtest/gtest.h>

#include "core/picture/image_decode.hpp"
#include "core/builtin/builtin_pictures.hpp"
#include "tools/builtin_crosshairs/builtin_drawings.hpp"

namespace pexlor::tools {
namespace builtin_drawings_test {
namespace {

// The committed pictures must be what the drawing code draws now: a change
// to one without regenerating the other fails here.
TEST(BuiltinDrawings, CommittedPicturesMatchTheDrawings) {
    const auto drawings = draw_builtin_pictures();
    ASSERT_EQ(drawings.size(), core::builtin_pictures.size());
    for (const BuiltinDrawing& drawing : drawings) {
        SCOPED_TRACE(drawing.file);
        auto embedded = core::decode_image_512(core::builtin_picture_png(drawing.file));
        ASSERT_TRUE(embedded) << embedded.error();
        EXPECT_EQ(*embedded, drawing.raster);
    }
}

}  // namespace
}  // namespace builtin_drawings_test
}  // namespace pexlor::tools
