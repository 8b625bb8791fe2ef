#include "image/png/DeflateJoin.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// zlib's settings that make streams of stored, fixed and dynamic Huffman blocks.
const struct StreamKind
{
    const char* name;
    int level, strategy;
} streamKinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 6, Z_DEFAULT_STRATEGY},
                   {"huffman only", 6, Z_HUFFMAN_ONLY}, {"fast", 1, Z_DEFAULT_STRATEGY}};

// Streams of stored, fixed and dynamic Huffman blocks, of sizes that end them at every bit
// of a byte, joined three at a time: zlib inflates the whole as one stream to the joined data.
TEST(DeflateJoinTest, JoinedStreamsInflateAsOne)
{
    std::set<std::size_t> endBits;
    for (const StreamKind& kind : streamKinds)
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

// Text-like runs, then noise, more runs and fresh noise (which zlib stores), then a copy of the
// bytes 30000 before: the copy's matches reach back past 32768, a run of one byte (matches of
// 258) crosses 20480.
Bytes reachingBack()
{
    Bytes data = sample(76000, 5), noise = sample(76000, 9);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if ((i >= 10000 && i < 22000) || (i >= 34000 && i < 46000))
            data[i] = uint8_t(noise[i] * 7 + i * 131 + (i >> 3));
        else if (i >= 46000)
            data[i] = data[i - 30000];
    }
    std::fill(data.begin() + 20400, data.begin() + 20600, uint8_t('r'));
    return data;
}

// A stream of a prefix and what follows, with the prefix dropped, joins the prefix's own stream
// as one: stored, fixed and dynamic blocks, prefixes that end inside a match, in a stored block,
// at the start and near the end, blocks after the cut that are stored (their bytes aligned anew).
// Where what follows reaches back into the prefix, the dropped stream is far smaller than it
// deflated alone; the end it tells of the new stream is where that stream ends.
TEST(DeflateJoinTest, StreamWithoutItsPrefixContinuesThePrefixsStream)
{
    const Bytes data = reachingBack();
    for (const StreamKind& kind : streamKinds)
        for (std::size_t prefix : {std::size_t(1), std::size_t(700), std::size_t(20480), std::size_t(32768),
                                   std::size_t(75990)}) {
            SCOPED_TRACE(testing::Message() << kind.name << ", prefix of " << prefix << " bytes");
            const Bytes head(data.begin(), data.begin() + std::ptrdiff_t(prefix));
            Bytes joined = rawDeflate(head, kind.level, kind.strategy);
            joined.resize(joined.size() + deflateContinuationBytes);
            joined.resize(continueDeflateStream(joined.data(), joined.size() - deflateContinuationBytes));
            const Bytes whole = rawDeflate(data, kind.level, kind.strategy);
            Bytes dropped(whole.size() + deflateDropBytes);
            DeflateStreamEnd end;
            const std::size_t size = dropInflatedPrefix(whole.data(), whole.size(), data.data(), prefix,
                                                        dropped.data(), dropped.size(), &end);
            ASSERT_GT(size, 0u);
            dropped.resize(size);
            // The end it tells is the one a walk of the new stream finds.
            const std::optional<DeflateStreamEnd> walked = deflateStreamEnd(dropped.data(), dropped.size());
            ASSERT_TRUE(walked);
            EXPECT_EQ(end.finalHeaderBit, walked->finalHeaderBit);
            EXPECT_EQ(end.endBit, walked->endBit);
            joined.insert(joined.end(), dropped.begin(), dropped.end());
            EXPECT_TRUE(rawInflate(joined, data.size()) == data);
            if (kind.level > 0 && kind.strategy != Z_HUFFMAN_ONLY && prefix == 32768) {
                const Bytes tail(data.begin() + std::ptrdiff_t(prefix), data.end());
                EXPECT_LT(dropped.size() + 3000, rawDeflate(tail, kind.level, kind.strategy).size());
            }
        }
    const Bytes whole = rawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    Bytes out(whole.size() + deflateDropBytes);
    EXPECT_EQ(dropInflatedPrefix(whole.data(), whole.size(), data.data(), data.size(), out.data(), out.size()), 0u)
        << "nothing follows the prefix";
    EXPECT_EQ(dropInflatedPrefix(whole.data(), whole.size() / 2, data.data(), 100, out.data(), out.size()), 0u)
        << "no complete stream";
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
