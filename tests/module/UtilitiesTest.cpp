/*
 * Pins the edge cases of the small helpers: cutting and joining scoped names, parsing scalars,
 * handling paths, files and text, and working with value ranges. Most checks are plain input and
 * result; only the file test touches the disk, inside a temporary folder. The range tests build on
 * each other, as normalising a ranged value combines the clamping, type conversion and default
 * ranges tested just before it.
 */
#include "module/FileUtils.h"
#include "module/NumberConversions.h"
#include "module/ScopedName.h"
#include "module/ValueRange.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Zelk::Module;

TEST(UtilitiesTest, ScopedNames)
{
    // Separators inside a signature or template arguments do not split a name: "a::f(b::c)" is cut
    // after "a", and "m::S<a::b>::f" before "S". A name without a scope, with or without a leading
    // "::", gives three empty texts, so callers cannot take the simple name from it.
    struct Case {
        const char* name;
        const char* scope;
        const char* simple;
        const char* simpleWithoutSignature;
    } cases[] = {
        {"::m::f(int,int)", "::m", "f(int,int)", "f"},
        {"m::f", "m", "f", "f"},
        {"a::b::c", "a::b", "c", "c"},
        {"a::f(b::c)", "a", "f(b::c)", "f"},
        {"m::g::T[4]", "m::g", "T[4]", "T[4]"},
        {"m::S<a::b>::f", "m", "S<a::b>::f", "S<a::b>::f"},
        {"::<x>::f", "::<x>", "f", "f"},
        {"f", "", "", ""},
        {"::f", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getScopeName(c.name), c.scope) << c.name;
        EXPECT_EQ(getSimpleName(c.name), c.simple) << c.name;
        EXPECT_EQ(getSimpleNameWithoutSignature(c.name), c.simpleWithoutSignature) << c.name;
    }
    // Exactly one trailing separator is removed, so "a::::" keeps its other one.
    EXPECT_EQ(normalizeScopedName("a::b::"), "a::b");
    EXPECT_EQ(normalizeScopedName("::"), "");
    EXPECT_EQ(normalizeScopedName("a::::"), "a::");
    // A separator is added unless the second part brings its own. An empty second part returns the
    // first untouched, even "x::", while an empty first part still gives "::b". A separator ending
    // the first part is not merged, hence "a::::b".
    const std::pair<std::pair<const char*, const char*>, const char*> joins[] = {
        {{"a", "b"}, "a::b"}, {{"a", "::b"}, "a::b"}, {{"", "b"}, "::b"},
        {{"a", ""}, "a"},     {{"a::", "b"}, "a::::b"}, {{"a", "b::"}, "a::b"}, {{"x::", ""}, "x::"},
    };
    for (const auto& [args, joined] : joins)
        EXPECT_EQ(joinScopedName(args.first, args.second), joined);
    std::string target = "a";
    appendScopedName(target, "");
    EXPECT_EQ(target, "a");
    appendScopedName(target, "b");
    EXPECT_EQ(target, "a::b");
    // The count is the commas between the brackets plus one, nested ones included, so "f(g(a,b))"
    // gives 2. Empty, absent or unclosed brackets give 0.
    for (const auto& [sig, count] : {std::pair{"f(a,b)", 2u}, {"f()", 0u}, {"f", 0u}, {"f(g(a,b))", 2u}, {"f(a", 0u}, {"f)(", 1u}})
        EXPECT_EQ(getParameterCount(sig), count) << sig;
    EXPECT_TRUE(isInScope("a::b", "a"));
    EXPECT_TRUE(isInScope("a", "a"));
    // A shared prefix is not enough; the scope has to end at a separator.
    EXPECT_FALSE(isInScope("ab", "a"));
    EXPECT_TRUE(hasAtMostOneScope("a::f"));
    EXPECT_FALSE(hasAtMostOneScope("a::b::f"));
    // The leading "::" counts as a separator too, which makes two here.
    EXPECT_FALSE(hasAtMostOneScope("::a::f"));
    EXPECT_TRUE(hasAtMostOneScope("f"));
    EXPECT_EQ(getFirstScope("a::b::c"), "a");
    EXPECT_EQ(dropFirstScope("a::b::c"), "b::c");
    EXPECT_EQ(getModuleName("::base::mix"), "::base");
    EXPECT_EQ(getNameWithoutSignature("::m::f(int)"), "::m::f");
}

