// The bakes of every material of the distil fixtures, of the user functions of row_bodies and of
// the shared distil reference set, distilled to "ue4" and "diffuse": each value the distilled
// material holds, baked with the ::base rules by the compiled program, has the bits it has baked
// with the rules by the interpreter (VORNIK_BAKE_INTERPRETER=1) and with the module bodies
// (context option "evaluate_base_bodies") by the compiled program, texel for texel, and is
// uniform under all or under none. Every one compiles, statement bodies included.

#include "tests/platform/mdl_runtime/CompileFixture.h"
#include "tests/support/SharedInputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using mi::base::Handle;
namespace nl = mi::neuraylib;

namespace {

// Edge length of each baked canvas, so one bake yields 24 * 24 texels of 4 floats, 2304 values to
// compare.
constexpr mi::Uint32 Side = 24;

// Runs one material through three ways of baking and hands back plain vectors. SetUp() fills
// `roots` and loads their modules, materials() lists what can be instantiated, distilled()
// compiles and distils one material, bakeablePaths() finds the values in it, and bake() turns one
// value into texels.
class RulesAgainstBodies : public mdlrt::test::CompileFixture
{
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it is checked
        // here before `neuray` is used.
        ASSERT_FALSE(HasFatalFailure());
        Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
        roots.push_back(
            {VornikTest::dataDir() + "/mdl_export/mdl", {"::distill", "::distill_forms", "::studio", "::procedural"}});
        roots.push_back({VornikTest::dataDir() + "/mdl/row_bodies", {"::row_bodies"}});
        // These sets are optional: one whose shared data is missing is left out of `roots`, and so
        // out of materials(). The folder name doubles as the module name, so "fresh3" gives the
        // module "::fresh3".
        for (const char* set : {"fresh", "fresh3", "fresh4"})
            if (VornikTest::missingSharedLine(std::string("distill-reference/") + set, "").empty())
                roots.push_back({VornikTest::sharedPath(std::string("distill-reference/") + set + "/mdl"),
                                 {std::string("::") + set}});
        // Every search path has to be registered before the modules are loaded below, since
        // load_module() resolves names such as "::distill" against these folders.
        for (const Root& root : roots)
            ASSERT_EQ(configuration->add_mdl_path(root.folder.c_str()), 0) << root.folder;
        start("base_eval", "::base_eval", true);
        Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
        for (const Root& root : roots)
            for (const std::string& module : root.modules)
                ASSERT_GE(impexp->load_module(transaction.get(), module.c_str(), context.get()), 0)
                    << module << messages();
        images = Handle<nl::IImage_api>(neuray->get_api_component<nl::IImage_api>());
    }

    void TearDown() override
    {
        // Released before the base class tears down, so that this handle does not outlive what the
        // fixture owns.
        images.reset();
        CompileFixture::TearDown();
    }

    // Returns database names, not MDL names: the module "::distill" is looked up as
    // "mdl::distill". "::base_eval" is added by hand because it comes from start() and has no
    // entry in `roots`.
    std::vector<std::string> materials()
    {
        std::vector<std::string> names;
        std::vector<std::string> modules{"::base_eval"};
        for (const Root& root : roots)
            modules.insert(modules.end(), root.modules.begin(), root.modules.end());
        for (const std::string& module : modules) {
            Handle<const nl::IModule> m(transaction->access<nl::IModule>(("mdl" + module).c_str()));
            // A fatal assertion cannot be used in a function that returns a value, so a missing
            // module is recorded as a failure and the loop condition on `m` skips it.
            EXPECT_TRUE(m) << module;
            for (mi::Size i = 0; m && i < m->get_material_count(); ++i) {
                // Those with a parameter that has no default have no instance of their own.
                Handle<const nl::IMaterial_definition> definition(
                    transaction->access<nl::IMaterial_definition>(m->get_material(i)));
                if (definition && Handle<nl::IMaterial_instance>(definition->create_material_instance(nullptr)))
                    names.push_back(m->get_material(i));
            }
        }
        return names;
    }

