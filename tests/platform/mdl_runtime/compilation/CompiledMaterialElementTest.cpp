// Instance compilation, the distiller and the baker as the program reaches them: through
// the runtime library's public interfaces only.

#include "tests/platform/mdl_runtime/CompileFixture.h"
#include "tests/support/AffinityMask.h"
#include "tests/support/ScratchFolder.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using mi::base::Handle;
namespace nl = mi::neuraylib;

namespace {

// Compiles materials of a small test module, distils them and reads fields back as plain numbers,
// so that a test compares vectors of floats instead of walking interfaces. The usual path is
// compile(), then optionally distill(), then semantic() to see which scattering function sits at a
// path, or bakeConstant() to see what a field evaluates to. The helpers work through the fixture's
// current transaction, factory, distiller and logger, so a test that commits the transaction must
// open a new one before it calls them again.
class CompiledMaterials : public mdlrt::test::CompileFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since start() works on what the base fixture holds.
        // The module named here is the one whose definitions appear as "mdl::compile_test::..." in
        // the database.
        CompileFixture::SetUp();
        start("compile", "::compile_test", true);
    }

    // The arguments of the material "textured": its "map" the texture element of that name.
    Handle<nl::IExpression_list> textureArguments(const char* texture)
    {
        // The factories are bound to the current transaction, so the list has to be built while
        // that transaction is open. The texture is named by its database element, which the tests
        // store beforehand.
        Handle<nl::IType_factory> typeFactory(mdlFactory->create_type_factory(transaction.get()));
        Handle<nl::IValue_factory> values(mdlFactory->create_value_factory(transaction.get()));
        Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
        Handle<const nl::IType_texture> type(typeFactory->create_texture(nl::IType_texture::TS_2D));
        Handle<nl::IExpression_list> args(expressions->create_expression_list());
        // The create functions hand over a reference, which the temporary handles adopt and
        // release at the end of the statement. By then the list holds its own reference to the
        // expression.
        args->add_expression(
            "map", Handle<nl::IExpression>(expressions->create_constant(
                                               Handle<nl::IValue>(values->create_texture(type.get(), texture)).get()))
                       .get());
        return args;
    }

    // Gives the semantic of the function called at a path, as a plain integer. The result is 0
    // when the path leads nowhere or to something other than a direct call, and -1 when the called
    // definition cannot be accessed. A comparison with one of the constants below therefore fails
    // in both cases without a crash.
    mi::Sint32 semantic(const nl::ICompiled_material& m, const std::string& path)
    {
        Handle<const nl::IExpression> e(m.lookup_sub_expression(path.c_str()));
        // A sub-expression that occurs more than once is kept as a temporary, and the lookup then
        // gives just a reference with an index. It is followed one step here, so that a caller
        // sees the call itself whether or not it was shared.
        if (e && e->get_kind() == nl::IExpression::EK_TEMPORARY)
            e = Handle<const nl::IExpression>(
                m.get_temporary(e.get_interface<const nl::IExpression_temporary>()->get_index()));
        // A kind other than a direct call gives null here, for instance a constant. The interface
        // returned is already retained, and the handle takes that reference over.
        Handle<const nl::IExpression_direct_call> call(e ? e->get_interface<nl::IExpression_direct_call>() : nullptr);
        if (!call)
            return 0;
        Handle<const nl::IFunction_definition> f(transaction->access<nl::IFunction_definition>(call->get_definition()));
        return f ? static_cast<mi::Sint32>(f->get_semantic()) : -1;
    }

    // The constant a uniform field bakes to (r, g, b as floats; scalars in r).
    std::vector<float> bakeConstant(const nl::ICompiled_material& m, const std::string& path, const char* type = "Color")
    {
        // Creating the baker can already be refused, for a path that cannot be evaluated. The
        // empty vector then returned equals no expected value, so the caller's comparison fails as
        // well and the test carries on to its next check.
        Handle<const nl::IBaker> baker(distiller->create_baker(&m, path.c_str()));
        EXPECT_TRUE(baker) << path << "\n" << logged();
        if (!baker)
            return {};
        EXPECT_TRUE(baker->is_uniform()) << path;
        // The type has to suit the field: "Color" for a tint, "Float32" for a weight, a roughness
        // or an opacity. The baker writes into this value, which is why it is created before the
        // bake.
        Handle<mi::IData> value(factory->create<mi::IData>(type));
        EXPECT_EQ(baker->bake_constant(value.get()), 0) << path;
        // Colours are tried first and give three floats, with alpha left out. Any other value is
        // read as a single Float32, so these two types are the ones a caller may ask for. Callers
        // compare the floats exactly, without a tolerance.
        if (Handle<mi::IColor> c = value.get_interface<mi::IColor>()) {
            const mi::Color_struct v = c->get_value();
            return {v.r, v.g, v.b};
        }
        return {Handle<mi::IFloat32>(value->get_interface<mi::IFloat32>())->get_value()};
    }

    // Distils with the normal layer switched on and the given top layer weight, and records a
    // failure if the error code is not 0. The result may still be null, so callers that go on to
    // use it assert on it first.
    Handle<const nl::ICompiled_material> distill(const nl::ICompiled_material& m, const char* target, float topLayerWeight = 0.0f)
    {
        // A map of interfaces can hold values of different types, here a Boolean beside a Float32.
        Handle<mi::IMap> options(factory->create<mi::IMap>("Map<Interface>"));
        Handle<mi::IBoolean> layerNormal(factory->create<mi::IBoolean>("Boolean"));
        layerNormal->set_value(true);
        options->insert("layer_normal", layerNormal.get());
        Handle<mi::IFloat32> weight(factory->create<mi::IFloat32>("Float32"));
        weight->set_value(topLayerWeight);
        options->insert("top_layer_weight", weight.get());
        // Starts at a value other than success, so a call that never wrote the code would fail the
        // check below.
        mi::Sint32 errors = 1;
        Handle<const nl::ICompiled_material> result(distiller->distill_material(&m, target, options.get(), &errors));
        EXPECT_EQ(errors, 0) << target << "\n" << logged();
        return result;
    }

    // Joins the log lines into one text for searching and for failure messages. It takes the
    // logger's mutex itself, so a caller that locked it, as the corpus test does to clear the
    // lines, lets go of it first.
    std::string logged()
    {
        std::lock_guard lock(logger->mutex);
        std::string out;
        for (const std::string& line : logger->lines)
            out += line + "\n";
        return out;
    }

};

