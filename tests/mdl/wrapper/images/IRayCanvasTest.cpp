/*
 * Exercises the adapter through which the runtime sees a canvas record as ICanvas and ITile. Each
 * test builds a record over zeroed memory, wraps it and takes the tile of layer 0, whose pixel
 * calls work directly on the record's bytes. Lifetime runs the other way: a tile keeps the record
 * alive without the canvas that handed it out. References from get_tile belong to the caller, so
 * they are put in a Handle or released by hand.
 */
#include "mdl/wrapper/images/IRayCanvas.h"

#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Zelk::IRay;
using mi::base::Handle;
using mi::neuraylib::ICanvas;
using mi::neuraylib::ITile;

namespace {

// A record of the given pixel type over its own zeroed buffer.
std::shared_ptr<Canvas> makeRecord(int32_t pixelType, uint32_t width, uint32_t height)
{
    Zelk::Surfaces::SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = Zelk::Surfaces::PF_RGBA32F; // big enough for any pixel type
    // The buffer has 16 bytes per pixel whatever the type, while the tile packs rows by the type's
    // own size. Row 1 of an Rgb tile of width 4 thus starts at byte 12 and not at 64.
    desc.stride = 16 * width;
    auto surface = std::make_shared<Zelk::Surfaces::Surface>(desc, 64);
    surface->clear();
    // The pixel type is passed directly, because wrapping this surface would derive Color from its
    // format.
    return std::make_shared<Canvas>(pixelType, surface);
}

Handle<ICanvas> makeCanvas(const std::shared_ptr<Canvas>& record)
{
    // The Handle takes over the reference the new object starts with, so no extra retain is
    // needed.
    return Handle<ICanvas>(new IRayCanvas(record));
}

} // namespace

