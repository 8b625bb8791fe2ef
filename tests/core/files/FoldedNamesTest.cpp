/*
 * Compares the keys foldedName gives two spellings, then checks that foldedClash reports the first
 * two paths, whole or leading folders, whose keys meet.
 */
#include "core/files/FoldedNames.h"

#include <gtest/gtest.h>

namespace {

using Zelk::Core::foldedClash;
using Zelk::Core::foldedName;

// Case and normalisation fold away; everything else keeps names apart.
TEST(FoldedNames, namesOneToAFileSystemThatIgnoresCaseOrNormalisationFoldToOneKey)
{
    struct Pair
    {
        const char* a;
        const char* b;
        bool one;
    };
    // The sharp s must fold to "ss", which plain lowercasing would not do. The bytes ff and fe are
    // not valid UTF-8: turning both into one replacement character would make the last pair equal.
    for (const Pair& pair : {Pair{"GRAIN.png", "grain.png", true}, Pair{"caf\u00e9.png", "cafe\u0301.png", true},
                             Pair{"CAF\u00c9.png", "cafe\u0301.png", true}, Pair{"Stra\u00dfe", "strasse", true},
                             Pair{"caf\u00e9.png", "cafe.png", false}, Pair{"a_1", "a-1", false},
                             Pair{"\xff.png", "\xff.png", true}, Pair{"\xff.png", "\xfe.png", false}}) {
        SCOPED_TRACE(std::string(pair.a) + " / " + pair.b);
        EXPECT_EQ(foldedName(pair.a) == foldedName(pair.b), pair.one);
    }
}

// Files, and the folders on their way, clash; one path twice does not.
TEST(FoldedNames, aClashNamesTheFirstTwoNamesThatFoldToOne)
{
    using Clash = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(foldedClash({"a/b.png", "a/c.png", "a/b.png"}), Clash());
    EXPECT_EQ(foldedClash({"wood/GRAIN.png", "wood/grain.png"}), Clash({"wood/GRAIN.png", "wood/grain.png"}));
    // The files differ in name, so the clash is reported at the folders.
    EXPECT_EQ(foldedClash({"Wood/a.png", "wood/b.png"}), Clash({"Wood", "wood"}));
    // A trailing slash is dropped from the reported name.
    EXPECT_EQ(foldedClash({"textures/", "Textures/x.png"}), Clash({"textures", "Textures"}));
}

} // namespace
