// Output usages and components, colour spaces, node colours and markup names.

#include "package/nodes/ColorSpaces.h"
#include "package/nodes/FilterColors.h"
#include "package/nodes/OutputUsage.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Desc;

// Covers the shared vocabularies as built: names match by exact case, and a usage's type and code
// are looked up by its index.
TEST(OutputVocabularies, UsagesAreFoundByExactNameWithTheirTypesAndCodes)
{
    EXPECT_EQ(OutputComponents::instance().getDefault(), "RGBA");
    EXPECT_EQ(OutputComponents::instance().getEntries().size(), 7u);
    OutputUsage& usages = OutputUsage::instance();
    EXPECT_EQ(&usages, &OutputUsage::instance());
    EXPECT_EQ(usages.getDefault(), "diffuse");
    EXPECT_EQ(usages.getEntries().size(), 55u);

    int index = -1;
    EXPECT_TRUE(usages.indexOf("metallic", index));
    EXPECT_EQ(index, 34);
    EXPECT_TRUE(usages.indexOf("sheenRoughness", index));
    EXPECT_EQ(index, 54);
    EXPECT_FALSE(usages.indexOf("Diffuse", index));
    // A failed search leaves the output argument alone, so it still holds 54 from the search
    // before. Callers must go by the returned bool, not by the index.
    EXPECT_EQ(index, 54);
    EXPECT_FALSE(usages.contains("Diffuse"));

    // Codes do not follow the index: 33 gives 48 and 35 gives 32. With 55 usages the last index is
    // 54, so the 55 and 99 rows are out of range, and both give type 1 and code 55.
    const struct
    {
        int index;
        unsigned int type;
        int code;
    } cases[] = {{33, 0, 48},  {7, 1, 8},   {9, 2, 10},  {99, 1, 55}, {35, 1, 32},
                 {52, 2, 2},   {36, 1, 54}, {49, 1, 41}, {28, 2, 38}, {55, 1, 55}};
    for (const auto& c : cases) {
        EXPECT_EQ(OutputUsage::getType(c.index), c.type) << c.index;
        EXPECT_EQ(getUsageCode(c.index), c.code) << c.index;
    }
}

TEST(OutputVocabularies, AddedUsagesAreAnnounced)
{
    // A list of its own: the process-wide one stays as built for the other tests.
    OutputUsage usages;
    std::vector<std::string> announced;
    // With no receiver given, the lambda runs inside addEntry, so announced is filled by the time
    // the call returns. It captures a local by reference, hence the disconnect before the test
    // ends.
    const auto connection =
        QObject::connect(&usages, &OutputUsage::entryAdded, [&](std::string value) { announced.push_back(value); });
    usages.addEntry("customUsage");
    usages.addEntry("customUsage");
    QObject::disconnect(connection);
    // Adding does not look for duplicates: both calls append and announce, taking the 55 built-in
    // entries to 57.
    EXPECT_EQ(usages.getEntries().size(), 57u);
    EXPECT_EQ(usages.getEntries().back(), "customUsage");
    EXPECT_EQ(announced, (std::vector<std::string>{"customUsage", "customUsage"}));
}

TEST(ColorSpaces, NamesCodesAndUsageDefaults)
{
    const auto& names = getColorSpaceNames();
    for (int index : {6, 100, -1})
        EXPECT_EQ(getColorSpaceName(names, index), "Passthru") << index;
    // The trailing blank is part of the stored name.
    EXPECT_EQ(getColorSpaceName(names, 5), "NormalXYZRight ");
    // Indexes 0 and 1 swap their codes, 5 and 6 keep theirs, and -1 gets the same code as 6.
    const std::pair<int, int> codes[] = {{0, 1}, {1, 0}, {5, 5}, {6, 6}, {-1, 6}};
    for (const auto& [index, code] : codes)
        EXPECT_EQ(getColorSpaceCode(index), code) << index;

    // The flag matters only for baseColor and displacement here. BaseColor differs by one capital
    // and falls back to Passthru like an unknown name.
    const struct
    {
        const char* usage;
        const char* withoutFlag;
        const char* withFlag;
    } cases[] = {
        {"baseColor", "sRGB", "Linear"},
        {"displacement", "SNorm", "Passthru"},
        {"coatNormal", "NormalXYZRight ", "NormalXYZRight "},
        {"sheenOpacity", "Passthru", "Passthru"},
        {"panorama", "Passthru", "Passthru"},
        {"any", "Passthru", "Passthru"},
        {"roughness", "Passthru", "Passthru"},
        {"BaseColor", "Passthru", "Passthru"},
        {"nothing", "Passthru", "Passthru"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getDefaultColorSpace(names, c.usage, false), c.withoutFlag) << c.usage;
        EXPECT_EQ(getDefaultColorSpace(names, c.usage, true), c.withFlag) << c.usage;
    }
    // 55 is the first index past the usage list; it gets the same result as 1000, with the flag
    // off or on.
    EXPECT_EQ(defaultColorSpaceOfUsage(55, false), 2u);
    EXPECT_EQ(defaultColorSpaceOfUsage(1000, true), 2u);
    EXPECT_EQ(getDefaultColorSpaceByIndex(names, -1, false), "Passthru");
}

TEST(Presentation, FilterColorsAndMarkupNames)
{
    const struct
    {
        int kind;
        int red, green, blue;
    } cases[] = {{PASSTHROUGH, 255, 0, 255}, {COMPINSTANCE, 135, 57, 70}, {GRADIENT, 64, 99, 37},
                 {-1, 0, 0, 0},              {27, 0, 0, 0}};
    for (const auto& c : cases) {
        // Starting from -1 proves that the zeros expected for kinds -1 and 27 were really written.
        // Those kinds still return true and give opaque black.
        int red = -1, green = -1, blue = -1, alpha = -1;
        EXPECT_TRUE(getFilterColor(static_cast<FiltersEnum>(c.kind), red, green, blue, alpha));
        EXPECT_EQ(red, c.red) << c.kind;
        EXPECT_EQ(green, c.green) << c.kind;
        EXPECT_EQ(blue, c.blue) << c.kind;
        EXPECT_EQ(alpha, 255) << c.kind;
    }
    EXPECT_EQ(getTextMarkupName(GUIObject::None), "none");
    EXPECT_EQ(getTextMarkupName(GUIObject::Html), "html");
    EXPECT_EQ(getTextMarkup("html"), GUIObject::Html);
    // Markup names match by exact case, and an unmatched name gives None instead of an error.
    EXPECT_EQ(getTextMarkup("HTML"), GUIObject::None);
    EXPECT_EQ(getTextMarkup(""), GUIObject::None);
}
