// Uniform and varying values through data and control flow: what must be uniform (uniform
// results, variables, parameters and material fields, the condition of '?:' on distribution
// functions and materials) is refused with one error at the value when it depends on varying
// values or on parameters without a modifier; what public modules do stays accepted.
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

using test::InMemoryModules;

// One row of a verdict table: MDL source text paired with the error the loader must report first
// for it. The tests hand lists of these rows to expectVerdicts, which loads each one. The members
// are bare pointers, so text put together at run time has to stay alive until expectVerdicts
// returns.
struct Case {
    const char* rule;
    const char* body;       // the module "::m" after its version line and imports
    const char* firstError; // "" when the module is accepted
};

void expectVerdicts(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The expected positions count the four lines put in front of the body, so one more import
        // here would shift the line number of each of them by one. Building the modules inside the
        // loop gives every case its own loader and diagnostics.
        InMemoryModules modules({{"::m", std::string("mdl 1.7;\nimport ::state::*;\nimport ::df::*;\nimport ::base::*;\n") + c.body}});
        const SemanticModule* m = modules.loader.load("::m", modules.diags);
        // An empty firstError starts with the terminating zero, which stands for "accepted". The
        // verdict and the message are checked apart: a module refused without a message, or
        // accepted although an error was reported, fails one of the two checks.
        EXPECT_EQ(m != nullptr, *c.firstError == 0) << c.rule << "\n" << test::messages(modules.diags);
        EXPECT_EQ(test::firstError(modules.diags), c.firstError) << c.rule << "\n" << test::messages(modules.diags);
    }
}

// Two kinds of message occur here. A value that surely varies is called varying; one that depends
// on a parameter without modifier is said to depend on auto-typed parameters, since the argument
// decides whether it varies.
TEST(Uniformity, ValuesThatMustBeUniformAreRefusedAtTheValue)
{
    // Several rows need more than one reading of the statements. In the loop row, iteration 1
    // copies b = 0.0 to a and then makes b varying; only iteration 2 brings that value to a. In
    // the break row n varies although each step adds the constant 1, because the number of steps
    // varies. Positions follow the construct: the variable's name for a declaration (5,87 is 'u'),
    // the stored value for an assignment (5,78 is '1.0'), the argument for a call.
    expectVerdicts({
        {"a uniform result over a parameter without modifier", "export uniform float f(float x = 1.0) { return x * 2.0; }\n",
         "m.mdl(5,8): return value of uniform function 'f' depends on auto-typed parameters"},
        {"a uniform expression result over a parameter without modifier", "export uniform float f(float x = 1.0) = x;\n",
         "m.mdl(5,8): return value of uniform function 'f' depends on auto-typed parameters"},
        {"a store under a varying condition",
         "export float f() { float v = 0.0; if (state::normal().x > 0.5) v = 1.0; uniform float u = v; return u; }\n",
         "m.mdl(5,87): varying value assigned to uniform variable 'u'"},
        {"a store under a condition on a parameter without modifier",
         "export float f(float s = 1.0) { float v = 0.0; if (s > 0.5) v = 1.0; uniform float u = v; return u; }\n",
         "m.mdl(5,84): value of uniform variable 'u' depends on auto-typed parameters"},
        {"a variable read before a varying store after it",
         "export float f() { float x = 0.0; uniform float y = x; x = state::normal().x; return x + y; }\n",
         "m.mdl(5,49): varying value assigned to uniform variable 'y'"},
        {"a loop carries a varying store into the next iteration",
         "export float f() { float a = 0.0; float b = 0.0;\n"
         "  for (int i = 0; i < 2; ++i) { a = b; b = state::position().x; }\n  uniform float u = a; return u; }\n",
         "m.mdl(7,17): varying value assigned to uniform variable 'u'"},
        {"a varying break ends the iterations of its loop",
         "export int f() { int n = 0;\n  for (int i = 0; i < 4; ++i) { if (state::position().x > 0.0) break; n += 1; }\n"
         "  uniform int u = n; return u; }\n",
         "m.mdl(7,15): varying value assigned to uniform variable 'u'"},
        {"a varying continue skips the rest of an iteration",
         "export int f() { int n = 0;\n  for (int i = 0; i < 4; ++i) { if (state::position().x > 0.0) continue; n += 1; }\n"
         "  uniform int u = n; return u; }\n",
         "m.mdl(7,15): varying value assigned to uniform variable 'u'"},
        {"a varying switch", "export int f() { int k = 0; switch (int(state::position().x)) { case 0: k = 1; break; default: break; }\n"
                             "  uniform int u = k; return u; }\n",
         "m.mdl(6,15): varying value assigned to uniform variable 'u'"},
        {"an increment under a varying condition",
         "export int f() { int n = 0; if (state::position().x > 0.0) ++n; uniform int u = n; return u; }\n",
         "m.mdl(5,77): varying value assigned to uniform variable 'u'"},
        {"a store at a varying index", "export float f() { float[2] a; a[int(state::position().x)] = 1.0; uniform float u = a[0]; return u; }\n",
         "m.mdl(5,81): varying value assigned to uniform variable 'u'"},
        {"a uniform variable assigned under a varying condition",
         "export float f() { uniform float u = 0.0; if (state::position().x > 0.0) u = 1.0; return u; }\n",
         "m.mdl(5,78): varying value assigned to a uniform variable"},
        {"a variable declared varying passed to a uniform parameter",
         "float g(uniform bool b) { return b ? 1.0 : 0.0; }\nexport float f() { varying bool v = false; return g(v); }\n",
         "m.mdl(6,53): varying argument for uniform parameter 'b' of 'g'"},
        {"a let variable declared varying into thin_walled", "export material m() = let { varying bool t = false; } in material(thin_walled: t);\n",
         "m.mdl(5,67): varying argument for uniform parameter 'thin_walled' of 'material'"},
        {"'?:' on bsdf with a condition over a parameter without modifier",
         "export material m(bool c = true) = material(surface: material_surface(scattering: c ? df::diffuse_reflection_bsdf() : df::specular_bsdf()));\n",
         "m.mdl(5,83): condition of '?:' on 'bsdf' depends on auto-typed parameters"},
        {"'?:' on material with a varying condition",
         "export material m() = state::position().x > 0.0 ? material() : material(thin_walled: true);\n",
         "m.mdl(5,23): varying condition of '?:' on 'material'"},
        {"a uniform function whose result is varying through another one",
         "uniform float g(float x) { return x; }\nfloat h(uniform float u) { return u; }\nexport float f() { return h(g(state::normal().x)); }\n",
         "m.mdl(5,1): return value of uniform function 'g' depends on auto-typed parameters"},
    });
}