// The numbers semantic() is compared with. None of them is 0 or -1, so neither of that helper's
// fallback results can pass for a match.
constexpr mi::Sint32 Diffuse = 0x600, SimpleGlossy = 0x603, NormalizedMix = 0x60A, WeightedLayer = 0x60C,
                     FresnelLayer = 0x60D, CustomCurveLayer = 0x60E, Ggx = 0x61B;

// Follows one material after another through instance compilation. It checks first the structure
// of the compiled body and then the values baked from its fields.
TEST_F(CompiledMaterials, InstanceCompilationInlinesFoldsAndAnswersPaths)
{
    Handle<const nl::ICompiled_material> coated = compile("coated");
    // An assertion ends the test here, where an expectation would go on and dereference a null
    // handle. The compile messages are printed to tell why it failed.
    ASSERT_TRUE(coated) << messages();
    EXPECT_EQ(coated->get_element_type(), nl::ELEMENT_TYPE_COMPILED_MATERIAL);
    Handle<const nl::IExpression_direct_call> body(coated->get_body());
    ASSERT_TRUE(body);
    // The root of the body is the call of the material constructor, not of "coated": the user's
    // definition has been inlined away. The name is the full database name, with the parameter
    // types that tell overloads apart.
    EXPECT_STREQ(body->get_definition(), "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)");
    EXPECT_EQ(semantic(*coated, "surface.scattering"), FresnelLayer);
    EXPECT_EQ(semantic(*coated, "surface.scattering.layer"), SimpleGlossy);
    EXPECT_EQ(semantic(*coated, "surface.scattering.base"), Diffuse);
    // Arguments are substituted and constants folded.
    EXPECT_EQ(bakeConstant(*coated, "surface.scattering.weight", "Float32"), std::vector<float>{0.75f});
    // The path descends from the layer to the material beneath it by parameter name, so
    // "base.tint" is the tint of the diffuse part checked above.
    EXPECT_EQ(bakeConstant(*coated, "surface.scattering.base.tint"), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(bakeConstant(*coated, "geometry.cutout_opacity", "Float32"), std::vector<float>{1.0f});
    // Four ways for a path to lead nowhere: an unknown field, a component below a tint, the empty
    // path, and an index below a scalar. Each has to give null and not the nearest expression that
    // exists.
    for (const char* missing : {"surface.nothing", "surface.scattering.layer.tint.x", "", "geometry.cutout_opacity.0"})
        EXPECT_FALSE(Handle<const nl::IExpression>(coated->lookup_sub_expression(missing))) << missing;

    // A material parameter holding another material is inlined like the program's material root.
    Handle<const nl::ICompiled_material> wrapped = compile("wrapper");
    // "wrapper" has no call to its inner material left: the diffuse function stands directly at
    // the scattering path, with its own tint and roughness.
    ASSERT_TRUE(wrapped) << messages();
    EXPECT_EQ(semantic(*wrapped, "surface.scattering"), Diffuse);
    EXPECT_EQ(bakeConstant(*wrapped, "surface.scattering.tint"), (std::vector<float>{0.8f, 0.1f, 0.1f}));
    EXPECT_EQ(bakeConstant(*wrapped, "surface.scattering.roughness", "Float32"), std::vector<float>{0.2f});

    // A material argument read by its fields is the material it is: its scattering and its
    // geometry, before and after distilling.
    Handle<const nl::ICompiled_material> layered = compile("layered_over");
    ASSERT_TRUE(layered) << messages();
    // The weighted layer is the outer material's, while the diffuse function under it and the
    // opacity of 0.5 are read from the material passed as an argument.
    EXPECT_EQ(semantic(*layered, "surface.scattering"), WeightedLayer);
    EXPECT_EQ(semantic(*layered, "surface.scattering.base"), Diffuse);
    EXPECT_EQ(bakeConstant(*layered, "surface.scattering.base.tint"), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(bakeConstant(*layered, "geometry.cutout_opacity", "Float32"), std::vector<float>{0.5f});
    // Distilling rewrites the scattering. The opacity belongs to the geometry and has to come
    // through with the same 0.5.
    Handle<const nl::ICompiled_material> layeredUe4 = distill(*layered, "ue4");
    ASSERT_TRUE(layeredUe4);
    EXPECT_EQ(bakeConstant(*layeredUe4, "geometry.cutout_opacity", "Float32"), std::vector<float>{0.5f});

    // A user function of constants folds; an argument set on the instance wins over the default.
    Handle<const nl::ICompiled_material> cut = compile("cutout");
    ASSERT_TRUE(cut);
    EXPECT_EQ(bakeConstant(*cut, "surface.scattering.tint"), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    Handle<nl::IValue_factory> values(mdlFactory->create_value_factory(transaction.get()));
    Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
    Handle<nl::IExpression_list> args(expressions->create_expression_list());
    // Arguments are matched by parameter name, so the other parameters of "cutout" keep their
    // defaults. The new value 0.5 differs from the 0.25 this material gives when compiled without
    // arguments, as the ue4 test shows, so the check cannot pass on the default.
    args->add_expression("opacity", Handle<nl::IExpression>(expressions->create_constant(
                                        Handle<nl::IValue>(values->create_float(0.5f)).get())).get());
    Handle<const nl::ICompiled_material> half = compile("cutout", args.get());
    ASSERT_TRUE(half);
    EXPECT_EQ(bakeConstant(*half, "geometry.cutout_opacity", "Float32"), std::vector<float>{0.5f});
}

// Looks at temporaries directly, without the helper that follows them, and then at a compile
// option that changes a baked value.
TEST_F(CompiledMaterials, SharedSubExpressionsBecomeTemporariesAndOptionsAreHonoured)
{
    Handle<const nl::ICompiled_material> shared = compile("shared_tint");
    ASSERT_TRUE(shared) << messages();
    // The count is asserted as a lower bound, because how many further expressions are shared is
    // not what is tested.
    ASSERT_GE(shared->get_temporary_count(), 1u);
    Handle<const nl::IExpression> layerTint(shared->lookup_sub_expression("surface.scattering.layer.tint"));
    Handle<const nl::IExpression> baseTint(shared->lookup_sub_expression("surface.scattering.base.tint"));
    ASSERT_TRUE(layerTint && baseTint);
    // The lookup returns the reference itself and does not resolve it. Code that walks a compiled
    // material has to follow it through get_temporary(), as semantic() does.
    EXPECT_EQ(layerTint->get_kind(), nl::IExpression::EK_TEMPORARY);
    EXPECT_EQ(baseTint->get_kind(), nl::IExpression::EK_TEMPORARY);
    // Indices run from 0 to count - 1. The count itself is the first index out of range and has to
    // give null.
    EXPECT_FALSE(Handle<const nl::IExpression>(shared->get_temporary(shared->get_temporary_count())));
    Handle<const nl::IBaker> baker(distiller->create_baker(shared.get(), "surface.scattering.base.tint"));
    ASSERT_TRUE(baker);
    // This tint varies over the surface, so bakeConstant(), which expects a uniform field, would
    // not suit it. The baker still names the pixel type that a canvas for it should have.
    EXPECT_FALSE(baker->is_uniform());
    EXPECT_STREQ(baker->get_pixel_type(), "Rgb_fp");

    // The option lives in the context and applies to the compile calls that follow, so it has to
    // be set before "scaled" is compiled.
    ASSERT_EQ(context->set_option("mdl_meters_per_scene_unit", 2.0f), 0);
    Handle<const nl::ICompiled_material> scaled = compile("scaled");
    ASSERT_TRUE(scaled);
    EXPECT_FLOAT_EQ(scaled->get_mdl_meters_per_scene_unit(), 2.0f);
    // The scale is folded into the material: with 2 meters per scene unit the tint bakes to 2 in
    // each channel. Asking the compiled material for the option alone would not show that.
    EXPECT_EQ(bakeConstant(*scaled, "surface.scattering.tint"), (std::vector<float>{2.0f, 2.0f, 2.0f}));
}

// Uses one material, "looped", for three cases: a function that folds, one that assigns to vector
// components, and one that does not end.
TEST_F(CompiledMaterials, FunctionBodiesWithStatementsRun)
{
    Handle<const nl::ICompiled_material> looped = compile("looped");
    ASSERT_TRUE(looped) << messages();
    // A loop with continue, a switch and compound assignments, folded at compilation.
    EXPECT_EQ(bakeConstant(*looped, "surface.scattering.tint"), (std::vector<float>{0.75f, 0.75f, 0.75f}));
    // Assignments to components through member and index syntax.
    Handle<const nl::IBaker> normal(distiller->create_baker(looped.get(), "geometry.normal"));
    ASSERT_TRUE(normal) << logged();
    // A vector needs its own value type, which bakeConstant() does not read, so the normal is
    // baked by hand. The components are told apart by their values, x being the negative one.
    Handle<mi::IFloat32_3> flipped(factory->create<mi::IFloat32_3>("Float32<3>"));
    ASSERT_EQ(normal->bake_constant(flipped.get()), 0) << logged();
    EXPECT_EQ(flipped->get_value().x, -0.25f);
    EXPECT_EQ(flipped->get_value().y, 0.5f);
    EXPECT_EQ(flipped->get_value().z, 0.5f);
    // A loop that never ends is not folded, and baking it ends with an error instead of a hang.
    Handle<const nl::IBaker> spin(distiller->create_baker(looped.get(), "geometry.cutout_opacity"));
    // The baker is still created for the endless loop. The failure comes when it is run, with -2
    // as the result and an explanation in the log.
    ASSERT_TRUE(spin) << logged();
    Handle<mi::IFloat32> value(factory->create<mi::IFloat32>("Float32"));
    EXPECT_EQ(spin->bake_constant(value.get()), -2);
    EXPECT_NE(logged().find("ran past"), std::string::npos) << logged();
}

// Checks that refusals are explained and not just signalled by null. The order matters, as the
// middle part commits the fixture's transaction and then replaces it.
TEST_F(CompiledMaterials, RefusalsComeWithMessages)
{
    EXPECT_FALSE(compile("coated", nullptr, nl::IMaterial_instance::CLASS_COMPILATION));
    EXPECT_NE(messages().find("Class compilation is not supported"), std::string::npos) << messages();

    // Without an accessing transaction (it was committed) the instance cannot be compiled.
    Handle<const nl::IMaterial_definition> definition(transaction->access<nl::IMaterial_definition>("mdl::compile_test::coated"));
    // The instance is made while the transaction is open, so that the commit below is what takes
    // its means to compile away.
    Handle<nl::IMaterial_instance> loose(definition->create_material_instance(nullptr));
    transaction->commit();
    // Drops the message of the refusal above, so the text searched for next can come only from
    // this compile.
    context->clear_messages();
    EXPECT_FALSE(Handle<const nl::ICompiled_material>(loose->create_compiled_material(0, context.get())));
    EXPECT_NE(messages().find("open transaction"), std::string::npos) << messages();
    // The helpers read the fixture's transaction member, so a fresh one is put there before the
    // next compile. The module can still be reached, because the commit published it to the global
    // scope.
    transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());

    // A function the evaluator has no rule for is refused by name, never baked as zero.
    Handle<const nl::ICompiled_material> spectral = compile("not_evaluable");
    ASSERT_TRUE(spectral) << messages();
    // The refusal comes when the baker is created, before there is any canvas or value to fill.
    // The log has to name the function with its full signature.
    EXPECT_FALSE(Handle<const nl::IBaker>(distiller->create_baker(spectral.get(), "surface.scattering.tint")));
    EXPECT_NE(logged().find("::math::eval_at_wavelength(color,float)"), std::string::npos) << logged();
    // This path leads to a scattering function and not to a value, so there is nothing that could
    // be baked.
    EXPECT_FALSE(Handle<const nl::IBaker>(distiller->create_baker(spectral.get(), "surface.scattering")));
    EXPECT_FALSE(
        Handle<const nl::IBaker>(distiller->create_baker(spectral.get(), "surface.scattering.tint", nl::BAKE_ON_GPU)));
}

// Pins down the order of the target names and the error codes for bad arguments, then takes the
// route through the database.
TEST_F(CompiledMaterials, DistillerTargetsAndErrorCodes)
{
    ASSERT_EQ(distiller->get_target_count(), 3u);
    EXPECT_STREQ(distiller->get_target_name(0), "diffuse");
    EXPECT_STREQ(distiller->get_target_name(1), "diffuse_glossy");
    EXPECT_STREQ(distiller->get_target_name(2), "ue4");
    // One past the last index gives null. A caller may thus walk the names until null or stop at
    // the count.
    EXPECT_EQ(distiller->get_target_name(3), nullptr);
    Handle<const nl::ICompiled_material> red = compile("diffuse_red");
    ASSERT_TRUE(red);
    mi::Sint32 errors = 0;
    EXPECT_FALSE(Handle<const nl::ICompiled_material>(distiller->distill_material(nullptr, "ue4", nullptr, &errors)));
    // The codes tell the two mistakes apart: -1 for no material and -2 for a target name the
    // distiller does not have. Both calls return null.
    EXPECT_EQ(errors, -1);
    EXPECT_FALSE(Handle<const nl::ICompiled_material>(distiller->distill_material(red.get(), "phong", nullptr, &errors)));
    EXPECT_EQ(errors, -2);

    // As the program does: the compiled material is stored, then read back by name and distilled.
    ASSERT_EQ(transaction->store(const_cast<nl::ICompiled_material*>(red.get()), "red_compiled"), 0);
    Handle<const nl::ICompiled_material> stored(transaction->access<nl::ICompiled_material>("red_compiled"));
    ASSERT_TRUE(stored);
    // Null options are accepted, and the defaults then apply. The code is written on success too,
    // so the -2 left from the call before is overwritten with 0.
    EXPECT_TRUE(Handle<const nl::ICompiled_material>(distiller->distill_material(stored.get(), "ue4", nullptr, &errors)));
    EXPECT_EQ(errors, 0);
}

// Compares whole expression trees, so a rewrite anywhere in the body would show, even one that
// bakes to the same values.
TEST_F(CompiledMaterials, TargetsInTheirOwnFormComeOutUnchanged)
{
    Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
    // Each pair names a material already built from what the target allows: a lone diffuse suits
    // both targets, and a Fresnel layer of glossy over diffuse suits "diffuse_glossy".
    const struct {
        const char* material;
        const char* target;
    } cases[] = {{"diffuse_red", "diffuse"}, {"diffuse_red", "diffuse_glossy"}, {"coated", "diffuse_glossy"}};
    for (const auto& c : cases) {
        Handle<const nl::ICompiled_material> input = compile(c.material);
        Handle<const nl::ICompiled_material> output = distill(*input, c.target);
        ASSERT_TRUE(output) << c.material << " " << c.target;
        // A result of 0 means equal. The bodies are returned with a reference of their own, so
        // they are put into handles that release them after the comparison.
        EXPECT_EQ(expressions->compare(Handle<const nl::IExpression>(input->get_body()).get(),
                                       Handle<const nl::IExpression>(output->get_body()).get()),
                  0)
            << c.material << " " << c.target;
    }
    // The ue4 form: what the distiller made once, it leaves as it is.
    Handle<const nl::ICompiled_material> once = distill(*compile("mixed"), "ue4");
    ASSERT_TRUE(once);
    Handle<const nl::ICompiled_material> twice = distill(*once, "ue4");
    ASSERT_TRUE(twice);
    EXPECT_EQ(expressions->compare(Handle<const nl::IExpression>(once->get_body()).get(),
                                   Handle<const nl::IExpression>(twice->get_body()).get()),
              0);
}

// Checks the values that arrive in each target's parameters, first for ue4, then for the two
// simpler targets.
TEST_F(CompiledMaterials, SimpleInputsGiveTheExpectedTargetParameters)
{
    // ue4 paths as the program's map table reads them: a normal layer over the smallest form
    // that holds the lobes.
    const std::string mix = "surface.scattering.layer.";
    // Distils to ue4 and checks the two outer levels, which differ between materials only in the
    // form under the normal layer. A null result is recorded and returned as it is, so the caller
    // has to assert before reading from it.
    auto ue4 = [&](const char* material, int form) {
        Handle<const nl::ICompiled_material> out = distill(*compile(material), "ue4");
        EXPECT_TRUE(out) << material;
        if (out) {
            EXPECT_EQ(semantic(*out, "surface.scattering"), WeightedLayer) << material;
            EXPECT_EQ(semantic(*out, "surface.scattering.layer"), form) << material;
        }
        return out;
    };
    // A purely diffuse material has no glossy path; a lone metal no mix.
    Handle<const nl::ICompiled_material> red = ue4("diffuse_red", Diffuse);
    ASSERT_TRUE(red);
    EXPECT_EQ(bakeConstant(*red, mix + "tint"), (std::vector<float>{0.8f, 0.1f, 0.1f}));

    Handle<const nl::ICompiled_material> metal = ue4("ggx_metal", Ggx);
    ASSERT_TRUE(metal);
    EXPECT_EQ(bakeConstant(*metal, mix + "tint"), (std::vector<float>{1.0f, 0.8f, 0.25f}));
    EXPECT_EQ(bakeConstant(*metal, mix + "roughness_u", "Float32"), std::vector<float>{0.3f});

    // A Fresnel layer's glossy is the specular coat over the diffuse base colour.
    Handle<const nl::ICompiled_material> coated = ue4("coated", NormalizedMix);
    ASSERT_TRUE(coated);
    // Component 1 is the metal and component 0 the specular layer over the diffuse. Both exist
    // even where one has no share, so the reader finds them at fixed paths.
    EXPECT_EQ(semantic(*coated, mix + "components.1.component"), Ggx);
    EXPECT_EQ(semantic(*coated, mix + "components.0.component"), CustomCurveLayer);
    EXPECT_EQ(semantic(*coated, mix + "components.0.component.base"), Diffuse);
    // The coat keeps the Fresnel weight 0.75 that "coated" had before distilling. Its roughness of
    // 0.25 is the one handed to the diffuse in the last check of this test.
    EXPECT_EQ(bakeConstant(*coated, mix + "components.0.component.weight", "Float32"), std::vector<float>{0.75f});
    EXPECT_EQ(bakeConstant(*coated, mix + "components.0.component.layer.roughness_u", "Float32"), std::vector<float>{0.25f});
    EXPECT_EQ(bakeConstant(*coated, mix + "components.1.component.tint"), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // The metal has no share here, yet its tint carries the base colour (0.25, 0.5, 0.75) checked
    // above. A reader can thus take the base colour from the metal whatever the weight is.
    EXPECT_EQ(bakeConstant(*coated, mix + "components.1.weight", "Float32"), std::vector<float>{0.0f});

    // Diffuse and metal share the base colour; the metallic is the metal's share of it.
    Handle<const nl::ICompiled_material> mixed = ue4("mixed", NormalizedMix);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(bakeConstant(*mixed, mix + "components.1.weight", "Float32"), std::vector<float>{0.5f});
    EXPECT_EQ(bakeConstant(*mixed, mix + "components.1.component.tint"), (std::vector<float>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(bakeConstant(*mixed, mix + "components.1.component.roughness_u", "Float32"), std::vector<float>{0.5f});
    // The field that held 0.75 for "coated". This material has no coat, so it comes out as 0.
    EXPECT_EQ(bakeConstant(*mixed, mix + "components.0.component.weight", "Float32"), std::vector<float>{0.0f});

    Handle<const nl::ICompiled_material> cut = ue4("cutout", Diffuse);
    ASSERT_TRUE(cut);
    EXPECT_EQ(bakeConstant(*cut, "geometry.cutout_opacity", "Float32"), std::vector<float>{0.25f});

    // diffuse_glossy: a lone metal becomes the glossy lobe; diffuse adds the weighted glossy tint.
    Handle<const nl::ICompiled_material> glossy = distill(*compile("ggx_metal"), "diffuse_glossy");
    ASSERT_TRUE(glossy);
    EXPECT_EQ(semantic(*glossy, "surface.scattering"), SimpleGlossy);
    EXPECT_EQ(bakeConstant(*glossy, "surface.scattering.roughness_u", "Float32"), std::vector<float>{0.3f});
    Handle<const nl::ICompiled_material> layered = distill(*compile("mixed"), "diffuse_glossy");
    ASSERT_TRUE(layered);
    EXPECT_EQ(semantic(*layered, "surface.scattering"), FresnelLayer);
    EXPECT_EQ(bakeConstant(*layered, "surface.scattering.weight", "Float32"), std::vector<float>{0.5f});
    // For this target the diffuse keeps its own colour (0.5, 0, 0) under the layer. In ue4 the
    // same material has one base colour, (0.5, 0.5, 0), for diffuse and metal together.
    EXPECT_EQ(bakeConstant(*layered, "surface.scattering.base.tint"), (std::vector<float>{0.5f, 0.0f, 0.0f}));
    // diffuse: a Fresnel coat of weight w covers w x top_layer_weight of the base with its
    // tint, and lends the diffuse its roughness.
    Handle<const nl::ICompiled_material> flat = distill(*compile("coated"), "diffuse", 0.5f);
    ASSERT_TRUE(flat);
    EXPECT_EQ(semantic(*flat, "surface.scattering"), Diffuse);
    // The coat covers 0.75 x 0.5 = 0.375, which leaves 0.625 of the base. Red is 0.25 x 0.625 +
    // 0.375 = 0.53125, green 0.5 x 0.625 + 0.375 = 0.6875 and blue 0.75 x 0.625 + 0.375 = 0.84375.
    // These sums are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(bakeConstant(*flat, "surface.scattering.tint"), (std::vector<float>{0.53125f, 0.6875f, 0.84375f}));
    EXPECT_EQ(bakeConstant(*flat, "surface.scattering.roughness", "Float32"), std::vector<float>{0.25f});
}

TEST_F(CompiledMaterials, TexturesOverCanvasImagesBakeIntoTheCallersCanvas)
{
    // A 2 x 1 canvas: left texel red, right texel blue (linear floats).
    Handle<nl::IImage_api> images(neuray->get_api_component<nl::IImage_api>());
    Handle<nl::ICanvas> pixels(images->create_canvas("Color", 2, 1));
    const float left[4] = {1, 0, 0, 1}, right[4] = {0, 0, 1, 1};
    // The tile handle is temporary, but it writes into the canvas's own pixels, so both calls fill
    // the same image.
    Handle<nl::ITile>(pixels->get_tile())->set_pixel(0, 0, left);
    Handle<nl::ITile>(pixels->get_tile())->set_pixel(1, 0, right);
    Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
    ASSERT_TRUE(image->set_from_canvas(pixels.get()));
    ASSERT_EQ(transaction->store(image.get(), "test_image"), 0);
    Handle<nl::ITexture> texture(transaction->create<nl::ITexture>("Texture"));
    // Textures and images refer to each other by database name. The image is stored first, then
    // the texture, and the material names the texture in turn.
    texture->set_image("test_image");
    // A gamma of 1 leaves the texels as they are, so the expected values below follow from the
    // filtering alone.
    texture->set_gamma(1.0f);
    ASSERT_EQ(transaction->store(texture.get(), "test_texture"), 0);

    Handle<const nl::ICompiled_material> textured = compile("textured", textureArguments("test_texture").get());
    ASSERT_TRUE(textured) << messages();
    Handle<const nl::IBaker> baker(distiller->create_baker(textured.get(), "surface.scattering.tint"));
    ASSERT_TRUE(baker) << logged();
    EXPECT_FALSE(baker->is_uniform());
    // The canvas has the pixel type the baker names for colours, and twice as many pixels as the
    // image has texels, so that filtering shows.
    Handle<nl::ICanvas> target(images->create_canvas("Rgb_fp", 4, 1));
    ASSERT_EQ(baker->bake_texture(target.get(), 1), 0) << logged();
    // u = 0.125 .. 0.875 over two texels with wrap_repeat: bilinear between red and blue.
    Handle<const nl::ITile> tile(target->get_tile());
    // Pixel x samples u = (x + 0.5) / 4, and the texel centres lie at 0.25 and 0.75. At 0.375 the
    // sample is a quarter of the way from red to blue, so red is 0.75. At 0.125 it is a quarter of
    // the way to the blue texel that repeats on the left, which again gives 0.75. The right half
    // mirrors this with 0.25.
    const float expectedRed[4] = {0.75f, 0.75f, 0.25f, 0.25f};
    for (mi::Uint32 x = 0; x < 4; ++x) {
        // Reading a pixel gives four floats even for a three-channel canvas, so the buffer needs
        // room for alpha.
        float rgba[4];
        tile->get_pixel(x, 0, rgba);
        EXPECT_FLOAT_EQ(rgba[0], expectedRed[x]) << x;
        EXPECT_FLOAT_EQ(rgba[2], 1.0f - expectedRed[x]) << x;
        EXPECT_FLOAT_EQ(rgba[1], 0.0f) << x;
    }
    // The compile reads a texture it takes into floats (float pixels under a gamma) row by row,
    // telling the context's progress callback the part read (a texture of four rows: each
    // quarter, then the end).
    struct RecordedProgress final : mi::base::Interface_implement<nl::IProgress_callback> {
        void progress(mi::Float32 done) override { reports.push_back(done); }
        std::vector<float> reports;
    };
    Handle<nl::ICanvas> tall(images->create_canvas("Color", 1, 4));
    Handle<nl::IImage> tallImage(transaction->create<nl::IImage>("Image"));
    ASSERT_TRUE(tallImage->set_from_canvas(tall.get()));
    ASSERT_EQ(transaction->store(tallImage.get(), "tall_image"), 0);
    Handle<nl::ITexture> tallTexture(transaction->create<nl::ITexture>("Texture"));
    tallTexture->set_image("tall_image");
    // The gamma is what makes the compile convert the texels row by row. The colours do not matter
    // here, so the canvas is left unpainted.
    tallTexture->set_gamma(2.2f);
    ASSERT_EQ(transaction->store(tallTexture.get(), "tall_texture"), 0);
    const Handle<nl::IExpression_list> args = textureArguments("tall_texture");
    // The object starts with one reference, which the handle adopts. The test keeps that handle to
    // read the reports after the compile.
    const Handle<RecordedProgress> progress(new RecordedProgress);
    ASSERT_EQ(context->set_option("progress_callback", progress.get()), 0);
    EXPECT_TRUE(compile("textured", args.get())) << messages();
    // Takes the callback out of the context, so the later compile does not report to it. The cast
    // picks the interface overload of set_option, which a bare null would not do.
    ASSERT_EQ(context->set_option("progress_callback", static_cast<const mi::base::IInterface*>(nullptr)), 0);
    // The value 1 appears twice: once for the fourth row and once for the end of the compile.
    EXPECT_EQ(progress->reports, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));

    // An image that holds nothing fails the compilation loudly.
    Handle<nl::IImage> empty(transaction->create<nl::IImage>("Image"));
    ASSERT_EQ(transaction->store(empty.get(), "empty_image"), 0);
    Handle<nl::ITexture> dangling(transaction->create<nl::ITexture>("Texture"));
    dangling->set_image("empty_image");
    ASSERT_EQ(transaction->store(dangling.get(), "empty_texture"), 0);
    context->clear_messages();
    EXPECT_FALSE(compile("textured", textureArguments("empty_texture").get()));
    // The message has to name the texture element, which is what the caller passed in.
    EXPECT_NE(messages().find("empty_texture"), std::string::npos) << messages();
}

// The compile's figure rises with the work done, not with the time taken: with the rows of its
// texture files as they are decoded, each file's part its share of the texels (JPG files of
// 16 x 64 and 16 x 192 texels: the first a quarter), in steps of a 64th of a file. The files
// are two textures, or the two tiles of one texture's tile set (whose files each took an equal
// part, and before that began the texture's part again).
TEST_F(CompiledMaterials, TheFigureRisesWithTheRowsOfTheTextureFilesDecoded)
{
    // The first two files serve as separate textures, the last two as the tiles of one set. The
    // heights repeat in the same order, so both cases expect the same figures.
    const struct
    {
        const char* name;
        unsigned height;
    } files[] = {{"small", 64}, {"tall", 192}, {"tiles.1001", 64}, {"tiles.1002", 192}};
    // FreeImage is set up just for writing the files and closed again before the runtime library
    // opens them.
    FreeImage_Initialise(FALSE);
    for (const auto& file : files) {
        FIBITMAP* bitmap = FreeImage_Allocate(16, int(file.height), 24);
        ASSERT_TRUE(bitmap);
        const std::string path = (VornikTest::scratchFolder() / (std::string(file.name) + ".jpg")).string();
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), JPEG_QUALITYNORMAL)) << path;
        FreeImage_Unload(bitmap);
    }
    FreeImage_DeInitialise();
    // Three images cover the four files, since the UDIM marker in the last name stands for both
    // tile numbers.
    for (const char* name : {"small", "tall", "tiles.<UDIM>"}) {
        const std::string path = (VornikTest::scratchFolder() / (std::string(name) + ".jpg")).string();
        Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
        ASSERT_EQ(image->reset_file(path.c_str()), 0) << path;
        ASSERT_EQ(transaction->store(image.get(), (std::string(name) + "_image").c_str()), 0);
        Handle<nl::ITexture> texture(transaction->create<nl::ITexture>("Texture"));
        texture->set_image((std::string(name) + "_image").c_str());
        ASSERT_EQ(transaction->store(texture.get(), (std::string(name) + "_texture").c_str()), 0);
    }
    Handle<nl::IExpression_list> twoTextures = textureArguments("small_texture");
    // textureArguments() always names its argument "map". The second texture is therefore built in
    // a list of its own, and its expression is added to the first list under the name "second".
    Handle<const nl::IExpression_list> second = textureArguments("tall_texture");
    twoTextures->add_expression("second", Handle<const nl::IExpression>(second->get_expression("map")).get());
    const struct
    {
        const char* material;
        Handle<nl::IExpression_list> args;
    } cases[] = {{"two_maps", twoTextures}, {"textured", textureArguments("tiles.<UDIM>_texture")}};
    struct RecordedProgress final : mi::base::Interface_implement<nl::IProgress_callback>
    {
        void progress(mi::Float32 done) override { reports.push_back(done); }
        std::vector<float> reports;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        const Handle<RecordedProgress> progress(new RecordedProgress);
        ASSERT_EQ(context->set_option("progress_callback", progress.get()), 0);
        EXPECT_TRUE(compile(c.material, c.args.get())) << messages();
        ASSERT_EQ(context->set_option("progress_callback", static_cast<const mi::base::IInterface*>(nullptr)), 0);
        const std::vector<float>& reports = progress->reports;
        // Two files of 64 steps each make 128 reports at the least. The bound also makes the index
        // 63 below valid.
        ASSERT_GE(reports.size(), 128u);
        // Equal neighbours are allowed, but a figure that falls is not, as it would if the second
        // file began its part again.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        // The first file has 16 x 64 = 1024 of 4096 texels, a quarter. Its steps are 0.25 / 64
        // each, so report 64, at index 63, is exactly 0.25.
        EXPECT_EQ(reports[63], 0.25f) << "the first file's 64 steps end at a quarter";
        // The first report counts as a step from 0, so a jump at the very start would be caught
        // too.
        float step = reports.front();
        for (std::size_t i = 1; i < reports.size(); ++i)
            step = std::max(step, reports[i] - reports[i - 1]);
        // The largest step is a 64th of the tall file, 0.75 / 64 or about 0.0117, against about
        // 0.0039 for the small one. The small addition allows for rounding in the differences of
        // floats.
        EXPECT_LE(step, 0.75f / 64 + 1e-6f);
        EXPECT_EQ(reports.back(), 1.0f);
    }
}

} // namespace

