// A texture as the bake reads it gives, texel for texel, the bits of the tile's own pixel read
// decoded by the texture's gamma, for every pixel type and gamma; the 8- and 16-bit ones and the
// float ones under no gamma are read where the tile holds them, not copied.

#include "platform/mdl_runtime/src/compilation/TexturePixels.h"
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace nl = mi::neuraylib;

// Channel values over the codes of every precision: the ends, a code that rounds, values past
// the unit range a float keeps.
float sample(unsigned x, unsigned y, unsigned c)
{
    static const float values[] = {0.0f, 1.0f, 0.5f, 0.2f, 1.0f / 255.0f, 0.73f, 3.5f, -0.25f, 0.999f, 0.0001f, 0.61f};
    return values[(x * 3 + y * 5 + c * 7) % (sizeof values / sizeof values[0])];
}

TEST(TexturePixels, EveryTexelReadsTheTilesPixelDecodedByTheGamma)
{
    const struct
    {
        const char* type;
        bool kept; // under gamma 1; a float type under another gamma is read into floats
        bool keptUnderGamma;
    } types[] = {
        {"Sint8", true, true},   {"Rgb", true, true},      {"Rgba", true, true},         {"Rgb_16", true, true},
        {"Rgba_16", true, true}, {"Float32", true, false}, {"Float32<3>", true, false},  {"Float32<4>", true, false},
        {"Rgb_fp", true, false}, {"Color", true, false},   {"Float32<2>", false, false}, {"Rgbe", false, false},
        {"Rgbea", false, false}, {"Sint32", false, false},
    };
    constexpr unsigned width = 7, height = 3;
    for (const auto& t : types) {
        const mi::base::Handle<nl::ICanvas> canvas(mdlrt::createCanvas(t.type, width, height, 1, false, 1.0f));
        ASSERT_TRUE(canvas) << t.type;
        const mi::base::Handle<nl::ITile> tile(canvas->get_tile(0));
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const float in[4] = {sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), sample(x, y, 3)};
                tile->set_pixel(x, y, in);
            }
        for (const float gamma : {1.0f, 2.2f, 0.4545f}) {
            const std::string name = std::string(t.type) + " at gamma " + std::to_string(gamma);
            const auto pixels =
                mdlrt::texturePixels(mi::base::make_handle_dup<const nl::ITile>(tile.get()), gamma, [](float) {});
            ASSERT_TRUE(pixels) << name;
            EXPECT_EQ(pixels->width, width);
            EXPECT_EQ(pixels->height, height);
            const bool kept = gamma == 1.0f ? t.kept : t.keptUnderGamma;
            EXPECT_EQ(pixels->stored == tile->get_data(), kept) << name;
            EXPECT_EQ(pixels->rgba.empty(), kept) << name;
            for (unsigned y = 0; y < height; ++y)
                for (unsigned x = 0; x < width; ++x) {
                    float expected[4];
                    tile->get_pixel(x, y, expected);
                    for (int c = 0; c < 3 && gamma != 1.0f; ++c)
                        expected[c] = expected[c] > 0.0f ? float(std::pow(double(expected[c]), gamma)) : 0.0f;
                    float read[4];
                    pixels->read(x, y, read);
                    EXPECT_EQ(std::memcmp(read, expected, sizeof read), 0)
                        << name << " texel " << x << ", " << y << ": " << read[0] << " " << read[1] << " " << read[2]
                        << " " << read[3] << " where the tile gives " << expected[0] << " " << expected[1] << " "
                        << expected[2] << " " << expected[3];
                }
        }
    }
}

} // namespace
