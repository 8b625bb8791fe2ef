// Our check of a lossless WebP stream against the pixels its header declares, on streams made
// bit by bit: what holds its pixels decodes through libwebp, the same stream a byte short is
// refused by our line before libwebp sees it, and codes of one symbol hold any size.
#include "image/decoders/LosslessWebPCheck.h"
#include "image/decoders/WebPReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Zelk::Image::Checks;

namespace {

// A VP8L bitstream, least significant bit first.
class StreamWriter
{
public:
    void put(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++m_bits) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t((value >> i & 1) << (m_bits % 8));
        }
    }
    void header(uint32_t width, uint32_t height)
    {
        put(0x2F, 8);
        put(width - 1, 14);
        put(height - 1, 14);
        put(0, 4); // no alpha, version 0
    }
    // A simple code of the one symbol `symbol` (no bits a symbol) or of the symbols 0 and 1
    // (one bit a symbol).
    void oneSymbol(unsigned symbol)
    {
        put(1, 1);
        put(0, 1);
        put(symbol > 1, 1);
        put(symbol, symbol > 1 ? 8 : 1);
    }
    void twoSymbols()
    {
        put(0b0011, 4); // simple, two symbols, the first of one bit: 0
        put(1, 8);
    }
    // A group of five codes whose green code has two symbols (a bit a pixel) or one.
    void group(bool bitAPixel, unsigned green = 0)
    {
        if (bitAPixel)
            twoSymbols();
        else
            oneSymbol(green);
        for (int i = 0; i < 4; ++i)
            oneSymbol(0);
    }
    // A RIFF file of one VP8L chunk holding the stream and `dataBits` more zero bits.
    std::string file(uint64_t dataBits) const
    {
        std::string payload(m_bytes.begin(), m_bytes.end());
        payload.append(std::size_t((dataBits + 7) / 8), '\0');
        const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        std::string chunk = "VP8L" + le32(uint32_t(payload.size())) + payload;
        if (payload.size() % 2)
            chunk += '\0';
        return "RIFF" + le32(uint32_t(4 + chunk.size())) + "WEBP" + chunk;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_bits = 0;
};

std::optional<std::string> decode(const std::string& file)
{
    DecodedImage image;
    return readWebP(reinterpret_cast<const unsigned char*>(file.data()), file.size(), image);
}

} // namespace

TEST(LosslessWebPCheck, StreamsThatCannotHoldTheirPixelsAreRefusedBeforeLibwebp)
{
    const struct {
        const char* name;
        uint32_t width, height;
        std::function<void(StreamWriter&)> codes; // after the header
        uint64_t pixelBits;                       // the fewest bits the pixels can take
        const char* refusal;                      // of the stream a byte short of them
    } cases[] = {
        {"a bit a pixel", 64, 64, [](StreamWriter& w) { w.put(0, 3); w.group(true); }, 64 * 64,
         "cannot hold 64x64 pixels"},
        {"subtract green, a predictor image and two groups by a meta prefix image", 64, 48,
         [](StreamWriter& w) {
             w.put(0b101, 3); // subtract green
             w.put(0b001, 3); // predictor of 8 x 8 blocks
             w.put(1, 3);
             w.put(0, 1); // its image: no cache, codes of one symbol each (mode 0)
             w.group(false);
             w.put(0, 1); // no more transforms
             w.put(0b10, 2); // no cache; meta prefix codes of 16 x 16 tiles, every tile group 1
             w.put(2, 3);
             w.put(0, 1);
             w.group(false, 1);
             w.group(false); // group 0, unused: no bits a pixel
             w.group(true);
         },
         64 * 48, "cannot hold 64x48 pixels"},
        {"colour indexing packing eight pixels a byte", 64, 64,
         [](StreamWriter& w) {
             w.put(0b111, 3); // colour indexing of two colours
             w.put(1, 8);
             w.put(0, 1); // the palette: no cache, codes of one symbol each
             w.group(false);
             w.put(0, 1);
             w.put(0, 2);
             w.group(true);
         },
         8 * 64, "cannot hold 64x64 pixels"},
        {"a predictor image past the stream's end", 64, 64,
         [](StreamWriter& w) {
             w.put(0b001, 3); // predictor of 4 x 4 blocks, whose image takes a bit a block
             w.put(0, 3);
             w.put(0, 1);
             w.group(true);
         },
         16 * 16, "a lossless sub-image runs past the stream's end"},
    };
    for (const auto& c : cases) {
        StreamWriter writer;
        writer.header(c.width, c.height);
        c.codes(writer);
        const std::string whole = writer.file(c.pixelBits);
        // A predictor image is followed by the main image's codes: whole, it is no file.
        if (std::string(c.refusal).find("sub-image") == std::string::npos) {
            EXPECT_EQ(decode(whole), std::nullopt) << c.name;
        }
        const std::string cut = writer.file(c.pixelBits - 8);
        const std::string refusal = decode(cut).value_or("(decoded)");
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.name << ": " << refusal;
        EXPECT_EQ(refusal.rfind("damaged WebP file (", 0), 0u) << c.name << ": " << refusal;
    }
}

// A stream whose codes hold one symbol each costs no bits a pixel: 4096 x 4096 pixels of one
// colour in 9 bytes decode, however little data follows.
TEST(LosslessWebPCheck, CodesOfOneSymbolHoldAnySize)
{
    StreamWriter writer;
    writer.header(4096, 4096);
    writer.put(0, 3);
    writer.group(false, 7);
    const std::string file = writer.file(0);
    EXPECT_EQ(checkLosslessWebP(reinterpret_cast<const unsigned char*>(file.data()), file.size()), std::nullopt);
    DecodedImage image;
    ASSERT_EQ(readWebP(reinterpret_cast<const unsigned char*>(file.data()), file.size(), image), std::nullopt);
    EXPECT_EQ(image.width, 4096u);
    EXPECT_EQ(image.pixels[1], 7); // green, in blue-green-red-alpha order
}
