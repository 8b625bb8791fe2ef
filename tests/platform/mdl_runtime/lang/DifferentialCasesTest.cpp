// Forms on which our front end and the conforming compiler disagreed (tools/mdl-diff), one
// module of tests/data/mdl/differential each, with the verdict of the MDL 1.7 language text.
// Where the compiler agrees with the text, the test also asks it (../shared/mdl-reference).
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/SharedInputs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mdlrt::lang {
namespace {

struct DifferentialCase {
    const char* module;     // tests/data/mdl/differential/<module>.mdl
    const char* section;    // of the MDL 1.7 text that decides
    const char* firstError; // "" when the text accepts the module
    bool compilerAgrees;    // the conforming compiler gives the same verdict
};

const DifferentialCase cases[] = {
    {"recursion_direct", "12 (function calls are not recursive)",
     "recursion_direct.mdl(2,12): function 'f(int)' calls itself (f(int) -> f(int)); MDL functions and materials are not recursive", true},
    {"recursion_twofold", "12",
     "recursion_twofold.mdl(2,5): function 'g(int)' calls itself (g(int) -> f(int) -> g(int)); MDL functions and materials are not "
     "recursive",
     true},
    {"recursion_material", "12, 13.5 (a material is a function of its parameters)",
     "recursion_material.mdl(2,17): material 'm' calls itself (m -> m); MDL functions and materials are not recursive", true},
    {"constant_qualified", "6.7 (no uniform or varying on a constant's type)",
     "constant_qualified.mdl(2,26): a constant cannot be declared 'varying'", true},
    {"constant_qualified_global", "6.7", "constant_qualified_global.mdl(2,14): a constant cannot be declared 'uniform'", true},
    {"float_case_label", "11.2 (a case label is a constant integral value)",
     "float_case_label.mdl(2,47): case label of type 'float' is not an integral constant", true},
    // The text does not say whether a label converts; a bool converts implicitly to int (6.8.2),
    // and the compiler takes it.
    {"bool_case_label", "11.2, 6.8.2", "", true},
    // The compiler reads "(p) - p" as a C-style cast; the grammar has no casts of that form.
    {"parenthesized_operand", "6.5 (unary_expression)", "", false},
    {"constant_math_call", "6.6 (a constant expression may call a standard math function)", "", true},
    // The text is silent on versions before 1.3; we follow the compiler, which refuses such calls there.
    {"constant_math_call_in_mdl_1_2", "6.6",
     "constant_math_call_in_mdl_1_2.mdl(3,24): the constant expression of 'K' calls a function, which needs MDL 1.3 or later", true},
    // The compiler lets a uniform parameter take a varying value in the body and by default.
    {"uniform_parameter_assigned", "6.3 (a uniform variable is only set to uniform values), 12.1",
     "uniform_parameter_assigned.mdl(3,46): varying value assigned to a uniform variable", false},
    // A parameter without a modifier is varying where its argument is (12.2).
    {"uniform_parameter_assigned_auto_typed", "6.3, 12.2",
     "uniform_parameter_assigned_auto_typed.mdl(2,48): value assigned to a uniform variable depends on auto-typed parameters", false},
    {"uniform_parameter_varying_default", "6.3, 12.2",
     "uniform_parameter_varying_default.mdl(3,35): varying default for uniform parameter 'p'", false},
    // The compiler lets these pass.
    {"unknown_escape", "5.7.5 (the permitted escape sequences)", "unknown_escape.mdl(2,27): unknown escape sequence '\\q'", false},
    // As the compiler reads 14 ("shall issue a warning and will be suppressed"): a warning, the
    // annotation is dropped and the module loads (AnnotationNotConstantIsDropped).
    {"annotation_not_constant", "14.1 (annotation arguments are constant expressions), 14", "", true},
    {"annotation_default_type", "14 (annotation parameter defaults are initializers of the parameter's type)",
     "annotation_default_type.mdl(2,32): cannot convert 'string' to 'float2'", false},
    // The compiler converts double to float.
    {"array_constructor_narrowing", "7.1 (the elements have the element type), 6.8.2 (no implicit double to float)",
     "array_constructor_narrowing.mdl(2,35): cannot convert 'double' to 'float'", false},
    // And float to int, which has no implicit conversion at all.
    {"array_constructor_float_to_int", "7.1, 6.8.2 (no implicit float to int)",
     "array_constructor_float_to_int.mdl(2,31): cannot convert 'float' to 'int'", false},
    // The text names enum to int and int to float, not the two in turn; the compiler converts.
    {"enum_to_float", "9 (an enum converts implicitly to int), 6.8.2", "", true},
    // The compiler refuses to promote a uniform struct or enum value to the auto-typed result.
    {"uniform_enum_returned", "6.3 (a varying variable may be set to a uniform value), 12.1", "", false},
    // The text is silent on these; we follow the compiler. The grammar admits a qualifier on the
    // result of any function definition, but a material's result has no single frequency.
    {"uniform_material", "13.5 (a material definition is a function definition returning a material)",
     "uniform_material.mdl(2,8): a material cannot be declared 'uniform'", true},
    {"varying_material_variant", "13.5, 13.6", "varying_material_variant.mdl(3,8): a material cannot be declared 'varying'", true},
    // An index is an int (7.4), to which a bool converts implicitly (6.8.2).
    {"bool_index", "7.4, 6.8.2", "bool_index.mdl(2,70): index of type 'bool' is not an integer", true},
    // The text ties no range annotation to its value's type; a range of the element type of a
    // vector or color (or a float3 on a color) is refused, other differences are not.
    {"range_of_other_type", "18 (anno::hard_range)",
     "range_of_other_type.mdl(3,40): range of type 'float' on a value of type 'color' needs an explicit conversion", true},
    {"range_on_vector", "18 (anno::soft_range)",
     "range_on_vector.mdl(3,35): range of type 'int' on a value of type 'int2' needs an explicit conversion", true},
    {"range_on_member", "18, 8 (struct members take annotations)",
     "range_on_member.mdl(3,46): range of type 'float3' on a value of type 'color' needs an explicit conversion", true},
    {"range_element_apart", "18", "", true},
    // Modules of MDL 1.0 and 1.1 keep such ranges.
    {"range_in_mdl_1_1", "18", "", true},
    // A resource whose file (or every tile of it) is not there, wherever it is constructed.
    {"resource_texture_call", "6.13 (the texture file must exist)",
     "resource_texture_call.mdl(3,58): resource file './missing.png' not found", true},
    {"resource_texture_default", "6.13",
     "resource_texture_default.mdl(2,55): resource file './maps/missing.png' not found", true},
    {"resource_light_profile", "6.14", "resource_light_profile.mdl(2,62): resource file './missing.ies' not found", true},
    {"resource_bsdf_measurement", "6.15", "resource_bsdf_measurement.mdl(2,69): resource file './missing.mbsdf' not found", true},
    {"resource_tile_missing", "6.13 (or the uv-tileset)",
     "resource_tile_missing.mdl(2,55): no tile of resource './maps/missing.<UDIM>.png' found", true},
    {"resource_tile_present", "6.13", "", true},
    // The text does not say since when; modules of MDL 1.3 and older load with the resource
    // invalid, as the compiler keeps them.
    {"resource_in_mdl_1_3", "6.13", "", true},
};

std::string root() { return VornikTest::dataDir() + "/mdl/differential"; }

TEST(DifferentialCases, TheTextsVerdict)
{
    for (const DifferentialCase& c : cases) {
        ModuleLoader loader;
        loader.setSearchPaths({root()});
        Diagnostics diags;
        const SemanticModule* module = loader.load(std::string("::") + c.module, diags);
        const std::string error = test::firstError(diags);
        EXPECT_EQ(module != nullptr, *c.firstError == '\0') << c.module << " (section " << c.section << ")\n" << test::messages(diags);
        // Messages name the file as found below the root.
        EXPECT_EQ(error.empty() ? error : error.substr(error.find(c.module)), c.firstError) << c.module << " (section " << c.section << ")";
    }
}

TEST(DifferentialCases, AnnotationNotConstantIsDropped)
{
    ModuleLoader loader;
    loader.setSearchPaths({root()});
    Diagnostics diags;
    const SemanticModule* module = loader.load("::annotation_not_constant", diags);
    ASSERT_NE(module, nullptr) << test::messages(diags);
    EXPECT_NE(test::messages(diags).find("annotation_not_constant.mdl(4,39): '?:' is not allowed in an argument of "
                                         "annotation 'anno::description'; ignored"),
              std::string::npos)
        << test::messages(diags);
}

// The conforming compiler's verdict where it agrees with the text (mdl-check prints "ok" or errors).
TEST(DifferentialCases, TheCompilerAgrees)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "conforming MDL compiler");
    const std::string check = VornikTest::sharedPath("mdl-reference/mdl-check");
    for (const DifferentialCase& c : cases) {
        if (!c.compilerAgrees)
            continue;
        const std::string command = "'" + check + "' '" + root() + "' ::" + c.module + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        ASSERT_TRUE(read) << command;
        EXPECT_EQ(std::string(line) == "ok\n", *c.firstError == '\0') << c.module << ": " << line;
    }
}

} // namespace
} // namespace mdlrt::lang
