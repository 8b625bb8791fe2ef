// Detached preset records: type conversions, typed values and the list operations.
#include "control/errors/PresetInfo.h"
#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMDataControl;
using Zelk::Data::Vec;

TEST(PresetInfo, TypeNumbersConvertBothWays)
{
    struct Case
    {
        int descType;
        int engine;
        int back;
    };
    // Not every number survives the round trip: 4 and 16 share engine type 4, which goes back to
    // 16, and 16384 and 32768 share 6, which goes back to 16384. For 1 and 0, which have no engine
    // type, the third column is not compared.
    const Case cases[] = {{256, 0, 256}, {512, 1, 512}, {1024, 2, 1024}, {2048, 3, 2048}, {4, 4, 16},
                          {16, 4, 16},   {16384, 6, 16384}, {32768, 6, 16384}, {32, 8, 32}, {64, 9, 64},
                          {128, 10, 128}, {1, -1, 0}, {0, -1, 0}};
    for (const Case& test : cases) {
        EXPECT_EQ(PresetInputInfo::typeFromDescType(test.descType), test.engine) << test.descType;
        if (test.engine >= 0) {
            EXPECT_EQ(PresetInputInfo::descTypeFromType(test.engine), test.back) << test.descType;
        }
    }
    for (int engine : {5, 7, 11, -1, 1000})
        EXPECT_EQ(PresetInputInfo::descTypeFromType(engine), 0) << engine;

    std::string text;
    // The first argument is the fallback, returned for an empty value and for a C++ type that is
    // not recognised. A pointer to a string is recognised, a string held by value is not.
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any()), 7);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(true)), 4);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(5u)), 16);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(Vec<int, 3>{})), 64);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(Vec<float, 2>{})), 512);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(Zelk::Data::Color<Vec<float, 4>>{})), 2048);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(&text)), 16384);
    EXPECT_EQ(PresetInputInfo::descTypeOfValue(7, boost::any(text)), 7);
}

TEST(PresetInfo, ValuesReadAsTheirType)
{
    const PresetInputInfo seven(QStringLiteral("n"), 4, QStringLiteral("7"), 1);
    EXPECT_EQ(seven.toValueOfType(16), ValueVariant(7u));
    // Without a requested type the preset's own type 4 decides, and the same text "7" becomes a
    // one-element integer vector instead of an unsigned number.
    EXPECT_EQ(seven.toValue(), ValueVariant(Vec<int, 1>{{7}}));
    EXPECT_EQ(PresetInputInfo(QStringLiteral("f"), 1, QStringLiteral("0.5,2"), 2).toValue(),
              ValueVariant(Vec<float, 2>{{0.5f, 2.0f}}));
    // Engine type 5 has no descriptor type, so even a readable number gives an empty variant; the
    // next line gets one because the text is not a number.
    EXPECT_EQ(PresetInputInfo(QStringLiteral("x"), 5, QStringLiteral("7"), 3).toValue(), ValueVariant());
    EXPECT_EQ(PresetInputInfo(QStringLiteral("x"), 0, QStringLiteral("abc"), 3).toValueOfType(256), ValueVariant());
}

TEST(PresetInfo, ListsReplaceFindAndRemoveMatchingEntries)
{
    const auto input = [](const char* identifier, unsigned uid, const char* value) {
        return QSharedPointer<PresetInputInfo>::create(QString::fromUtf8(identifier), 0, QString::fromUtf8(value), uid);
    };
    auto preset = QSharedPointer<PresetInfo>::create("pkg:///g", "p", "");
    preset->setInput(input("a", 1, "1"));
    preset->setInput(input("b", 2, "2"));
    // Replacing drops the old entry and appends the new one, so the order becomes b, a and the
    // size stays 2.
    preset->setInput(input("a", 1, "3"));
    ASSERT_EQ(preset->inputs.size(), 2);
    EXPECT_EQ(preset->inputs.at(1)->identifier, "a");
    EXPECT_EQ(preset->findInput("a")->value, "3");
    EXPECT_TRUE(preset->findInput("c").isNull());

    PresetInfoList list{preset, QSharedPointer<PresetInfo>::create("pkg:///h", "p", ""),
                        QSharedPointer<PresetInfo>::create("pkg:///h", "empty", "")};
    // Two entries carry the label "p"; the first in the list is returned.
    EXPECT_EQ(findPresetInfoByLabel(list, "p"), preset);
    EXPECT_EQ(findPresetInfo(list, "pkg:///h", "p"), list.at(1));
    setPresetInfo(list, QSharedPointer<PresetInfo>::create("pkg:///g", "p", "tags"));
    EXPECT_EQ(list.last()->usertags, "tags");
    // Puts the original object back, so that the removal below can be observed through the preset
    // variable.
    list.last() = preset;

    // b matches exactly (another type counts for nothing), a differs in its value.
    auto other = QSharedPointer<PresetInfo>::create("pkg:///g", "p", "");
    other->inputs = {input("b", 2, "2"), input("a", 1, "4")};
    other->inputs.first()->type = 9;
    PresetInfoList others{other, QSharedPointer<PresetInfo>::create("pkg:///h", "empty", "")};
    removeMatchingPresetInfos(list, others);
    ASSERT_EQ(preset->inputs.size(), 1);
    EXPECT_EQ(preset->inputs.first()->identifier, "a");
    EXPECT_TRUE(findPresetInfo(list, "pkg:///h", "empty").isNull());
    EXPECT_EQ(list.size(), 2);
}
