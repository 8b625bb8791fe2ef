// The rules of section 5 of the MDL 1.7 text: characters, comments, tokens, identifiers,
// reserved words and literals.
#include "tests/platform/mdl_runtime/lang/rules/RulesTable.h"

namespace mdlrt::lang::rules {
namespace {

using enum Verdict;

// Module texts pass through two readers, so escapes count twice: "\\n" reaches MDL as a backslash
// and an n, while "\n" is a real line ending inside the MDL string. No text starts with "mdl ", so
// moduleText() puts "mdl 1.7;" before each. Keep a pair's two modules alike except for the rule,
// so that nothing else can decide the verdict: 09 fails on its digit 9 where 07 passes, and the
// bytes C3 28 are broken UTF-8 because 28 cannot continue C3, where C3 A9 is one character. A
// nullptr breaking module leaves only the keeping one to judge.
const Rule lexicalRules[] = {
    {"5.1", "a character outside the character set stands nowhere but in strings and comments",
     "export float f() { return 1.0; } $\n", "export float f() { return 1.0; } // $\n"},
    {"5.1", "the blank, tabulators and line endings separate tokens",
     "export float f() {\freturn 1.0; }\n", "export float f() {\treturn 1.0; }\n"},
    {"5.2", "a block comment ends at the first */",
     "/* a /* b */ c */\nexport float f() { return 1.0; }\n", "/* a * / b */\nexport float f() { return 1.0; }\n", Text,
     AcceptsBreaking, "the compiler nests block comments; 5.2 ends one at the first '*/', so the text decides"},
    {"5.2", "// inside a string does not start a comment",
     "export string f() { return \"a // b; }\n", "export string f() { return \"a // b\"; }\n"},
    {"5.3", "the longest sequence of characters forms a token: a--b is not a - -b",
     "export int f(int a = 1, int b = 2) { return a--b; }\n", "export int f(int a = 1, int b = 2) { return a - -b; }\n"},
    {"5.4", "':' is a separator, not an operator of expressions",
     "export int f(int a = 1) { return a : a; }\n", "export int f(int a = 1) { return a > 0 ? a : 0; }\n"},
    {"5.4", "'?:' binds weaker than '||'; assignment is right-associative and takes an lvalue",
     "export int f(int a = 1) { int b; (b = a) = 2; return b; }\n", "export int f(int a = 1) { int b; int c; b = c = a; return b; }\n"},
    {"5.5", "an identifier starts with a letter",
     "export float f(float _x = 1.0) { return _x; }\n", "export float f(float x_ = 1.0) { return x_; }\n"},
    {"5.5", "an identifier is letters, digits and underscores",
     "export float f(float x$y = 1.0) { return 1.0; }\n", "export float f(float x_9 = 1.0) { return x_9; }\n"},
    {"5.5", "a declaration may name an identifier that shadows a typename of another scope",
     nullptr, "export struct s { float a = 1.0; };\nexport float f() { float s = 2.0; return s; }\n"},
    {"5.6", "a reserved word is no identifier",
     "export float f() { float string = 1.0; return string; }\n", "export float f() { float strings = 1.0; return strings; }\n"},
    {"5.6", "a word reserved for future use is no identifier",
     "export float f() { float class = 1.0; return class; }\n", "export float f() { float klass = 1.0; return klass; }\n"},
    {"5.6", "half types are reserved", "export float f() { half2 h; return 1.0; }\n", "export float f() { float2 h; return h.x; }\n"},
    {"5.6", "mdl, module and package are reserved",
     "export float f(float module = 1.0) { return module; }\n", "export float f(float modul = 1.0) { return modul; }\n"},
    {"5.7.2", "intensity_power and intensity_radiant_exitance are literals of intensity_mode",
     "export int f() { intensity_mode m = 1; return 0; }\n", "export int f() { intensity_mode m = intensity_power; return 0; }\n"},
    {"5.7.3", "an octal literal holds octal digits only",
     "export int f() { return 09; }\n", "export int f() { return 07; }\n"},
    {"5.7.3", "a hexadecimal literal has at least one hexadecimal digit",
     "export int f() { return 0x; }\n", "export int f() { return 0xFf; }\n"},
    {"5.7.4", "a floating literal has a decimal point or an exponent before its suffix",
     "export float f() { return 1f; }\n", "export float f() { return 1.f + 1e0f; }\n"},
    {"5.7.4", "a floating literal has a digit before or after the point",
     "export float f() { return .e1; }\n", "export float f() { return .5 + 5.; }\n"},
    {"5.7.4", "an exponent has at least one digit",
     "export float f() { return 1.0e+; }\n", "export float f() { return 1.0e+2; }\n"},
    {"5.7.4", "a double literal within the range of double",
     "export double f() { return 1e309d; }\n", "export double f() { return 1e308d; }\n", Text, Text,
     "the text is silent on a literal beyond the type's range; the compiler refuses it as too big"},
    {"5.7.5", "a string literal holds no line ending",
     "export string f() { return \"a\nb\"; }\n", "export string f() { return \"a\\nb\"; }\n", Text, AcceptsBreaking,
     "the compiler takes a line ending in a string; the text decides: \"A string literal may not include a line ending\""},
    {"5.7.5", "a string literal holds no double quote but as \\\"",
     "export string f() { return \"a\"b\"; }\n", "export string f() { return \"a\\\"b\"; }\n"},
    {"5.7.5", "only the escape sequences of the table are permitted",
     "export string f() { return \"\\q\"; }\n", "export string f() { return \"\\'\\\"\\\\\\a\\b\\f\\n\\r\\t\\v\\101\\x41\\u0041\\U00000041\"; }\n", Text,
     AcceptsBreaking, "the compiler warns of an unknown escape and goes on; the text permits the table's sequences only"},
    {"5.7.5", "\\x takes two hexadecimal digits, \\nnn up to three octal ones",
     "export string f() { return \"\\xg\"; }\n", "export string f() { return \"\\x4142\"; }\n", Text, Text,
     "the table writes two digits and the text says no more: as the compiler, '\\x4142' is 'A' then '42'"},
    {"5.7.5", "a string literal is UTF-8", "export string f() { return \"\xC3\x28\"; }\n", "export string f() { return \"\xC3\xA9\"; }\n"},
    {"5.7.5", "string literals concatenate by juxtaposition",
     "export string f() { return \"a\" + \"b\"; }\n", "export string f() { return \"a\" \"b\"; }\n"},
};

// Turns the table into a parameterized suite with one test a row, each handing its row to judge().
// A test's name is "s", the section up to its first space, "_" and the row's name, with whatever
// is not alphanumeric made "_", so section 5.7.2 gives "s5_7_2_" and the rest. Names that differ
// only in punctuation therefore collide, and GoogleTest refuses duplicates. The suite and test
// name also name the scratch folders, ending in "-keeps" and "-breaks", so uniqueness keeps tests
// running side by side out of each other's files. The test name holds a slash, which makes these
// folders nested.
MDL_RULES_TABLE(LexicalRules, lexicalRules);

} // namespace
} // namespace mdlrt::lang::rules
