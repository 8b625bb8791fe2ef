/*
 * Loads the MDL modules that ModuleLoader provides, and the program's own ones, and compares what
 * was checked with literal tables of DB names, semantic codes, defaults and declarations. The
 * fixture gives each test its own loader, and its load() turns a failed load into a recorded
 * failure plus an empty module. Signature samples are compared as text: declarationText prints a
 * checked definition and calls expressionText for defaults, which in turn uses valueText for
 * constants. The last test stands outside the fixture because it needs two loaders alive together,
 * to tell what they share from what each keeps.
 */
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace mdlrt::lang {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so modules loaded or search paths set in
// one test do not carry over to the loader of the next.
class StandardModules : public ::testing::Test {
protected:
    // Loads a module by its MDL name and returns it by reference. ASSERT macros cannot be used
    // here, as they return without a value and this function has a result; the EXPECT lines record
    // the failure and the caller goes on with an empty module, so its own lookups then find
    // nothing.
    const SemanticModule& load(const std::string& name)
    {
        // New for each call, so errors of an earlier load are not counted against this one.
        Diagnostics diags;
        const SemanticModule* m = loader.load(name, diags);
        EXPECT_NE(m, nullptr) << name << "\n" << test::messages(diags);
        EXPECT_FALSE(diags.hasErrors()) << test::messages(diags);
        // Static because a reference to it is returned and must stay valid after the call.
        static const SemanticModule empty;
        return m ? *m : empty;
    }

    ModuleLoader loader;
};

// Standard module names carry their leading colons, so "::df" has to give the DB name "mdl::df".
// ::base loads the same way with no search path set, but must not be flagged as standard. The
// built-in definitions have a module of their own, reached through builtins() instead of load().
TEST_F(StandardModules, EveryModuleChecksAndReportsItsFlags)
{
    for (const std::string& name : ModuleLoader::standardModuleNames()) {
        const SemanticModule& m = load(name);
        EXPECT_TRUE(m.standard) << name;
        EXPECT_EQ(m.dbName, "mdl" + name);
    }
    const SemanticModule& base = load("::base");
    EXPECT_FALSE(base.standard);
    EXPECT_TRUE(loader.builtins()->standard);
    EXPECT_EQ(loader.builtins()->dbName, "mdl::<builtins>");
}

// DB names the program looks up verbatim.
TEST_F(StandardModules, DefinitionsCarryTheExpectedDbNames)
{
    // A DB name holds the parameter types without spaces: built-in types stand bare, types of a
    // module keep their leading colons, and <0> stands for a type left open. A "$1.6" or "$1.5"
    // suffix marks an older declaration kept beside the present one: texture_2d$1.6 takes two
    // parameters where texture_2d takes three. Parameter names and defaults are not part of the
    // name, so this table cannot notice a change in them; the signature samples further down do.
    const struct {
        const char* module;
        const char* dbName;
    } expected[] = {
        {"::<builtins>", "mdl::operator[](<0>[],int)"},
        {"::<builtins>", "mdl::operator?(bool,<0>,<0>)"},
        {"::<builtins>", "mdl::operator_cast(<0>)"},
        {"::<builtins>", "mdl::operator_len(<0>[])"},
        {"::<builtins>", "mdl::T[](...)"},
        {"::<builtins>", "mdl::operator+(float3,float)"},
        {"::<builtins>", "mdl::texture_2d(string,::tex::gamma_mode,string)"},
        {"::<builtins>", "mdl::texture_2d$1.6(string,::tex::gamma_mode)"},
        {"::<builtins>", "mdl::texture_3d$1.6(string,::tex::gamma_mode)"},
        {"::<builtins>", "mdl::light_profile(string)"},
        {"::<builtins>", "mdl::bsdf_measurement(string)"},
        {"::<builtins>", "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)"},
        {"::<builtins>", "mdl::material_volume(vdf,color,color,color)"},
        {"::<builtins>", "mdl::material_volume$1.6(vdf,color,color)"},
        {"::<builtins>", "mdl::material_surface.scattering(material_surface)"},
        {"::<builtins>", "mdl::float3(float)"},
        {"::<builtins>", "mdl::color(float)"},
        {"::<builtins>", "mdl::float4x4(float4,float4,float4,float4)"},
        {"::df", "mdl::df::fresnel_layer(float,float,bsdf,bsdf,float3)"},
        {"::df", "mdl::df::color_fresnel_layer(color,color,bsdf,bsdf,float3)"},
        {"::df", "mdl::df::sheen_bsdf$1.6(float,color,color,string)"},
        {"::df", "mdl::df::tint$1.6(color,edf)"},
        {"::df", "mdl::df::normalized_mix(::df::bsdf_component[])"},
        {"::df", "mdl::df::simple_glossy_bsdf$1.5(float,float,color,float3,::df::scatter_mode,string)"},
        {"::std", "mdl::std::width$1.6(texture_2d,int2)"},
        {"::std", "mdl::std::lookup_float$1.6(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)"},
        {"::std", "mdl::std::texel_color$1.6(texture_3d,int3)"},
        {"::std", "mdl::std::sheen_bsdf$1.6(float,color,color,string)"},
        {"::std", "mdl::std::tint$1.6(color,edf)"},
        {"::std", "mdl::std::microfacet_ggx_vcavities_bsdf$1.5(float,float,color,float3,::df::scatter_mode,string)"},
        {"::tex", "mdl::tex::width(texture_2d,int2,float)"},
        {"::tex", "mdl::tex::depth(texture_3d,float)"},
        {"::tex", "mdl::tex::lookup_color(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,float2,float)"},
        {"::tex", "mdl::tex::texel_float(texture_2d,int2,int2,float)"},
        {"::base", "mdl::base::file_texture(texture_2d,color,color,::base::mono_mode,::base::texture_coordinate_info,float2,float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,int2,::tex::wrap_mode,float)"},
        {"::base", "mdl::base::tangent_space_normal_texture(texture_2d,float,bool,bool,::base::texture_coordinate_info,float2,float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,float,float,int2,::tex::wrap_mode,float)"},
        {"::base", "mdl::base::file_bump_texture(texture_2d,float,::base::mono_mode,::base::texture_coordinate_info,float2,float2,::tex::wrap_mode,::tex::wrap_mode,float3,bool,bool,float,int2,::tex::wrap_mode,float)"},
        {"::base", "mdl::base::compute_cubic_transform(float4x4,float3,float3,float3)"},
        {"::base", "mdl::base::compute_cylindric_transform(float4x4,float3,float3,float3,bool,bool)"},
        {"::base", "mdl::base::texel_average(texture_2d,int2,float)"},
        {"::base", "mdl::base::texel_lookup(texture_2d,int2,::base::mono_mode,float)"},
        {"::base", "mdl::base::interpolate_texspace_l(texture_2d,float4,int4,::base::mono_mode,float)"},
        {"::base", "mdl::base::rotation_translation_scale(float3,float3,float3)"},
        {"::base", "mdl::base::transform_coordinate(float4x4,::base::texture_coordinate_info)"},
        {"::base", "mdl::base::texture_coordinate_info(float3,float3,float3)"},
        {"::base", "mdl::base::texture_return.tint(::base::texture_return)"},
        {"::base", "mdl::base::texture_return.mono(::base::texture_return)"},
    };
    for (const auto& e : expected) {
        // Converting one side to std::string makes this compare text; two plain character pointers
        // would compare addresses. Rows of the same module load it again, which hands back the
        // module already loaded.
        const SemanticModule& m = e.module == std::string("::<builtins>") ? *loader.builtins() : load(e.module);
        const SemanticDefinition* d = m.findByDbName(e.dbName);
        EXPECT_NE(d, nullptr) << e.dbName;
        if (d) {
            // Operators, constructors and field accessors such as texture_return.tint all count as
            // functions, and so does the constructor of the built-in material type.
            EXPECT_EQ(d->kind, DefinitionKind::Function) << e.dbName;
        }
    }
}

TEST_F(StandardModules, AnnotationsAndSemanticCodes)
{
    const SemanticModule& anno = load("::anno");
    // These are MDL names, without the "mdl" prefix of DB names but with the parameter types. The
    // types are needed to tell overloads apart: unused() and unused(string) must both be found.
    for (const char* name : {"::anno::description(string)", "::anno::key_words(string[])", "::anno::unused()",
                             "::anno::unused(string)", "::anno::in_group(string,string,string)",
                             "::anno::hard_range(float,float)", "::anno::soft_range(color,color)",
                             "::anno::ui_order(int)", "::anno::enable_if(string)"}) {
        bool found = false;
        for (const SemanticDefinition* d : anno.annotationDefinitions())
            found = found || d->mdlName() == name;
        EXPECT_TRUE(found) << name;
    }
    const SemanticModule& df = load("::df");
    // The codes are matched as plain numbers, so a changed numbering fails here even if every
    // definition is still declared.
    const struct {
        const char* name;
        int code;
    } codes[] = {{"diffuse_reflection_bsdf", 0x600}, {"simple_glossy_bsdf", 0x603}, {"normalized_mix", 0x60A},
                 {"weighted_layer", 0x60C},          {"fresnel_layer", 0x60D},      {"custom_curve_layer", 0x60E},
                 {"microfacet_ggx_vcavities_bsdf", 0x61B}};
    for (const auto& c : codes) {
        const auto defs = df.findBySimpleName(c.name);
        // ASSERT, since front() on an empty result is undefined. A missing name therefore ends the
        // whole test, while a wrong code only records a failure and lets the loop go on.
        ASSERT_FALSE(defs.empty()) << c.name;
        EXPECT_EQ(defs.front()->semantic, c.code) << c.name;
    }
    const SemanticModule& builtins = *loader.builtins();
    EXPECT_EQ(builtins.findByDbName("mdl::operator?(bool,<0>,<0>)")->semantic, 0x22B);
    EXPECT_EQ(builtins.findByDbName("mdl::operator[](<0>[],int)")->semantic, 0x20A);
    EXPECT_EQ(builtins.findByDbName("mdl::operator_cast(<0>)")->semantic, 0x208);
    EXPECT_EQ(builtins.findByDbName("mdl::operator_len(<0>[])")->semantic, 0xA02);
    EXPECT_EQ(builtins.findByDbName("mdl::material_surface.scattering(material_surface)")->semantic, 0xA00);
}

TEST_F(StandardModules, PredefinedTypesAndDefaults)
{
    const SemanticModule& tex = load("::tex");
    const SemanticType* gamma = nullptr;
    // Types are found by their symbol, the full MDL name with its leading colons.
    for (const SemanticType* t : tex.types)
        if (t->symbol == "::tex::gamma_mode")
            gamma = t;
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->predefinedId, 0);
    EXPECT_EQ(gamma->enumValues.size(), 3u);

    // material_geometry's normal defaults to a call of state::normal(), not a constant.
    const SemanticDefinition* geometry = loader.builtins()->findByDbName("mdl::material_geometry(float3,float,float3)");
    ASSERT_NE(geometry, nullptr);
    // Index 2 is the second float3 of material_geometry(float3,float,float3), and index 1 is the
    // float between them. Both pointers are asserted first because the lines below read through
    // them.
    ASSERT_NE(geometry->params[2].defaultValue, nullptr);
    EXPECT_EQ(geometry->params[2].defaultValue->kind, ExpressionKind::Call);
    // The callee is already resolved to a definition in ::state, although this test never loads
    // that module by name.
    EXPECT_EQ(geometry->params[2].defaultValue->callee->dbName, "mdl::state::normal()");
    EXPECT_EQ(geometry->params[1].defaultValue->kind, ExpressionKind::Constant);
    EXPECT_EQ(geometry->params[1].defaultValue->value.number, 1.0);

    const SemanticModule& base = load("::base");
    const SemanticType* mono = nullptr;
    for (const SemanticType* t : base.types)
        if (t->symbol == "::base::mono_mode")
            mono = t;
    ASSERT_NE(mono, nullptr);
    // findEnumValue gives a position in enumValues, which is not the value's code; the code is
    // read from the entry at that position.
    EXPECT_EQ(mono->enumValues[static_cast<std::size_t>(mono->findEnumValue("mono_average"))].code, 1);

    // A default referring to an earlier parameter stays a parameter reference.
    const SemanticModule& df = load("::df");
    const SemanticDefinition* glossy = df.findBySimpleName("simple_glossy_bsdf").front();
    ASSERT_NE(glossy->params[1].defaultValue, nullptr);
    EXPECT_EQ(glossy->params[1].defaultValue->kind, ExpressionKind::Parameter);
    // The reference is stored as an index into the parameters of the same definition, so 0 means
    // the second parameter takes its default from the first.
    EXPECT_EQ(glossy->params[1].defaultValue->parameterIndex, 0);
}