TEST(IRayCanvasTest, EmptyRecordAndLayers)
{
    // A null record acts as a canvas of size 0 by 0 with gamma 1. The type is an empty string and
    // not null, and there is no tile even for the one layer it reports.
    const auto empty = makeCanvas(nullptr);
    EXPECT_EQ(empty->get_gamma(), 1.0f);
    EXPECT_EQ(empty->get_layers_size(), 1u);
    EXPECT_EQ(empty->get_resolution_x(), 0u);
    EXPECT_EQ(empty->get_resolution_y(), 0u);
    EXPECT_STREQ(empty->get_type(), "");
    EXPECT_EQ(empty->get_tile(0), nullptr);

    const auto record = makeRecord(PT_RGB, 3, 2);
    record->gamma = 2.2f;
    const auto canvas = makeCanvas(record);
    EXPECT_EQ(canvas->get_gamma(), 2.2f);
    EXPECT_EQ(canvas->get_resolution_x(), 3u);
    EXPECT_EQ(canvas->get_resolution_y(), 2u);
    EXPECT_STREQ(canvas->get_type(), "Rgb");
    // Layer 0 is the sole layer, so the next index gives null and leaves nothing to release.
    EXPECT_EQ(canvas->get_tile(1), nullptr);
    const Handle<ITile> tile(canvas->get_tile(0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->get_data(), record->data);

    // Interface lookups follow each face's own ancestry.
    EXPECT_TRUE(canvas.get_interface<mi::neuraylib::ICanvas_base>());
    EXPECT_TRUE(canvas.get_interface<mi::base::IInterface>());
    EXPECT_FALSE(canvas.get_interface<ITile>());
    EXPECT_TRUE(tile.get_interface<mi::base::IInterface>());
    EXPECT_FALSE(tile.get_interface<ICanvas>());
    EXPECT_EQ(tile->get_iid(), ITile::IID());
}

TEST(IRayCanvasTest, TilePixelsPerType)
{
    struct Case { int32_t pixelType; float in[4]; float out[4]; };
    // The second column shows what each type loses. Sint8 stores 0.5 as 127 and reads it back as
    // grey; Rgb clamps 1.7 to 1 and drops the alpha, which then reads as 1; the float types keep
    // -2 and 3.5 unclamped.
    const Case cases[] = {
        {PT_SINT8, {0.5f, 0.9f, 0.9f, 0.9f}, {127 / 255.f, 127 / 255.f, 127 / 255.f, 1}},
        {PT_SINT32, {0.5f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}},
        {PT_RGB, {1.7f, 0, 1, 0.3f}, {1, 0, 1, 1}},
        {PT_RGBA, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {PT_RGBE, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {PT_RGB_16, {1, 0, 1, 0.2f}, {1, 0, 1, 1}},
        {PT_RGBA_16, {1, 0, 1, 0}, {1, 0, 1, 0}},
        {PT_RGB_FP, {-2, 3.5f, 0.25f, 9}, {-2, 3.5f, 0.25f, 1}},
        {PT_FLOAT32, {4, 9, 9, 9}, {4, 4, 4, 1}},
        {PT_FLOAT32_3, {-2, 3.5f, 0.25f, 9}, {-2, 3.5f, 0.25f, 1}},
        {PT_FLOAT32_4, {-2, 3.5f, 0.25f, 9}, {-2, 3.5f, 0.25f, 9}},
        {PT_COLOR, {-2, 3.5f, 0.25f, 9}, {-2, 3.5f, 0.25f, 9}},
    };
    for (const Case& c : cases) {
        const auto record = makeRecord(c.pixelType, 4, 3);
        const auto canvas = makeCanvas(record);
        const Handle<ITile> tile(canvas->get_tile(0));
        ASSERT_TRUE(tile) << c.pixelType;
        EXPECT_STREQ(tile->get_type(), pixelTypeName(c.pixelType).c_str());
        tile->set_pixel(2, 1, c.in);
        float out[4] = {};
        tile->get_pixel(2, 1, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.out[i]) << pixelTypeName(c.pixelType) << " channel " << i;
        // The write landed in the record's memory at the packed position, nowhere else.
        const uint32_t size = pixelTypeSize(c.pixelType);
        const unsigned char* bytes = record->data;
        for (uint32_t b = 0; b < 4 * 3 * size; ++b) {
            // Pixel (2, 1) in a row of 4 has index 4 + 2 = 6. For Rgb this is bytes 18 to 20, and
            // the remaining bytes of the 36 must still be zero.
            if (b < (2 + 4) * size || b >= (2 + 4 + 1) * size) {
                ASSERT_EQ(bytes[b], 0) << pixelTypeName(c.pixelType) << " byte " << b;
            }
        }

        // Outside the tile: nothing written, zeros read.
        tile->set_pixel(4, 0, c.in);
        tile->set_pixel(0, 3, c.in);
        EXPECT_EQ(bytes[0], 0);
        // Filled with 5 so that the zero must have come from the call.
        float outside[4] = {5, 5, 5, 5};
        tile->get_pixel(100, 0, outside);
        EXPECT_EQ(outside[0], 0.0f);
    }
}

TEST(IRayCanvasTest, TileKeepsPixelsAliveAcrossThreads)
{
    auto record = makeRecord(PT_RGBA, 8, 8);
    const std::weak_ptr<Canvas> watch = record;
    // A raw pointer, so the reference from get_tile stays with this test until the release at the
    // end.
    ITile* tile = nullptr;
    {
        const auto canvas = makeCanvas(record);
        tile = canvas->get_tile(0);
        // Drops the test's own share; once the block has closed the canvas too, the tile is the
        // remaining owner.
        record.reset();
    }
    ASSERT_FALSE(watch.expired());

    // The runtime may retain and release from its own threads.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([tile] {
            // Each thread pairs its calls, so the count must end where it began. With an unguarded
            // counter, some of the 80,000 pairs could get lost and the tile might be destroyed
            // early.
            for (int i = 0; i < 10000; ++i) {
                tile->retain();
                tile->release();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // A result of 2 proves that the count was exactly 1 after the threads had finished.
    EXPECT_EQ(tile->retain(), 2u);
    EXPECT_EQ(tile->release(), 1u);

    const float white[4] = {1, 1, 1, 1};
    tile->set_pixel(7, 7, white);
    // Byte 255 is the alpha of the last pixel, so the whole buffer is still writable after the
    // canvas has gone.
    EXPECT_EQ(static_cast<unsigned char*>(tile->get_data())[8 * 8 * 4 - 1], 255);
    // This gives up the last reference: the tile and its record go together, and the pointer must
    // not be used afterwards.
    tile->release();
    EXPECT_TRUE(watch.expired());
}
