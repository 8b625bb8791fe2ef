/*
 * Runs small MDL modules, held as strings, through ModuleLoader and inspects the checked
 * definitions: which overload a call binds to, which defaults fold to constants, what definitions
 * keep once their parse trees are gone, and where nesting is cut off. Expressions under test are
 * mostly written as parameter defaults, because a default stays readable in the definition's
 * parameter list after loading. A module that imports another goes through the same loader after
 * it, as the probes do after ::overloads. The conversion table needs no module: it asks
 * Checker::conversionRank directly about types made by a TypeTable.
 */
#include "platform/mdl_runtime/lang/checker/Checker.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

// Each overload set isolates one rule: f offers an exact match for three scalar types, g has no
// int so that an int must convert, h does the same for vectors, k sets an exact match against a
// default argument, and arr takes an array of deferred size. The values returned in the bodies
// play no part, as the tests read the name of the chosen definition.
const char* const kOverloads = R"(mdl 1.7;
import ::math::*;
export enum e { e0, e1 };
export int f(int x) { return 1; }
export int f(float x) { return 2; }
export int f(double x) { return 3; }
export int g(float x) { return 1; }
export int g(double x) { return 2; }
export int h(float3 v) { return 1; }
export int h(double3 v) { return 2; }
export int k(float a, float b = 1.0) { return 1; }
export int k(int a) { return 2; }
export int named(float a, int b = 0) { return 3; }
export int arr(float[<N>] a) { return N; }
)";

// Compiles `call` as a parameter default in a module that imports the overload sets and
// returns the chosen definition's DB name, or the first error message.
std::string resolve(ModuleLoader& loader, int index, const std::string& call)
{
    // Fresh for each call, so that the first message belongs to this probe and not to an earlier
    // one on the shared loader.
    Diagnostics diags;
    // `x` is no constant, so that calls of math functions on it are not folded away.
    const std::string source = "mdl 1.7;\nusing ::overloads import *;\nimport ::math::*;\nexport int probe(float x, int r = " +
                               call + ") { return r; }\n";
    // The index gives each probe a module name of its own, because all probes of a test go through
    // one loader.
    const SemanticModule* m = loader.loadFromSource("::probe" + std::to_string(index), {source, "probe.mdl"}, diags);
    if (!m)
        return diags.all().empty() ? "?" : diags.all().front().message;
    // probe is the module's one function, and params[1] is r, whose default is the call under
    // test.
    const ExpressionPtr& d = m->functions().front()->params[1].defaultValue;
    // A default folded to a constant no longer has a callee to name. The text returned here
    // matches no expected value, so such a case fails visibly.
    if (d->kind != ExpressionKind::Call)
        return "not a call";
    // Implicit conversions wrap the call in a conversion constructor.
    const ExpressionPtr& call0 = d->callee->semantic == Semantic::ConversionConstructor ? d->args[0] : d;
    // One wrapper at most is taken off. For int(math::max(1, x)) the outer callee is the
    // conversion to int, and its argument is the call of math::max that the case wants to see.
    return call0->callee->dbName;
}

TEST(OverloadResolution, PicksTheMostSpecificCandidate)
{
    ModuleLoader loader;
    Diagnostics diags;
    // The overload sets must be loaded first and by the same loader, since each probe imports
    // ::overloads from it.
    ASSERT_NE(loader.loadFromSource("::overloads", {kOverloads, "overloads.mdl"}, diags), nullptr) << test::messages(diags);
    // One column serves both outcomes, because resolve returns either a DB name or an error
    // message. In k(1, 2) the one-parameter k drops out and both ints convert to float. The
    // messages list argument types without names, so k(a: 1, a: 2) is reported as 'k(int,int)'
    // although the repeated name is what rules it out.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"f(1)", "mdl::overloads::f(int)"},
        {"f(1.0)", "mdl::overloads::f(float)"},
        {"f(1.0d)", "mdl::overloads::f(double)"},
        {"f(true)", "mdl::overloads::f(int)"},        // bool -> int is the narrowest widening
        {"f(e1)", "mdl::overloads::f(int)"},          // enums convert to int only
        {"g(1)", "mdl::overloads::g(float)"},         // float is more specific than double
        {"h(int3(1))", "mdl::overloads::h(float3)"},  // element-wise vector conversion
        {"h(float3(1.0))", "mdl::overloads::h(float3)"},
        {"k(1)", "mdl::overloads::k(int)"},           // exact beats conversion plus default
        {"k(1, 2)", "mdl::overloads::k(float,float)"},
        {"named(b: 2, a: 1.0)", "mdl::overloads::named(float,int)"},
        {"arr(float[](1.0, 2.0))", "mdl::overloads::arr(float[])"},
        {"int(math::max(1, x))", "mdl::math::max(float,float)"},
        {"g(\"x\")", "no matching overload for 'g(string)'"},
        {"f(color(1.0))", "no matching overload for 'f(color)'"},
        {"h(1.0)", "no matching overload for 'h(float)'"},   // no implicit splat to vectors
        {"f(1.0, 2)", "no matching overload for 'f(float,int)'"},
        {"named(c: 1.0)", "no matching overload for 'named(float)'"},
        {"k(a: 1, a: 2)", "no matching overload for 'k(int,int)'"},
    };
    int index = 0;
    // A mismatch does not end the loop, so one run shows every call that resolves differently.
    for (const auto& c : cases)
        EXPECT_EQ(resolve(loader, index++, c.call), c.expected) << c.call;
}

