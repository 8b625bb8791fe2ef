/*
 * Checks the line-based scanner that splits MDL source into version, import and definition records
 * without compiling it. A Parser takes a table of lines or a file path, and parse() has to run
 * before its records are read. Records own the lines up to the next recognised statement, so a
 * line that starts no record is kept with the one above it. The editing calls return new records,
 * and the lookup and copy functions work on the parsed ones. Several cases pin the limits of
 * scanning text, such as brackets inside strings.
 */
#include "mdl/wrapper/modules/MDLModuleParser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace Zelk::IRay {
namespace {

using Parser = MDLModuleParser;
using Definition = MDLModuleParser::DefinitionDesc;

TEST(ModuleTextScannerTest, VersionLines)
{
    struct Case
    {
        const char* text;
        bool version;
        std::uint32_t major;
        std::uint32_t minor;
    };
    // Leading blanks are skipped, but exactly one blank or tab may stand between "mdl" and the
    // number. A third number is accepted and ignored, so 1.6.2 reads as 1.6. The major number
    // 99999999999 is larger than a std::uint32_t can hold (4294967295) and makes the line no
    // version at all.
    const Case cases[] = {
        {"mdl 1.7;", true, 1, 7},
        {"  mdl 1.6.2;", true, 1, 6},
        {"mdl 1.4; // comment", true, 1, 4},
        {"mdl\t1.3;", true, 1, 3},
        {"mdl 1;", false, 0, 0},
        {"mdl  1.7;", false, 0, 0},
        {"mdl x.y;", false, 0, 0},
        {"mdl 99999999999.1;", false, 0, 0},
        {"mdlx 1.7;", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Parser::Version> version = Parser::parseVersion(c.text);
        EXPECT_EQ(version.has_value(), c.version) << c.text;
        // The expectation above does not stop the test, so the optional is checked again before it
        // is read.
        if (c.version && version) {
            EXPECT_EQ(version->major, c.major) << c.text;
            EXPECT_EQ(version->minor, c.minor) << c.text;
        }
    }
}

TEST(ModuleTextScannerTest, ImportsAndTheirNames)
{
    const LineTable lines = {
        "mdl 1.7;",
        "",
        "  import ::df::*;",
        "import ::anno::description;",
        "import ::a::b, ::c::d;",
        "using ::state import normal;",
        "using ::math import *;",
        "using ::tex;",
        "import ;",
    };
    Parser parser(lines);
    parser.parse();
    // This has to be fatal, because the lines below index the first version record.
    ASSERT_EQ(parser.versions().size(), 1u);
    EXPECT_EQ(parser.versions()[0]->major, 1u);
    EXPECT_EQ(parser.versions()[0]->minor, 7u);
    // The line after a version statement belongs to it, whatever lineCount says.
    EXPECT_EQ(parser.versions()[0]->lines.size(), 2u);
    EXPECT_EQ(parser.versions()[0]->lineCount(), 1u);

    // Expected names follow the form of the statement. A trailing "::*" or ";" is dropped, "using
    // ::state import normal" is joined to "::state::normal", and "import *" leaves the module name
    // alone. The statement with two names gives a single record, whose name is the first word with
    // its comma.
    std::vector<std::string> names;
    for (const auto& import : parser.imports())
        names.push_back(import->importedName);
    // "using ::tex;" is no statement and stays with the record above; a bare "import" has no name.
    EXPECT_EQ(names, (std::vector<std::string>{"::df", "::anno::description", "::a::b,", "::state::normal", "::math", ""}));
    EXPECT_EQ(parser.imports()[4]->lines.size(), 2u);
    // A lookup returns the stored record itself, compared here by pointer, and null for an unknown
    // name.
    EXPECT_EQ(parser.findImport("::math"), parser.imports()[4]);
    EXPECT_EQ(parser.findImport("::missing"), nullptr);
    EXPECT_TRUE(Parser::isImportLine("using ::a import b;"));
    EXPECT_FALSE(Parser::isImportLine("using ::a;"));
}

TEST(ModuleTextScannerTest, DefinitionFacts)
{
    const LineTable lines = {
        "export float f(float x) { return x; }",
        "export\tint g();",
        "float hidden_helper() { return 1.0; }",
        "  export float indented(int a);",
        "export float spaced  (int a);",
        "export uniform float c = 1.0;",
        "export material m(*)",
        "= base_material(x: 1);",
        "export material m2(color c = color(0)) = ::base_material(tint: c);",
        "export annotation a(string s);",
        "export enum e { one, two };",
        "export struct s {",
        "export struct t",
        "{ int x; };",
    };
    Parser parser(lines);
    parser.parse();
    struct Expected
    {
        std::uint32_t kind;
        bool exported;
        const char* typeText;
        const char* name;
        std::size_t lines;
    };
    // A record begins at "export" followed by a blank. The second line has a tab there and the
    // third has no "export", so both stay with "f", which ends up with three lines. The indented
    // export begins a record but does not count as exported, and the word stays in its type text.
    // A blank right before the bracket leaves the name empty. A struct whose brace is on the next
    // line is recorded as Other, without a name.
    const Expected expected[] = {
        {Definition::Function, true, "float", "f", 3},
        {Definition::Function, false, "export float", "indented", 1},
        {Definition::Function, true, "float spaced", "", 1},
        {Definition::Constant, true, "uniform float", "c", 1},
        {Definition::MaterialVariant, true, "material", "m", 2},
        {Definition::Material, true, "material", "m2", 1},
        {Definition::Annotation, true, "annotation", "a", 1},
        {Definition::Enum, true, "enum", "e", 1},
        {Definition::Struct, true, "struct", "s", 1},
        {Definition::Other, false, "", "", 2},
    };
    // Fatal, since the loop indexes the parsed records by the positions of the expected ones.
    ASSERT_EQ(parser.definitions().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Definition& d = *parser.definitions()[i];
        // Adds the first source line of the record to each failure below, as the expectations do
        // not name it themselves.
        SCOPED_TRACE(d.lines.front());
        EXPECT_EQ(d.kind, expected[i].kind);
        EXPECT_EQ(d.exported, expected[i].exported);
        EXPECT_EQ(d.typeText, expected[i].typeText);
        EXPECT_EQ(d.name, expected[i].name);
        EXPECT_EQ(d.lines.size(), expected[i].lines);
    }
    // Only the variant form with "(*)" records a callee. The material "m2" also calls another one
    // after "=", but its callee stays empty.
    EXPECT_EQ(parser.definitions()[4]->callee, "base_material");
    EXPECT_EQ(parser.definitions()[5]->callee, "");
    EXPECT_EQ(parser.definitions()[0]->firstLine, 0u);
    EXPECT_EQ(parser.definitions()[1]->firstLine, 3u);
    EXPECT_EQ(parser.findDefinition("m2"), parser.definitions()[5]);
}

TEST(ModuleTextScannerTest, BracketsCountInsideStrings)
{
    Parser parser(LineTable{
        "export float f(string s = \")\", float x)",
        "[[ anno::hidden() ]];",
        "export float g(string s = \"(\")",
        "{ return 1.0; }",
    });
    parser.parse();
    const Definition& f = *parser.definitions()[0];
    ASSERT_TRUE(f.parameters);
    // Columns count from 0: the opening bracket is at 14 and the quoted ")" at 27, where the count
    // returns to zero.
    EXPECT_EQ(f.parameters->end.column, 27u) << "closed early by the string's \")\"";
    ASSERT_TRUE(f.annotations);
    EXPECT_EQ(f.annotations->begin.line, 1u);
    const Definition& g = *parser.definitions()[1];
    // The quoted "(" raises the depth to 2 and the single ")" lowers it only to 1. The list never
    // closes, so no parameters are recorded and there is no place to insert an annotation.
    EXPECT_FALSE(g.parameters);
    EXPECT_FALSE(g.annotations);
    EXPECT_EQ(g.withAnnotation("::anno::hidden()"), nullptr);
}

TEST(ModuleTextScannerTest, AddingAnAnnotation)
{
    Parser parser(LineTable{
        "export float one(float x)",                 // 0
        "[[",                                         // 1
        "\t::anno::description(\"d\")",               // 2
        "]]",                                         // 3
        "{ return x; }",                              // 4
        "export float empty(float x)",                // 5
        "[[",                                         // 6
        "]]",                                         // 7
        "{ return x; }",                              // 8
        "export float inline_body(float x) { return x; }", // 9
        "export const float c = 1.0;",                // 10
    });
    parser.parse();
    const auto& definitions = parser.definitions();

    const auto one = definitions[0]->withAnnotation("::anno::hidden()");
    ASSERT_TRUE(one);
    // The new entry goes first in the existing block, directly after "[[", and its comma separates
    // it from the entry that was there. Five lines become six.
    EXPECT_EQ(one->lines[2], "\t::anno::hidden(),");
    EXPECT_EQ(one->lines.size(), 6u);
    EXPECT_EQ(definitions[0]->lines.size(), 5u) << "the original record stays as it was";

    const auto empty = definitions[1]->withAnnotation("::anno::hidden()");
    ASSERT_TRUE(empty);
    // In an empty block the entry has no neighbour, so no comma is written. The new record keeps
    // the first line number of the original.
    EXPECT_EQ(empty->lines[2], "\t::anno::hidden()");
    EXPECT_EQ(empty->firstLine, 5u);

    const auto body = definitions[2]->withAnnotation("::anno::hidden()");
    ASSERT_TRUE(body);
    // Without a block, the line is cut after the closing bracket of the parameters, the block is
    // put in between, and the body follows on the line of the "]]".
    EXPECT_EQ(body->lines, (LineTable{"export float inline_body(float x)", "[[", "\t::anno::hidden()", "]] { return x; }"}));
    ASSERT_TRUE(body->annotations) << "the new record's facts are read again";
    EXPECT_EQ(body->name, "inline_body");

    EXPECT_EQ(definitions[3]->withAnnotation("::anno::hidden()"), nullptr) << "constants take none";
}

TEST(ModuleTextScannerTest, RenamingAndUnexporting)
{
    Parser parser(LineTable{"export float f(float x) { return x; }", "export float f_2(float f) { return f; }"});
    parser.parse();
    // " f" first stands at the start of " float": only the whole name is replaced.
    const auto renamed = parser.definitions()[0]->withName("g");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->lines[0], "export float g(float x) { return x; }");
    EXPECT_EQ(renamed->name, "g");
    // Starts again from the parsed record, which still has its old name: renaming returned a new
    // one and left it unchanged.
    const auto unexported = parser.definitions()[0]->withoutExport();
    EXPECT_EQ(unexported->lines[0], "float f(float x) { return x; }");
    EXPECT_FALSE(unexported->exported);

    // The name is looked for with a blank in front of it. Here a tab stands there, so nothing
    // matches and the result is null rather than an unchanged copy.
    Parser noSpace(LineTable{"export float\tf(float x);"});
    noSpace.parse();
    EXPECT_EQ(noSpace.definitions()[0]->withName("g"), nullptr);
}

TEST(ModuleTextScannerTest, References)
{
    Parser parser(LineTable{
        "export float base(float x) { return x; }",
        "export float user(float x)",
        "{ return base(x); }",
        "export float base_like(float base)",
        "{ return my_base(1.0); }",
        "export float tail(float x) =",
        "  x + base",
    });
    parser.parse();
    const auto base = parser.findDefinition("base");
    std::vector<std::shared_ptr<Definition>> users;
    parser.definitionsReferencing(users, base);
    // "base" itself is not among its users. "base_like" is left out because the first hit in its
    // first line is part of a longer word, which hides the parameter "base" after it, and
    // "my_base" is no whole word either. "tail" counts through its second line.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->name, "user");
    EXPECT_EQ(users[1]->name, "tail");
    EXPECT_TRUE(parser.isReferenced(base));
    EXPECT_FALSE(parser.isReferenced(parser.findDefinition("user")));

    EXPECT_EQ(Parser::findWord("a base_x base", "base", 0), Parser::noPosition) << "first occurrence only";
    EXPECT_EQ(Parser::findWord("a base base_x", "base", 0), 2u);
    // From position 3 on, the next hit is at 7, inside "base_x".
    EXPECT_EQ(Parser::findWord("a base base_x", "base", 3), Parser::noPosition);
}

TEST(ModuleTextScannerTest, CopyingBetweenStatements)
{
    Parser parser(LineTable{"mdl 1.7;", "", "// between", "import ::df::*;", "", "export float f();", ""});
    parser.parse();
    LineTable out;
    // A null end means the end of the text. Copying begins after the last line the version record
    // owns, and that includes the blank line, so the result starts with the comment.
    parser.copyLinesBetween(out, parser.versions()[0], nullptr);
    EXPECT_EQ(out, (LineTable{"// between", "import ::df::*;", "", "export float f();", ""}));
    out.clear();
    // A null start means the first line, and the line of the import itself is not copied.
    parser.copyLinesBetween(out, nullptr, parser.imports()[0]);
    EXPECT_EQ(out, (LineTable{"mdl 1.7;", "", "// between"}));
    out.clear();
    // The definition owns the final blank line, so nothing is left after it.
    parser.copyLinesBetween(out, parser.definitions()[0], nullptr);
    EXPECT_TRUE(out.empty());
}

TEST(ModuleTextScannerTest, ReadsFilesWithAnyLineEnd)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("m.mdl").toStdString();
    // Binary mode keeps the "\r\n" as written on every platform. The stream is a temporary that is
    // closed at the end of the statement, so the parser reads the complete text. The last line has
    // no line end and must still be read.
    std::ofstream(path, std::ios::binary) << "mdl 1.7;\r\nexport float f();\r\nlast";
    Parser parser(path);
    EXPECT_EQ(parser.lines(), (LineTable{"mdl 1.7;", "export float f();", "last"}));

    // A file that cannot be opened gives an empty table, and parsing that yields no records.
    Parser missing(folder.filePath("none.mdl").toStdString());
    missing.parse();
    EXPECT_TRUE(missing.lines().empty());
    EXPECT_TRUE(missing.definitions().empty());
}

} // namespace
} // namespace Zelk::IRay
