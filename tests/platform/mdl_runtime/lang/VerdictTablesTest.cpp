// What conforming MDL consumers accept and refuse, one minimal module per rule: accepted
// modules load without error (warnings allowed where the rule says so), refused ones fail
// with their first error at its position. The standard library's versioned entries are
// visible from the version that introduced them (and up to the one that removed them).
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

using test::InMemoryModules;
using test::Sources;

// The module a case is about: "::m", else "::p::m".
std::string moduleOf(const Sources& sources)
{
    // The other modules of a case are only there to be imported, so the loader is asked for this
    // one alone and has to find them itself. A case with neither name would be looked up as
    // "::p::m", so a new case has to use one of the two names.
    return sources.count("::m") ? "::m" : "::p::m";
}

// Returns the text of the first diagnostic of the given severity, in the order in which the
// diagnostics are listed. Filtering by severity keeps a warning that comes before an error from
// being taken for the error, and the other way round.
std::string first(const Diagnostics& diags, Severity severity)
{
    for (const Diagnostic& d : diags.all())
        if (d.severity == severity)
            return d.text();
    // The empty string means that nothing of this severity was reported. It equals the "" that a
    // case writes when it expects no warning.
    return {};
}

// Many of these cases have a counterpart in RefusedModules that marks the other side of the same
// rule. A module imported as .::h is reached as h::one and ::h::one here, while ::p::h::one is
// refused there. The resource path '../x.ies' gives a warning in MDL 1.3 and an error in MDL 1.7,
// at the same position. When one side changes, look at the other too.
TEST(Verdicts, AcceptedModules)
{
    const struct {
        // Shown only when a check fails, so it is what identifies the case in the test output; the
        // modules themselves have the same few names throughout.
        const char* rule;
        Sources sources;
        // Some of the warnings concern values. The literal 4294967297 is 2^32 + 1, so in a 32-bit
        // int it wraps around to 1; the module still loads and only the message is compared. In
        // v[3] a float3 has the indices 0 to 2, and column 53 is the index itself, not the
        // variable.
        const char* warning; // the first warning, "" for none
    } cases[] = {
        {"a varying ior", {{"::m", "mdl 1.7;\nexport material m(color i = color(1.5)) = material(ior: i);\n"}}, ""},
        {"a uniform field of a material parameter is uniform",
         {{"::m", "mdl 1.7;\nexport material m(material a = material()) = material(thin_walled: a.thin_walled, surface: a.surface);\n"}},
         ""},
        {"::base::transform_coordinate takes a varying transform",
         {{"::m", "mdl 1.7;\nimport ::base::*;\n"
                  "export base::texture_coordinate_info f(float4x4 t = float4x4(1.0)) { return base::transform_coordinate(transform: t); }\n"}},
         ""},
        {"::base::rotation_translation_scale takes varying arguments",
         {{"::m", "mdl 1.7;\nimport ::base::*;\n"
                  "export float4x4 f(float3 r = float3(0.0)) { return base::rotation_translation_scale(rotation: r, translation: r, scaling: r); }\n"}},
         ""},
        {"a switch whose cases name every enumerator and return",
         {{"::m", "mdl 1.7;\nexport enum e { a, b = 4 };\nexport int f(e v = a) { switch (v) { case a: return 1; case b: { return 2; } } }\n"}},
         ""},
        {"texture-typed let variables before MDL 1.7",
         {{"::m", "mdl 1.6;\nexport material m() = let { uniform texture_2d t = texture_2d(); } in material();\n"}}, ""},
        {"a relatively imported module named as imported, with or without a leading '::'",
         {{"::p::h", "mdl 1.7;\nexport float one() { return 1.0; }\n"},
          {"::p::m", "mdl 1.7;\nimport .::h::*;\nexport float f() { return h::one() + ::h::one(); }\n"}},
         ""},
        {"an alias of a root module inside a package",
         {{"::r", "mdl 1.6;\nexport int g() { return 1; }\n"},
          {"::p::m", "mdl 1.6;\nusing al = \"r\";\nimport ::al::g;\nexport int f() { return al::g() + ::al::g(); }\n"}},
         ""},
        {"MDL 1.0 forms of df::spot_edf and df::measured_edf",
         {{"::m", "mdl 1.0;\nimport ::df::*;\nexport material m(uniform light_profile p = light_profile()) = material(surface: "
                  "material_surface(emission: material_emission(emission: df::measured_edf(p, true, float3x3(1.0)))),\n"
                  "    backface: material_surface(emission: material_emission(emission: df::spot_edf(2.0, false))));\n"}},
         ""},
        {"declaration forms of MDL 1.7: const auto, zero-size arrays, fields initialised from earlier fields",
         {{"::m", "mdl 1.7;\nexport const auto K = 2;\nexport struct s { float a = 1.0; float b = a * 2.0; };\n"
                  "export float f(s v = s()) { float[0] none; return v.b + K; }\n"}},
         ""},
        {"an enumerator past int max wraps, and a switch over all enumerators ends",
         {{"::m", "mdl 1.7;\nexport enum e { a, b = 0x7fffffff, c };\n"
                  "export float f(e x = a) { switch (x) { case a: return 1.0; case b: return 2.0; case c: return 3.0; } }\n"}},
         ""},
        {"a constant index out of bounds is undefined, not an error",
         {{"::m", "mdl 1.7;\nexport float f() { float3 v = float3(1.0); return v[3]; }\n"}},
         "m.mdl(2,53): index 3 is out of bounds of 'float3'; reading it is undefined"},
        {"a resource path above the search root in MDL 1.3",
         {{"::m", "mdl 1.3;\nexport float f(uniform light_profile l = light_profile(\"../x.ies\")) { return 0.0; }\n"}},
         "m.mdl(2,56): resource path '../x.ies' leaves the search root"},
        {"lambda and external are identifiers",
         {{"::m", "mdl 1.7;\nexport float f(float lambda = 1.0, float external = 2.0) { return lambda + external; }\n"}}, ""},
        {"cast between arrays of structurally equal structs",
         {{"::m", "mdl 1.7;\nexport struct s1 { float a; int b; };\nexport struct s2 { float x; int y; };\n"
                  "export float f() { s1[2] x; s2[2] y = cast<s2[2]>(x); return y[1].x; }\n"}},
         ""},
        {"df::fresnel_layer with a color ior before MDL 1.4",
         {{"::m", "mdl 1.3;\nimport ::df::*;\nexport material m() = material(surface: material_surface(scattering: "
                  "df::fresnel_layer(ior: color(1.5), layer: df::specular_bsdf(), base: df::diffuse_reflection_bsdf())));\n"}},
         ""},
        {"limits::WAVELENGTH_MIN and WAVELENGTH_MAX before MDL 1.3",
         {{"::m", "mdl 1.2;\nimport ::limits::*;\nexport float f() { return limits::WAVELENGTH_MAX - limits::WAVELENGTH_MIN; }\n"}}, ""},
        {"an alias as a component of an absolute import path",
         {{"::p1::h", "mdl 1.7;\nexport float one() { return 1.0; }\n"},
          {"::m", "mdl 1.7;\nusing same11 = \"h\";\nimport ::p1::same11::one;\nexport float f() { return ::p1::same11::one(); }\n"}},
         ""},
        {"standard functions: log10, cross of double3, the full debug::assert",
         {{"::m", "mdl 1.7;\nimport ::math::*;\nimport ::debug::*;\n"
                  "export float f(float x = 2.0) {\n"
                  "    debug::assert(x > 0.0, \"positive\", \"f\", \"m.mdl\", 4);\n"
                  "    double3 c = math::cross(double3(1.0), double3(0.0, 1.0, 0.0));\n"
                  "    return math::log10(x) + math::log10(float2(x)).y + math::average(math::log10(color(x))) + float(c.z);\n"
                  "}\n"}},
         ""},
        {"an unknown annotation is ignored",
         {{"::m", "mdl 1.7;\nimport ::anno::*;\nexport float f() [[ anno::nope() ]] { return 1.0; }\n"}},
         "m.mdl(3,21): unknown annotation 'anno::nope'; ignored"},
        {"an annotation whose arguments fit no overload is ignored",
         {{"::m", "mdl 1.7;\nimport ::anno::*;\nexport float f(float x = 1.0 [[ anno::display_name(2.0) ]]) { return x; }\n"}},
         "m.mdl(3,33): no matching overload for 'anno::display_name(float)'; ignored"},
        {"an integer literal beyond int wraps around",
         {{"::m", "mdl 1.7;\nexport const int BIG = 4294967297;\n"}},
         "m.mdl(2,24): integer literal '4294967297' does not fit in 'int' and wraps around"},
    };
    for (const auto& c : cases) {
        // Each case gets its own loader and diagnostics, so modules called "::m" in different
        // cases never meet and a warning from one case cannot satisfy or spoil the next.
        InMemoryModules modules(c.sources);
        const SemanticModule* m = modules.loader.load(moduleOf(c.sources), modules.diags);
        EXPECT_NE(m, nullptr) << c.rule << "\n" << test::messages(modules.diags);
        // Checked in addition to the pointer: a module handed back although an error was reported
        // would pass the check above and fail here.
        EXPECT_FALSE(modules.diags.hasErrors()) << c.rule << "\n" << test::messages(modules.diags);
        // Since a case without warnings expects "", an unexpected warning fails it as well. Only
        // the first warning is compared; further ones may follow without changing the result.
        EXPECT_EQ(first(modules.diags, Severity::Warning), c.warning) << c.rule;
    }
}

