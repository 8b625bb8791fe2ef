#include "image/png/DeflateJoin.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <vector>

using namespace Zelk::Image::Codec;

namespace {

using Bytes = std::vector<uint8_t>;

// A whole raw deflate stream of the bytes, as zlib makes it at a level and strategy.
Bytes rawDeflate(const Bytes& data, int level, int strategy)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&stream, uLong(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The raw deflate stream inflated by zlib; empty unless it ends exactly at its last byte.
Bytes rawInflate(const Bytes& stream, std::size_t expected)
{
    z_stream inflating{};
    inflateInit2(&inflating, -15);
    Bytes out(expected + 1);
    inflating.next_in = const_cast<Bytef*>(stream.data());
    inflating.avail_in = uInt(stream.size());
    inflating.next_out = out.data();
    inflating.avail_out = uInt(out.size());
    const int status = inflate(&inflating, Z_FINISH);
    const bool whole = status == Z_STREAM_END && inflating.avail_in == 0;
    out.resize(inflating.total_out);
    inflateEnd(&inflating);
    return whole ? out : Bytes();
}

// Text-like runs, noise and repeats, so that Huffman blocks hold literals, lengths and
// distances of every size.
Bytes sample(std::size_t size, uint32_t seed)
{
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned part = unsigned(i / 700 % 3);
        data[i] = part == 0 ? uint8_t(seed >> 24) : part == 1 ? uint8_t('a' + i % 7) : data[i - 600 + seed % 3];
    }
    return data;
}

// Streams of stored, fixed and dynamic Huffman blocks, of sizes that end them at every bit
// of a byte, joined three at a time: zlib inflates the whole as one stream to the joined data.
TEST(DeflateJoinTest, JoinedStreamsInflateAsOne)
{
    const struct {
        const char* name;
        int level, strategy;
    } kinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 6, Z_DEFAULT_STRATEGY},
                 {"huffman only", 6, Z_HUFFMAN_ONLY}, {"fast", 1, Z_DEFAULT_STRATEGY}};
    std::set<std::size_t> endBits;
    for (const auto& kind : kinds)
        for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(37), std::size_t(1000), std::size_t(4099),
                                 std::size_t(70000), std::size_t(200000)}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << size << " bytes");
            Bytes joined, data;
            for (uint32_t piece = 0; piece < 3; ++piece) {
                const Bytes part = sample(size + piece * 13, uint32_t(size) + piece);
                Bytes stream = rawDeflate(part, kind.level, kind.strategy);
                const auto end = deflateStreamEnd(stream.data(), stream.size());
                ASSERT_TRUE(end);
                EXPECT_EQ((end->endBit + 7) / 8, stream.size());
                endBits.insert(end->endBit % 8);
                if (piece < 2) {
                    stream.resize(stream.size() + deflateContinuationBytes);
                    const std::size_t continued = continueDeflateStream(stream.data(), stream.size() - deflateContinuationBytes);
                    ASSERT_GT(continued, 0u);
                    stream.resize(continued);
                }
                joined.insert(joined.end(), stream.begin(), stream.end());
                data.insert(data.end(), part.begin(), part.end());
            }
            EXPECT_TRUE(rawInflate(joined, data.size()) == data);
        }
    EXPECT_EQ(endBits.size(), 8u) << "the streams' ends fell on only some bits of a byte";
}

// Bytes that are no complete deflate stream are refused, never read past their end.
TEST(DeflateJoinTest, RefusesWhatIsNoCompleteStream)
{
    const Bytes whole = rawDeflate(sample(5000, 7), 6, Z_DEFAULT_STRATEGY);
    Bytes cut(whole.begin(), whole.end() - 1), reserved = {0x07}, badStored = {0x01, 0x03, 0x00, 0x00, 0x00};
    Bytes notFinal = rawDeflate(sample(300, 3), 6, Z_FIXED);
    notFinal[0] &= 0xFE; // its only block is no longer the last: the stream has no end
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"empty", {}}, {"cut", cut}, {"reserved block type", reserved},
                 {"stored length without its complement", badStored}, {"no final block", notFinal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(deflateStreamEnd(c.bytes.data(), c.bytes.size()));
    }
}

} // namespace