namespace {

// Realistic materials of the test corpus: each compiles, distils to every target, and every
// map the program bakes either bakes or is refused with the definition named in the log.
// The compile reads a texture's rows into floats on no more threads than the process may use: under an
// affinity mask of one CPU on the calling thread alone (the threads of the process counted at
// each report of rows read).
TEST_F(CompiledMaterials, TextureReadsStartNoMoreThreadsThanTheUsableCpus)
{
    // Filled in by the helper when the affinity can be narrowed to one CPU. Otherwise the test is
    // skipped, as it could show nothing.
    cpu_set_t one;
    if (!VornikTest::narrowedAffinity(1, one))
        GTEST_SKIP() << "needs two CPUs";
    // The count of usable CPUs is read once per process: the child starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Keeps the highest thread count seen at the progress reports. Sampling there catches threads
    // that live only while rows are being read, which a count after the compile would miss.
    struct ThreadCount final : mi::base::Interface_implement<nl::IProgress_callback>
    {
        explicit ThreadCount(std::function<int()> count)
            : count(std::move(count))
        {
        }
        void progress(mi::Float32) override { most = std::max(most, count()); }
        std::function<int()> count;
        // Stays 0 if no report ever arrives. The final comparison with a count above 0 then fails,
        // so a compile without reports cannot pass.
        int most = 0;
    };
    // Runs in a child process, so the narrowed affinity does not reach the other tests. In the
    // threadsafe style the child runs this test again from its start, fixture included. Exit code
    // 2 means the texture could not be prepared, 1 that the compile failed or the thread count
    // rose above the one taken before it, and 0 success. The child leaves through _exit, which
    // skips destructors and exit handlers.
    EXPECT_EXIT(
        {
            sched_setaffinity(0, sizeof(one), &one);
            Handle<nl::IImage_api> images(neuray->get_api_component<nl::IImage_api>());
            Handle<nl::ICanvas> pixels(images->create_canvas("Color", 256, 4096));
            Handle<nl::IImage> image(transaction->create<nl::IImage>("Image"));
            Handle<nl::ITexture> texture(transaction->create<nl::ITexture>("Texture"));
            if (!image->set_from_canvas(pixels.get()) || transaction->store(image.get(), "large_image") != 0)
                _exit(2);
            texture->set_image("large_image");
            texture->set_gamma(2.2f);
            if (transaction->store(texture.get(), "large_texture") != 0)
                _exit(2);
            const Handle<ThreadCount> progress(new ThreadCount(VornikTest::processThreadCount));
            const int before = VornikTest::processThreadCount();
            context->set_option("progress_callback", progress.get());
            const bool compiled =
                Handle<const nl::ICompiled_material>(compile("textured", textureArguments("large_texture").get()))
                    .is_valid_interface();
            _exit(compiled && before > 0 && progress->most == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Adds nothing to the fixture, but gives the corpus its own suite name, so it can be selected or
// left out by a filter.
class CorpusMaterials : public CompiledMaterials {};

TEST_F(CorpusMaterials, CompileDistilAndBakeEveryTarget)
{
    // The three search roots have to be added before the modules below are loaded by name, since
    // that is where the names are resolved.
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    for (const char* root : {"/mdl/root", "/mdl/library", "/mdl/instances"})
        ASSERT_EQ(configuration->add_mdl_path((VornikTest::dataDir() + root).c_str()), 0);
    Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
    const struct {
        const char* module;
        const char* material;
    } cases[] = {
        {"::grammar::materials", "layered"}, {"::grammar::materials", "mixed"}, {"::grammar::materials", "red_plain"},
        {"::grammar::realistic", "painted"}, {"::grammar::realistic", "wrapped"}, {"::grammar::legacy", "old"},
        {"::paints::carpaint", "car_paint"}, {"::paints::procedural", "tiled_floor"}, {"::inst::graphs", "look"},
    };
    // The paths the program's map table reads (every target's, as far as the result has them).
    const char* paths[] = {
        "surface.scattering.tint", "surface.scattering.roughness", "surface.scattering.roughness_u",
        "surface.scattering.weight", "surface.scattering.base.tint", "surface.scattering.layer.tint",
        "surface.scattering.layer.roughness_u", "surface.scattering.normal", "surface.scattering.base.normal",
        "surface.scattering.base.layer.components.1.weight",
        "surface.scattering.base.layer.components.1.component.tint",
        "surface.scattering.base.layer.components.1.component.roughness_u",
        "surface.scattering.base.layer.components.0.component.weight",
        "geometry.cutout_opacity",
    };
    for (const auto& c : cases) {
        // Several cases name the same module, and loading one that is already there returns a
        // positive value. The check is therefore for not negative instead of for 0.
        ASSERT_GE(impexp->load_module(transaction.get(), c.module, context.get()), 0) << c.module << "\n" << messages();
        // Builds the database name, for example "mdl::grammar::materials::layered".
        const std::string material = "mdl" + std::string(c.module) + "::" + c.material;
        Handle<const nl::ICompiled_material> compiled = compile(material);
        ASSERT_TRUE(compiled) << material << "\n" << messages();
        for (const char* target : {"diffuse", "diffuse_glossy", "ue4"}) {
            Handle<const nl::ICompiled_material> distilled = distill(*compiled, target, 0.04f);
            ASSERT_TRUE(distilled) << material << " " << target;
            for (const char* path : paths) {
                // The list of paths covers the forms of every target, so a given result has just
                // some of them. A path that this result lacks is no failure.
                if (!Handle<const nl::IExpression>(distilled->lookup_sub_expression(path)))
                    continue;
                {
                    // Clears the log for each path, so a refusal found below belongs to this baker
                    // and not to an earlier one. The block ends the lock before logged() takes it
                    // again.
                    std::lock_guard lock(logger->mutex);
                    logger->lines.clear();
                }
                Handle<const nl::IBaker> baker(distiller->create_baker(distilled.get(), path));
                // A refusal is an accepted outcome as long as the log says what could not be
                // evaluated. A silent null fails the test.
                if (!baker) {
                    EXPECT_NE(logged().find("cannot evaluate '"), std::string::npos) << material << " " << target << " " << path
                                                                                     << "\n" << logged();
                    continue;
                }
                Handle<nl::IImage_api> images(neuray->get_api_component<nl::IImage_api>());
                // The canvas takes the pixel type the baker asks for, so colours and scalars go
                // through the same code. Just the success of the bake is checked here, not the
                // pixels, and 8 x 8 is enough for that.
                Handle<nl::ICanvas> canvas(images->create_canvas(baker->get_pixel_type(), 8, 8));
                EXPECT_EQ(baker->bake_texture(canvas.get(), 1), 0) << material << " " << target << " " << path << "\n"
                                                                   << logged();
            }
        }
    }
}

} // namespace