// Each iteration of this loop carries the varying value one variable further along the chain;
// it reaches the end, which is refused.
TEST(Uniformity, LongChainsCarryTheVaryingValueToTheirEnd)
{
    std::string body = "export float f() {\n";
    // Iteration 1 makes v40 varying, iteration 2 v39, and so on until iteration 41 reaches v0. The
    // loop in the module is written to run twice, yet the refusal is expected: the verdict does
    // not rest on counting iterations.
    constexpr int length = 40;
    for (int i = 0; i <= length; ++i)
        body += "  float v" + std::to_string(i) + " = 0.0;\n";
    body += "  for (int i = 0; i < 2; ++i) {\n";
    // The copies go upwards from v0 = v1. In the opposite order a single iteration would carry the
    // value through the whole chain and the test would lose its point.
    for (int i = 0; i < length; ++i)
        body += "    v" + std::to_string(i) + " = v" + std::to_string(i + 1) + ";\n";
    body += "    v" + std::to_string(length) + " = state::position().x;\n  }\n  uniform float u = v0;\n  return u;\n}\n";
    // The line of 'u' is summed from the body: 5 for the opening line, 41 declarations, the 'for',
    // 40 copies, the varying store with the closing brace, and the line itself, which gives 90 for
    // a length of 40.
    const std::string error = "m.mdl(" + std::to_string(5 + length + 1 + 1 + length + 2 + 1) + ",17): varying value assigned to uniform variable 'u'";
    expectVerdicts({{"a chain of stores in a loop", body.c_str(), error.c_str()}});
}