TEST(UtilitiesTest, ScalarText)
{
    bool ok = false;
    // 1e39 is beyond the largest float, about 3.4e38, and is reported as a failure. That leaves ok
    // false, so the next call shows that success sets it again.
    parseFloat("1e39", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parseFloat("1e-40", &ok), 1e-40f); // a subnormal still reads
    EXPECT_TRUE(ok);
    for (const char* bad : {"TRUE", " 1", "yes", ""}) {
        parseBool(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
    // The result is false for a failed read as well, so only ok tells the two apart.
    EXPECT_FALSE(parseBool("false", &ok));
    EXPECT_TRUE(ok);
}

TEST(UtilitiesTest, FileUtilities)
{
    using namespace FileUtils;
    // The match has to end at a whole path component. A trailing slash on the parent makes no
    // difference, and a path lies within itself.
    EXPECT_FALSE(isSameOrSubPath("/a/bc", "/a/b"));
    EXPECT_TRUE(isSameOrSubPath("/a/b/c", "/a/b"));
    EXPECT_TRUE(isSameOrSubPath("/a/b/c", "/a/b/"));
    EXPECT_TRUE(isSameOrSubPath("/a/b", "/a/b"));
    EXPECT_EQ(getExtension("archive.tar.gz"), "gz");
    // The extension is whatever follows the last dot of the whole text; slashes are not
    // considered.
    EXPECT_EQ(getExtension("dir.d/file"), "d/file");
    EXPECT_EQ(getExtension("name."), "");

    // On failure the output argument keeps its old content.
    std::string out = "unchanged";
    EXPECT_FALSE(getAbsolutePath(out, ""));
    EXPECT_EQ(out, "unchanged");

    // The folder and its contents are removed when this object is destroyed, also when an ASSERT
    // leaves the test early.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = temp.path().toStdString();
    const std::string file = root + "/lines.txt";
    EXPECT_TRUE(writeLines(file, {"a", "b"}));
    // Two letters and one line break: breaks go between lines, not after the last one. A final
    // empty line is therefore what makes a file end in a break, and it survives the round trip
    // below.
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), 3);
    std::list<std::string> lines;
    ASSERT_TRUE(writeLines(file, {"a", "b", ""}));
    ASSERT_TRUE(readLines(lines, file));
    EXPECT_EQ(lines, (std::list<std::string>{"a", "b", ""}));
    EXPECT_TRUE(writeLines(file, {}));
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), 0);

    // Neither folder exists yet, so the missing parent has to be created as well.
    ASSERT_TRUE(createDirectory(root + "/src/sub"));
    writeLines(root + "/src/x.mdl", {"x"});
    writeLines(root + "/src/sub/y.mdl", {"y"});
    writeLines(root + "/src/z.txt", {"z"});
    std::vector<std::string> found;
    ASSERT_TRUE(listFiles(found, root + "/src", {"mdl"}, true));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], root + "/src/x.mdl"); // a folder's own files come first
    found.clear();
    listFiles(found, root + "/src", {}, false);
    // An empty extension list accepts x.mdl and z.txt alike, while the folder "sub" is not counted
    // as a file.
    EXPECT_EQ(found.size(), 2u);
    EXPECT_FALSE(listFiles(found, root + "/missing", {}, false));

    std::string text = "  ";
    StringUtils::trimLeft(text);
    EXPECT_EQ(text, "  ");
    text = " \tx ";
    StringUtils::trimLeft(text);
    EXPECT_EQ(text, "x ");
    std::string name;
    EXPECT_TRUE(StringUtils::getCallName(name, "f(x)"));
    EXPECT_EQ(name, "f");
    // A call needs a non-empty name and a closing bracket.
    EXPECT_FALSE(StringUtils::getCallName(name, "(x)"));
    EXPECT_FALSE(StringUtils::getCallName(name, "f("));
}

