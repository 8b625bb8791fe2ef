/*
 * Exercises canvases and image elements through the neuraylib interfaces. The canvas tests need
 * nothing but the image API: they write a pixel, inspect the raw tile bytes and read the pixel
 * back, or ask for shapes that must be refused. The element tests run in a fixture that adds a
 * database, an open transaction and a temporary folder acting as search path. There an image gets
 * its pixels from a canvas, shared or copied, or is pointed at a file that cannot be loaded, which
 * must show up in both the result code and the context's messages.
 */
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/resources/ResourceElements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace mdlrt;
using mi::base::Handle;

namespace {

// One round trip: four floats go in whatever the pixel type holds, and four come back. Components
// the type lacks are filled on reading, so a scalar 2.5 returns as 2.5, 2.5, 2.5, 1 and a
// Float32<2> returns 0 for blue and 1 for alpha.
struct PixelCase {
    const char* type;
    mi::Uint32 bytesPerPixel;
    float written[4];
    float expected[4];
    // Absolute error allowed per component; 0 demands an exact match. For 8-bit channels 0.003 is
    // just above half a step, 0.5 / 255 = 0.00196.
    float tolerance;
};

TEST(CanvasTest, PixelTypesStoreAndReadBack)
{
    // Byte colours clamp to 0..1, so Rgb turns -1 into 0 and Rgba turns 2 into 1, while Rgb_fp
    // must keep -1 and 5 unchanged.
    const PixelCase cases[] = {
        {"Sint8", 1, {0.5f, 0.9f, 0.1f, 0.2f}, {0.5f, 0.5f, 0.5f, 1}, 0.003f},
        {"Sint32", 4, {-7, 0, 0, 0}, {-7, -7, -7, 1}, 0},
        {"Float32", 4, {2.5f, 0, 0, 0}, {2.5f, 2.5f, 2.5f, 1}, 0},
        {"Float32<2>", 8, {1, 2, 3, 4}, {1, 2, 0, 1}, 0},
        {"Float32<3>", 12, {1, 2, 3, 4}, {1, 2, 3, 1}, 0},
        {"Float32<4>", 16, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
        {"Rgb", 3, {1, 0.5f, -1, 0.3f}, {1, 0.5f, 0, 1}, 0.003f},
        {"Rgba", 4, {0, 0.25f, 2, 0.5f}, {0, 0.25f, 1, 0.5f}, 0.003f},
        {"Rgbe", 4, {4, 2, 1, 0}, {4, 2, 1, 1}, 0.05f},
        {"Rgbea", 5, {0.5f, 0.25f, 0, 0.5f}, {0.5f, 0.25f, 0, 0.5f}, 0.01f},
        {"Rgb_16", 6, {0.1f, 0.2f, 0.3f, 0}, {0.1f, 0.2f, 0.3f, 1}, 0.0001f},
        {"Rgba_16", 8, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}, 0.0001f},
        {"Rgb_fp", 12, {-1, 5, 0.5f, 0}, {-1, 5, 0.5f, 1}, 0},
        {"Color", 16, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}, 0},
    };
    Handle<mi::neuraylib::IImage_api> api(createImageApi());
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.type);
        Handle<mi::neuraylib::ICanvas> canvas(api->create_canvas(c.type, 3, 2));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(api->get_components_per_pixel(c.type) * api->get_bytes_per_component(c.type), c.bytesPerPixel);
        Handle<mi::neuraylib::ITile> tile(canvas->get_tile(0));
        ASSERT_TRUE(tile);
        EXPECT_STREQ(tile->get_type(), c.type);
        // Pixel (1, 1): second row, packed rows without padding.
        tile->set_pixel(1, 1, c.written);
        const auto* bytes = static_cast<const unsigned char*>(tile->get_data());
        // Row 1 starts after 3 pixels and x = 1 adds one more. For Rgb that is byte 12 of 18, so
        // bytes 12 to 14 may change and the rest must still hold the zeros of a new canvas.
        const std::size_t offset = (3 + 1) * c.bytesPerPixel;
        for (std::size_t i = 0; i < 6 * c.bytesPerPixel; ++i) {
            if (i < offset || i >= offset + c.bytesPerPixel) {
                ASSERT_EQ(bytes[i], 0) << "byte " << i;
            }
        }
        float read[4];
        tile->get_pixel(1, 1, read);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(read[i], c.expected[i], c.tolerance) << "component " << i;
        // Outside the tile: zeros, and writes go nowhere.
        tile->set_pixel(3, 0, c.written);
        // The buffer still holds pixel (1, 1), so a zero sum shows that get_pixel overwrites it
        // even for a row past the end.
        tile->get_pixel(0, 2, read);
        EXPECT_EQ(read[0] + read[1] + read[2] + read[3], 0.0f);
    }
}

