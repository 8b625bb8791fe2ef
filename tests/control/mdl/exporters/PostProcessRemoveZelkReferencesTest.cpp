#include "control/mdl/exporters/PostProcessRemoveZelkReferences.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using Dyx::MDLDataControl::PostProcessRemoveZelkReferences;

namespace {

struct Case
{
    const char* name;
    std::list<std::string> input;
    std::list<std::string> expected;
};

const std::string RootOfTemporary =
    "material(thin_walled: tmp0.thin_walled,surface : tmp0.surface,backface : tmp0.backface,ior : tmp0.ior,"
    "volume : tmp0.volume,geometry : tmp0.geometry); ";

} // namespace

TEST(PostProcessRemoveZelkReferences, RewritesAsTheSavedModuleNeeds)
{
    const std::vector<Case> cases = {
        {"untouched but leading empty lines",
         {"", "", "mdl 1.7;", "", "import ::df::*;", "export material m() = material();"},
         {"mdl 1.7;", "", "import ::df::*;", "export material m() = material();"}},
        {"root of a let temporary, import dropped",
         {"mdl 1.7;", "import ::zelk::base::core::material_root;",
          "export material m() = let { material tmp0 = material(); } in ::zelk::base::core::material_root(materialRoot: tmp0);"},
         {"mdl 1.7;", "", "export material m() = let { material tmp0 = material(); } in " + RootOfTemporary}},
        {"root around a constructor after '= ' and ': ', over lines",
         {"import ::zelk::base::core::material_root;",
          "export material a(color c = color(1)) = ::zelk::base::core::material_root(materialRoot: material(",
          "    surface: material_surface(scattering: df::diffuse_reflection_bsdf(tint: c))));",
          "export material b() = m(x: ::zelk::base::core::material_root(materialRoot: material(thin_walled: true)));"},
         {"", "export material a(color c = color(1)) = material(",
          "    surface: material_surface(scattering: df::diffuse_reflection_bsdf(tint: c)));",
          "export material b() = m(x: material(thin_walled: true));"}},
        {"other calls of the root function stay, and so does its import",
         {"import ::zelk::base::core::material_root;",
          "export material a() = ::zelk::base::core::material_root(materialRoot: other());",
          "export material b() =::zelk::base::core::material_root(materialRoot: material());"},
         {"import ::zelk::base::core::material_root;",
          "export material a() = ::zelk::base::core::material_root(materialRoot: other());",
          "export material b() =::zelk::base::core::material_root(materialRoot: material());"}},
        {"two roots on a line, the second closed on the next line",
         {"a = ::zelk::base::core::material_root(materialRoot: material(x)); b = "
          "::zelk::base::core::material_root(materialRoot: material(",
          "y));"},
         {"a = material(x); b = material(", "y);"}},
        {"a line holding line feeds is several lines",
         {"mdl 1.7;", "[[\n  ::zelk::base::annotations::hidden()\n]]"}, {"mdl 1.7;", "[[", "]]"}},
        {"no lines give one empty line", {}, {""}},
        {"unclosed constructor: pattern replaced, nothing dropped",
         {"x = ::zelk::base::core::material_root(materialRoot: material(a, (b)"}, {"x = material(a, (b)"}},
        {"annotation imports and lines, comma before ]] repaired",
         {"import ::anno::*;", "  import ::zelk::base::annotations::*;", "import ::zelk::base::annotations::ui_order;",
          "export material m(", "  float f = 1.0", "  [[", "    anno::display_name(\"F\"),",
          "    ::zelk::base::annotations::sampler_usage(\"x\")", "  ]]", ") = material();"},
         {"import ::anno::*;", "export material m(", "  float f = 1.0", "  [[", "    anno::display_name(\"F\")", "  ]]",
          ") = material();"}},
        {"block left empty, comma followed by blanks kept",
         {"[[", "  ::zelk::base::annotations::hidden()", "]]", "[[", "  anno::hidden(), ", "]]"},
         {"[[", "]]", "[[", "  anno::hidden(), ", "]]"}},
    };
    PostProcessRemoveZelkReferences step;
    EXPECT_EQ(step.getName(), "RemoveZelkReferences");
    for (const Case& c : cases)
        EXPECT_EQ(step.process("ignored.mdl", c.input), c.expected) << c.name;
}