// A declaration as MDL text: "[uniform] T name([uniform] T p [= default], ...) [uniform|varying]",
// defaults printed from their checked form (constants folded, calls with every argument).
std::string valueText(const SemanticValue& v)
{
    // The kind is taken from the type behind any alias, so a value of an aliased type prints like
    // one of the underlying type.
    const SemanticType* t = v.type->skipAlias();
    char number[32];
    switch (t->kind) {
    case TypeKind::Bool: return v.boolean ? "true" : "false";
    case TypeKind::Int: return std::to_string(v.integer);
    case TypeKind::Float:
    // %g keeps six significant digits and drops trailing zeros, which fixes how the samples must
    // be written: a default of 1.0 reads "1", and the spread of spot_edf reads "3.14159". The
    // longest such text, a sign, six digits, a point and a three-digit exponent, fits well within
    // the 32 bytes.
    case TypeKind::Double: std::snprintf(number, sizeof number, "%g", v.number); return number;
    case TypeKind::String: return "\"" + v.text + "\"";
    case TypeKind::Enum:
        // An enum value holds its code, so the name is searched by code and not taken by position.
        // It prints without its type or module, as in "wrap_repeat"; a code with no name falls
        // through to the plain number.
        for (const EnumerationValue& e : t->enumValues)
            if (e.code == v.integer)
                return e.name;
        return std::to_string(v.integer);
    default: break;
    }
    // Distribution functions print as an empty constructor call, "bsdf()" for example, without
    // looking at their elements.
    if (t->isDf())
        return typeSignatureName(t) + "()";
    // Compound values print as a constructor call over their elements, one level per call. A
    // float3x3 holds float3 elements, so an identity matrix becomes "float3x3(float3(1, 0, 0),
    // float3(0, 1, 0), float3(0, 0, 1))".
    std::string out = typeSignatureName(t) + "(";
    for (std::size_t i = 0; i < v.elements.size(); ++i)
        out += (i ? ", " : "") + valueText(v.elements[i]);
    return out + ")";
}