TEST(ImplicitConversions, Table)
{
    // The table makes the types compared below and has to outlive the pointers to them.
    TypeTable t;
    const SemanticType* f3 = t.vectorType(t.floatType(), 3);
    const SemanticType* d3 = t.vectorType(t.doubleType(), 3);
    const SemanticType* i3 = t.vectorType(t.intType(), 3);
    // Rank 0 needs no conversion, 1 is an implicit conversion and -1 means there is none. The rank
    // does not grade widenings: int to float and int to double both give 1, so the choice of float
    // for g(1) above cannot come from the rank alone. A float[2] fits a deferred float[N] with
    // rank 0, but an int[2] does not, as array elements are not converted the way vector elements
    // are.
    const struct {
        const SemanticType* from;
        const SemanticType* to;
        int rank;
    } cases[] = {
        {t.intType(), t.intType(), 0},      {t.intType(), t.floatType(), 1},   {t.intType(), t.doubleType(), 1},
        {t.floatType(), t.doubleType(), 1}, {t.boolType(), t.intType(), 1},    {t.doubleType(), t.floatType(), -1},
        {t.floatType(), t.intType(), -1},   {i3, f3, 1},                       {f3, d3, 1},
        {d3, f3, -1},                       {t.floatType(), f3, -1},           {t.floatType(), t.colorType(), -1},
        {f3, t.colorType(), -1},            {t.immediateArray(t.floatType(), 2), t.deferredArray(t.floatType(), "N"), 0},
        {t.immediateArray(t.intType(), 2), t.deferredArray(t.floatType(), "N"), -1},
        {t.immediateArray(t.floatType(), 2), t.immediateArray(t.floatType(), 3), -1},
        {t.matrixType(t.floatType(), 3, 3), t.matrixType(t.doubleType(), 3, 3), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Checker::conversionRank(c.from, c.to), c.rank)
            << typeSignatureName(c.from) << " -> " << typeSignatureName(c.to);
}

TEST(Defaults, AreFoldedToConstantsWhereTheyCanBe)
{
    ModuleLoader loader;
    Diagnostics diags;
    const char* source = R"(mdl 1.7;
import ::anno::*;
import ::state::*;
export float fd(
    float a = 2.0 * 3.0 + 1,
    float3 v = float3(1, 2, 3) * 2,
    int i = int(2.9) + -3 % 2,
    color c = color(0.5),
    float b = a,
    float3 n = state::normal(),
    float w = 1.0 [[ anno::hard_range(0.0 + 1, 2.0 * 2), anno::in_group("a" "b") ]])
{ return a; }
)";
    const SemanticModule* m = loader.loadFromSource("::defaults", {source, "defaults.mdl"}, diags);
    ASSERT_NE(m, nullptr) << test::messages(diags);
    const SemanticDefinition& fd = *m->functions().front();
    ASSERT_EQ(fd.params.size(), 7u);
    // 2.0 * 3.0 + 1 folds to 7, with the int 1 converted to float on the way.
    EXPECT_EQ(fd.params[0].defaultValue->kind, ExpressionKind::Constant);
    EXPECT_EQ(fd.params[0].defaultValue->value.number, 7.0);
    // The scalar 2 multiplies each element, so float3(1, 2, 3) * 2 folds to (2, 4, 6) and the last
    // element is 6.
    const SemanticValue& v = fd.params[1].defaultValue->value;
    ASSERT_EQ(v.elements.size(), 3u);
    EXPECT_EQ(v.elements[2].number, 6.0);
    // int() cuts 2.9 down to 2, and % takes the sign of its left operand, which makes -3 % 2 equal
    // to -1 and not 1.
    EXPECT_EQ(fd.params[2].defaultValue->value.integer, 1); // 2 + (-3 % 2) = 2 - 1
    EXPECT_EQ(fd.params[3].defaultValue->value.elements[1].number, 0.5);
    // b takes whatever a is given in a call, so its default must stay a reference to the
    // parameter; folding it to a's own default of 7 would be wrong for fd(1.0).
    EXPECT_EQ(fd.params[4].defaultValue->kind, ExpressionKind::Parameter);
    EXPECT_EQ(fd.params[5].defaultValue->kind, ExpressionKind::Call);
    // The normal depends on the shading state, so the call can neither be folded nor count as
    // uniform.
    EXPECT_TRUE(fd.params[5].defaultValue->varying);
    const AnnotationList& annos = fd.params[6].annotations;
    ASSERT_EQ(annos.size(), 2u);
    // Annotation names carry the signature of the chosen overload. Arguments are stored as pairs
    // of parameter name and folded value, so a positional argument still gets its name: 0.0 + 1 is
    // kept as min = 1 and 2.0 * 2 as 4.
    EXPECT_EQ(annos[0].name, "::anno::hard_range(float,float)");
    EXPECT_EQ(annos[0].args[0].first, "min");
    EXPECT_EQ(annos[0].args[0].second.number, 1.0);
    EXPECT_EQ(annos[0].args[1].second.number, 4.0);
    // Adjacent string literals are joined, here "a" "b" to "ab".
    EXPECT_EQ(annos[1].args[0].second.text, "ab");
}

