// Names and labels of the value-type codes.

#include "package/content/descriptions/DescType.h"

#include <gtest/gtest.h>

namespace Desc = Zelk::QLMData::Desc;

// Runs a list of type codes through the name lookup and the two label lookups and compares the
// texts. Names and labels differ in coverage as well as spelling, so a code may have a label and
// no name.
TEST(DescType, NamesAndLabelsAreTwoTables)
{
    struct Case
    {
        unsigned int code;
        const char* name;
        const char* label;
    };
    // Codes are matched whole, not bit by bit: 258 is 256 + 2, both known, yet the sum is unknown
    // in both tables. 4096 has a label but no name.
    const Case cases[] = {
        {0, "Unknown type", "no type"},        {1, "COLOR", "Color"},
        {2, "GRAYSCALE", "Grayscale"},          {4, "BOOLEAN", "Boolean"},
        {16, "INTEGER1", "Integer"},            {32, "INTEGER2", "Integer2"},
        {64, "INTEGER3", "Integer3"},           {128, "INTEGER4", "Integer4"},
        {256, "FLOAT1", "Float"},               {512, "FLOAT2", "Float2"},
        {1024, "FLOAT3", "Float3"},             {2048, "FLOAT4", "Float4"},
        {4096, "Unknown type", "Fx-Map parameter"}, {16384, "STRING", "String"},
        {32768, "Unknown type", "Path"},        {65536, "Unknown type", "Void"},
        {131072, "Unknown type", "Template1"},  {8, "Unknown type", "Unknown type"},
        {2307, "Unknown type", "Unknown type"}, {258, "Unknown type", "Unknown type"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Desc::Type::typeName(testCase.code), QLatin1String(testCase.name)) << testCase.code;
        EXPECT_EQ(Desc::Type::typeLabel(testCase.code), QLatin1String(testCase.label)) << testCase.code;
        EXPECT_EQ(Desc::getTypeLabel(static_cast<int>(testCase.code)), QLatin1String(testCase.label)) << testCase.code;
    }
    // The signed overload must also answer for negative codes, which match no entry.
    EXPECT_EQ(Desc::getTypeLabel(-1), QStringLiteral("Unknown type"));
}