    Handle<const nl::ICompiled_material> distilled(const std::string& material, const char* target, bool bodies)
    {
        // The context is shared by all compilations, so the option is put back to false right
        // after compile(), ahead of the early return. Otherwise a later compilation that expects
        // the rules would inherit the bodies.
        context->set_option("evaluate_base_bodies", bodies);
        Handle<const nl::ICompiled_material> compiled = compile(material);
        context->set_option("evaluate_base_bodies", false);
        // A null handle stands for a material that did not compile or distil; the caller requires
        // both variants to agree on it.
        if (!compiled)
            return {};
        mi::Sint32 errors = 0;
        return Handle<const nl::ICompiled_material>(
            distiller->distill_material(compiled.get(), target, nullptr, &errors));
    }

    // The paths of the direct calls of bakeable types below `expression` (temporaries looked
    // through), arguments by name.
    void bakeablePaths(const nl::ICompiled_material& material, const nl::IExpression* expression,
                       const std::string& path, std::vector<std::string>& out, int depth = 0)
    {
        // The pointer is borrowed from the caller while a Handle releases what it holds, so a
        // reference of its own is taken first.
        Handle<const nl::IExpression> e = mi::base::make_handle_dup(expression);
        // A loop, because a temporary may itself refer to another temporary.
        while (e && e->get_kind() == nl::IExpression::EK_TEMPORARY) {
            const Handle<const nl::IExpression_temporary> temporary(e->get_interface<nl::IExpression_temporary>());
            e = Handle<const nl::IExpression>(material.get_temporary(temporary->get_index()));
        }
        // Constants and parameters end the descent here. The depth counts nested calls, not
        // temporaries, and bounds the recursion.
        if (!e || e->get_kind() != nl::IExpression::EK_DIRECT_CALL || depth > 64)
            return;
        const Handle<const nl::IType> type(e->get_type());
        const nl::IType::Kind kind = type->get_kind();
        // The empty path is the material body itself and is not a value to bake. Calls of other
        // types are not recorded, but their arguments are still visited.
        if (!path.empty() &&
            (kind == nl::IType::TK_FLOAT || kind == nl::IType::TK_COLOR || kind == nl::IType::TK_VECTOR))
            out.push_back(path);
        const Handle<const nl::IExpression_direct_call> call(e->get_interface<nl::IExpression_direct_call>());
        const Handle<const nl::IExpression_list> arguments(call->get_arguments());
        for (mi::Size i = 0; i < arguments->get_size(); ++i) {
            const Handle<const nl::IExpression> argument(arguments->get_expression(i));
            // Argument names are joined with dots: below path "a", an argument "b" becomes "a.b";
            // at the root it is just "b".
            bakeablePaths(material, argument.get(),
                          path.empty() ? arguments->get_name(i) : path + "." + arguments->get_name(i), out, depth + 1);
        }
    }

    // The baked texels of `path`, empty when the baker is uniform; by the interpreter when
    // `interpreted`, and `why` the reason the baker gave for interpreting them.
    std::vector<float> bake(const nl::ICompiled_material& material, const std::string& path, bool& made,
                            bool interpreted = false, std::string* why = nullptr)
    {
        // The variable is set only around create_baker(), so the choice of interpreter applies to
        // this baker and does not leak into the next bake.
        if (interpreted)
            setenv("VORNIK_BAKE_INTERPRETER", "1", 1);
        // Remembers where the log stood, so that only lines written while this baker is created
        // can end up in `why`.
        const std::size_t logged = logger->lines.size();
        Handle<const nl::IBaker> baker(distiller->create_baker(&material, path.c_str()));
        unsetenv("VORNIK_BAKE_INTERPRETER");
        made = static_cast<bool>(baker);
        for (std::size_t i = logged; why && i < logger->lines.size(); ++i)
            for (const char* line : {"The bake is interpreted: ", "The bake interprets a statement body"})
                if (const std::size_t at = logger->lines[i].find(line); at != std::string::npos)
                    *why = logger->lines[i].substr(at);
        // An empty result covers both no baker and a uniform one; `made` tells the two apart.
        if (!baker || baker->is_uniform())
            return {};
        Handle<nl::ICanvas> canvas(images->create_canvas(baker->get_pixel_type(), Side, Side));
        EXPECT_EQ(baker->bake_texture(canvas.get(), 1), 0) << path;
        Handle<const nl::ITile> tile(canvas->get_tile(0));
        std::vector<float> texels;
        float pixel[4];
        for (mi::Uint32 y = 0; y < Side; ++y)
            for (mi::Uint32 x = 0; x < Side; ++x) {
                // Cleared for each texel, so that a component get_pixel() might leave unwritten
                // compares as 0 and not as a leftover.
                std::memset(pixel, 0, sizeof pixel);
                tile->get_pixel(x, y, pixel);
                texels.insert(texels.end(), pixel, pixel + 4);
            }
        return texels;
    }