// Prints a default expression. A parameter reference holds only an index, so the owner is passed
// along to supply the name. It stays the same through nested calls, because their arguments refer
// to the parameters of the declaration being printed and not to those of the callee.
std::string expressionText(const Expression& e, const SemanticDefinition& owner)
{
    if (e.kind == ExpressionKind::Constant)
        return valueText(e.value);
    if (e.kind == ExpressionKind::Parameter)
        return owner.params[static_cast<std::size_t>(e.parameterIndex)].name;
    const std::string& module = e.callee->module->mdlName;
    // substr(2) drops the leading colons: module "::state" with "normal" becomes "state::normal(".
    // Callees from the built-in module print without a prefix.
    std::string out = (module == "::<builtins>" ? "" : module.substr(2) + "::") + e.callee->simpleName + "(";
    for (std::size_t i = 0; i < e.args.size(); ++i)
        out += (i ? ", " : "") + expressionText(*e.args[i], owner);
    return out + ")";
}

// Builds one line in exactly the form the sample table uses, so spacing and order here are part of
// that comparison: changing either means changing the samples. The two frequencies come from the
// syntax tree, and a definition without one prints neither.
std::string declarationText(const SemanticDefinition& d)
{
    auto frequency = [](ast::Frequency f) {
        return f == ast::Frequency::Uniform ? "uniform" : f == ast::Frequency::Varying ? "varying" : "";
    };
    std::string out;
    // This is the frequency of the return type, printed before it; the one after the closing
    // parenthesis belongs to the function. data_lookup_uniform_float3 carries both: "uniform
    // float3 ... uniform".
    if (d.decl && d.decl->returnType.frequency != ast::Frequency::None)
        out += frequency(d.decl->returnType.frequency) + std::string(" ");
    if (d.kind == DefinitionKind::Annotation)
        out += "annotation ";
    else
        out += typeSignatureName(d.returnType) + " ";
    // The suffix keeps the two edf declarations of tint apart: "tint$1.6" takes a uniform color
    // and "tint" a plain one, with the same parameter types.
    out += d.simpleName + versionSuffix(d.version) + "(";
    for (std::size_t i = 0; i < d.params.size(); ++i) {
        const ParameterInfo& p = d.params[i];
        out += (i ? ", " : "") + std::string(p.uniform ? "uniform " : "") + typeSignatureName(p.type) + " " + p.name;
        if (p.defaultValue)
            out += " = " + expressionText(*p.defaultValue, d);
    }
    out += ")";
    if (d.decl && d.decl->frequency != ast::Frequency::None)
        out += std::string(" ") + frequency(d.decl->frequency);
    return out;
}

