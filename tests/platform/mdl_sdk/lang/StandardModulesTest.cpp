/*
 * Loads MDL modules through a ModuleLoader and compares the resulting definitions, types and
 * default values with fixed expectations. The tests go from the module flags through DB names and
 * semantic codes to the structure of single defaults, and end with modules found through a search
 * path. Most modules come from the fixture's load(), which reports diagnostics as test failures;
 * the builtins are not loaded by name but taken from loader.builtins(). Definitions are looked up
 * by full DB name where one exact signature is meant, and by simple name where overloads may exist
 * or the signature is not under test.
 */
#include "platform/mdl_sdk/lang/ModuleLoader.h"

#include "tests/platform/mdl_sdk/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

// GoogleTest makes a new fixture object for each test, so every test starts with its own loader
// and no test sees modules or search paths set by another.
class StandardModules : public ::testing::Test {
protected:
    // Loads a module and fails the test if there is none or if errors were reported. It uses
    // EXPECT because ASSERT can't be used in a function that returns a value. After a failed load
    // the caller gets an empty module, so the test goes on to its own checks instead of
    // dereferencing null.
    const Module& load(const std::string& name)
    {
        Diagnostics diags;
        const Module* m = loader.load(name, diags);
        EXPECT_NE(m, nullptr) << name << "\n" << test::messages(diags);
        EXPECT_FALSE(diags.hasErrors()) << test::messages(diags);
        // Static, because the function returns a reference that must stay valid after the call.
        static const Module empty;
        return m ? *m : empty;
    }

    // Has to outlive the modules and types that a test takes from it, which it does as a member of
    // the fixture.
    ModuleLoader loader;
};

TEST_F(StandardModules, EveryModuleChecksAndReportsItsFlags)
{
    // The names come from the loader itself, so a module added to its list is checked here without
    // a change to the test.
    for (const std::string& name : ModuleLoader::standardModuleNames()) {
        const Module& m = load(name);
        EXPECT_TRUE(m.standard) << name;
        // The DB name is the MDL name with "mdl" in front: "::df" gives "mdl::df".
        EXPECT_EQ(m.dbName, "mdl" + name);
    }
    // ::base loads by name like the others but doesn't carry the standard flag. It therefore can't
    // be in standardModuleNames(), or the loop above would fail on it.
    const Module& base = load("::base");
    EXPECT_FALSE(base.standard);
    EXPECT_TRUE(loader.builtins()->standard);
    EXPECT_EQ(loader.builtins()->dbName, "mdl::<builtins>");
}

// DB names the program looks up verbatim.
TEST_F(StandardModules, DefinitionsCarryTheExpectedDbNames)
{
    // A name includes its parameter types, so a changed signature makes the lookup fail. Enums and
    // structs of a module appear with their full name, as in ::tex::gamma_mode, while built-in
    // types such as material_surface stand alone. A suffix such as $1.6 tells two signatures of
    // one function apart: texture_2d takes three parameters and texture_2d$1.6 two, the last
    // string being absent.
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
        {"::df", "mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3)"},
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
    // Failures here are not fatal, so one run reports every name that is missing.
    for (const auto& e : expected) {
        // "::<builtins>" is only a marker in the table and is never passed to load().
        const Module& m = e.module == std::string("::<builtins>") ? *loader.builtins() : load(e.module);
        const Definition* d = m.findByDbName(e.dbName);
        EXPECT_NE(d, nullptr) << e.dbName;
        if (d) {
            // Operators, constructors and field accessors count as functions as well, and so does
            // the constructor mdl::material(...).
            EXPECT_EQ(d->kind, DefinitionKind::Function) << e.dbName;
        }
    }
}

TEST_F(StandardModules, AnnotationsAndSemanticCodes)
{
    const Module& anno = load("::anno");
    // Annotations are compared by MDL name, which has no "mdl" prefix. The parameter list is part
    // of it, so both forms of unused have to exist: the one without a parameter and the one with a
    // string.
    for (const char* name : {"::anno::description(string)", "::anno::key_words(string[])", "::anno::unused()",
                             "::anno::unused(string)", "::anno::in_group(string,string,string)",
                             "::anno::hard_range(float,float)", "::anno::soft_range(color,color)",
                             "::anno::ui_order(int)", "::anno::enable_if(string)"}) {
        bool found = false;
        for (const Definition* d : anno.annotationDefinitions())
            found = found || d->mdlName == name;
        EXPECT_TRUE(found) << name;
    }
    const Module& df = load("::df");
    // Here the names are simple ones without a signature, since the code is expected of the
    // function and not of one particular overload.
    const struct {
        const char* name;
        int code;
    } codes[] = {{"diffuse_reflection_bsdf", 0x600}, {"simple_glossy_bsdf", 0x603}, {"normalized_mix", 0x60A},
                 {"weighted_layer", 0x60C},          {"fresnel_layer", 0x60D},      {"custom_curve_layer", 0x60E},
                 {"microfacet_ggx_vcavities_bsdf", 0x61B}};
    for (const auto& c : codes) {
        const auto defs = df.findBySimpleName(c.name);
        // Fatal, because front() on an empty result would be undefined.
        ASSERT_FALSE(defs.empty()) << c.name;
        // Only the first overload found is compared.
        EXPECT_EQ(defs.front()->semantic, c.code) << c.name;
    }
    const Module& builtins = *loader.builtins();
    // The builtins need the full DB name, as operators are told apart by their signature: <0>
    // stands for a type that is left open, and <0>[] for an array of it.
    EXPECT_EQ(builtins.findByDbName("mdl::operator?(bool,<0>,<0>)")->semantic, 0x22B);
    EXPECT_EQ(builtins.findByDbName("mdl::operator[](<0>[],int)")->semantic, 0x20A);
    EXPECT_EQ(builtins.findByDbName("mdl::operator_cast(<0>)")->semantic, 0x208);
    EXPECT_EQ(builtins.findByDbName("mdl::operator_len(<0>[])")->semantic, 0xA02);
    EXPECT_EQ(builtins.findByDbName("mdl::material_surface.scattering(material_surface)")->semantic, 0xA00);
}

