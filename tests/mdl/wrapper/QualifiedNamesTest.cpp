/*
 * Checks how MDL names are taken apart and put together: conversion to the "mdl::" form, scope,
 * module, simple name, signature and version suffix. The functions that map one string to another
 * mostly share a table that a single loop runs, and the rest are checked by direct calls. It works
 * on plain strings, with no runtime started.
 */
#include "mdl/wrapper/QualifiedNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Zelk::IRay {
namespace {

// One table row. The function's name is carried as text because a std::function cannot say what it
// holds, and a failure message needs it.
struct NameCase
{
    const char* function;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

// Has a "::" inside its parameter list as well as a "$1.5" version. A search for the last "::"
// over the whole text would cut within "::df::scatter_mode", so the expected scope "mdl::df" shows
// that the parameter list is left out of the search.
const std::string versioned =
    "mdl::df::simple_glossy_bsdf$1.5(float,float,color,float3,::df::scatter_mode,string)";

TEST(QualifiedNamesTest, ConversionsAndPieces)
{
    // The lambdas give every function the same string-to-string shape, so that they fit the one
    // apply column.
    const auto toDb = [](const std::string& n) { return toDBName(n); };
    const auto scope = [](const std::string& n) { return getScopeName(n); };
    const auto module = [](const std::string& n) { return getModuleDBName(n); };
    const auto simple = [](const std::string& n) { return getSimpleName(n); };
    const auto bare = [](const std::string& n) { return getSimpleNameWithoutSignature(n); };
    const auto strip = [](const std::string& n) { return stripMdlPrefix(n); };
    const auto first = [](const std::string& n) { return removeFirstScope(n); };
    // A trailing "::" goes, "base::" giving "mdl::base", but "::" alone gives "mdl::". Stripping
    // the prefix leaves the leading "::" in place, so "mdl::base" becomes "::base" and not "base".
    const NameCase cases[] = {
        {"toDBName", toDb, "", ""},
        {"toDBName", toDb, "mdl", "mdl"},
        {"toDBName", toDb, "mdl::base", "mdl::base"},
        {"toDBName", toDb, "mdl::", "mdl"},
        {"toDBName", toDb, "::base", "mdl::base"},
        {"toDBName", toDb, "base", "mdl::base"},
        {"toDBName", toDb, "base::", "mdl::base"},
        {"toDBName", toDb, "::", "mdl::"},
        // Only "mdl" itself and "mdl::..." count as converted.
        {"toDBName", toDb, "mdlx::m", "mdl::mdlx::m"},
        {"toDBName", toDb, "<builtins>", "mdl::<builtins>"},
        {"stripMdlPrefix", strip, "mdl::base", "::base"},
        {"stripMdlPrefix", strip, "mdl", "mdl"},
        {"getScopeName", scope, "mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3)", "mdl::df"},
        {"getScopeName", scope, "mdl::operator[](<0>[],int)", "mdl"},
        {"getScopeName", scope, "mdl::operator?(bool,<0>,<0>)", "mdl"},
        {"getScopeName", scope, "mdl::T[](...)", "mdl"},
        {"getScopeName", scope, "mdl::base", "mdl"},
        {"getScopeName", scope, "float", ""},
        {"getScopeName", scope, versioned, "mdl::df"},
        {"getScopeName", scope, "mdl::<builtins>::operator+(int,int)", "mdl::<builtins>"},
        {"getModuleDBName", module, "mdl::T[](...)", "mdl"},
        {"getModuleDBName", module, "float", ""},
        {"getSimpleName", simple, "mdl::anno::usage(string)", "usage(string)"},
        {"getSimpleName", simple, "mdl::float", "float"},
        // Shorter than the computed start: nothing is read past the end.
        {"getSimpleName", simple, "x", ""},
        {"getSimpleNameWithoutSignature", bare, "mdl::anno::usage(string)", "usage"},
        {"getSimpleNameWithoutSignature", bare, versioned, "simple_glossy_bsdf$1.5"},
        {"removeFirstScope", first, "mdl::df::fresnel_layer", "df::fresnel_layer"},
        {"removeFirstScope", first, "plain", "plain"},
    };
    // All rows fail at the same source line, so the message spells out the call, such as
    // toDBName("base").
    for (const NameCase& c : cases)
        EXPECT_EQ(c.apply(c.input), c.expected) << c.function << "(\"" << c.input << "\")";
}

TEST(QualifiedNamesTest, Signatures)
{
    EXPECT_EQ(removeSignature("mdl::anno::usage(string)"), "mdl::anno::usage");
    EXPECT_EQ(removeSignature("mdl::base"), "mdl::base");
    // Unlike removeSignature, this also converts: "::anno" comes back as "mdl::anno".
    EXPECT_EQ(getDBNameWithoutSignature("::anno::usage(string)"), "mdl::anno::usage");
    EXPECT_TRUE(hasSignature("f()"));
    EXPECT_FALSE(hasSignature("mdl::f"));
    // An empty list counts as no parameter, and two commas make three. The last row has its
    // parentheses in the wrong order and still has a fixed result, 1.
    const std::pair<const char*, int> counts[] = {
        {"mdl::f", 0}, {"mdl::f()", 0}, {"mdl::anno::usage(string)", 1}, {"mdl::operator?(bool,<0>,<0>)", 3},
        {"mdl::f)x(", 1},
    };
    for (const auto& [name, count] : counts)
        EXPECT_EQ(getSignatureParameterCount(name), count) << name;
}

TEST(QualifiedNamesTest, JoiningScopes)
{
    // A name that brings its own "::" does not get a second one, and an empty scope stands for
    // "mdl".
    EXPECT_EQ(joinScopedName("mdl::base", "file_texture"), "mdl::base::file_texture");
    EXPECT_EQ(joinScopedName("mdl::base", "::x"), "mdl::base::x");
    EXPECT_EQ(joinScopedName("", "file_texture"), "mdl::file_texture");
    // An empty name gives the scope as it is, even when it is not in database form.
    EXPECT_EQ(joinScopedName("::base", ""), "::base");

    // appendScope changes its first argument in place. Appending an empty name must add nothing,
    // not even a trailing "::".
    std::string target = "mdl::a";
    appendScope(target, "b");
    appendScope(target, "");
    EXPECT_EQ(target, "mdl::a::b");
}

TEST(QualifiedNamesTest, VersionSuffixes)
{
    // The suffix keeps its "$" and ends before the parameter list. Without a version the result is
    // nullopt, not an empty string.
    EXPECT_EQ(getVersionSuffix(versioned), "$1.5");
    EXPECT_EQ(getVersionSuffix("mdl::df::diffuse_reflection_bsdf(color,float,string)"), std::nullopt);
    EXPECT_EQ(getVersionSuffix("mdl::df::f$(int)"), std::nullopt) << "a \"$\" without a version";

    EXPECT_EQ(removeVersionSuffix(versioned),
              "mdl::df::simple_glossy_bsdf(float,float,color,float3,::df::scatter_mode,string)");
    // Once a "$" is found, the name is converted as well as shortened: "::df::f$1.6" loses "$1.6"
    // and gains "mdl". A bare "$" is removed too, although getVersionSuffix reports no version for
    // it.
    EXPECT_EQ(removeVersionSuffix("::df::f$1.6"), "mdl::df::f");
    EXPECT_EQ(removeVersionSuffix("::df::f$"), "mdl::df::f");
    // Names without "$" come back unchanged, not converted.
    EXPECT_EQ(removeVersionSuffix("::df::f(int)"), "::df::f(int)");
}

} // namespace
} // namespace Zelk::IRay
