/*
 * Attaches textures and images to the parameters of one material instance and inspects the
 * function calls that this puts behind its arguments. A texture parameter holds the texture's
 * database name directly, while colour, float and normal parameters are fed by a sampling call.
 * The tests follow such a chain by reading an argument, turning the call it names into an instance
 * and reading that one's arguments in turn. Tiling and flip settings are written into calls of the
 * chain, so they can be set only while a suitable texture is attached.
 */
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/IRayContext.h"
#include "mdl/sdk/Image.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/MaterialDefinitionMgr.h"
#include "mdl/sdk/MaterialInstance.h"
#include "mdl/sdk/MaterialInstanceMgr.h"
#include "mdl/sdk/MaterialInstanceProxy.h"
#include "mdl/sdk/ParametersController.h"
#include "mdl/sdk/Texture.h"
#include "mdl/sdk/TransactionGuard.h"
#include "tests/mdl/sdk/InstanceTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace Zelk::IRay;

// An instance of ::inst::textured::painted, whose parameters cover a texture, a colour, a
// float, a normal vector, a uniform float and an int.
class MaterialTextureTest : public InstanceFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // asked for here before the context is used.
        InstanceFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        auto* sdk = static_cast<IRayContext*>(context);
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            sdk->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        {
            // The transaction is confined to this block, so the guard is gone before the managers
            // below look up the loaded definition.
            const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
            // Negative results are failures; zero and above mean that the module is available.
            ASSERT_GE(impexp->load_module(transaction.get(), "::inst::textured"), 0);
        }
        const auto definition = MaterialDefinitionMgr(context).getMaterialDefinition("mdl::inst::textured::painted");
        ASSERT_TRUE(definition);
        proxy = context->getMaterialInstanceMgr()->createMaterialInstance("painted_under_test", definition);
        ASSERT_TRUE(proxy && proxy->getMaterialInstance());
        // A plain pointer for short access in the tests. The proxy it came from is kept in the
        // fixture beside it.
        instance = proxy->getMaterialInstance().get();
        texture = Texture::create(context, std::make_shared<Image>(context, "painted_image"));
        ASSERT_TRUE(texture);
    }

    // The text of an argument of the instance, or of a call an argument names.
    static std::string argument(const MaterialInstance& of, const std::string& name)
    {
        std::shared_ptr<Data> value;
        return of.getParameterValue(name, value) && value ? value->toString() : "<none>";
    }
    // One step along a chain: gives the instance behind an argument, or null when the parameter is
    // unknown or its value is not a call. Tests assert on the result before taking the next step.
    std::shared_ptr<MaterialInstance> callOf(const MaterialInstance& of, const std::string& name) const
    {
        std::shared_ptr<Data> value;
        const auto call = of.getParameterValue(name, value) ? std::dynamic_pointer_cast<MDLCall>(value) : nullptr;
        return call ? call->toMaterialInstance(context) : nullptr;
    }

    std::shared_ptr<MaterialInstanceProxy> proxy;
    MaterialInstance* instance = nullptr;
    std::shared_ptr<Texture> texture;
};

// Comparing whole maps also catches a parameter that is missing or unexpected. "roughness" and
// "gain" are both floats, but the uniform "gain" cannot be fed by a texture.
TEST_F(MaterialTextureTest, WhichParametersTakeATexture)
{
    std::map<std::string, bool> attachable;
    for (const auto& parameter : instance->getParametersController()->getParameterTable())
        attachable[parameter->name] = parameter->canAttachTexture(context);
    const std::map<std::string, bool> expected{{"pattern", true}, {"base", true}, {"roughness", true},
                                               {"bump", true},    {"gain", false}, {"count", false}};
    EXPECT_EQ(attachable, expected);
}