// Several cases fix how far a rule reaches. In return h(1.0) the argument is a constant, but h
// declares its parameter varying, and that alone makes the result varying. Storing into v.x counts
// as storing into the uniform variable v, even though only v.y is returned. With 'using al =
// ::math', al::sin is found and ::math::cos is not, because names are known under the path written
// in the import.
TEST(Verdicts, RefusedModules)
{
    const struct {
        const char* rule;
        // The text around the offending construct has to be acceptable in the version the case
        // names, as an earlier error would take the place of the expected one. For the same
        // reason, the line breaks and spaces of a text cannot be changed without adjusting the
        // position beside it.
        Sources sources;
        // The file part of the text follows the module name: "::m" is reported as m.mdl and
        // "::p::m" as p/m.mdl. The column marks the part that breaks the rule. For the 'auto'
        // function it is the value 2.0 of the second return at column 56, since the first return
        // has already settled on 'int'; for the overloads of 'f' it is the second one, which lacks
        // 'export'.
        const char* firstError;
    } cases[] = {
        {"a varying value stored into a field stays varying",
         {{"::m", "mdl 1.7;\nimport ::state::*;\nfloat g(uniform float u) { return u; }\n"
                  "export float f() { float3 v = float3(0.0); v.x = state::position().x; return g(v.x); }\n"}},
         "m.mdl(4,80): varying argument for uniform parameter 'u' of 'g'"},
        {"a compound assignment makes a variable varying",
         {{"::m", "mdl 1.7;\nimport ::state::*;\n"
                  "export uniform float f() { float s = 1.0; s += state::position().x; return s; }\n"}},
         "m.mdl(3,8): uniform function 'f' returns a varying value"},
        {"a callee's varying parameter makes its result varying",
         {{"::m", "mdl 1.7;\nfloat h(varying float x) { return x; }\nexport uniform float f() { return h(1.0); }\n"}},
         "m.mdl(3,8): uniform function 'f' returns a varying value"},
        {"a uniform variable assigned in part",
         {{"::m", "mdl 1.7;\nimport ::state::*;\n"
                  "export float f() { uniform float3 v = float3(0.0); v.x = state::position().x; return v.y; }\n"}},
         "m.mdl(3,58): varying value assigned to a uniform variable"},
        {"a name qualified by a path it was not imported under",
         {{"::m", "mdl 1.7;\nusing base9 = ::base;\nimport base9::mono_mode;\n"
                  "export int f() { return base::mono_average; }\n"}},
         "m.mdl(4,25): unknown identifier 'base::mono_average'"},
        {"a relatively imported module named by its package path",
         {{"::p::h", "mdl 1.7;\nexport float one() { return 1.0; }\n"},
          {"::p::m", "mdl 1.7;\nimport .::h::*;\nexport float f() { return ::p::h::one(); }\n"}},
         "p/m.mdl(3,29): unknown identifier '::p::h::one'"},
        {"an aliased import named by the path the alias stands for",
         {{"::m", "mdl 1.7;\nusing al = ::math;\nimport al::*;\nexport float f() { return al::sin(1.0) + ::math::cos(1.0); }\n"}},
         "m.mdl(4,44): unknown identifier '::math::cos'"},
        {"a name a selective using-import did not bring",
         {{"::m", "mdl 1.7;\nusing ::df import scatter_mode;\nexport float f() { return df::light_profile_power(light_profile()); }\n"}},
         "m.mdl(3,27): unknown identifier 'df::light_profile_power'"},
        {"an enumerator imported by name",
         {{"::m", "mdl 1.7;\nimport ::df::scatter_reflect;\n"}},
         "m.mdl(2,14): 'scatter_reflect' is an enumerator of '::df::scatter_mode' and is imported with its type, not by name"},
        {"an import of a bare module name",
         {{"::m", "mdl 1.7;\nimport ::df;\n"}},
         "m.mdl(2,10): '::df' names no module to import from (a module is imported with '::df::*')"},
        {"parameters with a default before one without",
         {{"::m", "mdl 1.7;\nexport material m(float a = 1.0, color b) = material(ior: b);\n"}},
         "m.mdl(2,40): parameter 'b' has no default but follows 'a', which has one"},
        {"struct fields of distribution function, material part or size-deferred array type",
         {{"::m", "mdl 1.7;\nexport struct s { material m; edf e; };\nexport struct t { material_surface m; };\n"
                  "export struct u { float[<N>] a; };\n"}},
         "m.mdl(2,31): struct field 'e' cannot have the type 'edf'"},
        {"let among the statements of a function",
         {{"::m", "mdl 1.7;\nexport float f() { return let float y = 1.0; in y; }\n"}},
         "m.mdl(2,27): 'let' is allowed in materials and in functions defined by an expression, not in statements"},
        {"a let without declarations", {{"::m", "mdl 1.7;\nexport material m() = let { } in material();\n"}}, "m.mdl(2,29): syntax error: expected identifier but found '}'"},
        {"returns of an auto function deduce two types",
         {{"::m", "mdl 1.7;\nexport auto f(int i = 1) { if (i > 0) return 1; return 2.0; }\n"}},
         "m.mdl(2,56): this return gives 'float', but an earlier one deduced the 'auto' result as 'int'"},
        {"cast between int and an enum",
         {{"::m", "mdl 1.7;\nexport enum e { a };\nexport int f() { return cast<int>(a); }\n"}},
         "m.mdl(3,25): cannot cast '::m::e' to 'int'"},
        {"an identifier starting with an underscore",
         {{"::m", "mdl 1.7;\nexport float f(float _x = 1.0) { return _x; }\n"}},
         "m.mdl(2,22): identifier '_x' does not start with a letter"},
        {"int2x2 is reserved", {{"::m", "mdl 1.7;\nexport float f() { int2x2 m; return 1.0; }\n"}},
         "m.mdl(2,20): 'int2x2' is a reserved word"},
        {"bool3x3 is reserved", {{"::m", "mdl 1.7;\nexport bool3x3 f();\n"}}, "m.mdl(2,8): 'bool3x3' is a reserved word"},
        {"a reserved enumerator name as a parameter name",
         {{"::m", "mdl 1.7;\nexport float f(float intensity_power = 1.0) { return 1.0; }\n"}},
         "m.mdl(2,22): 'intensity_power' is a reserved word"},
        {"a reserved type name as a function name", {{"::m", "mdl 1.7;\nexport float hair_bsdf() { return 1.0; }\n"}},
         "m.mdl(2,14): 'hair_bsdf' is a reserved word"},
        {"auto as a variable name", {{"::m", "mdl 1.6;\nexport float f() { float auto = 1.0; return auto; }\n"}},
         "m.mdl(2,26): 'auto' is a reserved word"},
        {"an overload set exported in part",
         {{"::m", "mdl 1.7;\nexport float f(float x) { return x; }\nfloat f(int x) { return 1.0; }\n"}},
         "m.mdl(3,7): overloads of 'f' are exported together or not at all"},
        {"a duplicate parameter of an annotation", {{"::m", "mdl 1.7;\nexport annotation a(float x, int x);\n"}},
         "m.mdl(2,34): duplicate parameter 'x'"},
        {"a weak relative standard module name in a package of MDL 1.6",
         {{"::p::m", "mdl 1.6;\nusing anno import *;\nexport float f() { return 1.0; }\n"}},
         "p/m.mdl(2,7): module '::p::anno' not found"},
        {"a resource path above the search root",
         {{"::m", "mdl 1.7;\nexport float f(uniform light_profile l = light_profile(\"../x.ies\")) { return 0.0; }\n"}},
         "m.mdl(2,56): resource path '../x.ies' leaves the search root"},
        {"a constant initialised by a call in MDL 1.0",
         {{"::m", "mdl 1.0;\nimport ::math::*;\nexport const int N = int(math::round(math::sqrt(25.0)));\n"}},
         "m.mdl(3,26): the constant expression of 'N' calls a function, which needs MDL 1.3 or later"},
        {"the float ior of df::fresnel_layer before MDL 1.4",
         {{"::m", "mdl 1.3;\nimport ::df::*;\nexport material m() = material(surface: material_surface(scattering: "
                  "df::fresnel_layer(ior: 1.5, layer: df::specular_bsdf())));\n"}},
         "m.mdl(3,70): no matching overload for 'df::fresnel_layer(float,bsdf)'"},
        {"bsdf_measurement before MDL 1.1",
         {{"::m", "mdl 1.0;\nexport material m(uniform bsdf_measurement b = bsdf_measurement()) = material();\n"}},
         "m.mdl(2,27): the type 'bsdf_measurement' needs MDL 1.1 or later"},
    };
    for (const auto& c : cases) {
        InMemoryModules modules(c.sources);
        // A reported error is not enough, the loader must also hand back no module. The check that
        // follows then makes sure the refusal has the expected reason and does not come from some
        // other mistake in the text.
        EXPECT_EQ(modules.loader.load(moduleOf(c.sources), modules.diags), nullptr) << c.rule;
        EXPECT_EQ(first(modules.diags, Severity::Error), c.firstError) << c.rule << "\n" << test::messages(modules.diags);
    }
}

