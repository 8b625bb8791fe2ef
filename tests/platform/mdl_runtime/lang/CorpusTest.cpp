/*
 * Runs the module loader over MDL sources on disk and over sources built in memory, and checks
 * what comes out: folded constants, bound overloads, recorded imports, and the text and position
 * of diagnostics. The disk tests go through the fixture's load(), which leaves the messages of
 * that one call in diags, and then inspect the returned SemanticModule. The in-memory tests call
 * loadFromSource() directly with a local Diagnostics. A null module stands for a refused source,
 * so failure tests look for null and then for the message that explains it.
 */
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/Parser.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace mdlrt::lang {
namespace {

// The same string serves as search path and as prefix of the file names expected in diagnostics.
// Those are compared as text, so a different spelling of the directory would break the
// comparisons.
std::string corpusRoot()
{
    return VornikTest::dataDir() + "/mdl/root";
}

// GoogleTest builds a new fixture for each test, so modules held by the loader never pass from one
// test to another, though they do stay between loads inside one test.
class Corpus : public ::testing::Test {
protected:
    void SetUp() override { loader.setSearchPaths({corpusRoot()}); }

    const SemanticModule* load(const std::string& name)
    {
        // Without this, messages of an earlier load would still be there and could satisfy or
        // spoil the checks on the present one.
        diags.clear();
        return loader.load(name, diags);
    }

    // Returns a reference into the module, valid as long as the module is. An unknown name is
    // recorded as a failure but does not stop the test.
    const SemanticValue& constant(const SemanticModule& m, const std::string& name)
    {
        for (const auto& [n, v] : m.constants)
            if (n == name)
                return v;
        ADD_FAILURE() << "no constant " << name;
        // Static, so that the reference returned for a missing constant still refers to a live
        // object.
        static const SemanticValue none;
        return none;
    }

    ModuleLoader loader;
    Diagnostics diags;
};

TEST_F(Corpus, ValidModulesCheckWithoutMessages)
{
    for (const char* name : {"::grammar::lexical", "::grammar::declarations", "::grammar::statements",
                             "::grammar::expressions", "::grammar::materials", "::grammar::legacy", "::grammar::realistic", "::imports::b",
                             "::imports::sub::c"}) {
        EXPECT_NE(load(name), nullptr) << name << "\n" << test::messages(diags);
        // A non-null module is not enough here: a load that succeeds but leaves any message fails
        // too.
        EXPECT_TRUE(diags.all().empty()) << test::messages(diags);
    }
}

TEST_F(Corpus, LiteralsAreReadExactly)
{
    const SemanticModule* m = load("::grammar::lexical");
    ASSERT_NE(m, nullptr) << test::messages(diags);
    EXPECT_EQ(constant(*m, "DECIMAL").integer, 42);
    EXPECT_EQ(constant(*m, "HEX").integer, 31);
    EXPECT_EQ(constant(*m, "OCTAL").integer, 15);
    EXPECT_EQ(constant(*m, "SIGNED_HEX").integer, -1);
    // The magnitude is one more than the largest 32-bit int, so the literal and its minus sign
    // must combine without being cut off on the way.
    EXPECT_EQ(constant(*m, "LOWEST").integer, -2147483648LL);
    EXPECT_EQ(constant(*m, "F2").number, 0.25);
    EXPECT_EQ(constant(*m, "F3").number, 2000.0);
    EXPECT_EQ(constant(*m, "F4").number, 3.0);
    // Compared exactly, not within a tolerance. 1e-3 has no exact binary form, so the reader must
    // round to the same double as the C++ compiler does.
    EXPECT_EQ(constant(*m, "D2").number, 1e-3);
    EXPECT_EQ(constant(*m, "D2").type->kind, TypeKind::Double);
    EXPECT_EQ(constant(*m, "F1").type->kind, TypeKind::Float);
    EXPECT_EQ(constant(*m, "ESCAPES").text, "tab\tquote\"backslash\\ octalA hexB");
    // The text is held as UTF-8: a two-byte character followed by a four-byte one, which lies
    // beyond the 16-bit range.
    EXPECT_EQ(constant(*m, "UNICODE").text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(constant(*m, "JOINED").text, "concat");
}

// Constant folding follows the operator precedence and the implicit conversions.
TEST_F(Corpus, ConstantExpressionsFold)
{
    const SemanticModule* m = load("::grammar::expressions");
    ASSERT_NE(m, nullptr) << test::messages(diags);
    EXPECT_EQ(constant(*m, "PRECEDENCE").integer, 5);
    EXPECT_TRUE(constant(*m, "LOGIC").boolean);
    EXPECT_EQ(constant(*m, "BITS").integer, 16);
    EXPECT_EQ(constant(*m, "SHIFTS").integer, -4);
    EXPECT_EQ(constant(*m, "USHIFT").integer, 15);
    EXPECT_EQ(constant(*m, "MIXED").number, 1.5);
    EXPECT_EQ(constant(*m, "COMPONENT").number, 5.0);
    EXPECT_EQ(constant(*m, "INDEXED").number, 7.0);
    const SemanticValue& tint = constant(*m, "TINT");
    // A fatal assertion, because the next line indexes the elements. Compound values nest: a
    // matrix holds vectors, which hold numbers.
    ASSERT_EQ(tint.elements.size(), 3u);
    EXPECT_EQ(tint.elements[2].number, 0.125);
    const SemanticValue& matrix = constant(*m, "MATRIX");
    ASSERT_EQ(matrix.elements.size(), 2u);
    EXPECT_EQ(matrix.elements[1].elements[0].number, 6.0);
    EXPECT_EQ(matrix.elements[1].elements[1].number, 8.0);
    EXPECT_EQ(constant(*m, "ARRAY_LENGTH_SOURCE").integer, 5);
    EXPECT_EQ(constant(*m, "FIELD").number, 3.0);
    // Enum values are kept in the integer field, so a cast between enums shows only in the type.
    // Hence the symbol is checked as well as the number.
    EXPECT_EQ(constant(*m, "CASTED").integer, 1);
    EXPECT_EQ(constant(*m, "CASTED").type->symbol, "::grammar::expressions::other_level");
    EXPECT_EQ(constant(*m, "TWIN").elements[0].number, 1.0);
    EXPECT_EQ(constant(*m, "ENUM_AS_INT").integer, 2);
    // A function's database name carries its parameter types, which keeps overloads apart. The
    // material names further down have no such list.
    const SemanticDefinition* select = m->findByDbName("mdl::grammar::expressions::select(float,string)");
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->params[0].defaultValue->value.number, 1.0);
    EXPECT_EQ(select->params[1].defaultValue->value.text, "yes");
}

TEST_F(Corpus, MaterialsAndVariants)
{
    const SemanticModule* m = load("::grammar::materials");
    ASSERT_NE(m, nullptr) << test::messages(diags);
    std::vector<std::string> names;
    for (const SemanticDefinition* d : m->materials())
        names.push_back(d->dbName);
    // Comparing whole vectors pins the order of materials() as well as its content, and an extra
    // material fails too.
    EXPECT_EQ(names, (std::vector<std::string>{"mdl::grammar::materials::plain", "mdl::grammar::materials::layered",
                                               "mdl::grammar::materials::mixed", "mdl::grammar::materials::red_plain",
                                               "mdl::grammar::materials::emissive",
                                               "mdl::grammar::materials::with_resources"}));
    const SemanticDefinition* variant = m->findByDbName("mdl::grammar::materials::red_plain");
    ASSERT_NE(variant, nullptr);
    ASSERT_EQ(variant->params.size(), 1u);
    const ExpressionPtr& tint = variant->params[0].defaultValue;
    ASSERT_EQ(tint->kind, ExpressionKind::Constant);
    EXPECT_EQ(tint->value.elements[0].number, 1.0);
    EXPECT_EQ(tint->value.elements[1].number, 0.0);
    const SemanticDefinition* layered = m->findByDbName("mdl::grammar::materials::layered");
    ASSERT_NE(layered, nullptr);
    // The texture default stays a resource constructor call with its path.
    const ExpressionPtr& map = layered->params[0].defaultValue;
    ASSERT_EQ(map->kind, ExpressionKind::Call);
    // The signature in the callee's name shows which constructor overload was bound; the arguments
    // below are in its parameter order.
    EXPECT_EQ(map->callee->dbName, "mdl::texture_2d(string,::tex::gamma_mode,string)");
    EXPECT_EQ(map->args[0]->value.text, "./maps/albedo.png");
    EXPECT_EQ(map->args[1]->value.integer, 2);
    ASSERT_EQ(layered->annotations.size(), 2u);
    EXPECT_EQ(layered->annotations[1].name, "::anno::key_words(string[])");
    EXPECT_EQ(layered->annotations[1].args[0].second.elements.size(), 2u);
    EXPECT_NE(layered->body, nullptr);
}

// Older modules bind the versioned overloads where the current ones would fit as well.
TEST_F(Corpus, LegacyModulesBindLegacyOverloads)
{
    const SemanticModule* m = load("::grammar::legacy");
    ASSERT_NE(m, nullptr) << test::messages(diags);
    // The reference is reached through a definition pointer, so it refers into the definition
    // itself and not into the list that materials() returns.
    const ExpressionPtr& body = m->materials().front()->body;
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->kind, ExpressionKind::Call);
    const SemanticDefinition& material = *body->callee;
    // One argument per parameter is what lets a parameter index be used as an argument index
    // below.
    ASSERT_EQ(body->args.size(), material.params.size());
    const ExpressionPtr& surface = body->args[static_cast<std::size_t>(material.parameterIndex("surface"))];
    ASSERT_EQ(surface->kind, ExpressionKind::Call);
    ASSERT_EQ(surface->args[0]->kind, ExpressionKind::Call);
    // The version suffix after the dollar sign is part of the name, so binding an overload without
    // it fails this comparison.
    EXPECT_EQ(surface->args[0]->callee->dbName,
              "mdl::df::simple_glossy_bsdf$1.5(float,float,color,float3,::df::scatter_mode,string)");
    const ExpressionPtr& volume = body->args[static_cast<std::size_t>(material.parameterIndex("volume"))];
    ASSERT_EQ(volume->kind, ExpressionKind::Call);
    EXPECT_EQ(volume->callee->dbName, "mdl::material_volume$1.6(vdf,color,color)");
}

TEST_F(Corpus, ImportsRelativeAliasedAndReexported)
{
    const SemanticModule* c = load("::imports::sub::c");
    ASSERT_NE(c, nullptr) << test::messages(diags);
    std::vector<std::string> imports;
    for (const SemanticModule* i : c->imports)
        imports.push_back(i->mdlName);
    EXPECT_EQ(imports, (std::vector<std::string>{"::imports::a", "::imports::b"}));
    // Nothing here loads b by name: it is in the loader because loading c pulled it in.
    const SemanticModule* b = loader.find("::imports::b");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->findByDbName("mdl::imports::b::other(float)"), nullptr);
    // The module must not hold a helper under its own name, while other is found there.
    EXPECT_EQ(b->findByDbName("mdl::imports::b::helper(float)"), nullptr);
    EXPECT_EQ(b->fileName, corpusRoot() + "/imports/b.mdl");
}

