/*
 * Checks how tile coordinates, versions and numbers are turned into text and read back, along with
 * string splitting, comparison without letter case and the search for similar names. The functions
 * are called directly and the tests share no state. Much of it fixes how strict each reader is:
 * some ignore trailing text, some skip bad pieces, some throw, and some report through a flag.
 * These differences are deliberate expectations, so a change to one reader should not be carried
 * over to its neighbours unchecked.
 */
#include "core/text/NearNames.h"
#include "core/text/NoCaseCompare.h"
#include "core/text/NumberText.h"
#include "core/text/StringSplit.h"
#include "core/UVTileCoordinate.h"
#include "core/versions/Version.h"
#include "core/versions/VersionNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <sstream>
#include <stdexcept>

using Zelk::Core::UVTileCoordinate;

namespace {

TEST(UVTileCoordinateText, ReservedAndOrdinaryValuesPrint)
{
    EXPECT_EQ(UVTileCoordinate::invalid.toString(), "");
    EXPECT_EQ(UVTileCoordinate::all.toString(), "all");
    EXPECT_EQ((UVTileCoordinate{1001, 2}).toString(), "1001x2");
    EXPECT_EQ((UVTileCoordinate{-1, 3}).toString(), "-1x3");
    // The smallest int is written as a sum because 2147483648 by itself does not fit an int.
    EXPECT_EQ((UVTileCoordinate{-2147483647 - 1, -2147483647 - 1}).toString(),
              "-2147483648x-2147483648");
}

TEST(UVTileCoordinateText, FromStringNeverThrows)
{
    // Reads a number, a small "x" and a number. Leading blanks, signs and trailing text are
    // accepted, so "3x4abc" gives 3 and 4. Anything else, including a number too large for an int,
    // yields the invalid coordinate. The word "all" must be in small letters.
    const struct { const char* text; UVTileCoordinate expected; } cases[] = {
        {"", UVTileCoordinate::invalid},
        {"12", UVTileCoordinate::invalid},
        {"ALL", UVTileCoordinate::invalid},
        {"3x", UVTileCoordinate::invalid},
        {"3xx4", UVTileCoordinate::invalid},
        {"3X4", UVTileCoordinate::invalid},
        {"99999999999x1", UVTileCoordinate::invalid},
        {"all", UVTileCoordinate::all},
        {"3x4", {3, 4}},
        {" 3x4", {3, 4}},
        {"3x4abc", {3, 4}},
        {"-2x+5", {-2, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UVTileCoordinate::fromString(c.text), c.expected) << c.text;
}

TEST(UVTileCoordinateText, ParseListSkipsMalformedTokens)
{
    using List = std::vector<UVTileCoordinate>;
    EXPECT_EQ(UVTileCoordinate::parseList("1x1  all 2x3"), (List{{1, 1}, UVTileCoordinate::all, {2, 3}}));
    // Tokens without two non-empty pieces around a small "x" are skipped, such as "foo", "1x" and
    // "x2".
    EXPECT_EQ(UVTileCoordinate::parseList("1x1 foo ALL 3X4 1x x2 2x3"), (List{{1, 1}, {2, 3}}));
    // More lenient than fromString, which refuses "3xx4": the empty piece between the two letters
    // is dropped and 1 and 2 remain.
    EXPECT_EQ(UVTileCoordinate::parseList("1xx2"), (List{{1, 2}}));
    EXPECT_TRUE(UVTileCoordinate::parseList("").empty());
}

TEST(UVTileCoordinateText, ParseListThrowsOnBadNumbers)
{
    try {
        // A token with two pieces is taken for a coordinate, so a piece that is no number throws
        // instead of being skipped. The good 1x1 before it is lost as well.
        UVTileCoordinate::parseList("1x1 ax3");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    try {
        UVTileCoordinate::parseList("1x99999999999");
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
}

TEST(UVTileCoordinateText, ListToStringKeepsSeparatorBeforeInvalid)
{
    // The space is added before an item once there is text already. The invalid one then prints as
    // nothing and leaves the space at the end. At the front it adds no text, so no space follows.
    EXPECT_EQ(UVTileCoordinate::listToString({{1, 1}, UVTileCoordinate::invalid}), "1x1 ");
    EXPECT_EQ(UVTileCoordinate::listToString({UVTileCoordinate::invalid, {1, 1}}), "1x1");
    EXPECT_EQ(UVTileCoordinate::listToString({}), "");
}

TEST(SplitString, GetlineSemantics)
{
    using Pieces = std::vector<std::string>;
    // As with getline, a delimiter at the very end starts no further piece, so "a,,b," has three
    // pieces and not four. The last argument drops the empty ones.
    EXPECT_EQ(Zelk::Core::splitString("a,,b,", ',', false), (Pieces{"a", "", "b"}));
    EXPECT_EQ(Zelk::Core::splitString("a,,b,", ',', true), (Pieces{"a", "b"}));
    EXPECT_TRUE(Zelk::Core::splitString("", ',', false).empty());
}

TEST(VersionNumbersText, FourUnsignedPartsOnly)
{
    const std::optional<Zelk::Core::VersionNumbers> version = Zelk::Core::parseVersionNumbers("2019.3.0.1");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->numbers, (std::array<uint32_t, 4>{2019, 3, 0, 1}));
    for (const char* bad : {"2019.3.0", "2019.3.0.1.5", "2019..0.1", "2019.3.0.-1", "a.b.c.d", ""})
        EXPECT_FALSE(Zelk::Core::parseVersionNumbers(bad)) << bad;
}

TEST(VersionText, PrintsUnsignedAndOrdersNumerically)
{
    using Zelk::Core::Version;
    // The largest unsigned value would print as -1 if a part went through a signed int.
    EXPECT_EQ(Zelk::Core::versionToString(Version(4294967295u, 0, 0, 1)), "4294967295.0.0.1");
    // As text "201710" would sort before "20179", because 1 comes before 9 at the fifth digit. As
    // numbers it is the larger.
    EXPECT_GT(Version(1, 1, 0, 201710), Version(1, 1, 0, 20179));
    EXPECT_GT(Version(2, 0, 0, 0), Version(1, 4294967295u, 0, 0));
}

TEST(NumberText, ShortestTextThatReadsBack)
{
    const float maxFloat = std::numeric_limits<float>::max();
    // The precision -1 asks for enough digits to read the value back. Nine do for 0.1f, but the
    // largest float would round up to 3.40282347e+38, beyond the float range, so its text has ten.
    EXPECT_EQ(Zelk::Core::floatToQString(0.1f, -1), "0.100000001");
    EXPECT_EQ(Zelk::Core::floatToQString(maxFloat, -1), "3.402823466e+38");
    EXPECT_EQ(Zelk::Core::floatToQString(-maxFloat, -1), "-3.402823466e+38");
    EXPECT_EQ(Zelk::Core::floatToQString(0.1f, 3), "0.1");
    EXPECT_EQ(Zelk::Core::floatToQByteArray(1.5f, -1), "1.5");
    EXPECT_EQ(Zelk::Core::doubleToQString(0.1, -1), "0.100000000000000006");

    // Every float text must read back to the same value, the largest one included.
    for (float value : {0.1f, maxFloat, -maxFloat, std::numeric_limits<float>::denorm_min(), 1e-30f}) {
        bool ok = false;
        EXPECT_EQ(Zelk::Core::toFloat(Zelk::Core::floatToQString(value), &ok), value);
        EXPECT_TRUE(ok);
    }
}

TEST(NumberText, StandardStringsInCLocale)
{
    using namespace Zelk::Core;
    EXPECT_EQ(floatToString(0.1f), "0.100000001");
    EXPECT_EQ(floatToString(1.0f), "1");
    EXPECT_EQ(floatToString(std::numeric_limits<float>::max()), "3.402823466e+38");
    // The precision counts significant digits, not decimals: 3 gives "3.14" and not "3.142".
    EXPECT_EQ(floatToString(3.14159f, 3), "3.14");
    EXPECT_EQ(doubleToString(0.1), "0.100000000000000006");
    EXPECT_EQ(doubleToString(1e20), "1e+20");
    EXPECT_EQ(doubleToString(1.5), "1.5");
}

TEST(NumberText, CLibraryReadersReportFailure)
{
    using namespace Zelk::Core;
    struct IntCase {
        const char* text;
        int value;
        bool ok;
    } ints[] = {{" 42abc", 42, true}, {"abc", 0, false}, {"2147483648", 0, false}, {"-2147483648", INT_MIN, true}, {"", 0, false}};
    for (const IntCase& c : ints) {
        // Starts as the opposite of the expected flag, so a reader that never sets it is caught.
        bool ok = !c.ok;
        EXPECT_EQ(parseInt(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    // A minus sign is accepted and wraps around, so -1 becomes the largest unsigned value. Values
    // whose size does not fit 32 bits fail with either sign.
    EXPECT_EQ(parseUInt("-1", &ok), 4294967295u);
    EXPECT_TRUE(ok);
    parseUInt("4294967296", &ok);
    EXPECT_FALSE(ok);
    parseUInt("-4294967296", &ok);
    EXPECT_FALSE(ok);
    parseDouble("1e400", &ok);
    EXPECT_FALSE(ok);
    // Too small for a double counts as a failure just as too large does.
    parseDouble("1e-400", &ok);
    EXPECT_FALSE(ok);
}

TEST(NoCaseCompare, IgnoresLetterCaseOnly)
{
    EXPECT_TRUE(Zelk::Core::startsWithNoCase("Material", "MAT"));
    EXPECT_FALSE(Zelk::Core::equalsNoCase("abc", "ABCD"));
}

TEST(NumberText, ReadsSpaceSeparatedPiecesInCLocale)
{
    std::istringstream stream("1.5 -2e3 x 0.25\n");
    bool ok = false;
    EXPECT_FLOAT_EQ(Zelk::Core::readFloat(stream, &ok), 1.5f);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(Zelk::Core::readDouble(stream, &ok), -2000.0);
    EXPECT_TRUE(ok);
    // The unreadable "x" gives 0 and a cleared flag, but it is consumed, so the next call reaches
    // 0.25.
    EXPECT_EQ(Zelk::Core::readFloat(stream, &ok), 0.0f);
    EXPECT_FALSE(ok);
    // Only the space separates: the newline stays in the last piece, which Qt trims.
    EXPECT_FLOAT_EQ(Zelk::Core::readFloat(stream, &ok), 0.25f);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Zelk::Core::readFloat(stream, &ok), 0.0f);
    EXPECT_FALSE(ok) << "end of stream";
    // The comma operator runs the conversion first and then yields the flag, and the extra
    // parentheses keep the macro from seeing two arguments. A decimal comma is refused.
    EXPECT_FALSE((Zelk::Core::toDouble(QByteArray("1,5"), &ok), ok));
}

// The names at the smallest distance within a third of the longer word, all of them when
// several are as near, in the order given; the typed name itself and far names never.
TEST(NearNames, TheNearestWithinABoundInTheOrderGiven)
{
    const QStringList filters{"blend", "blur", "levels", "uniform", "sharpen"};
    const struct
    {
        const char* typed;
        QStringList nearest;
    } cases[] = {
        {"level", {"levels"}},
        {"unifrom", {"uniform"}}, // a swap of neighbours is one edit
        {"blu", {"blur"}},
        {"blen", {"blend"}},
        {"bler", {"blur"}},
        {"blur", {}},                // the name itself is no slip
        {"watercolour", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zelk::Core::nearNames(QString::fromLatin1(c.typed), filters), c.nearest) << c.typed;
    // As near as each other: all of them.
    EXPECT_EQ(Zelk::Core::nearNames(QStringLiteral("bake"), {"cake", "bike", "basket", "lake"}),
              (QStringList{"cake", "bike", "lake"}));
}

} // namespace