// Declarations of the standard modules as the MDL 1.7 language defines them, a sample per
// module; "-" marks a declaration that must not exist.
TEST_F(StandardModules, SignatureSamplesMatchTheLanguage)
{
    // A lone "-" means the module declares nothing of that name. "- " followed by a declaration
    // rules out that one overload and lets others exist, as for sin of a color. Such a row has to
    // be spelled just as declarationText would print it, since the comparison is by exact text.
    const struct {
        const char* module;
        const char* name;
        const char* declaration;
    } samples[] = {
        {"::math", "pow", "int2 pow(int2 a, int b)"},
        {"::math", "pow", "color pow(color a, float b)"},
        {"::math", "lerp", "color lerp(color a, color b, float l)"},
        {"::math", "all", "bool all(bool a)"},
        {"::math", "tanh", "double3 tanh(double3 a)"},
        {"::math", "average", "float average(float a)"},
        {"::math", "length", "double length(double a)"},
        {"::math", "clamp", "int3 clamp(int3 a, int min, int3 max)"},
        {"::math", "sign", "int4 sign(int4 a)"},
        {"::math", "luminance", "float luminance(color a)"},
        {"::math", "emission_color", "color emission_color(float[] wavelengths, float[] amplitudes)"},
        {"::math", "transpose", "double2x3 transpose(double3x2 a)"},
        {"::math", "sin", "- color sin(color a)"},
        {"::math", "sign", "- color sign(color a)"},
        {"::math", "log10", "float log10(float a)"}, {"::math", "log10", "color log10(color a)"},
        {"::math", "cross", "double3 cross(double3 a, double3 b)"},
        {"::state", "texture_space_max", "int texture_space_max() varying"},
        {"::state", "transform_point",
         "float3 transform_point(::state::coordinate_space from, ::state::coordinate_space to, float3 point) uniform"},
        {"::state", "rounded_corner_normal",
         "float3 rounded_corner_normal(uniform float radius = 0, uniform bool across_materials = false, "
         "uniform float roundness = 1) varying"},
        {"::state", "wavelength_base", "float[1] wavelength_base() uniform"},
        {"::tex", "width_offset", "int width_offset(uniform texture_3d tex, float frame = 0) uniform"},
        {"::tex", "grid_to_object_space", "float4x4 grid_to_object_space(uniform texture_3d tex, float frame = 0) uniform"},
        {"::tex", "lookup_float", "float lookup_float(uniform texture_ptex tex, int channel = 0) varying"},
        {"::tex", "texel_color",
         "color texel_color(uniform texture_2d tex, int2 coord, int2 uv_tile = int2(0, 0), float frame = 0) uniform"},
        {"::tex", "lookup_float2",
         "float2 lookup_float2(uniform texture_2d tex, float2 coord, uniform ::tex::wrap_mode wrap_u = wrap_repeat, "
         "uniform ::tex::wrap_mode wrap_v = wrap_repeat, uniform float2 crop_u = float2(0, 1), "
         "uniform float2 crop_v = float2(0, 1), float frame = 0) uniform"},
        {"::df", "fresnel_layer",
         "bsdf fresnel_layer(float ior, float weight = 1, bsdf layer = bsdf(), bsdf base = bsdf(), "
         "float3 normal = state::normal())"},
        {"::df", "thin_film", "bsdf thin_film(float thickness, color ior, bsdf base)"},
        {"::df", "measured_factor", "bsdf measured_factor(uniform texture_2d values, bsdf base = bsdf())"},
        {"::df", "sheen_bsdf",
         "bsdf sheen_bsdf(float roughness, color tint = color(1, 1, 1), color multiscatter_tint = color(0, 0, 0), "
         "bsdf multiscatter = df::diffuse_reflection_bsdf(color(1, 1, 1), 0, \"\"), uniform string handle = \"\")"},
        {"::df", "tint", "edf tint$1.6(uniform color tint, edf base)"},
        {"::df", "tint", "edf tint(color tint, edf base)"},
        {"::df", "spot_edf",
         "edf spot_edf(uniform float exponent, uniform float spread = 3.14159, uniform bool global_distribution = true, "
         "uniform float3x3 global_frame = float3x3(float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1)), "
         "uniform string handle = \"\")"},
        {"::df", "color_unbounded_mix", "vdf color_unbounded_mix(::df::color_vdf_component[] components)"},
        {"::anno", "version", "annotation version(int major, int minor, int patch, string prerelease = \"\")"},
        {"::anno", "dependency",
         "annotation dependency(string module_name, int major, int minor, int patch, string prerelease = \"\")"},
        {"::anno", "in_group", "annotation in_group(string group, string subgroup, string subsubgroup)"},
        {"::anno", "soft_range", "annotation soft_range(double4 min, double4 max)"},
        {"::anno", "node_output_port_default", "-"},
        {"::anno", "noinline", "annotation noinline()"},
        {"::scene", "data_lookup_uniform_float3",
         "uniform float3 data_lookup_uniform_float3(uniform string name, uniform float3 default_value = float3(0, 0, 0)) uniform"},
        {"::scene", "data_lookup_int4", "int4 data_lookup_int4(uniform string name, int4 default_value = int4(0, 0, 0, 0)) varying"},
        {"::debug", "assert", "bool assert(bool condition, string reason, string function_name = \"\", string file = \"\", int line = 0)"},
        {"::debug", "print", "bool print(double3 a)"},
        {"::std", "data_isvalid", "bool data_isvalid(uniform string name) uniform"},
        {"::std", "breakpoint", "bool breakpoint()"},
    };
    for (const auto& sample : samples) {
        const SemanticModule& m = load(sample.module);
        const std::string wanted = sample.declaration;
        const bool absent = wanted.starts_with("-");
        std::vector<std::string> found;
        for (const SemanticDefinition* d : m.findBySimpleName(sample.name))
            found.push_back(declarationText(*d));
        if (absent && wanted == "-") {
            EXPECT_TRUE(found.empty()) << sample.module << "::" << sample.name;
            continue;
        }
        // Removes the "- " mark, so "- color sin(color a)" is searched as "color sin(color a)".
        const std::string text = absent ? wanted.substr(2) : wanted;
        // One matching overload is enough, and the order of overloads does not matter.
        const bool present = std::find(found.begin(), found.end(), text) != found.end();
        std::string all;
        for (const std::string& f : found)
            all += "\n  " + f;
        EXPECT_EQ(present, !absent) << sample.module << ": " << text << "\ndeclared:" << all;
    }
    // node_port_mode is a type and not a definition, so it cannot be a row of the table above.
    for (const SemanticType* t : load("::anno").types)
        EXPECT_NE(t->symbol, "::anno::node_port_mode");
    const SemanticModule& limits = load("::limits");
    for (const auto& [name, value] : limits.constants)
        if (name == "FLOAT_MAX") {
            // Compared as floats: the literal rounds to the largest finite float, and the cast
            // brings the stored number to the same precision.
            EXPECT_EQ(static_cast<float>(value.number), 3.40282347e+38f);
        }
}

