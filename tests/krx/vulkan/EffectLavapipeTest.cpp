// Effects on Mesa's software device: every pass of the authored built-in effects made into a
// pipeline through the effect database, and full-screen effects drawn through an immediate
// state context against expected pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krx/Bindless.h"
#include "krx/EffectDatabase.h"
#include "krx/Material.h"
#include "krx/RenderPipeline.h"
#include "krx/ShaderCache.h"
#include "krx/ShaderReflection.h"
#include "krx/StateContext.h"
#include "krx/StaticModules.h"
#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "tests/krx/vulkan/DeviceWorkFixture.h"

namespace {

// The effect modules over the device fixture, loaded and unloaded as the program does.
class EffectLavapipeTest : public DeviceWorkLavapipeTest {
protected:
    void SetUp() override
    {
        DeviceWorkLavapipeTest::SetUp();
        for (KRXModuleEntry entry : modules)
            entry(manager, 0);
        krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &effects);
        krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states);
        krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &configs);
    }
    void TearDown() override
    {
        if (device)
            renderer->waitIdle();
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
            (*it)(manager, 1);
        DeviceWorkLavapipeTest::TearDown();
    }

    static const NimbrelEffectDescEntry& entryOf(const KRXEffect* effect)
    {
        return *static_cast<const NimbrelEffectDescEntry*>(Zelk::KRX::effectDescOf(effect).userData);
    }
    uint32_t configOf(const std::vector<KRXNimbrelShaderOption>& options) const
    {
        uint32_t id = 0;
        for (const KRXNimbrelShaderOption& option : options)
            id = configs->setOption(id, option.name.c_str(), option.value);
        return id;
    }

    // A full-screen triangle of `effect`'s first technique into a cleared W x H RGBA float target;
    // `bind` sets the effect's constants and textures on the context before the draw.
    template <typename Bind>
    std::vector<float> drawFullScreen(const char* name, uint32_t width, uint32_t height, Bind bind)
    {
        KRXEffect* effect = effects->getEffect(name);
        EXPECT_NE(effect, nullptr);
        if (!effect)
            return {};
        KRXResourceContext* c = context();
        const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
        const uint32_t target = createTexture(c, targetDesc);
        KRXCommandList* l = list();
        KRXStateContextRecord* immediate = states->createImmediate(c, l);
        beginPass(l, target, 1);
        op<void (*)(KRXStateContextRecord*, uint64_t)>(immediate, 0)(immediate, reinterpret_cast<uint64_t>(effect));
        op<void (*)(KRXStateContextRecord*, uint64_t)>(immediate, 3)(immediate,
                                                                      entryOf(effect).parsedDesc.techniques[0].tagHash);
        bind(immediate, c);
        op<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(immediate, 25)(
            immediate, 2, 3, 1, 0, 0);
        record<uint32_t>(l, 24, 3);
        const uint32_t handle = readbackTexture(l, target, width, height, 0, 0, 0x20000);
        submit();
        const std::vector<uint8_t> bytes = result(handle);
        op<void (*)(KRXStateContextRecord*)>(immediate, 28)(immediate);
        std::vector<float> texels(bytes.size() / sizeof(float));
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }
    template <typename Fn>
    static Fn op(KRXStateContextRecord* context, uint32_t slot)
    {
        return reinterpret_cast<Fn>(context->operations[slot]);
    }
    static void setConstants(KRXStateContextRecord* context, uint64_t offset, uint64_t size, const void* data)
    {
        op<void (*)(KRXStateContextRecord*, uint64_t, uint64_t, const void*)>(context, 21)(context, offset, size, data);
    }

    const KRXModuleEntry modules[9] = {krxShaderReflectionModuleEntry, krxShaderReflection2ModuleEntry,
                                       krxShaderCacheModuleEntry,      krxBatchDestroyModuleEntry,
                                       krxStateModuleEntry,            krxEffectModuleEntry,
                                       krxRenderPipelineModuleEntry,   krxMaterialModuleEntry,
                                       krxNimbrelLoaderModuleEntry};
    IKRXEffectDB* effects = nullptr;
    IKRXStateContext* states = nullptr;
    IKRXShaderConfig* configs = nullptr;
};

const char* const krxSceneEffects[] = {"oqm",           "materialx",          "ground_plane",
                                       "point_cloud",   "gaussian_splat",     "voxel_mip_generate",
                                       "voxel_visualizer", "composite",       "distant_light_shadow_trace"};

TEST_F(EffectLavapipeTest, EveryPassOfTheAuthoredEffectsBecomesAPipelineThroughTheDatabase)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    uint32_t passes = 0, effectCount = 0;
    for (std::string_view view : KRXNimbrelEffectDescLoaderModule::builtinEffectNames()) {
        const std::string name(view);
        if (std::find(std::begin(krxSceneEffects), std::end(krxSceneEffects), name) != std::end(krxSceneEffects))
            continue;
        SCOPED_TRACE(name);
        KRXEffect* effect = effects->getEffect(name.c_str());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effects->getEffect(name.c_str()), effect);
        ++effectCount;
        for (const KRXNimbrelTechniqueDesc& technique : entryOf(effect).parsedDesc.techniques) {
            for (const KRXNimbrelPassDesc& pass : technique.passes) {
                const bool slang = std::any_of(pass.stages.begin(), pass.stages.end(), [](const auto& stage) {
                    return stage.language == KRXNimbrelShadingLanguage_Slang;
                });
                if (slang) // refused by design: no Slang compiler here
                    continue;
                uint32_t count = 0;
                KRXRenderPipeline** pipelines = nullptr;
                effect->getPipelineVariant(effect, configOf(pass.enableIfOptions), 0, technique.tagHash, 0, c, &count,
                                           &pipelines);
                ASSERT_EQ(count, 1u) << technique.tag << (sink.messages.empty() ? "" : " " + sink.messages.back().text);
                ASSERT_NE(pipelines[0], nullptr);
                EXPECT_NE(pipelines[0]->handle, 0u);
                ++passes;
            }
        }
    }
    EXPECT_EQ(effectCount, 26u);
    submit(); // the device creates every pipeline
    expectNoErrors();
    EXPECT_GE(passes, 26u);
}

TEST_F(EffectLavapipeTest, ClearWritesItsPushConstantColourToEveryPixel)
{
    KRX_REQUIRE_DEVICE();
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::vector<float> texels = drawFullScreen("clear", 4, 3, [&](KRXStateContextRecord* context, auto*) {
        setConstants(context, 0, sizeof colour, colour);
    });
    ASSERT_EQ(texels.size(), 4u * 3u * 4u);
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(texels[i], colour[i % 4]) << i;
    expectNoErrors();
}

} // namespace
