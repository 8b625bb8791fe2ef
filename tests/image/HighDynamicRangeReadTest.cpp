/*
 * Loads an EXR file from the test data through the codec manager and checks one pixel's four
 * channels.
 */
#include "CodecTestSupport.h"

#include "image/codecs/SurfaceCodecManager.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

using namespace Zelk::Surfaces;

// Float RGB EXR pixels above 1 come through as stored (FreeImage's own widening clamps them).
TEST(HighDynamicRangeRead, FloatRgbValuesAboveOneAreKept)
{
    const QString file = QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/resources/maps/hdr.exr");
    const std::shared_ptr<Surface> surface = ImageTest::codecManager()->load(file, nullptr);
    ASSERT_TRUE(surface && surface->hasPixels());
    ASSERT_EQ(surface->desc.pixelFormat, PF_RGBA32F);
    // Four floats make a pixel, so + 4 steps to the second pixel of the second row; clamping would
    // turn its red of 16 into 1.
    const float* bottomRight = reinterpret_cast<const float*>(surface->row(1)) + 4;
    EXPECT_FLOAT_EQ(bottomRight[0], 16.0f);
    EXPECT_FLOAT_EQ(bottomRight[1], 0.125f);
    EXPECT_FLOAT_EQ(bottomRight[2], 1.0f);
    EXPECT_FLOAT_EQ(bottomRight[3], 1.0f);
}
