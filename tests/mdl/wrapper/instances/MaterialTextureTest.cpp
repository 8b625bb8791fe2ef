/*
 * Attaches textures to material parameters and inspects the calls the instance builds for them. A
 * texture parameter takes the texture as its argument; a colour, float or normal parameter gets a
 * sampling call instead, and tiling and flip settings are written into that chain. The parameter's
 * usage or its gamma annotation decides the gamma the texture receives. A clone has to rebuild the
 * chains around texture elements of its own. Both fixtures load their MDL module before a
 * definition is looked up, and the tests follow a chain by reading call arguments through newly
 * made wrappers.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "tests/mdl/wrapper/InstanceTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

namespace {

using namespace Zelk::IRay;

// An instance of ::inst::textured::painted, whose parameters cover a texture, a colour, a
// float, a normal vector, a uniform float and an int.
class MaterialTextureTest : public InstanceFixture
{
protected:
    // The steps depend on each other: the base fixture supplies the context, the module must be
    // loaded before its definition can be found, and the instance is made from that definition.
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked here before context is used.
        ASSERT_FALSE(HasFatalFailure());
        auto* sdk = static_cast<IRayContext*>(context);
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            sdk->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        {
            // The guard ends with the inner block, before the definition lookup.
            const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
            ASSERT_GE(impexp->load_module(transaction.get(), "::inst::textured"), 0);
        }
        const auto definition = MaterialDefinitionMgr(context).getMaterialDefinition("mdl::inst::textured::painted");
        ASSERT_TRUE(definition);
        proxy = context->getMaterialInstanceMgr()->createMaterialInstance("painted_under_test", definition);
        ASSERT_TRUE(proxy && proxy->getMaterialInstance());
        instance = proxy->getMaterialInstance().get();
        texture = Texture::create(context, std::make_shared<Image>(context, "painted_image"));
        ASSERT_TRUE(texture);
    }

    // The text of an argument of the instance, or of a call an argument names.
    static std::string argument(const MaterialInstance& of, const std::string& name)
    {
        const std::shared_ptr<Data> value = of.getParameterValue(name);
        return value ? value->toString() : "<none>";
    }
    // Follows one link of a call chain. The result is null when the argument is absent, is not a
    // call or names nothing that can be wrapped, so check it before taking the next link.
    std::shared_ptr<MaterialInstance> callOf(const MaterialInstance& of, const std::string& name) const
    {
        const auto call = std::dynamic_pointer_cast<MDLCall>(of.getParameterValue(name));
        return call ? call->toMaterialInstance(context) : nullptr;
    }

    std::shared_ptr<MaterialInstanceProxy> proxy;
    // Not owned; valid as long as proxy keeps holding the same instance.
    MaterialInstance* instance = nullptr;
    std::shared_ptr<Texture> texture;
};

TEST_F(MaterialTextureTest, WhichParametersTakeATexture)
{
    std::map<std::string, bool> attachable;
    for (const auto& parameter : instance->getParametersController()->getParameterTable())
        attachable[parameter->getName()] = parameter->canAttachTexture(context);
    const std::map<std::string, bool> expected{{"pattern", true}, {"base", true}, {"roughness", true},
                                               {"bump", true},    {"gain", false}, {"count", false}};
    // Comparing whole maps also catches a parameter that is missing or added. The two that take no
    // texture are the uniform float and the int.
    EXPECT_EQ(attachable, expected);
}

TEST_F(MaterialTextureTest, TextureParameterTakesTheTextureItself)
{
    EXPECT_FALSE(instance->setTexture("pattern", nullptr));
    EXPECT_FALSE(instance->setTexture("no_such_parameter", texture));
    // Neither of the two refused calls may leave an attachment behind.
    EXPECT_FALSE(instance->holdsResources());
    ASSERT_TRUE(instance->setTexture("pattern", texture));
    EXPECT_EQ(instance->getTexture("pattern"), texture);
    EXPECT_TRUE(instance->holdsResources()) << "an export that lets its calls go keeps this one";
    // The argument is the texture's database name itself, with no call in between.
    EXPECT_EQ(argument(*instance, "pattern"), texture->getDBName());
    // No usage and no gamma annotation: linear.
    EXPECT_FLOAT_EQ(texture->getGamma(), 1.0f);
    EXPECT_FALSE(instance->canSetTiling()) << "a texture parameter needs no mapping calls";

    // Setting another value drops the attachment; an empty texture leaves one in place.
    ASSERT_TRUE(instance->setTexture("pattern", texture));
    EXPECT_FALSE(instance->setTexture("pattern", nullptr));
    EXPECT_EQ(instance->getTexture("pattern"), texture);
    instance->clearAttachment("pattern");
    EXPECT_FALSE(instance->getTexture("pattern"));
    EXPECT_FALSE(instance->holdsResources());
    // Clearing a name with nothing attached has no result to look at; getting past this line is
    // the check.
    instance->clearAttachment("never_attached");
}

TEST_F(MaterialTextureTest, ColourParameterIsFedThroughTheSamplingChain)
{
    ASSERT_TRUE(instance->setTexture("base", texture)) << ::testing::PrintToString(runtime.log->texts());
    EXPECT_EQ(instance->getTexture("base"), texture);
    EXPECT_FLOAT_EQ(texture->getGamma(), 2.2f) << "a colour usage asks for sRGB";
    // The colour comes from the field getter over file_texture, whose uvw input is a
    // transform_coordinate over rotation_translation_scale.
    const auto getter = callOf(*instance, "base");
    ASSERT_TRUE(getter);
    const auto sampler = callOf(*getter, "s");
    ASSERT_TRUE(sampler);
    // The comparison stops at the opening bracket, so the test does not depend on the parameter
    // list of the overload.
    EXPECT_EQ(sampler->getDefinitionDBName().rfind("mdl::base::file_texture(", 0), 0u) << sampler->getDefinitionDBName();
    EXPECT_EQ(argument(*sampler, "texture"), texture->getDBName());
    const auto transform = callOf(*sampler, "uvw");
    ASSERT_TRUE(transform);
    ASSERT_TRUE(callOf(*transform, "transform"));
    // Wrappers read their values once: look the scaling call up afresh.
    const auto scaling = [&] { return argument(*callOf(*transform, "transform"), "scaling"); };

    // A fresh instance attaches with uniform tiling 1; file textures have no flip settings.
    EXPECT_EQ(scaling(), "1;1;1");
    EXPECT_TRUE(instance->canSetTiling());
    EXPECT_FALSE(instance->canSetFlipU());
    EXPECT_FALSE(instance->canSetFlipV());

    instance->setTilingScale(2.0f);
    EXPECT_EQ(scaling(), "2;2;2");
    instance->setTiling(1.0f, 3.0f, 0.5f);
    // The three factors are stored all the same and take effect once per-axis tiling is switched
    // on, without being set again.
    EXPECT_EQ(scaling(), "2;2;2") << "per-axis tiling is off";
    instance->setTilingPerAxis(true);
    // An axis gets scale times factor: 2 * 1 = 2, 2 * 3 = 6 and 2 * 0.5 = 1.
    EXPECT_EQ(scaling(), "2;6;1");
    float x = 0, y = 0, z = 0;
    // The getter gives the factors as they were set, without the scale multiplied in.
    instance->getTiling(x, y, z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1.0f, 3.0f, 0.5f}));

    // Detaching drops the chain's record: the settings have nowhere to go any more.
    instance->clearAttachment("base");
    EXPECT_FALSE(instance->getTexture("base"));
    EXPECT_FALSE(instance->canSetTiling());
}

TEST_F(MaterialTextureTest, NormalParameterGetsFlipSettings)
{
    ASSERT_TRUE(instance->setTexture("bump", texture));
    const auto sampler = callOf(*instance, "bump");
    ASSERT_TRUE(sampler);
    EXPECT_EQ(sampler->getDefinitionDBName().rfind("mdl::base::tangent_space_normal_texture(", 0), 0u)
        << sampler->getDefinitionDBName();
    // A normal parameter gets linear gamma, where the colour parameter got 2.2.
    EXPECT_FLOAT_EQ(texture->getGamma(), 1.0f);
    EXPECT_TRUE(instance->canSetFlipU());
    EXPECT_TRUE(instance->canSetFlipV());
    // The sampler starts with u unflipped and v flipped. The test then sets the opposite of both,
    // so a setter that did nothing would be noticed.
    EXPECT_EQ(argument(*sampler, "flip_tangent_u"), "false");
    EXPECT_EQ(argument(*sampler, "flip_tangent_v"), "true");
    // Counted beforehand because the log may already hold such a warning; an increase is what
    // would tell of a failed write.
    const long warningsBefore = logged("Unable to set the FlipU parameter value");
    instance->setFlipU(true);
    instance->setFlipV(false);
    // A new wrapper is needed here, since sampler had read its values before the setters ran.
    const auto reread = callOf(*instance, "bump");
    EXPECT_EQ(argument(*reread, "flip_tangent_u"), "true");
    EXPECT_EQ(argument(*reread, "flip_tangent_v"), "false");
    EXPECT_EQ(logged("Unable to set the FlipU parameter value"), warningsBefore);
}

TEST_F(MaterialTextureTest, SetImageReusesTheAttachedTexture)
{
    const auto image = std::make_shared<Image>(context, "painted_other_image");
    EXPECT_FALSE(instance->setImage("base", nullptr));
    EXPECT_FALSE(instance->setImage("count", image)) << "no sampling function yields an int";
    // The refusal must leave no texture attached to the parameter.
    EXPECT_FALSE(instance->getTexture("count"));
    ASSERT_TRUE(instance->setImage("roughness", image));
    // Nothing was attached to roughness before, so setImage had to supply a texture around the
    // image.
    const auto made = instance->getTexture("roughness");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getImage(), image);
    ASSERT_TRUE(instance->setTexture("base", texture));
    ASSERT_TRUE(instance->setImage("base", image));
    // With a texture already attached, just its image is exchanged, so other holders of that
    // texture see the new image too.
    EXPECT_EQ(instance->getTexture("base"), texture);
    EXPECT_EQ(texture->getImage(), image);
}

TEST_F(MaterialTextureTest, CloneCopiesArgumentsAndAttachedTextures)
{
    // A texture held as a plain argument, not attached.
    const auto held = Texture::create(context, std::make_shared<Image>(context, "painted_held_image"));
    ASSERT_TRUE(held);
    // Set as a value and not through setTexture, so there is no attachment for getTexture to
    // report.
    ASSERT_TRUE(instance->setParameterValue(
        "pattern", std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(0, 0), held->getDBName())));
    ASSERT_TRUE(instance->setParameterValue("gain", MDLFloat::create(2.0f)));
    // A gamma of its own survives the copy; the usage would have asked for 2.2.
    ASSERT_TRUE(texture->setGamma(1.8f));
    ASSERT_TRUE(instance->setTexture("base", texture));
    const auto imageless = Texture::create(context);
    // A texture without an image can be attached as well, and cloning has to cope with it.
    ASSERT_TRUE(instance->setTexture("bump", imageless));
    instance->setFlipU(true);
    instance->setFlipV(false);
    // After these three calls the source has scale 3, per-axis tiling on and factors 1, 2 and 4.
    // The clone takes over just the scale.
    instance->setTilingScale(3.0f);
    instance->setTilingPerAxis(true);
    instance->setTiling(1.0f, 2.0f, 4.0f);

    const auto clone = instance->clone();
    ASSERT_TRUE(clone && clone->getParametersController()) << ::testing::PrintToString(runtime.log->texts());
    // Without a given name the clone's name is built from the source's, and whatever follows
    // _clone is left open.
    EXPECT_EQ(clone->getDBName().rfind(instance->getDBName() + "_clone", 0), 0u) << clone->getDBName();
    EXPECT_TRUE(clone->ownsElement());
    EXPECT_EQ(clone->getDefinitionDBName(), instance->getDefinitionDBName());
    EXPECT_EQ(argument(*clone, "gain"), "2");
    // A plain texture argument is copied by name: the clone refers to the very same held texture,
    // and there too it does not count as an attachment.
    EXPECT_EQ(argument(*clone, "pattern"), held->getDBName());
    EXPECT_FALSE(clone->getTexture("pattern"));

    // Attached textures are new texture elements over the same image, with the same gamma.
    const auto copied = clone->getTexture("base");
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, texture);
    EXPECT_NE(copied->getDBName(), texture->getDBName());
    EXPECT_EQ(copied->getImage(), texture->getImage());
    EXPECT_FLOAT_EQ(copied->getGamma(), 1.8f);
    const auto sampler = callOf(*callOf(*clone, "base"), "s");
    ASSERT_TRUE(sampler);
    // The clone's chain has to name the copy. If it still named the source's texture, a change to
    // that texture would show in both materials.
    EXPECT_EQ(argument(*sampler, "texture"), copied->getDBName());
    const auto bump = clone->getTexture("bump");
    ASSERT_TRUE(bump);
    // The missing image does not lead to sharing: this attachment also gets a texture element of
    // its own.
    EXPECT_NE(bump, imageless);
    EXPECT_FALSE(bump->getImage());

    // FlipU, FlipV and the tiling scale come along; per-axis tiling does not.
    EXPECT_TRUE(clone->isFlipU());
    EXPECT_FALSE(clone->isFlipV());
    EXPECT_FLOAT_EQ(clone->getTilingScale(), 3.0f);
    EXPECT_FALSE(clone->isTilingPerAxis());
    float x = 0, y = 0, z = 0;
    clone->getTiling(x, y, z);
    // The factors 1, 2 and 4 stayed with the source; the clone's are 1 on each axis.
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    const auto transform = callOf(*sampler, "uvw");
    ASSERT_TRUE(transform);
    // Scale 3 with per-axis tiling off gives 3 on each axis. Had the source's factors come along
    // and been in force, this would read 3;6;12.
    EXPECT_EQ(argument(*callOf(*transform, "transform"), "scaling"), "3;3;3");
    const auto bumpSampler = callOf(*clone, "bump");
    ASSERT_TRUE(bumpSampler);
    // The flags checked above are not enough: the values must also have been written into the
    // arguments of the clone's own sampler.
    EXPECT_EQ(argument(*bumpSampler, "flip_tangent_u"), "true");
    EXPECT_EQ(argument(*bumpSampler, "flip_tangent_v"), "false");

    // The source keeps its own; a given name is used as it is.
    EXPECT_EQ(instance->getTexture("base"), texture);
    EXPECT_EQ(instance->getTexture("bump"), imageless);
    const auto named = instance->clone("painted_named_clone");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->getDBName(), "painted_named_clone");
    EXPECT_EQ(argument(*named, "gain"), "2");
}

// Instances of ::inst::gamma::marked, whose parameters carry gamma annotations.
class GammaAnnotationTest : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        auto* sdk = static_cast<IRayContext*>(context);
        // The search path comes before load_module, so that modules under it can be resolved while
        // ::inst::gamma loads.
        ASSERT_EQ(sdk->getMdlConfiguration()->add_mdl_path((VornikTest::dataDir() + "/../../resources/view3d/iray").c_str()), 0);
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            sdk->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
        ASSERT_GE(impexp->load_module(transaction.get(), "::inst::gamma"), 0) << ::testing::PrintToString(runtime.log->texts());
    }
};

TEST_F(GammaAnnotationTest, AnnotationDecidesTheGammaOfAnAttachedTexture)
{
    const auto definition = MaterialDefinitionMgr(context).getMaterialDefinition("mdl::inst::gamma::marked");
    ASSERT_TRUE(definition);
    // parameter, gamma code of its annotation, gamma the attached texture gets
    const std::vector<std::tuple<std::string, int, float>> cases{
        {"srgb_map", 1, 2.2f},   {"default_map", 0, 0.0f},
        {"linear_tint", 2, 1.0f}, // a colour usage would have asked for sRGB
        {"srgb_level", 1, 2.2f},  // a float would have been linear
        {"usage_tint", 3, 2.2f},  // no annotation: the usage decides
    };
    // A row works on a material and a texture of its own, so a gamma set for one parameter cannot
    // influence the next.
    for (const auto& [parameter, code, gamma] : cases) {
        const auto proxy = context->getMaterialInstanceMgr()->createMaterialInstance("marked_" + parameter, definition);
        ASSERT_TRUE(proxy && proxy->getMaterialInstance());
        // The reference stays valid through the loop body because proxy holds the instance.
        MaterialInstance& marked = *proxy->getMaterialInstance();
        const auto entry = marked.getParametersController()->getParameterByName(parameter);
        ASSERT_TRUE(entry) << parameter;
        EXPECT_EQ(entry->getGammaType(), code) << parameter;
        const auto attached = Texture::create(context, std::make_shared<Image>(context, "marked_image_" + parameter));
        ASSERT_TRUE(marked.setTexture(parameter, attached)) << parameter;
        // Attaching is what writes the gamma into the texture. linear_tint ends at 1 and
        // srgb_level at 2.2 because the annotation wins over the usage; usage_tint has none and
        // gets the 2.2 its usage asks for.
        EXPECT_FLOAT_EQ(attached->getGamma(), gamma) << parameter;
        // The clone's copy has the same gamma, whatever the annotation would give it.
        ASSERT_TRUE(attached->setGamma(1.5f));
        // 1.5 is none of the gammas in the table, so a clone that worked the value out again from
        // annotation or usage would fail below. Since attaching sets a gamma, the copied value has
        // to win over that one.
        const auto clone = marked.clone();
        ASSERT_TRUE(clone && clone->getTexture(parameter)) << parameter;
        EXPECT_FLOAT_EQ(clone->getTexture(parameter)->getGamma(), 1.5f) << parameter;
    }
}

} // namespace
