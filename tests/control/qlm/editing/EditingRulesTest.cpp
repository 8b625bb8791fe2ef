#include "data/container/StringPropertyDictionary.h"
#include "package/content/descriptions/DescFilter.h"
#include "control/qlm/controllers/compositing/CompNodeBuilder.h"
#include "control/qlm/controllers/compositing/CompNodeGeneratorProvider.h"

#include <gtest/gtest.h>

using Zelk::QLMDataControl::CompNodeBuilder;
using Zelk::QLMDataControl::CompNodeGeneratorProvider;

// Types are compared exactly: a mask holding the target type among others gives nothing.
TEST(CastTable, ExactPairsOnly)
{
    struct Case
    {
        int from;
        int to;
        int filter; // -1: no conversion
    };
    const Case cases[] = {
        {1, 2, Zelk::QLMData::Desc::GRAYSCALECONVERSION},
        {1, 258, Zelk::QLMData::Desc::GRAYSCALECONVERSION},
        {2, 1, Zelk::QLMData::Desc::GRADIENT},
        {2, 258, -1},
        {256, 1, -1},
        {1, 3, -1},
        {1, 2307, -1},
        {2, 2, -1},
    };
    for (const Case& c : cases) {
        const auto row = CompNodeGeneratorProvider::findCast(c.from, c.to);
        EXPECT_EQ(row ? row->filter : -1, c.filter) << c.from << " into " << c.to;
    }
}

// log2 rounded up; a side of 0 counts as one pixel.
TEST(CompNodeBuilder, OutputSizeIsLog2RoundedUp)
{
    const std::pair<unsigned int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {600, 10}, {1000, 10}, {1024, 10},
                                                  {4096, 12}, {4097, 13}};
    for (const auto& [size, log2] : cases)
        EXPECT_EQ(CompNodeBuilder::ceilLog2(size), log2) << size;
    // An empty image gives no size; one empty side alone counts as one pixel.
    EXPECT_EQ(CompNodeBuilder::outputSizeOf(0, 0), (Zelk::Data::Vec<int, 2>{-1, -1}));
    EXPECT_EQ(CompNodeBuilder::outputSizeOf(0, 600), (Zelk::Data::Vec<int, 2>{0, 10}));
    EXPECT_EQ(CompNodeBuilder::outputSizeOf(4097, 1), (Zelk::Data::Vec<int, 2>{13, 0}));
}

TEST(StringPropertyDictionary, OverwriteDecidesForAnExistingKey)
{
    Zelk::Data::StringPropertyDictionary dictionary;
    EXPECT_TRUE(dictionary.setValue("editorID", QStringLiteral("slider"), false));
    EXPECT_FALSE(dictionary.setValue("editorID", QStringLiteral("color"), false));
    EXPECT_EQ(dictionary.at("editorID"), QStringLiteral("slider"));
    EXPECT_TRUE(dictionary.setValue("editorID", QStringLiteral("color"), true));
    EXPECT_EQ(dictionary.at("editorID"), QStringLiteral("color"));
    // Case counts, and a null value is a value.
    EXPECT_TRUE(dictionary.setValue("EditorID", QString(), false));
    EXPECT_EQ(dictionary.size(), 2u);
    EXPECT_TRUE(dictionary.at("EditorID").isNull());
}