// Each entry is used by a module of every MDL version: the ones from `since` up to `until`
// accept it, the others refuse it.
TEST(Verdicts, StandardLibraryEntriesFollowTheirVersions)
{
    // The common start of the modules about distribution functions. It ends after "= ", so a
    // material expression must follow. Entries with since 100 are built on it too, so everything
    // in it, including the light_profile and texture_2d parameters, has to be accepted from MDL
    // 1.0 on. Expressions may use p and t; those that do not simply leave them unused.
    const std::string df = "import ::df::*;\nexport material m(uniform light_profile p = light_profile(), uniform texture_2d t = texture_2d()) = ";
    // Wraps an expression that gives a BSDF into a complete module body by putting it in the
    // scattering slot of the surface. The slot fixes the expected type, so an EDF belongs in the
    // helper below. Both helpers capture the common start by reference and are used only while it
    // is in scope.
    const auto surface = [&](const std::string& bsdf) {
        return df + "material(surface: material_surface(scattering: " + bsdf + "));\n";
    };
    // The same for an expression that gives an EDF, which sits one level deeper: the surface takes
    // a material_emission, and the EDF goes into that.
    const auto emission = [&](const std::string& edf) {
        return df + "material(surface: material_surface(emission: material_emission(emission: " + edf + ")));\n";
    };
    const struct {
        const char* entry;
        // Versions are written as 100 times the major number plus the minor one, so 101 is MDL 1.1
        // and 107 is MDL 1.7. This is the first version whose module must load; 100 means that the
        // entry is there from the lowest version tried.
        int since;
        // The last version that accepts the entry, itself included. 107 is the highest version
        // tried, so it says that the entry was not removed in the range tested. The two
        // df::fresnel_layer entries meet without overlap: the color ior holds for 100 to 103 and
        // the float ior for 104 to 107, so each version accepts exactly one of them.
        int until;
        // A std::string and not a pointer like the members of the other tables, because surface()
        // and emission() return temporaries: a pointer into one would dangle once the table is
        // initialised.
        std::string body; // after the version line
    } entries[] = {
        {"math::blackbody", 101, 107, "import ::math::*;\nexport color f() { return math::blackbody(5000.0); }\n"},
        {"state::meters_per_scene_unit", 102, 107, "import ::state::*;\nexport float f() { return state::meters_per_scene_unit(); }\n"},
        {"state::object_id", 102, 107, "import ::state::*;\nexport int f() { return state::object_id(); }\n"},
        {"state::wavelength_min", 103, 107, "import ::state::*;\nexport float f() { return state::wavelength_min(); }\n"},
        {"limits::WAVELENGTH_MIN", 100, 102, "import ::limits::*;\nexport float f() { return limits::WAVELENGTH_MIN; }\n"},
        {"tex::texel_float of a texture_3d", 103, 107,
         "import ::tex::*;\nexport float f(uniform texture_3d t = texture_3d()) { return tex::texel_float(t, int3(0)); }\n"},
        {"tex::width(frame:)", 107, 107,
         "import ::tex::*;\nexport int f(uniform texture_2d t = texture_2d()) { return tex::width(t, int2(0, 0), 0.0); }\n"},
        {"tex::lookup_color(frame:)", 107, 107,
         "import ::tex::*;\nexport color f(uniform texture_2d t = texture_2d()) { return tex::lookup_color(t, float2(0.0), frame: 1.0); }\n"},
        {"df::measured_edf(multiplier:)", 101, 107, emission("df::measured_edf(p, multiplier: 2.0)")},
        {"df::spot_edf(spread:)", 101, 107, emission("df::spot_edf(2.0, spread: 1.0)")},
        {"df::directional_factor of an EDF", 107, 107, emission("df::directional_factor(base: df::diffuse_edf())")},
        {"df::microfacet_beckmann_smith_bsdf", 101, 107, surface("df::microfacet_beckmann_smith_bsdf(roughness_u: 0.1)")},
        {"df::microfacet_ggx_smith_bsdf(multiscatter_tint:)", 106, 107,
         surface("df::microfacet_ggx_smith_bsdf(roughness_u: 0.1, multiscatter_tint: color(0.5))")},
        {"df::tint of reflection and transmission", 106, 107, surface("df::tint(color(1.0), color(0.5), df::specular_bsdf())")},
        {"df::measured_factor", 105, 107, surface("df::measured_factor(t, df::diffuse_reflection_bsdf())")},
        {"df::color_weighted_layer", 104, 107, surface("df::color_weighted_layer(color(0.5), df::specular_bsdf())")},
        {"df::measured_curve_layer", 101, 107, surface("df::measured_curve_layer(color[](color(0.5), color(1.0)), layer: df::specular_bsdf())")},
        {"df::fresnel_layer with a float ior", 104, 107, surface("df::fresnel_layer(ior: 1.5, layer: df::specular_bsdf())")},
        {"df::fresnel_layer with a color ior", 100, 103, surface("df::fresnel_layer(ior: color(1.5), layer: df::specular_bsdf())")},
        {"df::color_normalized_mix of VDFs", 107, 107,
         "import ::df::*;\nexport material m() = material(volume: material_volume(scattering: df::color_normalized_mix("
         "df::color_vdf_component[](df::color_vdf_component(color(0.5), df::anisotropic_vdf())))));\n"},
        {"df::color_normalized_mix of BSDFs", 104, 107,
         surface("df::color_normalized_mix(df::color_bsdf_component[](df::color_bsdf_component(color(0.5), df::specular_bsdf())))")},
        {"tex::texture_isvalid", 102, 107,
         "import ::tex::*;\nexport bool f(uniform texture_2d t = texture_2d()) { return tex::texture_isvalid(t); }\n"},
        {"bsdf_measurement", 101, 107, "export material m(uniform bsdf_measurement b = bsdf_measurement()) = material();\n"},
        {"a constant initialised by a call", 103, 107, "import ::math::*;\nexport const int N = int(math::round(math::sqrt(25.0)));\n"},
        {"math::cross of double3", 103, 107,
         "import ::math::*;\nexport double3 f() { return math::cross(double3(1.0), double3(0.0, 1.0, 0.0)); }\n"},
        {"tex::texel_float(uv_tile:)", 104, 107,
         "import ::tex::*;\nexport float f(uniform texture_2d t = texture_2d()) { return tex::texel_float(t, int2(0), uv_tile: int2(1)); }\n"},
        {"df::sheen_bsdf", 106, 107, surface("df::sheen_bsdf(roughness: 0.5)")},
        {"a function defined by an expression", 106, 107, "export float f(float x = 1.0) = x * 2.0;\n"},
        {"a function defined by a let expression", 106, 107, "export float f(float x = 1.0) = let { float y = x; } in y;\n"},
        {"a module annotation", 103, 107, "import ::anno::*;\nmodule [[ anno::description(\"m\") ]];\n"},
        {"an array of textures", 107, 107,
         "export int f(uniform texture_2d[2] t = texture_2d[2](texture_2d(), texture_2d())) { return 1; }\n"},
    };
    for (const auto& e : entries) {
        // Trying every version, not just the two ends of the range, also catches an entry that is
        // missing somewhere in the middle. If the loop is extended to a later version, entries
        // with until 107 are expected to be refused there unless their bound is raised as well.
        for (int version = 100; version <= 107; ++version) {
            // The remainder is the minor number: 103 gives "mdl 1.3;". The version line is the
            // only thing that differs between the modules of one entry, so a change of verdict
            // between two versions comes from the version.
            const std::string text = "mdl 1." + std::to_string(version % 100) + ";\n" + e.body;
            InMemoryModules modules(Sources{{"::m", text}});
            const bool loaded = modules.loader.load("::m", modules.diags) != nullptr;
            // Both directions are checked. math::blackbody has since 101, so the module must fail
            // for 100 and load for 101 to 107; limits::WAVELENGTH_MIN has until 102, so it must
            // load for 100 to 102 and fail from 103 on. The reason for a refusal is not compared,
            // so apart from the entry itself a body should use only what all the versions accept.
            // The messages in the output show why a module was refused.
            EXPECT_EQ(loaded, version >= e.since && version <= e.until)
                << e.entry << " in MDL 1." << version % 100 << "\n" << test::messages(modules.diags);
        }
    }
}

} // namespace
} // namespace mdlrt::lang