TEST(Defaults, StructConstructorsAndDeferredCalls)
{
    ModuleLoader loader;
    Diagnostics diags;
    const char* source = R"(mdl 1.7;
import ::base::*;
export struct s { float a = 1.0; int[2] b = int[2](3, 4); };
export s make(s v = s(), base::texture_coordinate_info uvw = base::texture_coordinate_info()) { return v; }
)";
    const SemanticModule* m = loader.loadFromSource("::structs", {source, "structs.mdl"}, diags);
    ASSERT_NE(m, nullptr) << test::messages(diags);
    // A struct brings definitions of its own: a constructor with the fields as parameters and, for
    // each field checked here, an accessor named after it that takes the struct.
    const SemanticDefinition* ctor = m->findByDbName("mdl::structs::s(float,int[2])");
    ASSERT_NE(ctor, nullptr);
    EXPECT_NE(m->findByDbName("mdl::structs::s.b(::structs::s)"), nullptr);
    const SemanticDefinition* make = m->findByDbName("mdl::structs::make(::structs::s,::base::texture_coordinate_info)");
    ASSERT_NE(make, nullptr);
    const ExpressionPtr& v = make->params[0].defaultValue;
    ASSERT_EQ(v->kind, ExpressionKind::Constant); // folded struct value
    // Elements follow the order of the fields, so s() folds to a = 1.0 at 0 and the two-element
    // array b at 1.
    EXPECT_EQ(v->value.elements[0].number, 1.0);
    EXPECT_EQ(v->value.elements[1].elements.size(), 2u);
    const ExpressionPtr& uvw = make->params[1].defaultValue;
    ASSERT_EQ(uvw->kind, ExpressionKind::Call); // state-dependent: stays a call
    EXPECT_EQ(uvw->callee->dbName, "mdl::base::texture_coordinate_info(float3,float3,float3)");
    // The source passes no argument, so the three found here are the constructor's defaults,
    // written into the call.
    EXPECT_EQ(uvw->args.size(), 3u);
}