TEST_F(Corpus, CyclicImportIsRefused)
{
    EXPECT_EQ(load("::cycle::x"), nullptr);
    bool found = false;
    // Message, file, line and column must all match in one diagnostic; further messages are
    // allowed. The chain starts and ends at x, but the position lies in y.mdl, whose import closes
    // the circle.
    for (const Diagnostic& d : diags.all())
        found = found || (d.message == "import cycle: ::cycle::x -> ::cycle::y -> ::cycle::x" &&
                          d.file == corpusRoot() + "/cycle/y.mdl" && d.pos.line == 3 && d.pos.column == 8);
    EXPECT_TRUE(found) << test::messages(diags);
}

// Each file in errors/ names its expected message in its first line:
// "// error: (line,col): message".
TEST_F(Corpus, ErrorCasesFailWithMessageAndPosition)
{
    const std::regex header(R"(^// error: \((\d+),(\d+)\): (.*)$)");
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpusRoot() + "/errors")) {
        std::ifstream in(entry.path());
        std::string first;
        std::getline(in, first);
        std::smatch match;
        // Fatal, so a file in this directory without the header line ends the whole test.
        ASSERT_TRUE(std::regex_match(first, match, header)) << entry.path();
        const std::string name = "::errors::" + entry.path().stem().string();
        EXPECT_EQ(load(name), nullptr) << name;
        // Rebuilds the text form of a diagnostic: a header "// error: (3,8): bad" gives the path
        // followed by "(3,8): bad". The match points into first, so that string must stay
        // unchanged until here.
        const std::string expected = entry.path().string() + "(" + match[1].str() + "," + match[2].str() + "): " + match[3].str();
        bool found = false;
        for (const Diagnostic& d : diags.all())
            found = found || d.text() == expected;
        EXPECT_TRUE(found) << "expected: " << expected << "\ngot:\n" << test::messages(diags);
        ++cases;
    }
    // An empty directory would otherwise pass without checking anything.
    EXPECT_GT(cases, 0);
}

