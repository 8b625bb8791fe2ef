// Language rules of MDL 1.0-1.7 that real modules rely on, each shown by a small module.
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/Parser.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>


namespace mdlrt::lang {
namespace {

using test::InMemoryModules;
using test::Sources;

// Looks a module constant up by name and returns a pointer into the module, so the module must
// outlive it. It gives nullptr for an unknown name, and as the tests dereference the result
// directly, they ask only for constants that their module declares.
const SemanticValue* constantOf(const SemanticModule& m, const std::string& name)
{
    // The pairs are bound by reference because the address of v is handed out; binding copies
    // would return the address of a local.
    for (const auto& [n, v] : m.constants)
        if (n == name)
            return &v;
    return nullptr;
}

// Each case loads its modules from memory and then looks for definitions by DB name. Finding the
// exact name checks more than that the text was accepted: it also shows to which types the
// parameters were resolved and in which module they were declared.
TEST(Conformance, ValidModulesLoadWithTheirDefinitions)
{
    // Several cases are the accepted half of a rule whose refused half stands in the tests below.
    // An initialiser may construct, as in color GREY = 0.5, while an argument of 1.0 for a color
    // parameter is refused. An import of MDL 1.5 that finds nothing next to the module goes on to
    // the search roots, while the same import in MDL 1.7 fails. An array of fixed size may go
    // without initialiser, as int[4] z does, but float[] may not.
    const struct {
        // Appears only in failure messages, to tell which rule broke.
        const char* rule;
        // Module names with their texts; what a case imports besides the standard modules and
        // ::base has to be listed here as well.
        Sources sources;
        // The one module loaded by name; the others are reached through its imports.
        const char* module;
        // A function's DB name ends with its parameter types, a material's with the bare name, as
        // in 'mdl::ex::material::m'. Types are written with the module that declares them: the
        // enum re-exported by ::ee::lib still shows as ::tex::gamma_mode.
        std::vector<std::string> dbNames;
    } cases[] = {
        {"selective import of an enum brings its enumerators",
         {{"::ei::m", "mdl 1.7;\n"
                      "import ::tex::gamma_mode;\n"
                      "export tex::gamma_mode pick(tex::gamma_mode m = tex::gamma_srgb)\n"
                      "{ return m == tex::gamma_linear ? tex::gamma_default : m; }\n"}},
         "::ei::m",
         {"mdl::ei::m::pick(::tex::gamma_mode)"}},
        {"unqualified selective import of an enum",
         {{"::eu::m", "mdl 1.7;\n"
                      "using ::tex import gamma_mode, wrap_mode;\n"
                      "export int code(gamma_mode g = gamma_linear, wrap_mode w = wrap_clip) { return g + w; }\n"}},
         "::eu::m",
         {"mdl::eu::m::code(::tex::gamma_mode,::tex::wrap_mode)"}},
        {"re-exported enum keeps its enumerators",
         {{"::ee::lib", "mdl 1.7;\nexport using ::tex import gamma_mode;\n"},
          {"::ee::user", "mdl 1.7;\n"
                         "import ::ee::lib::*;\n"
                         "export ee::lib::gamma_mode g(ee::lib::gamma_mode m = ee::lib::gamma_srgb) { return m; }\n"}},
         "::ee::user",
         {"mdl::ee::user::g(::tex::gamma_mode)"}},
        {"exporter annotations on a selectively imported enum",
         {{"::ex::annotations", "mdl 1.7;\n"
                                "import ::tex::gamma_mode;\n"
                                "export annotation gamma_type(tex::gamma_mode type = tex::gamma_default);\n"},
          {"::ex::material", "mdl 1.7;\n"
                             "import ::ex::annotations::gamma_type;\n"
                             "import ::tex::gamma_mode;\n"
                             "import ::df::*;\n"
                             "export material m(uniform texture_2d map = texture_2d(\"a.png\", tex::gamma_srgb)\n"
                             "    [[ ex::annotations::gamma_type(tex::gamma_srgb) ]])\n"
                             "= material(surface: material_surface(scattering: df::diffuse_reflection_bsdf()));\n"}},
         "::ex::material",
         {"mdl::ex::material::m"}},
        {"initialisers construct, call arguments convert implicitly",
         {{"::init", "mdl 1.7;\n"
                     "import ::math::*;\n"
                     "export const color GREY = 0.5;\n"
                     "export struct tinted { color tint = 0.25; int steps = 2.9; };\n"
                     "export float3 f(uniform color c = 1.0, float x = 2.7, int i = math::floor(x),\n"
                     "                uniform texture_2d t = \"tex.png\")\n"
                     "{ int j = x; float3 v = 1.0; color k(0.5); return v * float(i + j) + float3(k * c); }\n"}},
         "::init",
         {"mdl::init::f(color,float,int,texture_2d)", "mdl::init::tinted(color,int)"}},
        {"a leading :: resolves in the module scope",
         {{"::sc::lib", "mdl 1.7;\nexport float f() { return 1.0; }\n"},
          {"::sc::user", "mdl 1.7;\n"
                         "import .::lib::*;\n"
                         "import ::anno::*;\n"
                         "using ::math import sin;\n"
                         "const float SCALE = 2.0;\n"
                         "export float helper(float x) { return x * ::SCALE; }\n"
                         "export float g(float x = ::helper(1.0)) [[ ::anno::description(\"scoped\") ]]\n"
                         "{ return ::helper(x) + lib::f() + ::sin(x); }\n"}},
         "::sc::user",
         {"mdl::sc::user::g(float)"}},
        {"enum default and copy constructors",
         {{"::ec", "mdl 1.7;\n"
                   "import ::tex::*;\n"
                   "export enum level { low = 1, high = 4 };\n"
                   "export const level FIRST = level();\n"
                   "export const level COPY = level(high);\n"
                   "export level pick(level l = level(), tex::gamma_mode g = tex::gamma_mode()) { return level(l); }\n"}},
         "::ec",
         {"mdl::ec::level()", "mdl::ec::level(::ec::level)", "mdl::tex::gamma_mode()", "mdl::ec::pick(::ec::level,::tex::gamma_mode)"}},
        {"standard math calls on constants are constant",
         {{"::cm", "mdl 1.7;\n"
                   "import ::math::*;\n"
                   "import ::anno::*;\n"
                   "import ::std::*;\n"
                   "export const int N = int(math::floor(math::sqrt(17.0)));\n"
                   "export const float[N] W = float[N]();\n"
                   "export const float AVG = math::average(color(0.2, 0.4, 0.6));\n"
                   "export const float ZERO = std::sin(0.0);\n"
                   "export float f(uniform float a = math::sin(math::HALF_PI)\n"
                   "    [[ anno::hard_range(0.0, math::max(1.0, 2.0)) ]])\n"
                   "{ float[int(math::pow(2.0, 2.0))] arr; return a + arr[3] + W[N - 1]; }\n"}},
         "::cm",
         {"mdl::cm::f(float)"}},
        {"array declarations",
         {{"::arr", "mdl 1.7;\n"
                    "export const float[3] C(1.0, 2.0, 3.0);\n"
                    "export const int[] D = int[](4, 5);\n"
                    "export float f()\n"
                    "{\n"
                    "    float[2] a(0.5, 1.5);\n"
                    "    float[] b = float[](2.0, 3.0, 4.0);\n"
                    "    float[2] c(a);\n"
                    "    int[4] z;\n"
                    "    return a[1] + b[2] + c[0] + float(z[3]) + C[2] + float(D[1]);\n"
                    "}\n"}},
         "::arr",
         {"mdl::arr::f()"}},
        {"relative imports of MDL 1.5 fall back to the search roots",
         {{"::top", "mdl 1.5;\nexport float t() { return 1.0; }\n"},
          {"::rel::sib", "mdl 1.5;\nexport float s() { return 2.0; }\n"},
          {"::rel::old", "mdl 1.5;\nimport sib::*;\nimport top::*;\nexport float o() { return sib::s() + top::t(); }\n"}},
         "::rel::old",
         {"mdl::rel::old::o()"}},
        {"relative imports of MDL 1.6 and later stay in the package",
         {{"::rel::sib", "mdl 1.7;\nexport float s() { return 2.0; }\n"},
          {"::rel::now", "mdl 1.7;\nimport sib::*;\nexport float n() { return sib::s(); }\n"}},
         "::rel::now",
         {"mdl::rel::now::n()"}},
        {"uniform parameters pass on to uniform parameters",
         {{"::fw", "mdl 1.7;\n"
                   "import ::base::*;\n"
                   "float twice(uniform float u) { return u * 2.0; }\n"
                   "export float g(uniform float x) { return twice(x); }\n"
                   "export float3 n(uniform texture_2d t, uniform float strength = 1.0, uniform bool flip = false)\n"
                   "{ return base::tangent_space_normal_texture(texture: t, factor: strength, flip_tangent_u: flip); }\n"}},
         "::fw",
         {"mdl::fw::g(float)", "mdl::fw::n(texture_2d,float,bool)"}},
        {"resources compare",
         {{"::rc", "mdl 1.7;\n"
                   "export bool same(uniform texture_2d a, uniform texture_2d b, uniform light_profile l = light_profile())\n"
                   "{ return a == b && l != light_profile(\"x.ies\"); }\n"}},
         "::rc",
         {"mdl::rc::same(texture_2d,texture_2d,light_profile)", "mdl::operator==(texture_2d,texture_2d)"}},
        {"using aliases in import paths",
         {{"::al::pkg::lib", "mdl 1.7;\nexport float f() { return 1.0; }\n"},
          {"::al::user", "mdl 1.7;\n"
                         "using p = ::al::pkg;\n"
                         "using r = ::;\n"
                         "using here = .;\n"
                         "using q = p::lib;\n"
                         "import p::lib::*;\n"
                         "using r::al::pkg::lib import f;\n"
                         "import here::pkg::lib::f;\n"
                         "import q::f;\n"
                         "export float g() { return p::lib::f() + f() + q::f(); }\n"}},
         "::al::user",
         {"mdl::al::user::g()"}},
    };
    for (const auto& c : cases) {
        // A new set of modules and diagnostics for every case, so neither names nor messages carry
        // over from the one before.
        InMemoryModules modules(c.sources);
        const SemanticModule* m = modules.loader.load(c.module, modules.diags);
        // This ends the whole test at the first module that does not load, so later cases are not
        // reported until it is mended.
        ASSERT_NE(m, nullptr) << c.rule << "\n" << test::messages(modules.diags);
        // Only errors count here, so a case may give warnings and still pass.
        EXPECT_FALSE(modules.diags.hasErrors()) << c.rule << "\n" << test::messages(modules.diags);
        for (const std::string& dbName : c.dbNames) {
            bool found = m->findByDbName(dbName) != nullptr;
            // Some expected names belong to an imported module and not to the one under test, such
            // as 'mdl::tex::gamma_mode()' in the enum constructor case. The search therefore goes
            // on through everything the loader holds.
            for (const SemanticModule* imported : modules.loader.modules())
                found = found || imported->findByDbName(dbName);
            EXPECT_TRUE(found) << c.rule << ": " << dbName;
        }
    }
}

// Loading succeeds only if each initialiser is constant, and the checks then compare the folded
// values themselves. They read the field that fits the type: integer for ints and enums, number
// for floats, boolean for bools, and elements for colors, vectors and arrays.
TEST(Conformance, FoldedValuesFollowTheConstructorsAndMathFunctions)
{
    InMemoryModules modules(Sources{{"::v", "mdl 1.7;\n"
                                            "import ::math::*;\n"
                                            "export enum level { low = 1, high = 4 };\n"
                                            "export const level FIRST = level();\n"
                                            "export const level COPY = level(high);\n"
                                            "export const color GREY = 0.5;\n"
                                            "export const int N = int(math::floor(math::sqrt(17.0)));\n"
                                            "export const float AVG = math::average(color(0.2, 0.4, 0.6));\n"
                                            "export const float3 UNIT = math::normalize(float3(3.0, 0.0, 4.0));\n"
                                            "export const int P = math::pow(-2, 3);\n"
                                            "export const float2 CLAMPED = math::clamp(float2(-1.0, 3.0), 0.0, 1.0);\n"
                                            "export const float[] D = float[](4.0, 5.0);\n"
                                            "export const int[2] E(6, 7);\n"
                                            // A scalar compared with a matrix is the matrix of its diagonal.
                                            "export const bool EYE = float3x3(1.0) == 1;\n"
                                            "export const bool FULL = float2x2(1.0, 1.0, 1.0, 1.0) != 1.0;\n"
                                            "export const bool TWO = 2.0 == float2x2(1.0);\n"}});
    const SemanticModule* m = modules.loader.load("::v", modules.diags);
    ASSERT_NE(m, nullptr) << test::messages(modules.diags);
    // An enum built without arguments takes its first enumerator, here low with the value 1, and
    // not 0.
    EXPECT_EQ(constantOf(*m, "FIRST")->integer, 1);
    EXPECT_EQ(constantOf(*m, "COPY")->integer, 4);
    // The single 0.5 is spread over all three color components.
    ASSERT_EQ(constantOf(*m, "GREY")->elements.size(), 3u);
    EXPECT_EQ(constantOf(*m, "GREY")->elements[2].number, 0.5);
    // The square root of 17 is about 4.12, floor makes it 4.0 and int() turns that into the
    // integer 4.
    EXPECT_EQ(constantOf(*m, "N")->integer, 4);
    // 0.2, 0.4 and 0.6 have no exact binary form, so their mean is compared with a tolerance.
    EXPECT_NEAR(constantOf(*m, "AVG")->number, 0.4, 1e-6);
    // The vector (3, 0, 4) has the length 5, so its last component becomes 4 / 5 = 0.8.
    EXPECT_NEAR(constantOf(*m, "UNIT")->elements[2].number, 0.8, 1e-6);
    // The initialiser is also converted: the result of pow is stored as an integer because P is
    // declared int, and the negative base keeps its sign, as -2 to the third power is -8.
    EXPECT_EQ(constantOf(*m, "P")->integer, -8);
    // The scalar bounds 0 and 1 apply to each component, so -1 rises to 0 and 3 falls to 1.
    EXPECT_EQ(constantOf(*m, "CLAMPED")->elements[0].number, 0.0);
    EXPECT_EQ(constantOf(*m, "CLAMPED")->elements[1].number, 1.0);
    // The size left open in float[] comes from the initialiser, which has two elements.
    EXPECT_EQ(constantOf(*m, "D")->elements.size(), 2u);
    EXPECT_EQ(constantOf(*m, "E")->elements[1].integer, 7);
    // The 1 stands for the matrix with ones on the diagonal and zeros elsewhere, which is just
    // what float3x3(1.0) builds.
    EXPECT_TRUE(constantOf(*m, "EYE")->boolean);
    // Every element on the left is 1, but the scalar's matrix has zeros off the diagonal, so the
    // two differ and != is true. Comparing each element with 1.0 would give false.
    EXPECT_TRUE(constantOf(*m, "FULL")->boolean);
    // The scalar stands on the left this time: 2.0 becomes a diagonal of twos, which differs from
    // the diagonal of ones.
    EXPECT_FALSE(constantOf(*m, "TWO")->boolean);
}

// Each case fails with its message at its position ("file(line,col): message").
TEST(Conformance, InvalidModulesFailWithMessageAndPosition)
{
    // Columns count from 1 and point at the offending expression, not at the start of its
    // statement: in 'export float f() { return g(1.0); }' the call of g begins at column 27. The
    // file part follows from the module name, so an error in ::rel::now is placed in rel/now.mdl.
    const struct {
        Sources sources;
        const char* module;
        // The whole text of one diagnostic. Changing a message, or the position it is given, means
        // changing it here too.
        const char* expected;
    } cases[] = {
        {{{"::bad", "mdl 1.7;\nfloat g(color c) { return 0.0; }\nexport float f() { return g(1.0); }\n"}},
         "::bad", "bad.mdl(3,27): no matching overload for 'g(float)'"},
        {{{"::bad", "mdl 1.7;\nexport enum e { a };\nexport const e X = 1;\n"}},
         "::bad", "bad.mdl(3,20): cannot convert 'int' to '::bad::e'"},
        {{{"::bad", "mdl 1.7;\nexport color f(float x) { return x; }\n"}},
         "::bad", "bad.mdl(2,34): cannot convert 'float' to 'color'"},
        {{{"::bad", "mdl 1.7;\nimport ::tex::gamma_mode;\nexport int f() { return tex::wrap_clip; }\n"}},
         "::bad", "bad.mdl(3,25): unknown identifier 'tex::wrap_clip'"},
        {{{"::bad", "mdl 1.7;\nexport float f() { float[2] a(1.0, 2.0, 3.0); return a[0]; }\n"}},
         "::bad", "bad.mdl(2,29): array of size 2 constructed from 3 elements"},
        {{{"::bad", "mdl 1.7;\nexport float f() { float[] a; return 1.0; }\n"}},
         "::bad", "bad.mdl(2,28): array 'a' of type 'float[]' needs an initializer"},
        {{{"::bad", "mdl 1.7;\nexport float f() { float[] a = int[](1); return 1.0; }\n"}},
         "::bad", "bad.mdl(2,32): cannot convert 'int[1]' to 'float[]'"},
        {{{"::bad", "mdl 1.7;\nimport ::state::*;\nexport const float X = state::animation_time();\n"}},
         "::bad", "bad.mdl(3,24): initializer of constant 'X' is not constant"},
        {{{"::top", "mdl 1.7;\nexport float t() { return 1.0; }\n"},
          {"::rel::now", "mdl 1.7;\nimport top::*;\nexport float n() { return top::t(); }\n"}},
         "::rel::now", "rel/now.mdl(2,8): module '::rel::top' not found"},
        {{{"::al::lib", "mdl 1.5;\nexport float f() { return 1.0; }\n"},
          {"::al::old", "mdl 1.5;\nusing p = ::al;\nimport p::lib::*;\n"}},
         "::al::old", "al/old.mdl(2,1): 'using' alias declarations need MDL 1.6 or later"},
        {{{"::bad", "mdl 1.6;\nimport ::math::*;\nexport float f(float x) { return math::cosh(x); }\n"}},
         "::bad", "bad.mdl(3,34): 'math::cosh' needs MDL 1.7 or later"},
        {{{"::bad", "mdl 1.6;\nimport ::tex::*;\nexport int f(uniform texture_2d t) { return tex::first_frame(t); }\n"}},
         "::bad", "bad.mdl(3,45): 'tex::first_frame' needs MDL 1.7 or later"},
        {{{"::bad", "mdl 1.6;\nusing up = ..;\n"}},
         "::bad", "bad.mdl(2,12): relative import '..' leaves the search root"},
    };
    for (const auto& c : cases) {
        InMemoryModules modules(c.sources);
        // A module with an error must not be handed out at all, so the result is checked apart
        // from the message.
        EXPECT_EQ(modules.loader.load(c.module, modules.diags), nullptr) << c.expected;
        bool found = false;
        // The expected diagnostic may stand anywhere in the list, and others may accompany it. The
        // test of language rules below is stricter and looks at the first error.
        for (const Diagnostic& d : modules.diags.all())
            found = found || d.text() == c.expected;
        EXPECT_TRUE(found) << "expected: " << c.expected << "\ngot:\n" << test::messages(modules.diags);
    }
}

// One small module per language rule: the verdict, and for a module MDL refuses the first
// error with its position ("" for a valid module).
TEST(Conformance, LanguageRulesGiveTheirVerdictAndFirstError)
{
    // A common start for modules that need ::df and ::tex. It takes up three lines, which count in
    // any position reported for text appended to it.
    const std::string base = "mdl 1.7;\nimport ::df::*;\nimport ::tex::*;\n";
    // The cases about a minimum version declare the version just before the one required, such as
    // MDL 1.4 for cast, which needs 1.5, so a limit that moves down by one is noticed. The cases
    // on uniformity show that a function's result counts as varying as soon as its body holds a
    // varying call, directly or through another function. Conditions are not weighed: a call under
    // 'if (false)' counts as well.
    const struct {
        // Names the rule in failure messages and has no effect on the check.
        const char* rule;
        // The module to load must be called ::v, ::p::v or ::p::m, because the loop below picks it
        // by these names; any others in the map are there to be imported.
        Sources sources;
        const char* firstError; // "" when the module is valid
    } cases[] = {
        // refused
        {"the version line comes first", {{"::v", "export float f() { return 1.0; }\n"}},
         "v.mdl(1,1): a module must start with its MDL version declaration ('mdl 1.7;')"},
        {"relative imports need MDL 1.3",
         {{"::p::h", "mdl 1.2;\nexport float one() { return 1.0; }\n"}, {"::p::v", "mdl 1.2;\nimport .::h::*;\n"}},
         "p/v.mdl(2,8): relative import paths need MDL 1.3 or later"},
        {"expression bodies need MDL 1.6", {{"::v", "mdl 1.5;\nexport float f() = 1.0;\n"}},
         "v.mdl(2,20): function bodies of the form '= expression' need MDL 1.6 or later"},
        {"tex::texture_isvalid needs MDL 1.2",
         {{"::v", "mdl 1.1;\nimport ::tex::*;\nexport bool f(uniform texture_2d t) { return tex::texture_isvalid(t); }\n"}},
         "v.mdl(3,46): 'tex::texture_isvalid' needs MDL 1.2 or later"},
        {"df::measured_bsdf and its measurement type need MDL 1.1",
         {{"::v", "mdl 1.0;\nimport ::df::*;\nexport material m(uniform bsdf_measurement b = bsdf_measurement())\n"
                  "= material(surface: material_surface(scattering: df::measured_bsdf(b)));\n"}},
         "v.mdl(3,27): the type 'bsdf_measurement' needs MDL 1.1 or later"},
        {"df::fresnel_factor needs MDL 1.4",
         {{"::v", "mdl 1.3;\nimport ::df::*;\nexport material m()\n"
                  "= material(surface: material_surface(scattering: df::fresnel_factor(ior: color(1.5), extinction_coefficient: color(0.0))));\n"}},
         "v.mdl(4,50): 'df::fresnel_factor' needs MDL 1.4 or later"},
        {"scene::data_lookup_float needs MDL 1.6",
         {{"::v", "mdl 1.5;\nimport ::scene::*;\nexport float f() { return scene::data_lookup_float(\"x\"); }\n"}},
         "v.mdl(3,27): 'scene::data_lookup_float' needs MDL 1.6 or later"},
        {"df::sheen_bsdf needs MDL 1.6",
         {{"::v", "mdl 1.5;\nimport ::df::*;\nexport material m()\n"
                  "= material(surface: material_surface(scattering: df::sheen_bsdf(0.5)));\n"}},
         "v.mdl(4,50): 'df::sheen_bsdf' needs MDL 1.6 or later"},
        {"cast needs MDL 1.5", {{"::v", "mdl 1.4;\nexport enum e { a };\nexport int f() { return cast<int>(a); }\n"}},
         "v.mdl(3,25): 'cast' needs MDL 1.5 or later"},
        {"a material takes no distribution function", {{"::v", "mdl 1.7;\nexport material m(bsdf b = bsdf()) = material();\n"}},
         "v.mdl(2,24): parameter 'b' of a material cannot have the type 'bsdf'"},
        {"a material takes a whole material", {{"::v", "mdl 1.7;\nexport material m(material base = material()) = base;\n"}}, ""},
        {"a material takes no material part",
         {{"::v", "mdl 1.7;\nexport material m(material_surface s = material_surface()) = material(surface: s);\n"}},
         "v.mdl(2,36): parameter 's' of a material cannot have the type 'material_surface'"},
        {"the hair field needs MDL 1.5", {{"::v", "mdl 1.4;\nexport material m() = material(hair: hair_bsdf());\n"}},
         "v.mdl(2,38): argument 'hair' of 'material' needs MDL 1.5 or later"},
        {"texture variables need MDL 1.7",
         {{"::v", "mdl 1.6;\nexport float f(uniform texture_2d t) { texture_2d u = t; return 0.0; }\n"}},
         "v.mdl(2,40): variables of type 'texture_2d' need MDL 1.7 or later"},
        {"texture results need MDL 1.7", {{"::v", "mdl 1.6;\nexport texture_2d f(uniform texture_2d t) { return t; }\n"}},
         "v.mdl(2,8): functions returning 'texture_2d' need MDL 1.7 or later"},
        {"texture fields need MDL 1.7", {{"::v", "mdl 1.6;\nexport struct s { texture_2d t; };\n"}},
         "v.mdl(2,19): struct fields of type 'texture_2d' need MDL 1.7 or later"},
        {"texture comparison needs MDL 1.7",
         {{"::v", "mdl 1.6;\nexport bool f(uniform texture_2d a, uniform texture_2d b) { return a == b; }\n"}},
         "v.mdl(2,70): operator '==' on 'texture_2d' needs MDL 1.7 or later"},
        {"the texture selector needs MDL 1.7",
         {{"::v", "mdl 1.6;\nimport ::tex::*;\nexport float f(uniform texture_2d t = texture_2d(\"a.png\", tex::gamma_default, \"R\")) { return 0.0; }\n"}},
         "v.mdl(3,79): argument 'selector' of 'texture_2d' needs MDL 1.7 or later"},
        {"volume emission needs MDL 1.7",
         {{"::v", "mdl 1.6;\nexport material m() = material(volume: material_volume(emission_intensity: color(1.0)));\n"}},
         "v.mdl(2,76): argument 'emission_intensity' of 'material_volume' needs MDL 1.7 or later"},
        {"the VDF tint needs MDL 1.7",
         {{"::v", "mdl 1.6;\nimport ::df::*;\nexport material m() = material(volume: material_volume(scattering: df::tint(color(1.0), df::anisotropic_vdf())));\n"}},
         "v.mdl(3,68): no matching overload for 'df::tint(color,vdf)'"},
        {"the sheen multiscatter needs MDL 1.7",
         {{"::v", "mdl 1.6;\nimport ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::sheen_bsdf(0.5, multiscatter: df::diffuse_reflection_bsdf())));\n"}},
         "v.mdl(3,104): argument 'multiscatter' of 'df::sheen_bsdf' needs MDL 1.7 or later"},
        {"resource parameters are uniform", {{"::v", "mdl 1.7;\nexport float f(texture_2d t = texture_2d()) { return 0.0; }\n"}},
         "v.mdl(2,16): parameter 't' of type 'texture_2d' must be uniform"},
        {"a parameter without modifier is not uniform",
         {{"::v", "mdl 1.7;\nexport float f(float x = 1.0) { uniform float y = x; return y; }\n"}},
         "v.mdl(2,47): value of uniform variable 'y' depends on auto-typed parameters"},
        {"material parameters without modifier are not uniform",
         {{"::v", "mdl 1.7;\nexport material m(bool t = false) = material(thin_walled: t);\n"}},
         "v.mdl(2,46): argument for uniform parameter 'thin_walled' of 'material' depends on auto-typed parameters"},
        {"selecting a field needs the struct's type imported",
         {{"::v", "mdl 1.7;\nimport ::base::file_texture;\n"
                  "export color f(uniform texture_2d t = texture_2d()) { return base::file_texture(t).tint; }\n"}},
         "v.mdl(3,62): selecting 'tint' of '::base::texture_return' needs its type imported"},
        {"enums do not compare with integers",
         {{"::v", "mdl 1.7;\nexport enum e { a = 0, b = 1 };\nexport bool f(e v = a) { return v == 0; }\n"}},
         "v.mdl(3,35): cannot compare '::v::e' with 'int'"},
        {"enums do not switch on integers",
         {{"::v", "mdl 1.7;\nexport enum e { a = 0, b = 1 };\nexport int f(e v = a) { switch (v) { case 1: return 1; default: return 0; } }\n"}},
         "v.mdl(3,43): case label of type 'int' in a switch on '::v::e'"},
        {"exported signatures use exported types",
         {{"::v", "mdl 1.7;\nenum e { a, b };\nexport float f(e x = a) { return 1.0; }\n"}},
         "v.mdl(3,16): parameter 'x' of exported 'f' has the type '::v::e' that is not exported"},
        {"exported defaults use exported functions",
         {{"::v", "mdl 1.7;\nfloat g() { return 1.0; }\nexport float f(float x = g()) { return x; }\n"}},
         "v.mdl(3,26): default of parameter 'x' of exported 'f' uses 'g' that is not exported"},
        {"a global constant is declared once", {{"::v", "mdl 1.7;\nconst int N = 1;\nconst int N = 1;\n"}},
         "v.mdl(3,11): redeclaration of 'N'"},
        {"a typedef is declared once", {{"::v", "mdl 1.7;\ntypedef float f1;\ntypedef float f1;\n"}},
         "v.mdl(3,1): redeclaration of 'f1'"},
        {"a function returns on every path",
         {{"::v", "mdl 1.7;\nexport float f(float x = 1.0) { if (x > 0.0) return x; }\n"}},
         "v.mdl(2,14): function 'f' can end without returning a value"},
        {"qualified names as imported, never by the module's package path",
         {{"::p::h", "mdl 1.7;\nexport float one() { return 1.0; }\n"},
          {"::p::m", "mdl 1.7;\nimport .::h::*;\nexport float f() { return h::one() + ::h::one() + p::h::one(); }\n"}},
         "p/m.mdl(3,51): unknown identifier 'p::h::one'"},
        {"no trailing comma in an enum", {{"::v", "mdl 1.7;\nexport enum e { a, b, };\n"}},
         "v.mdl(2,23): syntax error: trailing comma in enum 'e'"},
        {"fields after an initialised one are initialised",
         {{"::v", "mdl 1.7;\nexport struct s { float a = 1.0; float b; };\n"}},
         "v.mdl(2,40): field 'b' needs an initializer: an earlier field of struct 's' has one"},
        {"no ?: in a constant expression", {{"::v", "mdl 1.7;\nexport const float C = true ? 1.0 : 2.0;\n"}},
         "v.mdl(2,24): '?:' is not allowed in the constant expression of 'C'"},
        {"an array size names a constant", {{"::v", "mdl 1.7;\nexport float f() { float[N] a; return a[0]; }\n"}},
         "v.mdl(2,26): array size 'N' names no constant or size parameter"},
        {"reserved words are no identifiers", {{"::v", "mdl 1.7;\nexport float shader() { half x = 1; return 1.0; }\n"}},
         "v.mdl(2,14): 'shader' is a reserved word"},
        {"the declarators of an auto declaration share one type",
         {{"::v", "mdl 1.7;\nexport float f() { auto i = 0, g = 0.5; return g; }\n"}},
         "v.mdl(2,36): 'auto' variable 'g' has the type 'float', not 'int' as the first of its declaration"},
        {"auto needs MDL 1.7", {{"::v", "mdl 1.6;\nexport float f() { auto g = 0.5; return g; }\n"}},
         "v.mdl(2,20): the 'auto' type needs MDL 1.7 or later"},
        // accepted
        {"::anno::noinline", {{"::v", base + "import ::anno::*;\nexport float f() [[ anno::noinline() ]] { return 1.0; }\n"}}, ""},
        {"an alias after a leading ::",
         {{"::materialx::core", "mdl 1.6;\nexport float one() { return 1.0; }\n"},
          {"::v", "mdl 1.6;\nusing mx = materialx;\nusing ::mx::core import *;\nexport float f() { return one(); }\n"}},
         ""},
        {"auto variables and results",
         {{"::v", "mdl 1.7;\nexport auto twice(float x = 1.0) { auto y = x * 2.0; return y; }\n"
                  "export float g() { return twice(2.0) + 1.0; }\n"}},
         ""},
        {"the same declaration imported and re-exported twice",
         {{"::p::h", "mdl 1.7;\nexport float one() { return 1.0; }\n"},
          {"::p::v", "mdl 1.7;\nimport ::p::h::one;\nimport ::p::h::one;\nexport using ::p::h import one;\nexport using ::p::h import one;\n"
                     "export float f() { return p::h::one() + one(); }\n"}},
         ""},
        {"a parenthesised sequence as a default", {{"::v", "mdl 1.7;\nexport float f(float x = (1.0, 2.0)) { return x; }\n"}}, ""},
        {"a varying call in a body makes the result varying",
         {{"::v", "mdl 1.7;\nimport ::state::*;\nfloat height() { return state::position().z; }\n"
                  "export float f() { uniform float y = height(); return y; }\n"}},
         "v.mdl(4,34): varying value assigned to uniform variable 'y'"},
        {"a varying call in an expression body makes the result varying",
         {{"::v", "mdl 1.7;\nimport ::state::*;\nfloat height(float k) = k * state::position().z;\n"
                  "export float f() { uniform float y = height(2.0); return y; }\n"}},
         "v.mdl(4,34): varying value assigned to uniform variable 'y'"},
        {"a result made varying through another function",
         {{"::v", "mdl 1.7;\nimport ::state::*;\nimport ::df::*;\nfloat height() { return state::position().z; }\n"
                  "float lifted() = height() + 1.0;\n"
                  "export material m(uniform float r = 0.5) = material(surface: material_surface(scattering: df::simple_glossy_bsdf(roughness_u: r)));\n"
                  "export material n() = m(r: lifted());\n"}},
         "v.mdl(7,25): varying argument for uniform parameter 'r' of 'm'"},
        {"a varying call that cannot reach the result still makes it varying",
         {{"::v", "mdl 1.7;\nimport ::state::*;\nfloat k(float x) { if (false) return state::position().z; return x; }\n"
                  "export float f() { uniform float y = k(1.0); return y; }\n"}},
         "v.mdl(4,34): varying value assigned to uniform variable 'y'"},
        {"a function without varying calls gives a uniform result for uniform arguments",
         {{"::v", "mdl 1.7;\nimport ::math::*;\nfloat k(float x) { return math::sin(x) * 2.0; }\n"
                  "float h(float x) uniform = x + 1.0;\n"
                  "export float f(uniform float u = 1.0) { uniform float y = k(u) + h(u); return y; }\n"}},
         ""},
        {"a uniform parameter passes on to a uniform one",
         {{"::v", "mdl 1.7;\nfloat twice(uniform float u) { return u * 2.0; }\nexport float g(uniform float x = 1.0) { return twice(x); }\n"}},
         ""},
    };
    for (const auto& c : cases) {
        InMemoryModules modules(c.sources);
        // Looks for the names in this order and takes ::p::m without a check when the first two
        // are absent. Helper modules such as ::p::h or ::materialx::core are never loaded
        // directly, only through an import.
        const std::string name = c.sources.count("::v") ? "::v" : c.sources.count("::p::v") ? "::p::v" : "::p::m";
        const SemanticModule* m = modules.loader.load(name, modules.diags);
        // An empty text marks a valid module, which must load without errors but may give
        // warnings.
        if (std::string(c.firstError).empty()) {
            EXPECT_NE(m, nullptr) << c.rule << "\n" << test::messages(modules.diags);
            EXPECT_FALSE(modules.diags.hasErrors()) << c.rule << "\n" << test::messages(modules.diags);
            continue;
        }
        EXPECT_EQ(m, nullptr) << c.rule;
        std::string first;
        // Warnings are passed over, so one reported ahead of the error does not disturb the
        // comparison. An empty string means that no error has been found yet, and it stays empty
        // if there is none, which then fails the check below.
        for (const Diagnostic& d : modules.diags.all())
            if (first.empty() && d.severity == Severity::Error)
                first = d.text();
        EXPECT_EQ(first, c.firstError) << c.rule << "\n" << test::messages(modules.diags);
    }
}

// Generated modules nest calls deeply: thousands of levels parse and check; far deeper input
// is refused with one error instead of exhausting the stack.
TEST(Conformance, DeeplyNestedCallsLoadAndDeeperOnesAreRefused)
{
    // Builds a function g that returns depth calls of f, one inside the other: nested(2) returns
    // f(f(1.0)).
    auto nested = [](int depth) {
        std::string text = "mdl 1.7;\nexport float f(float x) { return x + 1.0; }\nexport float g() { return ";
        for (int i = 0; i < depth; ++i)
            text += "f(";
        text += "1.0";
        text += std::string(static_cast<std::size_t>(depth), ')');
        return text + "; }\n";
    };
    // A call nests two levels of the parser's count: the deepest module it accepts.
    InMemoryModules deep(Sources{{"::deep", nested(Parser::MaxDepth / 2 - 10)}});
    // Failure output is cut to 400 characters here and below, as these inputs can produce very
    // long messages.
    EXPECT_NE(deep.loader.load("::deep", deep.diags), nullptr) << test::messages(deep.diags).substr(0, 400);
    // At two levels a call this asks for about 200000 levels. The parser has to give up at its own
    // bound, since plain recursion to that depth could overflow the stack.
    InMemoryModules deeper(Sources{{"::deeper", nested(100000)}});
    EXPECT_EQ(deeper.loader.load("::deeper", deeper.diags), nullptr);
    ASSERT_FALSE(deeper.diags.all().empty());
    // Only the first message is fixed for nested calls; the conditional below also requires that
    // nothing follows it.
    EXPECT_EQ(deeper.diags.all().front().message, Parser::tooDeep());
    // A '?:' in parentheses nests three levels; the error, alone, is where the bound is passed.
    std::string ternary = "mdl 1.7;\nexport float h(bool b)\n{\n    return ";
    // Two rounds would give '(b ? (b ? 1.0 : 2.0) : 2.0)'. With three levels each, 4000 rounds
    // come to 12000. All openings are written before the first closing part, so the bound is
    // passed while the parser is still going inwards.
    for (int i = 0; i < 4000; ++i)
        ternary += "(b ? ";
    ternary += "1.0";
    for (int i = 0; i < 4000; ++i)
        ternary += " : 2.0)";
    InMemoryModules conditional(Sources{{"::conditional", ternary + ";\n}\n"}});
    EXPECT_EQ(conditional.loader.load("::conditional", conditional.diags), nullptr);
    ASSERT_EQ(conditional.diags.all().size(), 1u) << test::messages(conditional.diags).substr(0, 400);
    // The return statement stands on the fourth line of the text and holds the whole expression,
    // so the error must be placed there and not at the end of the input.
    EXPECT_EQ(conditional.diags.all().front().pos.line, 4) << test::messages(conditional.diags);
    EXPECT_EQ(conditional.diags.all().front().message, Parser::tooDeep());
}

// A version this runtime does not read is one error at the version line, and nothing after
// it is read; numbers that do not fit or are malformed fail the same clean way.
TEST(Conformance, UnsupportedOrMalformedVersionsGiveOneError)
{
    // Versions are quoted as they were written. 1.99999999999 and 99999999999.0 hold numbers too
    // large for a 32-bit integer, so a wrapped or clamped value in the message would fail the
    // comparison.
    const struct {
        const char* version;
        const char* message;
    } cases[] = {
        {"1.8", "unsupported MDL version 1.8 (this runtime reads MDL 1.0 to 1.7)"},
        {"2.0", "unsupported MDL version 2.0 (this runtime reads MDL 1.0 to 1.7)"},
        {"0.9", "unsupported MDL version 0.9 (this runtime reads MDL 1.0 to 1.7)"},
        {"1.99999999999", "unsupported MDL version 1.99999999999 (this runtime reads MDL 1.0 to 1.7)"},
        {"99999999999.0", "unsupported MDL version 99999999999.0 (this runtime reads MDL 1.0 to 1.7)"},
        {".5", "invalid MDL version '.5'"},
        {"1.", "invalid MDL version '1.'"},
    };
    for (const auto& c : cases) {
        // What follows would give many errors of its own if it were read.
        const std::string text = std::string("mdl ") + c.version + ";\nexport int f() { return ; } }} @@ struct;\n";
        InMemoryModules modules(Sources{{"::v", text}});
        EXPECT_EQ(modules.loader.load("::v", modules.diags), nullptr) << c.version;
        // rfind with position 0 tests for a prefix. For '.5' and '1.' the loop therefore checks
        // only that the module is refused, as the broken text after the version line may add
        // messages of its own.
        if (std::string(c.message).rfind("invalid", 0) == 0)
            continue; // a malformed version is a syntax error like others
        ASSERT_EQ(modules.diags.all().size(), 1u) << test::messages(modules.diags);
        // Column 5 is where the number begins, right after 'mdl ' with its four characters.
        EXPECT_EQ(modules.diags.all().front().text(), std::string("v.mdl(1,5): ") + c.message);
    }
    // Without the broken tail the malformed version can be checked for its exact message, which
    // has to come first.
    InMemoryModules malformed(Sources{{"::v", "mdl .5;\n"}});
    EXPECT_EQ(malformed.loader.load("::v", malformed.diags), nullptr);
    ASSERT_FALSE(malformed.diags.all().empty());
    EXPECT_EQ(malformed.diags.all().front().text(), "v.mdl(1,5): invalid MDL version '.5'");
}

// Damaged or hostile text stops after a bounded number of errors, whichever stage finds them.
TEST(Conformance, ManyErrorsStopWithTooManyErrors)
{
    const std::string header = "mdl 1.7;\n";
    // Two bodies of 20000 functions each: those in syntax cannot be parsed, since '( = ;' is no
    // parameter list, while those in semantic parse well but return a name that is declared
    // nowhere. They bring the parser and the checker to the limit separately.
    std::string syntax, semantic;
    for (int i = 0; i < 20000; ++i) {
        syntax += "export float s" + std::to_string(i) + "( = ;\n";
        semantic += "export float f" + std::to_string(i) + "() { return missing" + std::to_string(i) + "; }\n";
    }
    // The first two bodies are 4 MiB of zero bytes and 1 MiB of '@'. They are built with a length
    // and a fill character because a zero byte would end a string literal read as a C string, and
    // nothing would be left to parse.
    for (const std::string& body : {std::string(4u << 20, '\0'), std::string(1u << 20, '@'), syntax, semantic}) {
        InMemoryModules modules(Sources{{"::many", header + body}});
        EXPECT_EQ(modules.loader.load("::many", modules.diags), nullptr);
        // The one above the limit leaves room for the closing message, which is counted as an
        // error too.
        EXPECT_LE(modules.diags.errorCount(), MaxErrorsPerModule + 1);
        ASSERT_FALSE(modules.diags.all().empty());
        // The closing message has to be the last entry, which shows that nothing was reported
        // after the limit was reached.
        EXPECT_EQ(modules.diags.all().back().message, TooManyErrors) << test::messages(modules.diags).substr(0, 400);
    }
}

// Our library-like modules check without any message, and keep what they declare.
TEST(Conformance, LibraryModulesCheckCleanly)
{
    // One loader serves all the modules, so what one of them imports may already be there for the
    // next, and the lookup after the loop can still find them.
    ModuleLoader loader;
    // These modules are read from disk, unlike the others in these tests, so the data directory
    // must hold the library folder.
    loader.setSearchPaths({VornikTest::dataDir() + "/mdl/library"});
    const struct {
        const char* module;
        std::vector<std::string> dbNames;
    } modules[] = {
        {"::paints::carpaint",
         {"mdl::paints::carpaint::car_paint", "mdl::paints::carpaint::car_paint_black", "mdl::paints::carpaint::flake_quality()"}},
        {"::paints::coating", {"mdl::paints::coating::measured_coating", "mdl::paints::coating::curve_at(int)"}},
        {"::paints::procedural",
         {"mdl::paints::procedural::tiled_floor", "mdl::paints::procedural::dispersive_glass",
          "mdl::paints::procedural::marble(color,color)"}},
    };
    for (const auto& m : modules) {
        // Separate diagnostics for each module, so that a message is shown with the module that
        // caused it.
        Diagnostics diags;
        const SemanticModule* module = loader.load(m.module, diags);
        ASSERT_NE(module, nullptr) << m.module << "\n" << test::messages(diags);
        // Stricter than the checks on the small modules above: here a warning is a failure, too.
        EXPECT_TRUE(diags.all().empty()) << test::messages(diags);
        for (const std::string& dbName : m.dbNames)
            EXPECT_NE(module->findByDbName(dbName), nullptr) << dbName;
    }
    // Fetches the module that the loop has loaded, without loading anything, so this step has to
    // come after it.
    const SemanticModule* coating = loader.find("::paints::coating");
    ASSERT_NE(coating, nullptr);
    // The size shows that the array constant kept all its entries after folding; the next check
    // reads the fifth entry of another one, within a tolerance because it is a float.
    EXPECT_EQ(constantOf(*coating, "CURVE")->elements.size(), 5u);
    EXPECT_NEAR(constantOf(*coating, "ANGLES")->elements[4].number, 1.5707963, 1e-6);
}

} // namespace
} // namespace mdlrt::lang