TEST(CanvasTest, RefusesBadShapes)
{
    Handle<mi::neuraylib::IImage_api> api(createImageApi());
    EXPECT_FALSE(Handle<mi::neuraylib::ICanvas>(api->create_canvas("Rgb8", 2, 2)));
    EXPECT_FALSE(Handle<mi::neuraylib::ICanvas>(api->create_canvas(nullptr, 2, 2)));
    EXPECT_FALSE(Handle<mi::neuraylib::ICanvas>(api->create_canvas("Rgb", 0, 2)));
    // Two layers without the cube map flag are refused, while six with the flag succeed below.
    EXPECT_FALSE(Handle<mi::neuraylib::ICanvas>(api->create_canvas("Rgb", 2, 2, 2)));
    // 65536 x 65536 is 2^32 pixels, one more than a 32-bit count can hold, and 64 GiB at 16 bytes
    // each.
    EXPECT_FALSE(Handle<mi::neuraylib::ICanvas>(api->create_canvas("Color", 65536, 65536)));
    EXPECT_EQ(api->get_components_per_pixel("nonsense"), 0u);
    Handle<mi::neuraylib::ICanvas> cube(api->create_canvas("Rgba", 4, 4, 6, true, 2.2f));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->get_layers_size(), 6u);
    EXPECT_FLOAT_EQ(cube->get_gamma(), 2.2f);
    EXPECT_TRUE(Handle<mi::neuraylib::ITile>(cube->get_tile(5)));
    EXPECT_FALSE(Handle<mi::neuraylib::ITile>(cube->get_tile(6)));
}

// Gives each test its own database and transaction. The search path callback captures this and
// reads folder when called, so it must not run once the fixture's members are being destroyed.
class ImageElementTest : public ::testing::Test {
protected:
    ImageElementTest()
    {
        // The process id keeps test processes running side by side out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("mdlrt_image_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        registerResourceClasses(*db, {[this] { return std::vector<std::string>{folder.string()}; }, {}});
        tx = db->createTransaction();
    }
    ~ImageElementTest() override
    {
        tx->abort();
        std::filesystem::remove_all(folder);
    }

    Handle<ElementDatabase> db{new ElementDatabase()};
    Handle<mi::neuraylib::ITransaction> tx;
    std::filesystem::path folder;
    Handle<mi::neuraylib::IImage_api> api{createImageApi()};
};

TEST_F(ImageElementTest, SharedCanvasIsKeptAndCopiedCanvasIsNot)
{
    Handle<mi::neuraylib::ICanvas> canvas(api->create_canvas("Color", 2, 2));
    Handle<mi::neuraylib::IImage> shared(tx->create<mi::neuraylib::IImage>("Image"));
    Handle<mi::neuraylib::IImage> copied(tx->create<mi::neuraylib::IImage>("Image"));
    ASSERT_TRUE(shared && copied);
    EXPECT_FALSE(shared->is_valid());
    EXPECT_FALSE(shared->set_from_canvas(nullptr));
    // The second argument selects sharing. Both images are set before the red pixel is written, so
    // that write can only reach the one that kept the caller's canvas.
    ASSERT_TRUE(shared->set_from_canvas(canvas.get(), true));
    ASSERT_TRUE(copied->set_from_canvas(canvas.get(), false));

    const float red[4] = {1, 0, 0, 1};
    Handle<mi::neuraylib::ITile>(canvas->get_tile())->set_pixel(0, 0, red);
    Handle<const mi::neuraylib::ICanvas> fromShared(shared->get_canvas());
    Handle<const mi::neuraylib::ICanvas> fromCopy(copied->get_canvas());
    EXPECT_EQ(fromShared.get(), canvas.get());
    ASSERT_NE(fromCopy.get(), canvas.get());
    float read[4];
    Handle<const mi::neuraylib::ITile>(fromCopy->get_tile())->get_pixel(0, 0, read);
    EXPECT_EQ(read[0], 0.0f);
    EXPECT_EQ(copied->get_filename(), nullptr);

    ASSERT_EQ(tx->store(shared.get(), "img"), 0);
    EXPECT_EQ(tx->get_element_type("img"), mi::neuraylib::ELEMENT_TYPE_IMAGE);
    Handle<const mi::neuraylib::IImage> stored(tx->access<mi::neuraylib::IImage>("img"));
    // The same pointer comes back after storing, so the database kept the shared canvas instead of
    // cloning its pixels.
    EXPECT_EQ(Handle<const mi::neuraylib::ICanvas>(stored->get_canvas()).get(), canvas.get());
}

TEST_F(ImageElementTest, FilesNeedAnImagePlugin)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // reset_file looks for them.
    std::ofstream(folder / "a.png") << "not really a png";
    Handle<mi::neuraylib::IImage> image(tx->create<mi::neuraylib::IImage>("Image"));
    Handle<ExecutionContext> context(new ExecutionContext());
    EXPECT_EQ(image->reset_file(nullptr, nullptr, context.get()), -1);
    EXPECT_EQ(image->reset_file("missing.png", nullptr, context.get()), -2);
    EXPECT_EQ(image->reset_file("a.png", nullptr, context.get()), -4);
    // Each failed call adds one message and none clears the earlier ones, so index 2 belongs to
    // a.png.
    ASSERT_EQ(context->get_error_messages_count(), 3u);
    Handle<const mi::neuraylib::IMessage> last(context->get_error_message(2));
    EXPECT_EQ(last->get_kind(), mi::neuraylib::IMessage::MSG_IMP_EXP);
    EXPECT_NE(std::string(last->get_string()).find("No image plug-in can read"), std::string::npos);
    EXPECT_FALSE(image->is_valid());
}

} // namespace