// The program's own modules ship as MDL files in its resources.
TEST_F(StandardModules, ProgramModulesFromResources)
{
    // Has to come before the loads below, which find the program's modules through this path.
    loader.setSearchPaths({VornikTest::dataDir() + "/../../resources/view3d/iray"});
    const SemanticModule& core = load("::zelk::base::core");
    // A material's DB name has no parameter list, unlike the function names in the table above.
    const SemanticDefinition* root = core.findByDbName("mdl::zelk::base::core::material_root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, DefinitionKind::Material);
    ASSERT_EQ(root->params.size(), 1u);
    EXPECT_EQ(root->params[0].name, "materialRoot");
    EXPECT_EQ(root->params[0].type->predefinedId, 4);

    const auto normals = core.findBySimpleName("tangent_space_plugin_normal_texture");
    ASSERT_EQ(normals.size(), 1u);
    const SemanticDefinition& normal = *normals.front();
    // Types are compared by address, which works because the type table returns the same object
    // for the same vector type.
    EXPECT_EQ(normal.returnType, loader.types().vectorType(loader.types().floatType(), 3));
    for (const char* name : {"texture", "uvw", "mode", "force_compute_tangent_space", "flip_tangent_u", "flip_tangent_v"})
        EXPECT_GE(normal.parameterIndex(name), 0) << name;
    // Stricter than the loop above: mode must exist and must not be the first parameter.
    EXPECT_GT(normal.parameterIndex("mode"), 0);
    // Passed on to ::base::tangent_space_normal_texture, whose matching parameters are uniform.
    for (const char* name : {"texture", "factor", "flip_tangent_u", "flip_tangent_v"})
        EXPECT_TRUE(normal.params[static_cast<std::size_t>(normal.parameterIndex(name))].uniform) << name;
    const SemanticType* mode = normal.params[static_cast<std::size_t>(normal.parameterIndex("mode"))].type;
    // Asserted because entries 1 and 3 are read next.
    ASSERT_EQ(mode->enumValues.size(), 4u);
    EXPECT_EQ(mode->enumValues[1].name, "Mikk");
    EXPECT_EQ(mode->enumValues[3].code, 3);

    const SemanticModule& annotations = load("::zelk::base::annotations");
    std::vector<std::string> names;
    for (const SemanticDefinition* d : annotations.annotationDefinitions())
        names.push_back(std::string(d->mdlName()));
    // The whole list is compared, so order and number count too: an annotation added to that
    // module has to be added here at its place.
    EXPECT_EQ(names, (std::vector<std::string>{"::zelk::base::annotations::sampler_usage(string,string)",
                                               "::zelk::base::annotations::gamma_type(::tex::gamma_mode)",
                                               "::zelk::base::annotations::visible_by_default(bool)"}));
    EXPECT_EQ(annotations.annotationDefinitions()[1]->params[0].name, "type");
}

// The built-in modules are checked once for the program: every loader hands out the same
// module objects and types, takes a module with the modules it imports (before it, as a load
// brings them), and starts with the same modules whatever another loader took; what a
// loader's own modules declare, and what it forgets, stay its own.
TEST(SharedBuiltinModules, LoadersShareThemAndKeepTheirOwnModulesAndTypes)
{
    ModuleLoader first;
    // Copied before anything is loaded, so it holds just what a new loader starts with.
    const std::vector<const SemanticModule*> start = first.modules();
    Diagnostics diags;
    const SemanticModule* base = first.load("::base", diags);
    ASSERT_NE(base, nullptr) << test::messages(diags);
    // The float[7] field brings an array type into the first loader through a module of its own;
    // the same array type is asked of both loaders below.
    const SemanticModule* own = first.loadFromSource(
        "::own", {"mdl 1.7;\nexport struct s { float[7] a; };\nexport s f() = s();\n", "own.mdl"}, diags);
    ASSERT_NE(own, nullptr) << test::messages(diags);
    const SemanticType* firstArray = first.types().immediateArray(first.types().floatType(), 7);

    // Created only after the first loader has taken ::base and declared ::own, so an equal
    // starting list shows that neither reached the new loader.
    ModuleLoader second;
    EXPECT_EQ(second.modules(), start);
    EXPECT_EQ(second.builtins(), first.builtins());
    EXPECT_EQ(second.find("::base"), nullptr);
    EXPECT_EQ(second.find("::own"), nullptr);
    EXPECT_EQ(second.load("::base", diags), base);
    // The same diagnostics object served the first loader's loads as well, so this also requires
    // that those left no message, not even a warning.
    EXPECT_TRUE(diags.all().empty()) << test::messages(diags);
    const std::vector<const SemanticModule*> taken = second.modules();
    // Each import must appear among the modules listed before its importer. std::find searches the
    // first i entries and returns the end of that range when nothing matches, so a result equal to
    // that end is a failure. For i = 0 the range is empty, which means the first module may import
    // nothing.
    for (std::size_t i = 0; i < taken.size(); ++i)
        for (const SemanticModule* imported : taken[i]->imports)
            EXPECT_NE(std::find(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(i), imported),
                      taken.begin() + static_cast<std::ptrdiff_t>(i))
                << imported->mdlName << " before " << taken[i]->mdlName;
    EXPECT_EQ(second.types().vectorType(second.types().floatType(), 3),
              first.types().vectorType(first.types().floatType(), 3));
    const SemanticType* secondArray = second.types().immediateArray(second.types().floatType(), 7);
    // Both loaders are still alive, so different addresses do mean different types. The next line
    // shows that repeating the request within one loader gives the same type again.
    EXPECT_NE(secondArray, firstArray);
    EXPECT_EQ(second.types().immediateArray(second.types().floatType(), 7), secondArray);

    // Forgetting takes the module out of the second loader only: the first still finds it, and
    // loading it again returns the same object.
    EXPECT_TRUE(second.forget("::base"));
    EXPECT_EQ(second.find("::base"), nullptr);
    EXPECT_EQ(first.find("::base"), base);
    EXPECT_EQ(second.load("::base", diags), base);
}

} // namespace
} // namespace mdlrt::lang
