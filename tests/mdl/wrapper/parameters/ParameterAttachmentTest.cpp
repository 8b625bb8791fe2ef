/*
 * Runs tables of cases through the code that picks a texture attachment for a parameter type and a
 * gamma mode for a texture usage. These tables need no running renderer, so the attachment lookups
 * get a null context. The sampler material test is the exception: it starts a runtime, creates two
 * materials from one definition and looks them up again by name in the material instance manager.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/parameters/ParameterAttachment.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Zelk::IRay;

TEST(ParameterAttachmentTest, AttachmentPerParameterType)
{
    const std::shared_ptr<MDLTypeBase> texture = MDLTypeTextureReference::create(0);
    using Check = std::function<bool(const ParameterAttachment*)>;
    // The cast result is a pointer, which std::function turns into a bool. A null attachment casts
    // to null, so a missing attachment fails this check instead of crashing it.
    const auto isFile = [](const ParameterAttachment* a) { return dynamic_cast<const ParameterAttachmentFileTexture*>(a); };
    const auto isNormal = [](const ParameterAttachment* a) {
        return dynamic_cast<const ParameterAttachmentNVIDIATangentSpaceNormalTexture*>(a);
    };
    const auto isNone = [](const ParameterAttachment* a) { return a == nullptr; };
    struct Case { std::shared_ptr<MDLTypeBase> parameter; Check check; };
    // Both the element type and the size of a vector count: three floats take the normal map
    // attachment, while two floats or three ints get none.
    const Case cases[] = {
        {MDLTypeColor::create(), isFile},
        {std::make_shared<MDLTypeFloat>(), isFile},
        {MDLTypeTextureReference::create(2), isFile},
        {MDLTypeVector::createFloat(3), isNormal},
        {MDLTypeVector::createFloat(2), isNone},
        {MDLTypeVector::createInt(3), isNone},
        {std::make_shared<MDLTypeInteger>(), isNone},
    };
    for (const Case& c : cases) {
        const auto attachment = ParameterAttachment::findAttachment(nullptr, c.parameter, texture);
        EXPECT_TRUE(c.check(attachment.get())) << c.parameter->getName();
    }
    // Only textures are attached.
    EXPECT_FALSE(ParameterAttachment::findAttachment(nullptr, MDLTypeColor::create(), MDLTypeColor::create()));

    // The file texture leaves the gamma open, while the normal map asks for 1.0, so its values are
    // read as linear data.
    EXPECT_EQ(ParameterAttachmentFileTexture(nullptr).getTextureGamma(), std::nullopt);
    EXPECT_EQ(ParameterAttachmentNVIDIATangentSpaceNormalTexture(nullptr).getTextureGamma(), std::optional(1.0f));
}

TEST(ParameterAttachmentTest, GammaModeFromUsage)
{
    struct Case { int code; const char* usage; int mode; };
    // Code 3 is resolved from the usage text, and the other codes listed come back unchanged, even
    // 7. A colour word may sit inside a longer name in any case, as in "base_Color_tint", but
    // "specular" has to be the whole text: "specular_weight" gives 2, as does an empty usage.
    const Case cases[] = {
        {3, "base_Color_tint", 1}, {3, "Diffuse", 1}, {3, "emissive", 1}, {3, "specular", 1},
        {3, "specular_weight", 2}, {3, "roughness", 2}, {3, "", 2},
        {0, "color", 0}, {1, "roughness", 1}, {2, "color", 2}, {7, "color", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureGammaMode(c.code, c.usage), c.mode) << c.code << " " << c.usage;
}

TEST(ParameterAttachmentTest, SamplerMaterialsAreNumberedOnce)
{
    VornikTest::StartedWrapperRuntime runtime;
    ASSERT_TRUE(runtime.started());
    Context* context = runtime.context();
    const ParameterAttachmentFileTexture attachment(context);
    // The definition is passed on below, and a null one yields no material, so the test stops here
    // if it did not load.
    ASSERT_TRUE(attachment.definition);

    EXPECT_FALSE(ParameterAttachment::createTextureSamplerMaterial(context, nullptr));
    const auto first = ParameterAttachment::createTextureSamplerMaterial(context, attachment.definition);
    const auto second = ParameterAttachment::createTextureSamplerMaterial(context, attachment.definition);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // Names follow one process-wide counter: find the pair that was just registered.
    const auto manager = context->getMaterialInstanceMgr();
    // Other tests in the same process may already have used up numbers, so the start is searched
    // for, not assumed. If the first material is found at 4, the second has to be at 5.
    int found = -1;
    for (int n = 0; n < 1000 && found < 0; ++n)
        if (manager->getMaterialInstanceProxy("texture_sampler_material_mdl::base::file_texture_" + std::to_string(n)) == first)
            found = n;
    ASSERT_GE(found, 0);
    EXPECT_EQ(manager->getMaterialInstanceProxy("texture_sampler_material_mdl::base::file_texture_" + std::to_string(found + 1)),
              second);
}

TEST(ParameterAttachmentTest, WhichParametersTakeATexture)
{
    struct Case { std::shared_ptr<MDLTypeBase> type; bool attachable; };
    // Uniform matters for a colour but not for a texture reference: the uniform colour is refused
    // and the uniform texture accepted. A parameter without a type is refused too.
    const Case cases[] = {
        {MDLTypeTextureReference::create(0), true},
        {MDLTypeTextureReference::create(1, MDLTypeBase::Uniform), true},
        {MDLTypeColor::create(), true},
        {MDLTypeColor::create(MDLTypeBase::Uniform), false},
        {std::make_shared<MDLTypeFloat>(MDLTypeBase::Varying), true},
        {MDLTypeVector::createFloat(3), true},
        {MDLTypeVector::createFloat(2), false},
        {std::make_shared<MDLTypeInteger>(), false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        const ElementParameter parameter("p", c.type);
        // The failure message has to check the type first, because the last case has none to ask
        // for a name.
        EXPECT_EQ(parameter.canAttachTexture(nullptr), c.attachable) << (c.type ? c.type->getName() : "<no type>");
    }
}
