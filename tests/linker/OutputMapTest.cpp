#include "linker/core/OutputMap.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Dyx::Linker::Detail;

namespace {

std::vector<uint32_t> mapWords(const std::string& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string wholeMap(const std::string& body, const std::string* previous = nullptr, bool* accepted = nullptr)
{
    OutputMapWriter writer(body);
    if (previous) {
        const bool ok = writer.usePreviousMap(previous->data(), previous->size());
        if (accepted)
            *accepted = ok;
    }
    std::string out;
    writer.writeMap(out);
    return out;
}

} // namespace

TEST(OutputMap, OneTaggedGraphPutsItsFieldsAtTheFixedWords)
{
    std::vector<OutputMapKey> keys{{77, 0, 0, 1, 3, 2}};
    OutputMapBuilder builder(keys);
    builder.setNodeSlot(0, 0, 5);
    builder.setNodeSlot(0, 2, 6); // node 1 dropped by the link
    builder.setInputIndex(0, 0, 0x12345);
    const uint32_t value[2] = {0x3F800000, 0x40000000};
    builder.setInputValue(0, 0, value, 2, {7, 8});
    std::string body;
    builder.write(body);
    const std::vector<uint32_t> words = mapWords(wholeMap(body));

    const std::vector<uint32_t> expected{
        0x434D4150, 0x10000, 0, uint32_t(body.size()), // header
        1,                                            // graphCount
        77, 0, 0, 1, 3, 2,                             // key
        5, 0xFFFFFFFF, 6,                              // node slots from word 11
        0x2345 | (2 << 16) | (2 << 20), 0xFFFF,        // packed inputs: index, 2 values, 2 uses; never set
        4, 0x3F800000, 0x40000000, 7, 8};              // wordCount and words
    EXPECT_EQ(words, expected);
}

TEST(OutputMap, UseCountsSaturateAndKeysSortByTheirFirstFourWords)
{
    std::vector<OutputMapKey> keys{{90, 0, 0, 1, 0, 2}, {12, 3, 0, 1, 0, 1}};
    OutputMapBuilder builder(keys);
    const uint32_t value = 0x11;
    builder.setInputValue(0, 0, &value, 1, std::vector<uint32_t>(5000, 9));
    builder.setInputValue(0, 1, &value, 1, std::vector<uint32_t>(4094, 9));
    std::string body;
    builder.write(body);
    const std::vector<uint32_t> words = mapWords(body);
    EXPECT_EQ(words[1], 12u) << "the lower content id first";
    // Second record: 12's record is 6 + 0 + 1 + 1 + 0 words from word 1.
    const size_t second = 1 + 8;
    ASSERT_EQ(words[second], 90u);
    EXPECT_EQ(words[second + 6] >> 20, 4095u) << "5000 uses saturate";
    EXPECT_EQ(words[second + 7] >> 20, 4094u);
    EXPECT_EQ(words[second + 8], 1u + 1u + 4094u) << "no use word of the saturated slot";
    EXPECT_EQ(words.size(), second + 9 + 4096u);
}

TEST(OutputMap, UpdateAgainstAnEqualEarlierMapPairsEverySlot)
{
    std::vector<OutputMapKey> keys{{77, 0, 0, 1, 2, 2}};
    OutputMapBuilder builder(keys);
    builder.setNodeSlot(0, 0, 4);
    builder.setInputIndex(0, 0, 3);
    std::string body;
    builder.write(body);
    const std::string earlier = wholeMap(body);
    bool accepted = false;
    const std::vector<uint32_t> words = mapWords(wholeMap(body, &earlier, &accepted));
    ASSERT_TRUE(accepted);
    ASSERT_EQ(words[2], 4u * (5 + 2 + 4));
    const std::vector<uint32_t> update(words.begin() + 4, words.begin() + 15);
    EXPECT_EQ(update, (std::vector<uint32_t>{1, 2, 0, 0, 0, 4, 4, 3, 3, 0xFFFF, 0xFFFF}));
}

TEST(OutputMap, UpdateListsChangedGainedAndLostValues)
{
    std::vector<OutputMapKey> keys{{77, 0, 0, 1, 1, 4}};
    const uint32_t one = 1;
    const uint32_t two = 2;
    OutputMapBuilder before(keys);
    before.setNodeSlot(0, 0, 9);
    before.setInputValue(0, 0, &one, 1, {5});       // will change value
    before.setInputValue(0, 1, &one, 1, {5});       // will lose its value
    before.setInputIndex(0, 2, 4);                  // will gain a value
    before.setInputValue(0, 3, &one, 1, {});        // unchanged
    OutputMapBuilder after(keys);
    after.setNodeSlot(0, 0, 8);
    after.setInputValue(0, 0, &two, 1, {6, 7});
    after.setInputIndex(0, 1, 2);
    after.setInputValue(0, 2, &two, 1, {3});
    after.setInputValue(0, 3, &one, 1, {});
    std::string earlierBody;
    before.write(earlierBody);
    std::string body;
    after.write(body);
    const std::string earlier = wholeMap(earlierBody);
    const std::vector<uint32_t> words = mapWords(wholeMap(body, &earlier));
    const std::vector<uint32_t> update(words.begin() + 4, words.begin() + 4 + words[2] / 4);
    EXPECT_EQ(update, (std::vector<uint32_t>{
                          1, 0, 2, 12, 8,       // counts
                          8, 9,                 // node pair
                          6, 7,                 // changed uses of input 0
                          (1 << 20) | (1 << 16) | 4, 2, 3, // gained: field, count, old index; value; use
                          2 | (1 << 16), 1}));  // lost: new index and old count; old value

    // A changed value whose uses saturated makes the update unreliable.
    OutputMapBuilder saturated(keys);
    saturated.setNodeSlot(0, 0, 8);
    saturated.setInputValue(0, 0, &two, 1, std::vector<uint32_t>(4095, 1));
    std::string saturatedBody;
    saturated.write(saturatedBody);
    const std::vector<uint32_t> unreliable = mapWords(wholeMap(saturatedBody, &earlier));
    EXPECT_EQ(unreliable[4], 0u) << "no node pairs";
    EXPECT_EQ(unreliable[6], 0u) << "no changed uses";
    EXPECT_EQ(unreliable[7], 0u) << "no gained entries";
}

TEST(OutputMap, DamagedEarlierMapsAreRefused)
{
    std::vector<OutputMapKey> keys{{77, 0, 0, 1, 2, 1}};
    OutputMapBuilder builder(keys);
    std::string body;
    builder.write(body);
    const std::string good = wholeMap(body);

    struct Case
    {
        const char* name;
        size_t word;
        uint32_t value;
        size_t size;
    };
    const Case cases[] = {
        {"wrong tag", 0, 0x434D4151, good.size()},
        {"major version 2", 1, 0x20000, good.size()},
        {"empty body", 3, 0, good.size()},
        {"body past the given size", 3, 4 * 100, good.size()},
        {"graph count past the body", 4, 2, good.size()},
        {"node count past the body", 9, 1000, good.size()},
        {"word count past the body", 14, 50, good.size()},
        {"slot words past the record", 13, 3 << 16, good.size()},
        {"size below the header", 0, 0x434D4150, 12},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        std::memcpy(damaged.data() + 4 * c.word, &c.value, 4);
        OutputMapWriter writer(body);
        EXPECT_FALSE(writer.usePreviousMap(damaged.data(), c.size)) << c.name;
    }
    OutputMapWriter writer(body);
    EXPECT_TRUE(writer.usePreviousMap(good.data(), good.size()));
    EXPECT_TRUE(writer.usePreviousMap(good.data())) << "size unknown: the header is taken at its word";
}
