/*
 * Checks the whole-row loads and stores bit for bit against the per-texel accessors of NodeImage.
 * Load tests fill a row with raw codes or edge-case floats and read it both ways. Store tests
 * write the same floats into two images, one by row and one by texel, and compare the bytes. A
 * separate test runs through all 8-bit and 16-bit codes.
 */
#include "platform/quelm_engine/src/kernels/RowAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Vornik::QuelmCpu {
namespace {

// The whole-row conversions run four texels at a time with the rest one by one; each must
// give the bits the image store's per-texel accessors give, at widths around the groups.
constexpr StorageFormat rowFormats[] = {StorageFormat::Gray16, StorageFormat::GrayF32, StorageFormat::RGBA8,
                                        StorageFormat::RGBAF32};
// Widths 1 and 3 never fill a group of four, 4 and 16 leave no rest, and 5 and 17 leave one texel
// over.
constexpr uint32_t rowWidths[] = {1, 3, 4, 5, 15, 16, 17, 63, 300};

// Edges of the float range and of quantisation, cycled along the row.
const std::vector<float>& edgeValues()
{
    // The list has 17 entries, which shares no factor with four, so in a long row each value comes
    // to stand at each position within a group.
    static const std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.5f, -0.25f, 1.25f, 1e-40f, -1e-40f,
                                              std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(), 0.5f / 255.0f,
                                              0.5f / 65535.0f, 1.0f - 0.5f / 65535.0f, 0.999f, 1e30f, 0.3f};
    return values;
}

float edgeValue(std::size_t i)
{
    return edgeValues()[i % edgeValues().size()];
}

// Comparing with == would accept 0.0 for -0.0 and reject a NaN that equals itself bit for bit.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Integer stores hold every code somewhere (each byte or word set directly), float stores the
// edge values.
NodeImage edgeImage(uint32_t width, StorageFormat format)
{
    NodeImage image = *NodeImage::create(width, 1, format);
    uint8_t* row = image.row(0);
    const std::size_t count = std::size_t(width) * image.channels();
    for (std::size_t i = 0; i < count; ++i) {
        if (format == StorageFormat::RGBA8) {
            // As 37 is odd, 256 successive bytes take all 256 values. Only width 300 is long
            // enough for that; width 63 has 252 bytes.
            row[i] = static_cast<uint8_t>(i * 37 + 11);
        } else if (format == StorageFormat::Gray16) {
            const uint16_t codes[] = {0, 1, 32767, 32768, 65534, 65535, 12345};
            // Past the seven chosen codes the product wraps at 65536, for example 16 * 4099 =
            // 65584 becomes 48.
            const uint16_t code = i < 7 ? codes[i] : static_cast<uint16_t>(i * 4099);
            std::memcpy(row + 2 * i, &code, 2);
        } else {
            const float v = edgeValue(i);
            std::memcpy(row + 4 * i, &v, 4);
        }
    }
    return image;
}

TEST(RowAccess, LoadsGiveTheBitsOfThePerTexelReads)
{
    for (StorageFormat format : rowFormats)
        for (uint32_t width : rowWidths) {
            SCOPED_TRACE(std::string(storageFormatName(format)) + " width " + std::to_string(width));
            const NodeImage image = edgeImage(width, format);
            // Four floats per texel are enough for any of the formats; loadRow fills only as many
            // per texel as the image has channels.
            std::vector<float> rgba(4 * std::size_t(width)), gray(4 * std::size_t(width)), native(4 * std::size_t(width));
            loadColorRow(image, 0, rgba.data());
            loadGrayRow(image, 0, gray.data());
            loadRow(image, 0, native.data());
            for (uint32_t x = 0; x < width; ++x) {
                const Texel t = image.texel(x, 0);
                for (uint32_t c = 0; c < 4; ++c)
                    EXPECT_TRUE(sameBits(rgba[4 * x + c], t[c])) << "texel " << x << " channel " << c;
                EXPECT_TRUE(sameBits(gray[x], image.gray(x, 0))) << "gray " << x;
                for (uint32_t c = 0; c < image.channels(); ++c)
                    EXPECT_TRUE(sameBits(native[x * image.channels() + c], image.channel(x, 0, c))) << "native " << x;
            }
        }
}

// Integer codes convert without a division; every code must give the quotient's bits.
TEST(RowAccess, EveryIntegerCodeLoadsAsItsQuotient)
{
    NodeImage bytes = *NodeImage::create(64, 1, StorageFormat::RGBA8);
    for (uint32_t i = 0; i < 256; ++i)
        bytes.row(0)[i] = static_cast<uint8_t>(i);
    NodeImage words = *NodeImage::create(256, 256, StorageFormat::Gray16);
    // Code i lies in row i / 256 at two bytes per texel, so 515 goes to row 2 at byte offset 6.
    for (uint32_t i = 0; i < 65536; ++i) {
        const auto code = static_cast<uint16_t>(i);
        std::memcpy(words.row(i / 256) + 2 * (i % 256), &code, 2);
    }
    std::vector<float> values(65536);
    loadRow(bytes, 0, values.data());
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_TRUE(sameBits(values[i], static_cast<float>(i) / 255.0f)) << "byte " << i;
    // These loads overwrite the byte results at the start of the buffer, so the bytes had to be
    // checked first.
    for (uint32_t y = 0; y < 256; ++y)
        loadRow(words, y, values.data() + 256 * y);
    for (uint32_t i = 0; i < 65536; ++i)
        EXPECT_TRUE(sameBits(values[i], static_cast<float>(i) / 65535.0f)) << "word " << i;
}

TEST(RowAccess, StoresGiveTheBitsOfThePerTexelWrites)
{
    for (StorageFormat format : rowFormats)
        for (uint32_t width : rowWidths) {
            SCOPED_TRACE(std::string(storageFormatName(format)) + " width " + std::to_string(width));
            std::vector<float> rgba(4 * std::size_t(width)), gray(width);
            // Starting three entries further on gives the colour row other values than the gray
            // row at the same index.
            for (std::size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = edgeValue(i + 3);
            for (std::size_t i = 0; i < gray.size(); ++i)
                gray[i] = edgeValue(i);
            // One row for each store function: colour in row 0, gray in row 1 and native channels
            // in row 2.
            NodeImage byRow = *NodeImage::create(width, 3, format);
            NodeImage byTexel = *NodeImage::create(width, 3, format);
            storeColorRow(byRow, 0, rgba.data());
            storeGrayRow(byRow, 1, gray.data());
            storeRow(byRow, 2, rgba.data());
            for (uint32_t x = 0; x < width; ++x) {
                const Texel t{rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2], rgba[4 * x + 3]};
                // A one-channel image must receive the gray of the colour, not its red channel.
                if (byTexel.isColor())
                    byTexel.setTexel(x, 0, t);
                else
                    byTexel.setChannel(x, 0, 0, grayOfColor(t));
                // Storing gray into a colour image must repeat it in red, green and blue with
                // alpha 1.
                byTexel.setTexel(x, 1, {gray[x], gray[x], gray[x], 1.0f});
                // Native rows are packed by channel count, so a gray image of width 5 uses just
                // the first 5 of the 20 floats.
                for (uint32_t c = 0; c < byTexel.channels(); ++c)
                    byTexel.setChannel(x, 2, c, rgba[x * byTexel.channels() + c]);
            }
            for (uint32_t y = 0; y < 3; ++y)
                EXPECT_EQ(std::memcmp(byRow.row(y), byTexel.row(y), byRow.rowBytes()), 0) << "row " << y;
        }
}

} // namespace
} // namespace Vornik::QuelmCpu
