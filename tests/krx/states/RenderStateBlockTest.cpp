// The packed render-state block (places, change reports, decoding) and the state registry.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/states/RenderStateBlock.h"
#include "krx/states/StateRegistry.h"

namespace {

uint32_t krxWord(const KRXRenderStateBlock& block, uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, block.bytes + offset, 4);
    return word;
}

std::vector<std::pair<uint32_t, uint32_t>> krxDecode(const KRXRenderStateBlock& block)
{
    KRXRenderState out[KRX_RENDER_STATE_COUNT];
    const uint32_t count = block.decode(out);
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (uint32_t i = 0; i < count; ++i)
        states.emplace_back(out[i].uid, out[i].value);
    return states;
}

TEST(KrxRenderStateBlock, StatesLandInTheirPlacesAndDecodeBack)
{
    const uint32_t half = std::bit_cast<uint32_t>(0.5f);
    struct Case {
        uint32_t uid, value;
        uint32_t offset, expectedWord; // the word at offset after setting the state alone
        uint32_t decoded;
    };
    const Case cases[] = {
        {0, 10, 16, 10, 10},                    // topology PatchList
        {1, 0, 16, 31u << 4, 32},               // a patch size of 0 wraps to 32
        {1, 32, 16, 31u << 4, 32},
        {1, 3, 16, 2u << 4, 3},
        {4, 2, 16, 2u << 12, 2},                // cull back
        {13, 7, 16, 7u << 19, 7},
        {17, 7, 16, 7u << 29, 7},
        {22, 5, 20, 5u << 12, 5},
        {24, 0x1FF, 20, 0xFFu << 23, 0xFF},     // an 8-bit mask keeps the low byte
        {25, 0x1AB, 24, 0xAB, 0xAB},
        {27, 4, 24, 2u << 9, 4},                // sample counts as their base-2 logarithm
        {27, 3, 24, 1u << 9, 2},
        {27, 0, 24, 0, 1},
        {33, 8, 24, 8u << 26, 8},
        {38, 1, 24, 1u << 30, 1},               // target 0's enable flag
        {46, 1, 28, 1u << 30, 1},               // target 1's enable flag sits in target 0's word
        {39, 18, 28, 18, 18},
        {45, 15, 28, 15u << 26, 15},
        {101, 15, 56, 15u << 26, 15},           // target 7's write mask
        {94, 1, 52, 1u << 30, 1},               // target 7's enable flag
        {102, 0x131, 60, 0x31, 0x31},
        {103, 0xDEADBEEF, 64, 0xDEADBEEF, 0xDEADBEEF},
        {118, 7, 124, 7, 7},
        {119, half, 128, half, half},           // line width
        {6, half, 132, half, half},
        {37, half, 156, half, half}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "uid " << c.uid << " value " << c.value);
        KRXRenderStateBlock block{};
        EXPECT_TRUE(block.set({c.uid, c.value}));
        EXPECT_EQ(krxWord(block, c.offset), c.expectedWord);
        // Nothing else but the mask bit changed.
        KRXRenderStateBlock expected{};
        std::memcpy(expected.bytes + c.offset, &c.expectedWord, 4);
        uint64_t mask[2] = {};
        mask[c.uid / 64] = 1ull << (c.uid % 64);
        std::memcpy(expected.bytes, mask, sizeof mask);
        EXPECT_EQ(std::memcmp(block.bytes, expected.bytes, sizeof block.bytes), 0);
        EXPECT_EQ(krxDecode(block), (std::vector<std::pair<uint32_t, uint32_t>>{{c.uid, c.decoded}}));
    }
}

TEST(KrxRenderStateBlock, ChangesAreReportedAgainstWhatTheBlockHeld)
{
    const uint32_t nan = std::bit_cast<uint32_t>(std::nanf(""));
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    struct Step {
        uint32_t uid, value;
        bool changed;
    };
    const Step steps[] = {
        {11, 0, true},    // first set of a uid, even to the zero the block held
        {11, 0, false},   // the same value again
        {11, 1, true},
        {2, 1, true},     {2, 3, true},  // a flag compares the full given value with its bit
        {2, 1, false},
        {1, 4, true},     {1, 4, false}, // the patch size compares with the field + 1
        {27, 4, true},    {27, 5, false}, // the sample count compares its logarithm
        {23, 0xFF, true}, {23, 0xFF, false},
        {6, nan, true},   {6, nan, true}, // NaN differs every time
        {6, one, true},   {6, one, false},
        {120, 1, false},  {500, 1, false}}; // past the last uid: nothing
    KRXRenderStateBlock block{};
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "uid " << step.uid << " value " << step.value);
        EXPECT_EQ(block.set({step.uid, step.value}), step.changed);
    }
    // The flag of uid 2 holds the low bit of 3, then 1.
    EXPECT_EQ((krxWord(block, 16) >> 9) & 1, 1u);
}