TEST(UtilitiesTest, ValueRanges)
{
    const ValueRange ints(Value(10), Value(0)); // ordered on construction
    EXPECT_EQ(ints.min, Value(0));
    EXPECT_EQ(ints.clamp(Value(-3)), Value(0));
    EXPECT_EQ(ints.clamp(Value(12)), Value(10));
    EXPECT_EQ(ints.clamp(Value(5)), Value(5));
    // A value of another kind is returned as it is, even though 12 lies above the maximum;
    // contains rejects such a value instead.
    EXPECT_EQ(ints.clamp(Value(12.0f)), Value(12.0f));
    EXPECT_TRUE(ints.contains(Value(10)));
    EXPECT_FALSE(ints.contains(Value(11)));
    EXPECT_FALSE(ints.contains(Value(5.0f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so neither bound excludes it.
    EXPECT_TRUE(ValueRange(Value(0.0f), Value(1.0f)).contains(Value(nan)));
    EXPECT_FALSE(ValueRange(Value(), Value(10)).contains(Value(5)));
    // Both ends are clamped separately. A range wholly outside collapses onto the nearest bound,
    // so 20 to 30 becomes 10 to 10.
    EXPECT_EQ(ints.clamp(ValueRange(Value(-5), Value(5))), ValueRange(Value(0), Value(5)));
    EXPECT_EQ(ints.clamp(ValueRange(Value(20), Value(30))), ValueRange(Value(10), Value(10)));
    EXPECT_EQ(ints.clamp(ValueRange(Value(-20), Value(-10))), ValueRange(Value(0), Value(0)));

    EXPECT_TRUE(fullRange(Type()).min.isEmpty());
    EXPECT_EQ(fullRange(Type(KindInt2)).max, Value(ValueTypes::Int2{2147483647, 2147483647}));
    EXPECT_TRUE(fullRange(Type(KindString)).max.isEmpty());
    EXPECT_EQ(defaultRange(Type(KindFloat3)).max, Value(ValueTypes::Float3{1, 1, 1}));
    EXPECT_EQ(defaultRange(Type(KindUInt)).max, Value(10u));

    RangeCheckReport flags = 0;
    ValueRange hard(Value(0), Value(5));
    // The second argument picks which flag is reported, hard for false and soft for true. Once
    // converted, the range already has the target kind, so repeating the call reports nothing.
    RangeTypeConversion(Type(KindFloat), &flags)(hard, false);
    EXPECT_EQ(hard, ValueRange(Value(0.0f), Value(5.0f)));
    EXPECT_EQ(flags, RangeCheck::hardRangeTypeInvalid);
    flags = 0;
    RangeTypeConversion(Type(KindFloat), &flags)(hard, false);
    EXPECT_EQ(flags, 0);
    // Halves round away from zero, so 0.5 and 2.5 become 1 and 3.
    ValueRange soft(Value(0.5f), Value(2.5f));
    RangeTypeConversion(Type(KindInt), &flags)(soft, true);
    EXPECT_EQ(soft, ValueRange(Value(1), Value(3)));
    EXPECT_EQ(flags, RangeCheck::softRangeTypeInvalid);
    ValueRange strings(Value(std::string("a")), Value(std::string("b")));
    // Strings have no conversion to int, which empties both bounds. The report pointer may be
    // null.
    RangeTypeConversion(Type(KindInt), nullptr)(strings, true);
    EXPECT_TRUE(strings.min.isEmpty() && strings.max.isEmpty());
}

TEST(UtilitiesTest, RangedValueNormalisation)
{
    struct Case {
        RangedValue input;
        bool result;
        RangeCheckReport report;
        std::string value, softMin, softMax;
    };
    // Inputs are hard range, value, soft range. The hard range is first brought to the value's
    // kind, then the value is clamped, then the soft range stretched to hold it. With hard 0 to
    // 2.5 and value 7, the hard maximum becomes 3, the value 3, and the soft maximum grows from 2
    // to 3. A soft range of zero width is replaced. Without a value a complete soft range is still
    // enough to succeed; with neither, the result is false.
    const Case cases[] = {
        {RangedValue(), false, 0x0005, "", "", ""},
        {RangedValue({Value(0), Value(10)}, Value(5), {Value(2), Value(3)}), true, 0x0480, "int(5)", "int(2)", "int(5)"},
        {RangedValue({Value(0), Value(10)}, Value(12), {Value(2), Value(3)}), true, 0x04B0, "int(10)", "int(2)", "int(10)"},
        {RangedValue({Value(0), Value(10)}, Value(4), {Value(3), Value(3)}), true, 0x0480, "int(4)", "int(0)", "int(10)"},
        {RangedValue({Value(0), Value(10)}, Value(4), {Value(0), Value(10)}), true, 0, "int(4)", "int(0)", "int(10)"},
        {RangedValue({Value(0.0f), Value(2.5f)}, Value(7), {Value(0), Value(2)}), true, 0x04B4, "int(3)", "int(0)", "int(3)"},
        {RangedValue({}, Value(0.5f), {}), true, 0x00C7, "float(0.5)", "float(0)", "float(1)"},
        {RangedValue({Value(1), Value()}, Value(), {Value(2.0), Value(3.0)}), true, 0x0007, "", "double(2)", "double(3)"},
        {RangedValue({Value(1), Value()}, Value(), {}), false, 0x0005, "", "", ""},
    };
    for (const Case& c : cases) {
        RangeCheckReport report = 0;
        // This returns a repaired copy and leaves the input alone, so the in-place call below
        // starts from the same data.
        RangedValue ranged = c.input.normalized(nullptr);
        RangedValue value = c.input;
        EXPECT_EQ(value.normalize(&report), c.result);
        SCOPED_TRACE(c.input.value.toTypedString());
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(value.value.toTypedString(), c.value);
        EXPECT_EQ(value.softRange.min.toTypedString(), c.softMin);
        EXPECT_EQ(value.softRange.max.toTypedString(), c.softMax);
        EXPECT_EQ(ranged.value.toTypedString(), c.value); // no report, same repairs
    }
}