TEST_F(StandardModules, PredefinedTypesAndDefaults)
{
    const Module& tex = load("::tex");
    const Type* gamma = nullptr;
    // Types are found by symbol, which is the MDL name without the "mdl" prefix of DB names.
    for (const Type* t : tex.types)
        if (t->symbol == "::tex::gamma_mode")
            gamma = t;
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->predefinedId, 0);
    EXPECT_EQ(gamma->enumValues.size(), 3u);

    // material_geometry's normal defaults to a call of state::normal(), not a constant.
    const Definition* geometry = loader.builtins()->findByDbName("mdl::material_geometry(float3,float,float3)");
    // Fatal, because the lines below dereference the definition.
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(geometry->params[2].defaultValue, nullptr);
    // The default is kept as a call expression with its callee resolved, so the DB name of the
    // called function can be read from it.
    EXPECT_EQ(geometry->params[2].defaultValue->kind, ExpressionKind::Call);
    EXPECT_EQ(geometry->params[2].defaultValue->callee->dbName, "mdl::state::normal()");
    // The float in the middle of the signature shows the other case in the same definition: a
    // plain constant, here 1.0.
    EXPECT_EQ(geometry->params[1].defaultValue->kind, ExpressionKind::Constant);
    EXPECT_EQ(geometry->params[1].defaultValue->value.number, 1.0);

    const Module& base = load("::base");
    const Type* mono = nullptr;
    for (const Type* t : base.types)
        if (t->symbol == "::base::mono_mode")
            mono = t;
    ASSERT_NE(mono, nullptr);
    // findEnumValue() returns a position in enumValues, not the value itself. The number that the
    // MDL value stands for is in the code of that entry, 1 for mono_average.
    EXPECT_EQ(mono->enumValues[static_cast<std::size_t>(mono->findEnumValue("mono_average"))].code, 1);

    // A default referring to an earlier parameter stays a parameter reference.
    const Module& df = load("::df");
    const Definition* glossy = df.findBySimpleName("simple_glossy_bsdf").front();
    ASSERT_NE(glossy->params[1].defaultValue, nullptr);
    // The second parameter takes its default from the first, so the expression holds index 0 into
    // the same parameter list. A default folded to a constant would lose that link when a caller
    // sets only the first parameter.
    EXPECT_EQ(glossy->params[1].defaultValue->kind, ExpressionKind::Parameter);
    EXPECT_EQ(glossy->params[1].defaultValue->parameterIndex, 0);
}

// The program's own modules ship as MDL files in its resources.
TEST_F(StandardModules, ProgramModulesFromResources)
{
    // The path is built from the test data folder and must be set before the load below, which
    // finds the module through it.
    loader.setSearchPaths({VornikTest::dataDir() + "/../../resources/view3d/iray"});
    const Module& core = load("::zelk::base::core");
    // The DB name of this material has no parameter list, unlike the function names above.
    const Definition* root = core.findByDbName("mdl::zelk::base::core::material_root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, DefinitionKind::Material);
    // Fatal, because params[0] is read next.
    ASSERT_EQ(root->params.size(), 1u);
    EXPECT_EQ(root->params[0].name, "materialRoot");
    EXPECT_EQ(root->params[0].type->predefinedId, 4);

    const auto normals = core.findBySimpleName("tangent_space_plugin_normal_texture");
    // Exactly one overload may exist, so front() below is that one and not a choice among several.
    ASSERT_EQ(normals.size(), 1u);
    const Definition& normal = *normals.front();
    // The expected type is built from the same loader's type table as a vector of three floats,
    // which is MDL's float3.
    EXPECT_EQ(normal.returnType, loader.types().vectorType(loader.types().floatType(), 3));
    // The parameters are looked up by name and a negative index means that there is none. Their
    // order is left open here, apart from the next check.
    for (const char* name : {"texture", "uvw", "mode", "force_compute_tangent_space", "flip_tangent_u", "flip_tangent_v"})
        EXPECT_GE(normal.parameterIndex(name), 0) << name;
    // Stricter than the loop above: index 0 fails too, so mode must not be the first parameter.
    EXPECT_GT(normal.parameterIndex("mode"), 0);
    const Type* mode = normal.params[static_cast<std::size_t>(normal.parameterIndex("mode"))].type;
    // Fatal, because entries 1 and 3 are read below.
    ASSERT_EQ(mode->enumValues.size(), 4u);
    EXPECT_EQ(mode->enumValues[1].name, "Mikk");
    EXPECT_EQ(mode->enumValues[3].code, 3);

    const Module& annotations = load("::zelk::base::annotations");
    std::vector<std::string> names;
    for (const Definition* d : annotations.annotationDefinitions())
        names.push_back(d->mdlName);
    // Compares the complete list in its order, so an annotation that is added, removed or moved
    // fails the test, as does a changed signature.
    EXPECT_EQ(names, (std::vector<std::string>{"::zelk::base::annotations::sampler_usage(string,string)",
                                               "::zelk::base::annotations::gamma_type(::tex::gamma_mode)",
                                               "::zelk::base::annotations::visible_by_default(bool)"}));
    // Index 1 is gamma_type, as the list above has it. The parameter's name is checked separately
    // because the signature shows only types.
    EXPECT_EQ(annotations.annotationDefinitions()[1]->params[0].name, "type");
}

} // namespace
} // namespace mdlrt::lang
