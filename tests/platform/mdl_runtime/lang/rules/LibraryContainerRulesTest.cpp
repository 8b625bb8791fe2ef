// The rules of sections 16 to 25 of the MDL 1.7 text: the standard modules, the standard
// annotations, the renderer state, the standard functions and distribution functions, the
// grammar's appendix, and the file formats (measured BSDFs, archives, MDLE) as far as a module
// in a search root shows them.
#include "tests/platform/mdl_runtime/lang/rules/RulesTable.h"

namespace mdlrt::lang::rules {
namespace {

using enum Verdict;

// A row's further files are written into both the keeping and the breaking root: "::p1::h" becomes
// p1/h.mdl with a version line put before its text, while "e.mdle" keeps its name and its bytes as
// given. An entry "::m" would be overwritten by the module under judgement. For a run-time rule
// judge() returns before it writes a root or starts the compiler; any other row without modules
// must carry a note. A stated departure is checked both ways: RefusesKeeping on the struct
// declared in a body expects a refusal, so the row fails once that module is accepted.
const Rule libraryContainerRules[] = {
    {"16", "a standard module's name imports the standard module, not a file of that name", nullptr,
     "import ::math::*;\nexport float f() { return math::PI; }\n", Text, Text, "", {{"::math", "export const float PI = 3.0;\n"}}},
    {"16", "the standard modules are imported before use", "export float f() { return math::sin(1.0); }\n",
     "import ::math::sin;\nexport float f() { return math::sin(1.0); }\n"},
    {"17", "the limits are constants of ::limits", "import ::limits::*;\nexport float f() { return limits::FLOAT_MAXX; }\n",
     "import ::limits::*;\nexport float f() { return limits::FLOAT_MAX; }\n"},
    {"18", "a standard annotation's arguments fit one of its overloads: else a warning, not an error", nullptr,
     "import ::anno::*;\nexport float f(float x = 1.0 [[ anno::hard_range(0, \"a\") ]]) { return x; }\n"},
    {"18", "an integration issues a warning for unsatisfied dependencies", nullptr, nullptr, Text, Text, "", {}, true},
    {"18", "an enable_if condition that fails to evaluate gives NaV", nullptr, nullptr, Text, Text, "", {}, true},
    {"18", "anno::hidden takes no arguments", "import ::anno::*;\nexport float f() [[ anno::hidden(true) ]] { return 1.0; }\n",
     "import ::anno::*;\nexport float f() [[ anno::hidden() ]] { return 1.0; }\n", AcceptsBreaking, AcceptsBreaking,
     "an annotation that fits no overload is dropped with a warning (14), by both"},
    {"19", "the renderer state is read, never set", "import ::state::*;\nexport float f() { state::position() = float3(0.0); return 1.0; }\n",
     "import ::state::*;\nexport float f() { return state::position().x; }\n"},
    {"19", "state functions are varying but for the few uniform ones",
     "import ::state::*;\nexport uniform float f() { return state::normal().x; }\n",
     "import ::state::*;\nexport uniform float4x4 f() { return state::transform(state::coordinate_internal, state::coordinate_world); }\n"},
    {"19.2", "coordinate spaces are state::coordinate_space values", "import ::state::*;\nexport float3 f() { return state::transform_point(0, 1, float3(0.0)); }\n",
     "import ::state::*;\nexport float3 f() { return state::transform_point(state::coordinate_object, state::coordinate_world, float3(0.0)); }\n"},
    {"19.3", "rounded_corner_normal takes a float radius", "import ::state::*;\nexport float3 f() { return state::rounded_corner_normal(\"a\"); }\n",
     "import ::state::*;\nexport float3 f() { return state::rounded_corner_normal(0.5); }\n"},
    {"20.2", "math functions take the types of their overloads", "import ::math::*;\nexport float f() { return math::sin(\"a\"); }\n",
     "import ::math::*;\nexport float f() { return math::sin(1.0) + math::average(float3(1.0)); }\n"},
    {"20.2", "a negative base of math::pow with a float exponent is undefined at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"20.3", "texture lookups take uniform textures", "import ::tex::*;\nexport float f(texture_2d t = texture_2d()) { return tex::lookup_float(t, float2(0.0)); }\n",
     "import ::tex::*;\nexport float f(uniform texture_2d t = texture_2d()) { return tex::lookup_float(t, float2(0.0)); }\n"},
    {"20.3", "a lookup of a texture that does not exist gives the default value at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"20.4", "a scene data name is a string literal",
     "import ::scene::*;\nexport float f(uniform string n = \"a\") { return scene::data_lookup_float(n); }\n",
     "import ::scene::*;\nexport float f() { return scene::data_lookup_float(\"a\"); }\n"},
    {"20.4", "scene data on geometry takes precedence over global attributes at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"20.5", "debug::assert takes a bool condition", "import ::debug::*;\nexport float f() { debug::assert(1.5, \"a\"); return 1.0; }\n",
     "import ::debug::*;\nexport float f() { debug::assert(true, \"a\"); return 1.0; }\n"},
    {"21.1", "a BSDF is defined by calling a df function, not by a user function returning bsdf",
     "import ::df::*;\nexport bsdf f() { return df::diffuse_reflection_bsdf(); }\n",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::diffuse_reflection_bsdf()));\n"},
    {"21.1", "df functions' uniform parameters take uniform arguments",
     "import ::df::*;\nimport ::state::*;\nexport material m() = material(surface: material_surface(scattering: "
     "df::specular_bsdf(mode: state::position().x > 0.0 ? df::scatter_reflect : df::scatter_transmit)));\n",
     "import ::df::*;\nexport material m(uniform df::scatter_mode s = df::scatter_reflect) = material(surface: material_surface(scattering: "
     "df::specular_bsdf(mode: s)));\n"},
    {"21.1.4", "a measured BSDF's mode without data is an error at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"21.4", "a hair BSDF stands in the material's hair field", "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::chiang_hair_bsdf()));\n",
     "import ::df::*;\nexport material m() = material(hair: df::chiang_hair_bsdf());\n"},
    {"21.5", "a modifier's base is a distribution function", "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::tint(color(1.0), 1.0)));\n",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::tint(color(1.0), df::diffuse_reflection_bsdf())));\n"},
    {"21.6.1", "a mixer's components are arrays of df components",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::normalized_mix(df::diffuse_reflection_bsdf())));\n",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::normalized_mix("
     "df::bsdf_component[](df::bsdf_component(0.5, df::diffuse_reflection_bsdf())))));\n"},
    {"21.6.2", "a layerer's layer is a BSDF",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::weighted_layer(weight: 1.0, layer: color(1.0))));\n",
     "import ::df::*;\nexport material m() = material(surface: material_surface(scattering: df::weighted_layer(weight: 1.0, layer: df::specular_bsdf())));\n"},
    {"22", "a module is its version, its imports, then its declarations, each ending in ';' or a body",
     "export float f() { return 1.0; }\nexport float g() { return 2.0; };;\n", "export float f() { return 1.0; }\n"},
    {"22", "a parameter list separates parameters by commas, with no trailing one", "export float f(float a,) { return a; }\n",
     "export float f(float a, float b) { return a; }\n"},
    {"22", "a declaration of variables in a body ends in ';'", "export float f() { float a = 1.0 return a; }\n",
     "export float f() { float a = 1.0; return a; }\n"},
    {"22", "a statement may declare a type, not import", "export float f() { import ::math::*; return 1.0; }\n",
     "export float f() { struct s { float a = 1.0; }; s v; return v.a; }\n", RefusesKeeping, Text,
     "we refuse a struct declared in a body, which the grammar's statement allows; to be mended"},
    {"23.1", "a measured BSDF file's escape sequences other than the listed ones are ignored at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"24.1.1", "a folder holding modules is a package named by an identifier", "import ::1p::h::*;\n", "import ::p1::h::*;\n", Text, Text, "",
     {{"::1p::h", "export float one() { return 1.0; }\n"}, {"::p1::h", "export float one() { return 1.0; }\n"}}},
    {"24.1.3", "an archive has no package folder of its name beside it", nullptr, nullptr, Pending, Text,
     "archives laid beside a package of their name come with the mend of archive layouts"},
    {"24.2.2", "a missing dependency of an archive is a warning at run time", nullptr, nullptr, Text, Text, "", {}, true},
    {"25.3", "an MDLE's main module imports standard modules only", nullptr, nullptr, Text, Text,
     "the MDLE files every export writes are read back by mdl-check --rules in the end-to-end ReadBack test"},
    {"25.2", "an MDLE's files carry MD5 fields and its images are stored", nullptr, nullptr, Text, Text,
     "the MDLE files every export writes are read back by mdl-check --mdle in the end-to-end ReadBack test"},
    {"24.1.4", "an archive's files need no ZIP version above 2.0 and its manifest comes first, stored", nullptr, nullptr, Text, Text,
     "the archives every export writes are read back by mdl-check in the end-to-end ReadBack test"},
    {"25.4", "loading an MDLE equals loading its main module on an empty system", nullptr, nullptr, Text, Text, "", {}, true},
    {"25.5", "a module does not import an MDLE", "import ::e::*;\n", "export float f() { return 1.0; }\n", Text, Text, "", {{"e.mdle", "MDLE"}}},
};

// Each row's test writes its roots, starts the compiler on both before our checker runs so that
// the slow calls overlap, compares the verdicts and removes the roots. Test names come from
// section and name, not from the row's position, so rows can be inserted or moved without renaming
// others, and sections need not be in order: 24.1.4 stands after 25.2. Several rows may share a
// section as long as their names still differ once punctuation has become "_". The suite's name
// starts the folder names, which keeps this table's roots apart from those of LexicalRules.
MDL_RULES_TABLE(LibraryContainerRules, libraryContainerRules);

} // namespace
} // namespace mdlrt::lang::rules
