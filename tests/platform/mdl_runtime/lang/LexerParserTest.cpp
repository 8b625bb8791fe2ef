/*
 * Feeds small MDL texts to the lexer and the parser and checks the tokens, the syntax tree and the
 * diagnostics that come back. Lexer tests go through one helper that returns the whole token list,
 * ending in an End token. Parser tests hand the source text straight to Parser and look into the
 * module it returns. Errors are collected in a Diagnostics object rather than returned, so a test
 * for valid input asserts that it holds none before trusting the result, and each case of an error
 * test starts with a fresh one.
 */
#include "platform/mdl_runtime/lang/Lexer.h"
#include "platform/mdl_runtime/lang/Parser.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

std::vector<Token> lex(const std::string& text, Diagnostics& diags, bool builtin = false)
{
    return Lexer(text, "t.mdl", diags, builtin).tokenize();
}

TEST(Lexer, TokensAndLiterals)
{
    Diagnostics diags;
    const auto t = lex("a::b >>>= >>> [[ ]] 0x1f 017 1.5f 2.d .5 1e3 \"x\\n\" // c\n /* d */ true", diags);
    ASSERT_FALSE(diags.hasErrors()) << test::messages(diags);
    // A "[[" or "]]" comes out as two single brackets. The parser needs this, because the same
    // "]]" that ends an annotation block can also close two nested indexings.
    const std::vector<Tok> kinds = {Tok::Ident, Tok::ColonColon, Tok::Ident, Tok::UshrAssign, Tok::Ushr,
                                    Tok::LBracket, Tok::LBracket, Tok::RBracket, Tok::RBracket, Tok::IntLit,
                                    Tok::IntLit, Tok::FloatLit, Tok::DoubleLit, Tok::FloatLit, Tok::FloatLit,
                                    Tok::StringLit, Tok::KwTrue, Tok::End};
    ASSERT_EQ(t.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(t[i].kind, kinds[i]) << i;
    EXPECT_EQ(t[9].intValue, 31u);
    // A leading zero makes the literal octal: 017 is 1 * 8 + 7 = 15.
    EXPECT_EQ(t[10].intValue, 15u);
    EXPECT_EQ(t[13].floatValue, 0.5);
    EXPECT_EQ(t[14].floatValue, 1000.0);
    EXPECT_EQ(t[15].text, "x\n");
    EXPECT_EQ(t[16].pos.line, 2);
    EXPECT_EQ(t[16].pos.column, 10);
}

// "\xnn" takes two hexadecimal digits, "\nnn" up to three octal ones; what follows is text.
TEST(Lexer, EscapesTakeTheirDigitsAtMost)
{
    Diagnostics diags;
    const auto t = lex("\"\\x4142\" \"\\1012\" \"\\x7g\" \"\\08\"", diags);
    ASSERT_FALSE(diags.hasErrors()) << test::messages(diags);
    ASSERT_EQ(t.size(), 5u);
    // \x41 is 'A' and the "42" after it stays text. In the next case \101 is 64 + 1 = 65, again
    // 'A', and leaves the "2".
    EXPECT_EQ(t[0].text, "A42");
    EXPECT_EQ(t[1].text, "A2");
    EXPECT_EQ(t[2].text, "\x07g");
    // The length is given because the string starts with a zero byte, where a plain C string would
    // end. The digit 8 is not octal, so it ends the escape after one digit.
    EXPECT_EQ(t[3].text, std::string("\0" "8", 2));
}

TEST(Lexer, ErrorsAndBuiltinOnlySyntax)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"/* open", "unterminated comment"},
        {"\"\\u12\"", "incomplete universal character name \\u"},
        {"\"\\uD800\"", "invalid universal character name"},
        {"0x", "hexadecimal literal without digits"},
        {"12abc", "invalid suffix on numeric literal '12'"},
        {"#", "invalid character '#'"},
        {"a$1.6", "invalid character '$'"}, // versioned names exist only in built-in modules
        {"\"\\777\"", "octal escape sequence out of range"},
        {"1e309d", "the literal '1e309d' is too big for a double"},
        {"1e309", "the literal '1e309' is too big for a double"},
    };
    for (const auto& c : cases) {
        Diagnostics diags;
        lex(c.text, diags);
        ASSERT_TRUE(diags.hasErrors()) << c.text;
        // The first message is the one compared, so an error that follows from it does not matter
        // here. The assertion above keeps front() from being called on an empty list.
        EXPECT_EQ(diags.all().front().message, c.message) << c.text;
    }
    Diagnostics diags;
    // With the builtin flag the '$' rejected above becomes part of the name, and the version after
    // it stays in the token's text.
    const auto t = lex("native f$1.6", diags, true);
    EXPECT_EQ(t[0].kind, Tok::KwNative);
    EXPECT_EQ(t[1].text, "f$1.6");
}

