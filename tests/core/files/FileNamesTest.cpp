#include "core/files/FileNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Zelk::Core::fittedFileName;

// Names within the limit stay; longer ones are cut to it, the same way each time, differently
// for names that differ only past the cut, and never inside a UTF-8 character.
TEST(FileNames, longNamesAreCutToFitUniquelyAndReproducibly)
{
    const std::string fits(200, 'a');
    EXPECT_EQ(fittedFileName(fits), fits);

    const std::string first = std::string(250, 'a') + "1";
    const std::string second = std::string(250, 'a') + "2";
    const std::string cut = fittedFileName(first);
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.substr(0, 183), std::string(183, 'a'));
    EXPECT_EQ(cut[183], '_');
    EXPECT_EQ(cut.find_first_not_of("0123456789abcdef", 184), std::string::npos);
    EXPECT_EQ(fittedFileName(first), cut);
    EXPECT_NE(fittedFileName(second), cut);

    // "é" is two bytes: the one that would be split at byte 183 goes whole.
    const std::string accented = std::string(182, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const std::string kept = fittedFileName(accented);
    EXPECT_EQ(kept.substr(0, 183), std::string(182, 'a') + '_');
    EXPECT_EQ(kept.size(), 199u);
}

// A name taken in the run gets the first free number, which a long name keeps within the limit.
TEST(FileNames, takenNamesGetTheFirstFreeNumber)
{
    const auto takenOf = [](std::initializer_list<std::string> names) {
        return [set = std::set<std::string>(names)](const std::string& name) { return set.count(name) != 0; };
    };
    EXPECT_EQ(Zelk::Core::distinctFileName("a", takenOf({})), "a");
    EXPECT_EQ(Zelk::Core::distinctFileName("a", takenOf({"a", "a_1"})), "a_2");
    const std::string longName(200, 'a');
    const std::string numbered = Zelk::Core::distinctFileName(longName, takenOf({longName}));
    EXPECT_EQ(numbered, fittedFileName(longName + "_1"));
    EXPECT_EQ(numbered.size(), 200u);
}