TEST(KrxRenderStateBlock, DecodingPutsTheLineWidthAfterUidTwo)
{
    KRXRenderStateBlock block{};
    EXPECT_TRUE(krxDecode(block).empty());
    for (uint32_t uid : {118u, 3u, 119u, 2u, 0u, 38u})
        block.set({uid, 1});
    std::vector<uint32_t> order;
    for (const auto& [uid, value] : krxDecode(block))
        order.push_back(uid);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 119, 3, 38, 118}));

    // Every uid at once decodes to 120 records.
    KRXRenderStateBlock all{};
    for (uint32_t uid = 0; uid < KRX_RENDER_STATE_COUNT; ++uid)
        all.set({uid, 1});
    EXPECT_EQ(krxDecode(all).size(), 120u);
}

class KrxStateRegistryTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        Zelk::KRX::bindStateRegistry(memory, hasher);
    }
    void TearDown() override
    {
        Zelk::KRX::releaseAllStates();
        KrxServicesTest::TearDown();
    }
    IKRXHasher* hasher = nullptr;
    const IKRXStateRegistry& registry = Zelk::KRX::stateRegistryTable();
};

TEST_F(KrxStateRegistryTest, KeysRegisterReplaceAndEmpty)
{
    const uint8_t zeros[160] = {};
    EXPECT_EQ(Zelk::KRX::defaultStateKey(), hasher->hash64(zeros, sizeof zeros));
    KRXRenderStateBlock empty{};
    EXPECT_EQ(empty.key(hasher), Zelk::KRX::defaultStateKey());

    KRXRenderStateBlock block{};
    block.set({4, 2});
    block.set({27, 4});
    const uint64_t key = block.key(hasher);
    EXPECT_NE(key, Zelk::KRX::defaultStateKey());
    uint32_t count = 7;
    const KRXRenderState* states = reinterpret_cast<const KRXRenderState*>(&count);
    registry.getState(key, &count, &states);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(states, nullptr);
    EXPECT_EQ(registry.hasState(key), 0u);

    KRXRenderState decoded[KRX_RENDER_STATE_COUNT];
    const uint32_t decodedCount = block.decode(decoded);
    registry.registerStates(key, decodedCount, decoded);
    decoded[0].value = 99; // the registry holds its own copy
    EXPECT_EQ(registry.hasState(key), 1u);
    registry.getState(key, &count, &states);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(states[0].uid, 4u);
    EXPECT_EQ(states[0].value, 2u);
    EXPECT_EQ(states[1].value, 4u);

    // A second registration replaces the list; the one handed out before stays readable.
    const KRXRenderState replacement[] = {{11, 1}};
    registry.registerStates(key, 1, replacement);
    const KRXRenderState* replaced = states;
    registry.getState(key, &count, &states);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(states[0].uid, 11u);
    EXPECT_EQ(replaced[0].uid, 4u);
    registry.registerStates(5, 0, nullptr);
    EXPECT_EQ(registry.hasState(5), 1u);

    Zelk::KRX::releaseAllStates();
    EXPECT_EQ(registry.hasState(key), 0u);
    EXPECT_EQ(registry.hasState(5), 0u);
}

TEST_F(KrxStateRegistryTest, HeapFailureLeavesTheRegistryAsItWas)
{
    const KRXRenderState first[] = {{4, 1}};
    registry.registerStates(1, 1, first);
    KRXAllocator failing = *memory->heap;
    failing.reallocate = [](void*, void*, uint64_t, uint64_t) -> void* { return nullptr; };
    IKRXMemory failingMemory = *memory;
    failingMemory.heap = &failing;
    Zelk::KRX::bindStateRegistry(&failingMemory, hasher);
    const KRXRenderState second[] = {{5, 1}, {6, 1}};
    registry.registerStates(1, 2, second);
    registry.registerStates(2, 2, second);
    Zelk::KRX::bindStateRegistry(memory, hasher);
    uint32_t count = 0;
    const KRXRenderState* states = nullptr;
    registry.getState(1, &count, &states);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(states[0].uid, 4u);
    EXPECT_EQ(registry.hasState(2), 0u);
}

} // namespace