// Constructs that need care: "]]" closing nested indexing, declarations that look like
// expressions, array constructors, let expressions and annotations everywhere.
TEST(Parser, AmbiguousConstructs)
{
    const char* source = R"(mdl 1.6;
import ::a::b::*, .::c::*;
using ..::d import e, f;
using alias = ::"some package"::p;
module [[ anno::x() ]];
export float g(float[<N>] v [[ a() ]], int[3] w = int[](1, 2, 3)) varying [[ b(n: 1) ]] {
    float3 x = float3(v[w[1]]);
    x.y = v[w[0]] * 2 + -1;
    a::b c = a::b(1);
    c = cast<a::b>(c);
    return x.x > 0.0 ? v[0] : float[2](1.0, 2.0)[1];
}
export material m(*) [[ c() ]] = base(x: 1);
export material n() = let { float k = 1; } in material();
)";
    Diagnostics diags;
    const auto module = Parser(source, "t.mdl", diags).parseModule();
    ASSERT_FALSE(diags.hasErrors()) << test::messages(diags);
    EXPECT_EQ(module->versionMinor, 6);
    // The version line is not a declaration: one import, two usings, the module annotations, g, m
    // and n make seven. The casts below are unchecked and rely on this order.
    ASSERT_EQ(module->decls.size(), 7u);
    const auto& imports = static_cast<const ast::ImportDecl&>(*module->decls[0]);
    EXPECT_EQ(imports.items[1].path.text(), ".::c");
    EXPECT_EQ(static_cast<const ast::UsingAliasDecl&>(*module->decls[2]).target.text(), "::some package::p");
    const auto& g = static_cast<const ast::FunctionDecl&>(*module->decls[4]);
    EXPECT_EQ(g.params[0].type.array, ast::ArrayKind::Deferred);
    EXPECT_EQ(g.params[0].annotations.size(), 1u);
    EXPECT_EQ(g.frequency, ast::Frequency::Varying);
    // The body mixes declarations and expressions: "a::b c = ..." starts with a qualified name, as
    // a call would, and must still become a declaration.
    ASSERT_EQ(g.body->body.size(), 5u);
    EXPECT_EQ(g.body->body[0]->kind, ast::StmtKind::Decl);
    EXPECT_EQ(g.body->body[1]->kind, ast::StmtKind::Expression);
    EXPECT_EQ(g.body->body[2]->kind, ast::StmtKind::Decl);
    // m is a variant because its parameter list is "(*)", which takes the parameters over from the
    // material it is based on.
    EXPECT_TRUE(static_cast<const ast::FunctionDecl&>(*module->decls[5]).variant);
}

TEST(Parser, RecoversAtTheNextDeclaration)
{
    Diagnostics diags;
    const auto module = Parser("mdl 1.7;\nexport float f( { }\nexport float g() { return 1.0; }\nexport int h(;\n",
                               "t.mdl", diags).parseModule();
    // f and h each give one error and leave no declaration behind, so g, which stands between
    // them, is the single entry in the module.
    EXPECT_EQ(diags.errorCount(), 2) << test::messages(diags);
    ASSERT_EQ(module->decls.size(), 1u);
    EXPECT_EQ(static_cast<const ast::FunctionDecl&>(*module->decls[0]).name, "g");
}

TEST(Parser, RecoversAfterTheEndOfALongBrokenStruct)
{
    // The parser forgets the tokens of a long struct's finished fields as it goes: an error far
    // into it (its opening brace long forgotten) still skips to the struct's own closing brace.
    struct Case {
        const char* name;
        const char* broken; // the field the error is in
    };
    const Case cases[] = {
        {"a missing semicolon", "int broken = 1\n"},
        {"an unclosed parenthesis", "int broken = (1;\n"},
        {"a nested block", "int broken = { { 1 } };\n"},
    };
    for (const Case& c : cases) {
        std::string text = "mdl 1.7;\nexport struct s {\n";
        // The broken text goes in just before field f2500, so 2500 good fields precede it and 500
        // follow it.
        for (int i = 0; i < 3000; ++i)
            text += (i == 2500 ? std::string(c.broken) : "") + "    int f" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        text += "};\nexport float g() { return 1.0; }\n";
        Diagnostics diags;
        const auto module = Parser(text, "t.mdl", diags).parseModule();
        // A single error shows that the rest of the struct was skipped as a whole. Stopping at an
        // inner brace, or resuming among the remaining fields, would report more.
        EXPECT_EQ(diags.errorCount(), 1) << c.name << ": " << test::messages(diags);
        ASSERT_FALSE(module->decls.empty()) << c.name;
        EXPECT_EQ(static_cast<const ast::FunctionDecl&>(*module->decls.back()).name, "g") << c.name;
    }
}

} // namespace
} // namespace mdlrt::lang