// A call of many named arguments (past the count where they are found through a table of the
// parameters' names) binds each to its own parameter, in any order, and refuses a name that no
// parameter has or that two arguments give.
TEST(Defaults, ALongCallBindsEachNamedArgumentToItsParameter)
{
    // Each field's default is 100 plus its index while the argument passed is the index itself. An
    // argument that went astray would show at once: f7 would read 107 instead of 7.
    constexpr int fields = 40;
    std::string members, reversed;
    for (int i = 0; i < fields; ++i) {
        members += "int f" + std::to_string(i) + " = " + std::to_string(100 + i) + ";\n"; // none needs an argument
        // Gives "f39: 39, f38: 38, ..., f0: 0", the reverse of the declared order, so binding by
        // position would put 39 into f0.
        reversed += (i ? ", f" : "f") + std::to_string(fields - 1 - i) + ": " + std::to_string(fields - 1 - i);
    }
    // The loader comes from the caller and must stay in scope for as long as the returned module
    // is read.
    const auto load = [&](ModuleLoader& loader, const std::string& arguments, Diagnostics& diags) {
        const std::string source = "mdl 1.7;\nexport struct s {\n" + members + "};\nexport s make(s v = s(" + arguments +
                                   ")) { return v; }\n";
        return loader.loadFromSource("::wide", {source, "wide.mdl"}, diags);
    };
    {
        ModuleLoader loader;
        Diagnostics diags;
        const SemanticModule* m = load(loader, reversed, diags);
        ASSERT_NE(m, nullptr) << test::messages(diags);
        const SemanticDefinition* make = m->findByDbName("mdl::wide::make(::wide::s)");
        ASSERT_NE(make, nullptr);
        const ExpressionPtr& v = make->params[0].defaultValue;
        ASSERT_EQ(v->kind, ExpressionKind::Constant); // folded struct value
        ASSERT_EQ(v->value.elements.size(), std::size_t(fields));
        for (int i = 0; i < fields; ++i)
            EXPECT_EQ(v->value.elements[std::size_t(i)].integer, i) << "f" << i;
    }
    // Replaces the leading "f39" by "f40", a name just past the last field. Leaving f39 out is
    // harmless because it has a default, so the unknown name alone must cause the error.
    const std::string unknown = "f40" + reversed.substr(reversed.find(':'));
    // Drops the last pair, "f0: 0", and adds "f39: 0" instead. The call still has 40 arguments, so
    // it is the name given twice that gets it refused, not their number.
    const std::string twice = reversed.substr(0, reversed.rfind(", ")) + ", f39: 0";
    for (const std::string& arguments : {unknown, twice}) {
        ModuleLoader loader;
        Diagnostics diags;
        EXPECT_EQ(load(loader, arguments, diags), nullptr) << arguments;
        EXPECT_NE(test::firstError(diags).find("no matching overload for 's("), std::string::npos) << test::messages(diags);
    }
}

