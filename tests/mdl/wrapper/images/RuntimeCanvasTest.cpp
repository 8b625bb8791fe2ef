/*
 * Creates canvases on a started runtime and checks that the record handed back and the runtime
 * object behind it describe the same image. The first test follows one pixel from a tile write
 * into the record's raw data and back out through the tile. The second covers creation by kind, a
 * 16-bit type and arguments that yield no canvas. Both use the fixture's context, so the runtime
 * must have started first.
 */
#include "mdl/wrapper/images/BaseCanvas.h"
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/context/IRayContext.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk::IRay;
using mi::base::Handle;
using mi::neuraylib::ICanvas;
using mi::neuraylib::ITile;

class RuntimeCanvasTest : public VornikTest::SuiteRuntimeTest<RuntimeCanvasTest>
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the context
    // without checking it.
    void SetUp() override { ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries()); }
};

TEST_F(RuntimeCanvasTest, CreatedCanvasLivesInTheRuntimeCanvas)
{
    const auto canvas = Canvas::create(runtime->context(), PT_COLOR, 4, 2);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->baseCanvas);
    EXPECT_EQ(canvas->kind, KIND_NONE);
    EXPECT_EQ(canvas->width, 4u);
    EXPECT_FALSE(canvas->ownsData);
    BaseCanvas* base = canvas->baseCanvas.get();
    EXPECT_EQ(base->get_resolution_x(), 4u);
    EXPECT_EQ(base->get_resolution_y(), 2u);
    EXPECT_STREQ(base->get_type(), "Color");

    // One object, two faces: every layer gives the same tile face, reachable from either face.
    const Handle<ITile> tile0(base->get_tile(0));
    const Handle<ITile> tile5(base->get_tile(5));
    EXPECT_EQ(tile0.get(), tile5.get());
    const Handle<ITile> viaCanvas(static_cast<ICanvas*>(base)->get_interface<ITile>());
    const Handle<ICanvas> viaTile(tile0->get_interface<ICanvas>());
    EXPECT_EQ(viaCanvas.get(), tile0.get());
    EXPECT_EQ(viaTile.get(), static_cast<ICanvas*>(base));
    EXPECT_EQ(tile0->get_iid(), ICanvas::IID());

    // Writes through the face reach the record's pixels, which are the runtime tile's.
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    tile0->set_pixel(3, 1, colour);
    const float* pixels = reinterpret_cast<const float*>(canvas->data);
    // Pixel (3, 1) in rows of four is number 1 * 4 + 3 = 7; at four floats a pixel its third
    // component is float 30.
    EXPECT_EQ(pixels[(3 + 4) * 4 + 2], 0.75f);
    float out[4] = {};
    tile0->get_pixel(3, 1, out);
    EXPECT_EQ(out[1], 0.5f);

    base->set_gamma(2.2f);
    EXPECT_FLOAT_EQ(base->get_gamma(), 2.2f);
    // Gamma is not shared as the pixels are: setting it on the runtime canvas leaves the record's
    // at 1.
    EXPECT_EQ(canvas->gamma, 1.0f);
}

TEST_F(RuntimeCanvasTest, KindsAndRefusals)
{
    const auto depth = Canvas::createForKind(runtime->context(), 8, 3, 3);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->pixelType, PT_FLOAT32);
    EXPECT_EQ(depth->getName(), "depth");
    // 16-bit types keep their width in the runtime canvas.
    const auto rgba16 = Canvas::create(runtime->context(), PT_RGBA_16, 2, 2);
    ASSERT_TRUE(rgba16);
    EXPECT_STREQ(rgba16->baseCanvas->get_type(), "Rgba_16");

    EXPECT_FALSE(Canvas::create(runtime->context(), PT_RGBA, 0, 4));
    EXPECT_FALSE(Canvas::create(runtime->context(), 14, 4, 4));
    EXPECT_FALSE(Canvas::create(nullptr, PT_RGBA, 4, 4));
}