TEST_F(MaterialTextureTest, TextureParameterTakesTheTextureItself)
{
    // Both refusals come first, while nothing is attached: an empty texture and an unknown
    // parameter name.
    EXPECT_FALSE(instance->setTexture("pattern", nullptr));
    EXPECT_FALSE(instance->setTexture("no_such_parameter", texture));
    ASSERT_TRUE(instance->setTexture("pattern", texture));
    EXPECT_EQ(instance->getTexture("pattern"), texture);
    EXPECT_EQ(argument(*instance, "pattern"), texture->getDBName());
    // No usage and no gamma annotation: linear.
    EXPECT_FLOAT_EQ(texture->getGamma(), 1.0f);
    EXPECT_FALSE(instance->canSetTiling()) << "a texture parameter needs no mapping calls";

    // Setting another value drops the attachment; an empty texture leaves one in place.
    ASSERT_TRUE(instance->setTexture("pattern", texture));
    EXPECT_FALSE(instance->setTexture("pattern", nullptr));
    EXPECT_EQ(instance->getTexture("pattern"), texture);
    // Clearing succeeds whether or not something was attached, as the last line shows with a name
    // that never had a texture.
    EXPECT_TRUE(instance->clearAttachment("pattern"));
    EXPECT_FALSE(instance->getTexture("pattern"));
    EXPECT_TRUE(instance->clearAttachment("never_attached"));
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
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The opening parenthesis ends the function's name and leaves the parameter types open.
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

    // The scale applies to all three axes: 1 times 2 gives 2 for each.
    instance->setTilingScale(2.0f);
    EXPECT_EQ(scaling(), "2;2;2");
    // The values per axis are remembered but not yet used. Once the switch below is on they are
    // multiplied by the scale: 2 * 1, 2 * 3 and 2 * 0.5 give 2, 6 and 1.
    instance->setTiling(1.0f, 3.0f, 0.5f);
    EXPECT_EQ(scaling(), "2;2;2") << "per-axis tiling is off";
    instance->setTilingPerAxis(true);
    EXPECT_EQ(scaling(), "2;6;1");
    float x = 0, y = 0, z = 0;
    // Reads back the values per axis as they were set, without the scale of 2.
    instance->getTiling(x, y, z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1.0f, 3.0f, 0.5f}));

    // Detaching drops the chain's record: the settings have nowhere to go any more.
    EXPECT_TRUE(instance->clearAttachment("base"));
    EXPECT_FALSE(instance->getTexture("base"));
    EXPECT_FALSE(instance->canSetTiling());
}

// A normal parameter is sampled directly by a normal texture function, with no field getter in
// between, and that function has the flip arguments file textures lack.
TEST_F(MaterialTextureTest, NormalParameterGetsFlipSettings)
{
    ASSERT_TRUE(instance->setTexture("bump", texture));
    const auto sampler = callOf(*instance, "bump");
    ASSERT_TRUE(sampler);
    EXPECT_EQ(sampler->getDefinitionDBName().rfind("mdl::base::tangent_space_normal_texture(", 0), 0u)
        << sampler->getDefinitionDBName();
    EXPECT_FLOAT_EQ(texture->getGamma(), 1.0f);
    EXPECT_TRUE(instance->canSetFlipU());
    EXPECT_TRUE(instance->canSetFlipV());
    // The two flips start out different. Each is then set to its opposite, so a setter that did
    // nothing would be noticed.
    EXPECT_EQ(argument(*sampler, "flip_tangent_u"), "false");
    EXPECT_EQ(argument(*sampler, "flip_tangent_v"), "true");
    // The log may already hold such warnings, so the count is compared before and after instead of
    // being expected to be zero.
    const long warningsBefore = logged("Unable to set the FlipU parameter value");
    instance->setFlipU(true);
    instance->setFlipV(false);
    // The call is looked up again because the earlier wrapper keeps the values it has already
    // read.
    const auto reread = callOf(*instance, "bump");
    EXPECT_EQ(argument(*reread, "flip_tangent_u"), "true");
    EXPECT_EQ(argument(*reread, "flip_tangent_v"), "false");
    EXPECT_EQ(logged("Unable to set the FlipU parameter value"), warningsBefore);
}

TEST_F(MaterialTextureTest, SetImageReusesTheAttachedTexture)
{
    const auto image = std::make_shared<Image>(context, "painted_other_image");
    EXPECT_FALSE(instance->setImage("base", nullptr));
    // The refusal must leave no half-made attachment behind, which the next line checks.
    EXPECT_FALSE(instance->setImage("count", image)) << "no sampling function yields an int";
    EXPECT_FALSE(instance->getTexture("count"));
    // Nothing is attached to "roughness" yet, so a texture is made around the image.
    ASSERT_TRUE(instance->setImage("roughness", image));
    const auto made = instance->getTexture("roughness");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getImage(), image);
    ASSERT_TRUE(instance->setTexture("base", texture));
    // "base" already has a texture, so that same object stays attached and only its image is
    // exchanged.
    ASSERT_TRUE(instance->setImage("base", image));
    EXPECT_EQ(instance->getTexture("base"), texture);
    EXPECT_EQ(texture->getImage(), image);
}

} // namespace