// Each function's parse tree goes once its definitions are checked: later declarations still
// read what they need of earlier ones (defaults, a variant's base, a prototype's body kind),
// and the definitions keep their own parameters, annotations and bodies.
TEST(Declarations, LaterOnesReadEarlierDefinitionsOnceTheirTreesAreLetGo)
{
    const char* const header = "mdl 1.7;\nimport ::anno::*;\nimport ::df::*;\n";
    // The first three bodies make a later declaration depend on an earlier one: a default that
    // calls base() and so takes base's own default, a variant that takes over m's parameters with
    // (*), and a prototype called before its body appears. In the last one the body never comes,
    // which is an error even though the call itself resolved.
    const struct {
        const char* body;
        const char* error; // empty when the module loads
    } cases[] = {
        {"export float base(float a = 2.0 [[ anno::description(\"a\") ]]) { return a; }\n"
         "export float later(float b = base()) { return base(b); }\n",
         ""},
        {"export material m(color c = color(0.5)) = material(surface: material_surface(scattering: "
         "df::diffuse_reflection_bsdf(tint: c)));\nexport material v(*) = m(c: color(1.0));\n",
         ""},
        {"export float proto(float x);\nexport float user() { return proto(1.0); }\n"
         "export float proto(float x) { return x; }\n",
         ""},
        {"export float proto(float x);\nexport float user() { return proto(1.0); }\n", "declared but never defined"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ModuleLoader loader;
        Diagnostics diags;
        const SemanticModule* m = loader.loadFromSource("::released" + std::to_string(index++),
                                                        {std::string(header) + c.body, "released.mdl"}, diags);
        if (*c.error) {
            EXPECT_EQ(m, nullptr);
            EXPECT_NE(test::messages(diags).find(c.error), std::string::npos) << test::messages(diags);
            continue;
        }
        ASSERT_NE(m, nullptr) << test::messages(diags);
        // A null decl shows that the parse tree was let go, for every definition the module holds.
        for (const auto& definition : m->definitions)
            EXPECT_EQ(definition->decl, nullptr) << definition->simpleName;
    }
    ModuleLoader loader;
    Diagnostics diags;
    // Loads the first body again, now to read in detail what its definitions kept without their
    // trees.
    const SemanticModule* m = loader.loadFromSource("::kept", {std::string(header) + cases[0].body, "kept.mdl"}, diags);
    ASSERT_NE(m, nullptr) << test::messages(diags);
    const SemanticDefinition* base = m->findByDbName("mdl::kept::base(float)");
    const SemanticDefinition* later = m->findByDbName("mdl::kept::later(float)");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(base->params.size(), 1u);
    EXPECT_EQ(base->params[0].defaultValue->value.number, 2.0);
    ASSERT_EQ(base->params[0].annotations.size(), 1u);
    EXPECT_EQ(base->params[0].annotations[0].args[0].second.text, "a");
    ASSERT_EQ(later->params.size(), 1u);
    // base() is not folded to 2.0 but stays a call in later's default.
    EXPECT_EQ(later->params[0].defaultValue->kind, ExpressionKind::Call);
}

// Chained through declarations, structs and default calls nest beyond what one declaration's
// text can: up to the bound they load, one level past it gives one error and nothing after it
// (the structs after the refused one stay within the bound).
TEST(Limits, NestingThroughDeclarationsIsBoundedWithOneError)
{
    // The expected messages below spell the bound out as 10000, so a change of MaxNesting needs
    // the same change there.
    const int bound = static_cast<int>(Checker::MaxNesting);
    // Gives s0 to s(count - 1), each holding the one before. structs(3) ends with s2 holding s1
    // holding s0, three levels, so bound + 1 structs go one too deep, at s10000.
    const auto structs = [](int count) {
        std::string text = "mdl 1.7;\nexport struct s0 { float a = 1.0; };\n";
        for (int i = 1; i < count; ++i)
            text += "export struct s" + std::to_string(i) + " { s" + std::to_string(i - 1) + " a; };\n";
        return text;
    };
    // The default of g(i) calls g(i - 1), whose own default is another call, so it nests i calls.
    // g0 takes a constant and adds none, hence bound + 1 functions still load: g10000 nests
    // exactly 10000 calls. One more function, g10001, calls g10000 and passes the bound.
    const auto functions = [](int count) {
        std::string text = "mdl 1.7;\nexport float g0(float x = 1.0) { return x; }\n";
        for (int i = 1; i < count; ++i)
            text += "export float g" + std::to_string(i) + "(float x = g" + std::to_string(i - 1) + "()) { return x; }\n";
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        std::string error; // the one error, empty when the module loads
    } cases[] = {
        {"structs at the bound", structs(bound), ""},
        {"structs past it", structs(bound + 1),
         "member 'a' of struct 's10000' nests structs deeper than 10000 levels"},
        {"ten times as many structs", structs(10 * bound),
         "member 'a' of struct 's10000' nests structs deeper than 10000 levels"},
        {"default calls at the bound", functions(bound + 1), ""},
        {"default calls past it", functions(bound + 2),
         "the call of 'g10000' nests calls deeper than 10000 levels (the defaults it takes included)"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleLoader loader;
        Diagnostics diags;
        const SemanticModule* m = loader.loadFromSource("::deep" + std::to_string(index++), {c.text, "deep.mdl"}, diags);
        if (c.error.empty()) {
            EXPECT_NE(m, nullptr) << test::messages(diags);
            continue;
        }
        EXPECT_EQ(m, nullptr);
        // The count is exact, so a follow-up error for a declaration that uses the refused one
        // fails the test.
        ASSERT_EQ(diags.errorCount(), 1) << test::messages(diags);
        EXPECT_NE(test::firstError(diags).find(c.error), std::string::npos) << test::firstError(diags);
    }
}

} // namespace
} // namespace mdlrt::lang