// A store written before the varying value it reads in the next iteration is accepted or
// refused as the same store reading a varying parameter: the flow notes which reads reach each
// stored value (a uniform result reads no argument, a uniform field no struct, a comma its
// right side, an assignment the value stored), not every read made while computing it.
TEST(Uniformity, AStoreReadsWhatReachesItsValue)
{
    const std::string prelude = "mdl 1.7;\nimport ::state::*;\nuniform float g(float x) { return 1.0; }\n"
                                "struct s { uniform float k = 1.0; float v = 0.0; };\n";
    // Puts a store into a loop and reports only whether the module loads. The uniform variable u
    // reads a after the loop, so the module is refused exactly when something not uniform reaches
    // a.
    const auto accepted = [&](const std::string& parameter, const std::string& loop) {
        InMemoryModules modules({{"::m", prelude + "export float f(" + parameter + ") { float a = 0.0; float c = 0.0; s t;\n" +
                                             "  for (int i = 0; i < 2; ++i) { " + loop + " }\n  uniform float u = a; return u; }\n"}});
        return modules.loader.load("::m", modules.diags) != nullptr;
    };
    int refused = 0;
    // The first four stores keep b away from a: g returns a constant, k is a uniform field, the
    // comma yields 1.0, and (c = 1.0) yields the 1.0 stored. The other three let it through: c
    // holds b when a is computed, the condition picks the value, and in the last one c brings b
    // into the next iteration.
    for (const char* store : {"a = g(b);", "t.v = b; a = t.k;", "a = (b, 1.0);", "a = (c = 1.0) + (b = 2.0, 0.0); c = b;",
                              "c = b; a = g(c) + c;", "a = b > 0.0 ? 1.0 : 2.0;", "a += g(b) + c; c = b;"}) {
        // In the reference b is varying from the start. In the module compared with it, b becomes
        // varying only at the end of the loop body, so the store meets that value one iteration
        // later.
        const bool reference = accepted("varying float b", store);
        EXPECT_EQ(accepted("float b = 0.0", std::string(store) + " b = state::position().x;"), reference) << store;
        refused += reference ? 0 : 1;
    }
    // Comparing pairs alone would also succeed if every module were refused or every one accepted;
    // the count pins the references themselves.
    EXPECT_EQ(refused, 3);
}

// A call between a prototype and its definition checks the body first: what the body reports
// stands once, at its place, also when the caller's statements take more than one pass.
TEST(Uniformity, ABodyCheckedBeforeItsPlaceReportsThere)
{
    InMemoryModules modules({{"::m", std::string("mdl 1.7;\n"
                                     "import ::state::*;\n"
                                     "float g(float x = 1.0);\n"
                                     "export float f() { float s = 0.0; float t = 0.0;\n"
                                     "  for (int i = 0; i < 2; ++i) { s = t; t = g(); } return s; }\n"
                                     "export float h() { return missing_one; }\n"
                                     "float g(float x) { return x * state::position().x + missing_two; }\n")}});
    EXPECT_EQ(modules.loader.load("::m", modules.diags), nullptr);
    // Comparing the whole text checks order and number at once: 'missing_two' found early must
    // still come after 'missing_one', and a second pass must not add it again.
    EXPECT_EQ(test::messages(modules.diags), "m.mdl(6,27): unknown identifier 'missing_one'\n"
                                             "m.mdl(7,53): unknown identifier 'missing_two'\n");
}

TEST(Uniformity, WhatPublicModulesDoStaysAccepted)
{
    // These rows mark where the rules stop. A varying condition around the declaration of u does
    // not matter, as u exists only inside that branch. A varying return, unlike a varying break,
    // leaves no path on which later statements see a difference. In the last row 'uniform' follows
    // the parameter list instead of preceding the result type, and h(k) is uniform because k is.
    expectVerdicts({
        {"varying arguments to parameters without modifier",
         "export float4x4 f() { return base::rotation_translation_scale(rotation: state::position(), translation: state::normal()); }\n", ""},
        {"a uniform field read from a varying struct",
         "export material m(material a = material()) = material(thin_walled: a.thin_walled, ior: a.ior, surface: a.surface);\n", ""},
        {"'?:' on bsdf with a uniform condition",
         "export material m(uniform bool c = true) = material(surface: material_surface(scattering: c ? df::diffuse_reflection_bsdf() : df::specular_bsdf()));\n",
         ""},
        {"a uniform variable declared inside a varying branch",
         "export float f() { float x = 0.0; if (state::position().x > 0.0) { uniform float u = 1.0; x = u; } return x; }\n", ""},
        {"stores after a varying return reach every caller that goes on",
         "export float f(uniform float k = 1.0) { if (state::position().x > 0.0) return 0.0; float x = k; x += 1.0; uniform float u = x; return u; }\n",
         ""},
        {"which return a varying condition takes stores nothing: the result is as uniform as the values returned",
         "export uniform float f() { if (state::position().x > 0.0) return 1.0; return 2.0; }\n", ""},
        {"a loop over a uniform condition", "export int f() { int n = 0; for (int i = 0; i < 4; ++i) n += i; uniform int u = n; return u; }\n", ""},
        {"a uniform function's result follows its arguments", "float h(float x) uniform { return x + 1.0; }\n"
                                                              "export uniform float f(uniform float k = 1.0) { return h(k); }\n",
         ""},
    });
}

} // namespace
} // namespace mdlrt::lang