// Nesting the parser recurses through, and chains it reads in a loop but every walk of the
// tree recurses through (binary and comma operators, member selections): deeper than the limit
// is one error, at the limit the module loads.
TEST_F(Corpus, HostileNestingIsRefused)
{
    // The count is of operands, not operators: a count of 3 with "1" and "+1" gives "1+1+1". A
    // count of 10000 therefore has 9999 plus signs.
    const auto repeated = [](const std::string& first, const std::string& next, int count) {
        std::string text = first;
        for (int i = 1; i < count; ++i)
            text += next;
        return text;
    };
    const std::string tooDeep = "expression nests deeper than 10000 operations";
    const struct {
        std::string body;
        std::string error; // empty: the module loads
    } cases[] = {
        {"export const int X = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";", Parser::tooDeep()},
        {"export int f() = " + repeated("1", "+1", 1000000) + ";", tooDeep},
        {"export int f() = " + repeated("1", "+1", 10000) + ";", ""},
        {"export const int X = " + repeated("1", "+1", 10000) + ";", ""},
        {"export int f() { return (" + repeated("1", ",1", 100000) + "); }", tooDeep},
        {"export float f(float3 v) = " + repeated("v", ".x", 20000) + ";", tooDeep},
    };
    int index = 0;
    for (const auto& c : cases) {
        Diagnostics d;
        const std::string name = "::deep" + std::to_string(index++);
        // The index gives every case a module name of its own, so no case depends on what an
        // earlier one left in the loader.
        const auto* module = loader.loadFromSource(name, {"mdl 1.7;\n" + c.body + "\n", "deep.mdl"}, d);
        if (c.error.empty()) {
            // Cut to 400 characters, since messages about sources this large could swamp the test
            // log.
            EXPECT_NE(module, nullptr) << name << "\n" << test::messages(d).substr(0, 400);
            continue;
        }
        EXPECT_EQ(module, nullptr) << name;
        ASSERT_FALSE(d.all().empty()) << name;
        // Only the first message is compared, so the depth error has to come before any other
        // complaint about the same expression.
        EXPECT_EQ(d.all().front().message, c.error) << name;
    }
}

// Cut-off and mangled sources must fail cleanly, never crash or loop.
TEST_F(Corpus, TruncatedAndMangledSourcesFailCleanly)
{
    int index = 0;
    for (const char* file : {"grammar/materials.mdl", "grammar/declarations.mdl", "grammar/statements.mdl"}) {
        std::ifstream in(corpusRoot() + "/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unreadable file would give empty text, and the loop below would then run zero times.
        ASSERT_FALSE(text.empty()) << file;
        // Starts with the empty source at cut 0 and goes on in steps of 5, which limits the number
        // of loads. Results are not checked, since a changed character may still leave a valid
        // module; returning at all is the test.
        for (std::size_t cut = 0; cut < text.size(); cut += 5) {
            Diagnostics d;
            loader.loadFromSource("::cut" + std::to_string(index++), {text.substr(0, cut), "cut.mdl"}, d);
            std::string mangled = text;
            // The literal has 12 characters and its terminator makes 13, so index 12 is valid and
            // puts a zero byte into the source: cut 10 writes a quote, cut 25 the zero byte.
            mangled[cut] = "{}()[];,.:\"@"[cut % 13];
            loader.loadFromSource("::mangled" + std::to_string(index++), {mangled, "mangled.mdl"}, d);
        }
    }
    // Each cut uses two numbers, so this asks for more than 50 cuts over the three files.
    EXPECT_GT(index, 100);
}

TEST_F(Corpus, InvalidModuleNamesAreRefused)
{
    // In order: empty, no leading "::", no segment at all, a parent-directory segment, a slash
    // inside a segment, and an empty segment. Names are turned into file paths, so such segments
    // must not reach the file lookup.
    for (const char* name : {"", "a::b", "::", "::a::..::b", "::a/b", "::a::::b"}) {
        EXPECT_EQ(load(name), nullptr) << name;
        EXPECT_TRUE(diags.hasErrors()) << name;
    }
}

} // namespace
} // namespace mdlrt::lang
