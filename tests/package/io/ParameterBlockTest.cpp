#include "package/io/assembly/ParameterBlockReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace Dyx::Vuv;

namespace {

// Parameter blocks in 4-aligned storage, laid out half-word by half-word.
class BlockBuilder
{
public:
    BlockBuilder& entry(uint32_t kind, uint32_t valueType, std::vector<uint16_t> fields,
                        std::optional<uint32_t> word = std::nullopt)
    {
        const std::size_t descriptor = m_half.size();
        m_half.push_back(0);
        m_half.insert(m_half.end(), fields.begin(), fields.end());
        if (word) {
            if (m_half.size() % 2)
                m_half.push_back(0);
            m_half.push_back(uint16_t(*word & 0xFFFF));
            m_half.push_back(uint16_t(*word >> 16));
        }
        const uint32_t length = uint32_t(m_half.size() - descriptor - 1);
        m_half[descriptor] = uint16_t(kind | (valueType << 6) | (length << 10));
        ++m_count;
        return *this;
    }

    // The finished block; storage is kept 4-aligned.
    const uint8_t* block()
    {
        m_half[0] = m_count;
        m_storage.assign((m_half.size() + 1) / 2, 0);
        std::memcpy(m_storage.data(), m_half.data(), m_half.size() * 2);
        return reinterpret_cast<const uint8_t*>(m_storage.data());
    }
    std::size_t size() const { return m_storage.size() * 4; }

private:
    // Starts with the place of the entry count.
    std::vector<uint16_t> m_half{0};
    uint16_t m_count = 0;
    std::vector<uint32_t> m_storage;
};

} // namespace

TEST(ParameterBlock, EmptyBlockAndConstants)
{
    BlockBuilder empty;
    ParameterBlockReader none;
    const uint8_t* block = empty.block();
    ASSERT_TRUE(none.read(block, empty.size()));
    EXPECT_TRUE(none.entries().empty());
    EXPECT_EQ(none.referenceTotal(), 0);

    BlockBuilder constants;
    constants.entry(0, 1, {1}).entry(0, 1, {0}).entry(0, 3, {7, 7}).entry(0, 4, {}, 0x40000000);
    ParameterBlockReader reader;
    block = constants.block();
    ASSERT_TRUE(reader.read(block, constants.size()));
    ASSERT_EQ(reader.entries().size(), 4u);
    EXPECT_EQ(reader.entries()[0].value[0], 0x3F800000u) << "a true boolean constant reads as 1.0";
    EXPECT_EQ(reader.entries()[1].value[0], 0u);
    EXPECT_EQ(reader.entries()[2].value[0], 0u) << "value type 3 reads nothing but skips its words";
    EXPECT_EQ(reader.entries()[3].value[0], 0x40000000u);
}

TEST(ParameterBlock, InputUidFollowsAddressPadding)
{
    // First descriptor 2 bytes past a multiple of 4: no padding, L = 2.
    BlockBuilder unpadded;
    unpadded.entry(2, 4, {}, 0x80000001).entry(2, 4, {}, 0x80000000);
    ParameterBlockReader reader;
    const uint8_t* block = unpadded.block();
    ASSERT_TRUE(reader.read(block, unpadded.size()));
    EXPECT_EQ(reader.entries()[0].value[0], 0x80000001u);
    // The second descriptor lies at a multiple of 4: 2 bytes of padding, L = 3.
    EXPECT_EQ(reader.entries()[1].value[0], 0x80000000u);
}

TEST(ParameterBlock, ConditionalMarksSubGraphs)
{
    // 0: condition, 1: constant, 2: kind 10 on 1, 3: kind 11 (r0 0, r1 none, r2 2).
    for (bool withSecond : {false, true}) {
        BlockBuilder builder;
        builder.entry(0, 4, {}, 0).entry(0, 4, {}, 0).entry(10, 4, {1});
        builder.entry(11, 4, {0, uint16_t(withSecond ? 0 : 0xFFFF), 2}, 9);
        ParameterBlockReader reader;
        const uint8_t* block = builder.block();
        ASSERT_TRUE(reader.read(block, builder.size()));
        const auto& e = reader.entries();
        EXPECT_EQ(e[3].references, (std::vector<int32_t>{0, withSecond ? 0 : -1, 2}));
        EXPECT_EQ(e[3].value[0], 9u);
        EXPECT_EQ(reader.referenceTotal(), 4) << "-1 references count too";
        EXPECT_EQ(e[1].flags & ParameterEntry::SubGraphStart, ParameterEntry::SubGraphStart);
        ASSERT_EQ(reader.subGraphs().size(), 1u);
        EXPECT_EQ(reader.subGraphs()[0], std::make_pair(withSecond ? 0u : 1u, 3u));
        EXPECT_EQ(e[0].flags, withSecond ? uint32_t(ParameterEntry::SubGraphStart | ParameterEntry::SubGraphCondition) : 0u);
    }
    ParameterBlockReader reader;
    EXPECT_EQ(reader.lowestReachable(-1), 0xFFFFFFFFu);
}

TEST(ParameterBlock, Kind51AndReferenceLists)
{
    BlockBuilder builder;
    builder.entry(0, 4, {}, 0).entry(51, 4, {0, 5}).entry(52, 4, {0, 5, 6}).entry(60, 4, {0, 1, 2});
    ParameterBlockReader reader;
    const uint8_t* block = builder.block();
    ASSERT_TRUE(reader.read(block, builder.size()));
    EXPECT_TRUE(reader.hasKind51Or52());
    EXPECT_EQ(reader.entries()[1].value[1], 0u);
    EXPECT_EQ(reader.entries()[2].value[1], 6u);
    EXPECT_EQ(reader.entries()[3].references, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(reader.lowestReachable(0), 0u);
    EXPECT_EQ(componentCount(7), 4u);
    EXPECT_TRUE(isFloatingType(reader.entries()[0]) == false);
}

TEST(ParameterBlock, HostileBlocksFail)
{
    BlockBuilder badReference;
    badReference.entry(0, 4, {}, 0).entry(10, 4, {7});
    ParameterBlockReader reader;
    const uint8_t* block = badReference.block();
    EXPECT_FALSE(reader.read(block, badReference.size())) << "a reference naming no entry";

    BlockBuilder longPayload;
    longPayload.entry(10, 4, {0, 0, 0, 0});
    block = longPayload.block();
    EXPECT_FALSE(reader.read(block, 6)) << "an entry running past the available bytes";

    BlockBuilder shortPayload;
    shortPayload.entry(11, 4, {0});
    block = shortPayload.block();
    EXPECT_FALSE(reader.read(block, shortPayload.size())) << "fields missing from the entry's own payload";
}