    // A search folder and the modules to load from it.
    struct Root
    {
        std::string folder;
        std::vector<std::string> modules;
    };
    std::vector<Root> roots;
    Handle<nl::IImage_api> images;
};

TEST_F(RulesAgainstBodies, EveryVaryingValueBakesTheSameUnderBoth)
{
    VORNIK_NEED_SHARED("distill-reference/fresh3", "distil reference set");
    int varying = 0, rowBodies = 0;
    for (const std::string& material : materials())
        for (const char* target : {"ue4", "diffuse"}) {
            const Handle<const nl::ICompiled_material> rules = distilled(material, target, false);
            const Handle<const nl::ICompiled_material> bodies = distilled(material, target, true);
            // Fatal, because both handles are dereferenced below; after this check, testing
            // `rules` alone is enough.
            ASSERT_EQ(static_cast<bool>(rules), static_cast<bool>(bodies)) << material << " " << target;
            if (!rules)
                continue;
            const Handle<const nl::IExpression_direct_call> body(rules->get_body());
            // Paths are collected from the material distilled with the rules and then used on the
            // other one as well, so a path that exists in only one of them shows up as a
            // difference in `made`.
            std::vector<std::string> paths;
            bakeablePaths(*rules, body.get(), "", paths);
            for (const std::string& path : paths) {
                bool madeByRules = false, madeByBodies = false, madeByInterpreter = false;
                std::string why;
                const std::vector<float> byRules = bake(*rules, path, madeByRules, false, &why);
                // No reason is asked for here, since interpretation is forced; only the two
                // compiled bakes must leave theirs empty.
                const std::vector<float> byInterpreter = bake(*rules, path, madeByInterpreter, true);
                std::string whyBodies;
                const std::vector<float> byBodies = bake(*bodies, path, madeByBodies, false, &whyBodies);
                ASSERT_EQ(madeByRules, madeByBodies) << material << " " << target << " " << path;
                ASSERT_EQ(madeByRules, madeByInterpreter) << material << " " << target << " " << path;
                // This also compares uniformity: a uniform bake is an empty vector, so it differs
                // from a varying one with its 2304 floats.
                EXPECT_EQ(byRules, byBodies) << material << " " << target << " " << path;
                EXPECT_EQ(byRules, byInterpreter) << material << " " << target << " " << path;
                EXPECT_EQ(why, "") << material << " " << target << " " << path;
                EXPECT_EQ(whyBodies, "") << material << " " << target << " " << path;
                // Counts one per varying path and target, not per material: a path that varies
                // under both "ue4" and "diffuse" adds 2.
                varying += !byRules.empty();
                rowBodies += !byRules.empty() && material.find("::row_bodies::") != std::string::npos;
            }
        }
    // The procedural materials of the reference set bake textures, not constants, and so does
    // each of row_bodies.
    EXPECT_GT(varying, 40);
    // The lower bounds keep the test from passing on empty vectors alone, which would compare
    // equal without a single texel having been baked.
    EXPECT_GE(rowBodies, 4);
}

} // namespace
