// ::base as the runtime ships it: it checks without a single message, every documented
// function carries an MDL body except the listed natives, and the documented parameters
// are all there.

#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace mdlrt::lang {
namespace {

// Loads ::base through a loader of its own for each test, since gtest builds a fresh fixture
// object every time. The tests read the module through a plain pointer that they never free, so
// they use it only while the fixture's loader is alive.
class BaseModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        Diagnostics diags;
        base = loader.load("::base", diags);
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests can
        // dereference base without checking it again.
        ASSERT_NE(base, nullptr) << test::messages(diags);
        // The whole list has to be empty, so a mere warning fails the fixture as well as an error.
        EXPECT_TRUE(diags.all().empty()) << test::messages(diags);
    }

    // One simple name can stand for several overloads. The first exported one is returned and
    // nullptr when there is none, so callers assert on the result before using it.
    const SemanticDefinition* exported(const std::string& name) const
    {
        for (const SemanticDefinition* d : base->findBySimpleName(name))
            if (d->exported)
                return d;
        return nullptr;
    }

    ModuleLoader loader;
    const SemanticModule* base = nullptr;
};

// A function that turns native (or loses its body) shows up here.
TEST_F(BaseModule, OnlyTheSkyModelsStayNative)
{
    // Overloads of one name collapse into a single entry. The sets are compared for equality, so a
    // listed native that gains a body fails here just like a function that becomes native.
    std::set<std::string> natives;
    for (const auto& d : base->definitions)
        if (d->native)
            natives.insert(d->simpleName);
    EXPECT_EQ(natives, (std::set<std::string>{"perez_sun_and_sky", "sun_and_sky"}));
}

// The documented functions with the parameters the documentation lists (in order), so that
// calls written against the documentation resolve.
TEST_F(BaseModule, FunctionsHaveTheDocumentedParameters)
{
    const struct {
        const char* name;
        std::vector<std::string> params;
    } expected[] = {
        {"checker_texture", {"uvw", "color1", "color2", "blur", "checker_position"}},
        {"checker_bump_texture", {"uvw", "factor", "blur", "checker_position", "normal"}},
        {"gradient3_recolor",
         {"gradient_positions", "gradient_colors", "interpolation_modes", "mono_source", "distortion", "position"}},
        {"perlin_noise_texture",
         {"uvw", "color1", "color2", "size", "apply_marble", "apply_dent", "noise_phase", "noise_levels",
          "absolute_noise", "ridged_noise", "noise_distortion", "noise_threshold_high", "noise_threshold_low",
          "noise_bands"}},
        {"worley_noise_texture",
         {"uvw", "color1", "color2", "size", "mode", "metric", "apply_marble", "apply_dent", "noise_distortion",
          "noise_threshold_high", "noise_threshold_low", "noise_bands", "step_threshold", "edge"}},
        {"flow_noise_texture",
         {"uvw", "color1", "color2", "size", "phase", "levels", "absolute_noise", "level_gain", "level_scale",
          "level_progressive_u_scale", "level_progressive_v_motion"}},
        {"flake_noise_texture", {"uvw", "intensity", "scale", "density", "noise_type", "maximum_size", "metric"}},
        {"flake_noise_bump_texture", {"uvw", "scale", "strength", "noise_type", "maximum_size", "metric", "normal"}},
        {"anisotropy_conversion", {"roughness", "anisotropy", "anisotropy_rotation", "tangent_u", "mia_anisotropy_semantic"}},
        {"blend_normals", {"base_normal", "base_normal_weight", "detail_normal", "detail_normal_weight"}},
    };
    for (const auto& e : expected) {
        const SemanticDefinition* d = exported(e.name);
        ASSERT_NE(d, nullptr) << e.name;
        std::vector<std::string> names;
        for (const ParameterInfo& p : d->params)
            names.push_back(p.name);
        // Vector equality covers order, spelling and count: one more parameter at the end fails,
        // too.
        EXPECT_EQ(names, e.params) << e.name;
    }
    // For these functions only the presence of 'normal' matters, at whatever position; an index of
    // 0 or more means it was found.
    for (const char* bump : {"perlin_noise_bump_texture", "worley_noise_bump_texture", "flow_noise_bump_texture",
                             "tile_bump_texture", "gradient3_bump_texture", "file_bump_texture"}) {
        const SemanticDefinition* d = exported(bump);
        ASSERT_NE(d, nullptr) << bump;
        EXPECT_GE(d->parameterIndex("normal"), 0) << bump;
    }
    // Only the last parameter is pinned here, so a new parameter after 'random_row_offset' fails
    // while changes before it pass.
    const SemanticDefinition* tile = exported("tile_texture");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->params.back().name, "random_row_offset");
}

} // namespace
} // namespace mdlrt::lang
