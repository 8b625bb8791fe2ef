#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

TEST(FxMapLargePattern, EdgeOfAPatternFarLargerThanTheImageFallsBetweenTheRightPixels)
{
    // A square many times the image's size whose left edge crosses a 64 x 64 image: each
    // row's covered pixels are found from where the edge crosses the row, which for such
    // patterns must not lose or add pixels. Pixels within 0.1 pixel of the edge may fall
    // either way (float centre and angle); every other pixel is 1 inside and 0 outside.
    constexpr uint32_t side = 64;
    const struct {
        float half;
        float rotation; // turns
    } cases[] = {{0.75f, 0.0f}, {20.0f, 0.0f}, {20.0f, 0.002f}, {5000.0f, 0.0f}, {5000.0f, -0.00003f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "half " << c.half << ", rotation " << c.rotation);
        FxPatternInstance p;
        p.centreX = 0.3f + 0.3f / side + c.half;
        p.centreY = 0.5f;
        p.halfX = p.halfY = c.half;
        p.rotation = c.rotation;
        p.colour = {1.0f, 0.0f, 0.0f, 0.0f};
        FxMapRasterSettings settings;
        settings.tiling = 0;
        NodeImage output = *NodeImage::create(side, side, StorageFormat::GrayF32);
        ASSERT_TRUE(rasteriseFxMap({p}, settings, output).ok());
        const double angle = 2.0 * 3.14159265358979323846 * double(c.rotation);
        uint32_t inside = 0, outside = 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const double dx = (x + 0.5) / side - double(p.centreX), dy = (y + 0.5) / side - double(p.centreY);
                // Distance past the left edge (u = -1), in pixels.
                const double past = (std::cos(angle) * dx + std::sin(angle) * dy + double(c.half)) * side;
                if (std::fabs(past) < 0.1)
                    continue;
                const float want = past > 0.0 ? 1.0f : 0.0f;
                ++(past > 0.0 ? inside : outside);
                ASSERT_EQ(output.channel(x, y, 0), want) << "pixel " << x << ", " << y << ", " << past << " px";
            }
        EXPECT_GT(inside, side * side / 2);
        EXPECT_GT(outside, side * side / 4);
    }
}

} // namespace
} // namespace QuelmEngineTest
