// Effects on Mesa's software device: every pass of the authored built-in effects made into a
// pipeline through the effect database, and full-screen effects drawn through an immediate
// state context against expected pixels.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krx/resources/Bindless.h"
#include "krx/formats/SmallFloats.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/effects/Material.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/states/StateContext.h"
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
        if (folderLoader) {
            effects->releaseAll(); // its effects go before their descriptions
            const IKRXEffectDescLoader* listener = folderLoader->getEffectDescLoader(folderLoader->context);
            manager->removeListener("IKRXEffectDescLoader", sizeof *listener, listener);
            loaderFactory->destroyLoader(manager, folderLoader);
            std::filesystem::remove_all(folder);
        }
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
            (*it)(manager, 1);
        DeviceWorkLavapipeTest::TearDown();
    }

    // A loader over a folder of its own, holding NAME.toml: `tables`, then one pass drawing a
    // full-screen triangle with `pixelShader`; asked by the database before the default loader
    // until the test ends.
    void addEffectFile(const std::string& name, const std::string& tables, const std::string& pixelShader)
    {
        const std::string text = tables + "[[technique.pass]]\n"
                                          "vs.source = '''\n"
                                          "const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
                                          "void main() { gl_Position = vec4(positions[gl_VertexIndex], 0.0, 1.0); }\n"
                                          "'''\n"
                                          "ps.source = '''\n" +
                                 pixelShader +
                                 "'''\n"
                                 "states.PrimitiveTopology = \"TriangleList\"\n"
                                 "states.CullMode = \"None\"\n";
        folder = std::filesystem::temp_directory_path() / ("krx_effect_" + name);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".toml")) << text;
        krxRequest(manager, "IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &loaderFactory);
        const std::string path = folder.string();
        const char* const paths[] = {path.c_str()};
        const KRXNimbrelEffectDescLoaderSettings settings{1, paths, 0, nullptr, 0, nullptr};
        folderLoader = loaderFactory->createLoader(manager, &settings);
        const IKRXEffectDescLoader* listener = folderLoader->getEffectDescLoader(folderLoader->context);
        manager->addListener("IKRXEffectDescLoader", sizeof *listener, listener);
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

    // `vertexCount` vertices of the technique tagged `tag` (the first technique for null) of
    // `effect` into a cleared W x H RGBA float target; `bind` sets the effect's constants and
    // resources on the context before the draw.
    template <typename Bind>
    std::vector<float> drawEffect(const char* name, const char* tag, uint32_t vertexCount, uint32_t width,
                                  uint32_t height, Bind bind)
    {
        KRXEffect* effect = effects->getEffect(name);
        EXPECT_NE(effect, nullptr);
        if (!effect)
            return {};
        uint64_t techniqueHash = entryOf(effect).parsedDesc.techniques[0].tagHash;
        for (const KRXNimbrelTechniqueDesc& technique : entryOf(effect).parsedDesc.techniques)
            if (tag && technique.tag == tag)
                techniqueHash = technique.tagHash;
        KRXResourceContext* c = context();
        const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
        const uint32_t target = createTexture(c, targetDesc);
        KRXCommandList* l = list();
        KRXStateContextRecord* immediate = states->createImmediate(c, l);
        beginPass(l, target, 1);
        op<void (*)(KRXStateContextRecord*, uint64_t)>(immediate, 0)(immediate, reinterpret_cast<uint64_t>(effect));
        op<void (*)(KRXStateContextRecord*, uint64_t)>(immediate, 3)(immediate, techniqueHash);
        bind(immediate, c);
        op<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(immediate, 25)(
            immediate, 2, vertexCount, 1, 0, 0);
        record<uint32_t>(l, 24, 3);
        const uint32_t handle = readbackTexture(l, target, width, height, 0, 0, 0x20000);
        submit();
        const std::vector<uint8_t> bytes = result(handle);
        op<void (*)(KRXStateContextRecord*)>(immediate, 28)(immediate);
        std::vector<float> texels(bytes.size() / sizeof(float));
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }
    // A full-screen triangle of `effect`'s first technique.
    template <typename Bind>
    std::vector<float> drawFullScreen(const char* name, uint32_t width, uint32_t height, Bind bind)
    {
        return drawEffect(name, nullptr, 3, width, height, bind);
    }
    static void bindBuffer(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t buffer, uint64_t size)
    {
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t)>(context, 11)(
            context, set, binding, 0, buffer, 0, size);
    }
    // A texture the fragment stage reads, W x H of four floats or of one 32-bit word.
    uint32_t inputTexture(KRXResourceContext* c, uint32_t width, uint32_t height, uint32_t format, const void* data,
                          uint64_t size)
    {
        return createTexture(c, {1, width, height, 1, 1, 1, 0, 1, format, 0x1, nullptr}, data, size, 0x4100);
    }
    // Linear filtering, clamped to the edge.
    uint32_t linearClamp(KRXResourceContext* c)
    {
        const uint32_t fields[12] = {1, 1, 0, 2, 2, 2, 0, 0, 1, 0, 0x447a0000 /* 1000.0f */, 0};
        KRXSamplerDesc desc{};
        std::memcpy(&desc, fields, sizeof desc);
        uint32_t sampler = 0;
        op<KRXResourceContextOps::CreateSampler>(c, 11)(state(c), &desc, &sampler);
        return sampler;
    }
    // Nearest texels, clamped to the edge.
    uint32_t nearestClamp(KRXResourceContext* c)
    {
        const uint32_t fields[12] = {0, 0, 0, 2, 2, 2, 0, 0, 1, 0, 0x447a0000 /* 1000.0f */, 0};
        KRXSamplerDesc desc{};
        std::memcpy(&desc, fields, sizeof desc);
        uint32_t sampler = 0;
        op<KRXResourceContextOps::CreateSampler>(c, 11)(state(c), &desc, &sampler);
        return sampler;
    }
    static void bindTexture(KRXStateContextRecord* context, uint32_t binding, uint32_t texture, uint32_t sampler)
    {
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(context, 15)(
            context, 0, binding, 0, texture, sampler);
    }
    using DeviceWorkLavapipeTest::op;
    template <typename Fn>
    static Fn op(KRXStateContextRecord* context, uint32_t slot)
    {
        return reinterpret_cast<Fn>(context->operations[slot]);
    }
    static void setConstants(KRXStateContextRecord* context, uint64_t offset, uint64_t size, const void* data)
    {
        op<void (*)(KRXStateContextRecord*, uint64_t, uint64_t, const void*)>(context, 21)(context, offset, size, data);
    }

    const KRXModuleEntry modules[10] = {krxShaderReflectionModuleEntry, krxShaderReflection2ModuleEntry,
                                        krxShaderCacheModuleEntry,      krxBatchDestroyModuleEntry,
                                        krxStateModuleEntry,            krxEffectModuleEntry,
                                        krxBindlessModuleEntry,         krxRenderPipelineModuleEntry,
                                        krxMaterialModuleEntry,         krxNimbrelLoaderModuleEntry};
    IKRXEffectDB* effects = nullptr;
    IKRXStateContext* states = nullptr;
    IKRXShaderConfig* configs = nullptr;
    IKRXNimbrelEffectDescLoader* loaderFactory = nullptr;
    KRXNimbrelEffectDescLoader* folderLoader = nullptr;
    std::filesystem::path folder;
};

// Its pass traces rays with ray queries, which Mesa's software device does not offer.
const char* const krxRayQueryEffects[] = {"distant_light_shadow_trace"};

TEST_F(EffectLavapipeTest, EveryPassOfTheBuiltInEffectsBecomesAPipelineThroughTheDatabase)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    uint32_t passes = 0, effectCount = 0;
    for (std::string_view view : KRXNimbrelEffectDescLoaderModule::builtinEffectNames()) {
        const std::string name(view);
        if (std::find(std::begin(krxRayQueryEffects), std::end(krxRayQueryEffects), name) != std::end(krxRayQueryEffects))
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
    EXPECT_EQ(effectCount, 34u);
    submit(); // the device creates every pipeline
    expectNoErrors();
    EXPECT_EQ(passes, 85u);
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

// The authored full-screen effects on small images against their definitions computed here.
TEST_F(EffectLavapipeTest, FullScreenEffectsWriteTheirDefinedPixels)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t w = 5, h = 4, n = w * h;
    std::vector<float> colour(4 * n), background(4 * n), grey(4 * n), depth(4 * n);
    std::vector<uint32_t> ids(n);
    for (uint32_t i = 0; i < n; ++i) {
        const float a = float(i % 3) / 2.0f; // alpha 0, 0.5, 1
        const float rgb[3] = {0.1f * float(i % 7), 0.05f * float(i), 0.3f};
        for (uint32_t c = 0; c < 3; ++c) {
            colour[4 * i + c] = rgb[c] * a; // premultiplied
            background[4 * i + c] = 0.9f - 0.02f * float(i) - 0.1f * float(c);
            grey[4 * i + c] = float((i * 7) % 5) / 4.0f;
            depth[4 * i + c] = 0.1f * float(i % w) + (i / w == 2 ? 3.0f : 0.0f);
        }
        colour[4 * i + 3] = a;
        background[4 * i + 3] = grey[4 * i + 3] = depth[4 * i + 3] = 1.0f;
        ids[i] = i / w < 2 ? 0u : (i % w < 3 ? 7u : 12345u); // two id regions and id 0
    }
    auto texel = [&](const std::vector<float>& image, int x, int y, int c) { return image[4 * (y * w + x) + c]; };
    auto hashId = [](uint32_t id) {
        id ^= id >> 16;
        id *= 0x7feb352du;
        id ^= id >> 15;
        id *= 0x846ca68bu;
        id ^= id >> 16;
        return id;
    };
    // RGBA; alpha is 1 unless the reference sets it.
    using Reference = std::function<void(int x, int y, float out[4])>;
    using Bind = std::function<void(KRXStateContextRecord*, KRXResourceContext*)>;
    struct Case {
        const char* effect;
        Bind bind;
        Reference expected;
        float tolerance;
    };
    const float exposure = 0.5f, range[2] = {0.2f, 0.6f}, outline[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const float solid[4] = {0.2f, 0.4f, 0.8f, 1.0f}, sigma = 0.25f;
    auto floats = [&](KRXResourceContext* c, const std::vector<float>& image) {
        return inputTexture(c, w, h, KRX_FORMAT_R32G32B32A32_SFLOAT, image.data(), image.size() * 4);
    };
    const Case cases[] = {
        {"finalize",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             bindTexture(s, 0, floats(c, colour), linearClamp(c));
             setConstants(s, 0, 4, &exposure);
         },
         [&](int x, int y, float out[4]) {
             for (int c = 0; c < 4; ++c)
                 out[c] = texel(colour, x, y, c) * exposure;
         },
         0.0f},
        {"visualize_depth",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             bindTexture(s, 0, floats(c, grey), linearClamp(c));
             setConstants(s, 0, 8, range);
         },
         [&](int x, int y, float out[4]) {
             const float g = std::clamp((texel(grey, x, y, 0) - range[0]) / (range[1] - range[0]), 0.0f, 1.0f);
             out[0] = out[1] = out[2] = g;
         },
         1e-6f},
        {"visualize_id",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             bindTexture(s, 0, inputTexture(c, w, h, KRX_FORMAT_R32_UINT, ids.data(), ids.size() * 4), linearClamp(c));
         },
         [&](int x, int y, float out[4]) {
             const uint32_t id = ids[y * w + x], hash = hashId(id);
             for (int c = 0; c < 3; ++c)
                 out[c] = id == 0 ? 0.0f : float((hash >> (8 * c)) & 0xffu) / 255.0f;
         },
         1e-6f},
        {"outline",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             bindTexture(s, 0, inputTexture(c, w, h, KRX_FORMAT_R32_UINT, ids.data(), ids.size() * 4), linearClamp(c));
             setConstants(s, 0, 16, outline);
         },
         [&](int x, int y, float out[4]) {
             bool border = false;
             const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
             for (const auto& step : steps) {
                 const int nx = x + step[0], ny = y + step[1];
                 if (nx >= 0 && ny >= 0 && nx < int(w) && ny < int(h))
                     border = border || ids[ny * w + nx] != ids[y * w + x];
             }
             for (int c = 0; c < 4; ++c)
                 out[c] = border ? outline[c] : 0.0f;
         },
         0.0f},
        {"composite_solid_background",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             bindTexture(s, 0, floats(c, colour), linearClamp(c));
             setConstants(s, 0, 16, solid);
         },
         [&](int x, int y, float out[4]) {
             for (int c = 0; c < 3; ++c)
                 out[c] = texel(colour, x, y, c) + (1.0f - texel(colour, x, y, 3)) * solid[c];
         },
         1e-5f},
        {"composite_textured_background",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             const uint32_t sampler = linearClamp(c);
             bindTexture(s, 0, floats(c, colour), sampler);
             bindTexture(s, 1, floats(c, background), sampler);
         },
         [&](int x, int y, float out[4]) {
             for (int c = 0; c < 3; ++c)
                 out[c] = texel(colour, x, y, c) + (1.0f - texel(colour, x, y, 3)) * texel(background, x, y, c);
         },
         1e-5f},
        {"distant_light_shadow_filter",
         [&](KRXStateContextRecord* s, KRXResourceContext* c) {
             const uint32_t sampler = linearClamp(c);
             bindTexture(s, 0, floats(c, grey), sampler);
             bindTexture(s, 1, floats(c, depth), sampler);
             setConstants(s, 0, 4, &sigma);
         },
         [&](int x, int y, float out[4]) {
             double sum = 0, weights = 0;
             for (int dy = -2; dy <= 2; ++dy) {
                 for (int dx = -2; dx <= 2; ++dx) {
                     const int tx = x + dx, ty = y + dy;
                     if (tx < 0 || ty < 0 || tx >= int(w) || ty >= int(h))
                         continue;
                     const double weight =
                         std::exp(-std::abs(texel(depth, tx, ty, 0) - texel(depth, x, y, 0)) / double(sigma));
                     sum += weight * texel(grey, tx, ty, 0);
                     weights += weight;
                 }
             }
             out[0] = out[1] = out[2] = float(sum / weights);
         },
         1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const std::vector<float> image = drawFullScreen(c.effect, w, h, c.bind);
        ASSERT_EQ(image.size(), 4u * n);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                float expected[4] = {0, 0, 0, 1};
                c.expected(int(x), int(y), expected);
                for (uint32_t channel = 0; channel < 4; ++channel)
                    EXPECT_NEAR(image[4 * (y * w + x) + channel], expected[channel], c.tolerance)
                        << x << "," << y << " channel " << channel;
            }
        }
    }
    expectNoErrors();
}

// The value a material holds for the constant `identity` names, written where the pipeline
// wants it (provider 0 is the material).
void krxMaterialConstant(uint64_t identity, uint32_t totalSize, void* data, uint64_t material, uint64_t, uint64_t,
                         uint64_t)
{
    auto* m = reinterpret_cast<KRXMaterial*>(material);
    const uint32_t index = m->findPropertyByHash(m, identity);
    if (index != 0xFFFFFFFFu)
        m->getData(m, index, totalSize, data);
}

// A material's property values reach the shader's constant buffer through the semantic the
// loader gives every constant property, "auto_MaterialConstant".
TEST_F(EffectLavapipeTest, AMaterialsConstantsReachTheShader)
{
    KRX_REQUIRE_DEVICE();
    addEffectFile("tinted", R"(
[[properties]]
name = "gain"
type = "Float"
[[properties]]
name = "tint"
type = "Vec4f"

)", R"(layout(set = 0, binding = 0) uniform MaterialConstants
{
    vec4 tint;
    float gain;
} material;
layout(location = 0) out vec4 out_color;
void main() { out_color = material.tint * material.gain; }
)");
    IKRXRenderPipeline* pipelines = nullptr;
    IKRXMaterial* materials = nullptr;
    krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &pipelines);
    krxRequest(manager, "IKRXMaterial", sizeof(IKRXMaterial), &materials);

    const uint32_t provider = pipelines->declareDataProvider("Material", 0);
    pipelines->declareConstantSemantic("auto_MaterialConstant", krxMaterialConstant, "Material", nullptr, nullptr,
                                       nullptr);
    KRXMaterial* material = materials->createMaterial();
    material->setEffect(material, effects->getEffect("tinted"));
    ASSERT_NE(material->getEffect(material), nullptr);
    ASSERT_EQ(material->findPropertyByName(material, "tint"), 1u);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f}, gain = 2.0f;
    material->setData(material, material->findPropertyByName(material, "tint"), sizeof tint, tint);
    material->setData(material, material->findPropertyByName(material, "gain"), sizeof gain, &gain);

    const std::vector<float> texels = drawFullScreen("tinted", 3, 2, [&](KRXStateContextRecord* context, auto*) {
        op<void (*)(KRXStateContextRecord*, uint32_t, uint64_t)>(context, 20)(context, provider,
                                                                          reinterpret_cast<uint64_t>(material));
    });
    ASSERT_EQ(texels.size(), 3u * 2u * 4u);
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(texels[i], tint[i % 4] * gain) << i;
    expectNoErrors();

    material->destroy(material);
}

// An effect whose pass names the bindless layout for set 1 reads the table's buffers through
// the indices the table handed out, once a flush has written them.
TEST_F(EffectLavapipeTest, ABindlessTableIsReadThroughItsIndicesAfterAFlush)
{
    KRX_REQUIRE_DEVICE();
    addEffectFile("bindless_colour", R"(
[[semantics]]
name = "DescriptorSet1"
semantic = "KRXBindless_Layout_0"

)", R"(layout(set = 1, binding = 0) readonly buffer Colours { vec4 colour; } colours[4];
layout(push_constant) uniform Choice { uint index; } choice;
layout(location = 0) out vec4 out_color;
void main() { out_color = colours[choice.index].colour; }
)");
    KRXBindless* bindless = nullptr;
    IKRXHasher* hasher = nullptr;
    krxRequest(manager, "KRXBindless", sizeof(KRXBindless), &bindless);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);

    // Four storage buffers at binding 0, seen by the fragment stage.
    KRXResourceContext* c = context();
    const KRXResourceLayoutParam param{hasher->hashString64("colours"), 7, 4, 0, 0x10};
    bindless->declareLayout(1, &param, c);
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0.25f, 0.5f, 0.75f, 1}};
    uint32_t indices[3] = {}, buffers[3] = {};
    std::vector<KRXVkInitialData> initial;
    initial.reserve(3);
    for (uint32_t i = 0; i < 3; ++i) {
        initial.push_back({{0, nullptr}, colours[i], sizeof colours[i], 0x100 | 0x4000});
        KRXBufferDesc desc{0x8, 0, sizeof colours[i], &initial.back().header};
        op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &desc, &buffers[i]);
        const KRXBufferView view{0, sizeof colours[i], 0, 0};
        indices[i] = bindless->getBufferIndex(0, buffers[i], &view);
    }
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[2], 2u);
    bindless->flushUpdates(c);
    submit();

    for (const uint32_t pick : {2u, 1u}) {
        SCOPED_TRACE(pick);
        const std::vector<float> texels = drawFullScreen("bindless_colour", 2, 2, [&](KRXStateContextRecord* s, auto*) {
            op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t)>(s, 18)(s, 1, bindless->getResourceList());
            setConstants(s, 0, sizeof indices[pick], &indices[pick]);
        });
        ASSERT_EQ(texels.size(), 16u);
        for (size_t i = 0; i < texels.size(); ++i)
            EXPECT_EQ(texels[i], colours[pick][i % 4]) << i;
    }
    expectNoErrors();

    KRXResourceContext* last = context();
    bindless->reset(last);
    for (const uint32_t buffer : buffers)
        op<KRXResourceContextOps::Destroy>(last, 7)(state(last), buffer);
    submit();
}

} // namespace

namespace {

// Premultiplied a over premultiplied b.
std::array<float, 4> over(const std::array<float, 4>& a, const std::array<float, 4>& b)
{
    return {a[0] + (1 - a[3]) * b[0], a[1] + (1 - a[3]) * b[1], a[2] + (1 - a[3]) * b[2], a[3] + (1 - a[3]) * b[3]};
}

// The scene composite against its formula: the pixel's transparency list (nearest fragment
// first) over the frame over the solid background, times the exposure; two fragments in the
// first pixel's list (stored farthest first), one in the fourth, none elsewhere.
TEST_F(EffectLavapipeTest, CompositeIsTransparencyOverTheFrameOverTheBackgroundTimesExposure)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t w = 4, h = 2, n = w * h;
    std::vector<float> frame(4 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const float a = float(i % 3) / 2.0f;
        frame[4 * i + 0] = 0.1f * float(i % 4) * a;
        frame[4 * i + 1] = 0.05f * float(i) * a;
        frame[4 * i + 2] = 0.3f * a;
        frame[4 * i + 3] = a;
    }
    // The scene constants: identity clip-to-world; a solid background (0.2, 0.4, 0.6) of opacity 0.8.
    std::vector<float> scene(848 / 4, 0.0f);
    for (int d = 0; d < 4; ++d)
        scene[192 / 4 + 5 * d] = 1.0f;
    const float background[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::memcpy(&scene[352 / 4], background, sizeof background);
    const float exposure = 2.0f;
    uint32_t params[4] = {0, 3, 0, 0}; // both flags: transparency and background
    std::memcpy(&params[0], &exposure, 4);
    // OIT nodes {rg halves, ba halves, depth, next}; larger depth is nearer.
    struct Fragment {
        std::array<float, 4> color;
        uint32_t rg, ba;
        float depth;
        uint32_t next;
    };
    const Fragment fragments[3] = {{{0.25f, 0, 0, 0.5f}, 0x00003400u, 0x38000000u, 0.3f, 0xFFFFFFFFu},
                                   {{0, 0.125f, 0, 0.25f}, 0x30000000u, 0x34000000u, 0.7f, 0u},
                                   {{0, 0, 0.375f, 0.75f}, 0x00000000u, 0x3A003600u, 0.5f, 0xFFFFFFFFu}};
    std::vector<uint32_t> nodes = {3, 3, 0, 0};
    for (const Fragment& f : fragments) {
        uint32_t depthBits = 0;
        std::memcpy(&depthBits, &f.depth, 4);
        nodes.insert(nodes.end(), {f.rg, f.ba, depthBits, f.next});
    }
    std::vector<uint32_t> heads(n, 0xFFFFFFFFu);
    heads[0] = 1;
    heads[3] = 2;

    const std::vector<float> texels = drawFullScreen("composite", w, h, [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindTexture(s, 10, inputTexture(c, w, h, KRX_FORMAT_R32G32B32A32_SFLOAT, frame.data(), frame.size() * 4),
                    linearClamp(c));
        bindBuffer(s, 0, 9, createBuffer(c, 0x4, sizeof params, params), sizeof params);
        bindBuffer(s, 0, 4, createBuffer(c, 0x8, nodes.size() * 4, nodes.data()), nodes.size() * 4);
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        const uint32_t headImage = createTexture(c, {1, w, h, 1, 1, 1, 0, 1, KRX_FORMAT_R32_UINT, 0x2, nullptr},
                                                 heads.data(), heads.size() * 4, 0xC100);
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t)>(s, 12)(s, 0, 5, 0, headImage);
        // Read when the render thread runs the list, after this lambda returns.
        static const float white[4] = {1, 1, 1, 1};
        const uint32_t blank = inputTexture(c, 1, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, white, sizeof white);
        for (uint32_t element = 0; element < 16; ++element)
            op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(s, 15)(
                s, 1, 14, element, blank, linearClamp(c));
    });
    ASSERT_EQ(texels.size(), 4u * n);
    const std::array<float, 4> back = {background[0] * background[3], background[1] * background[3],
                                       background[2] * background[3], background[3]};
    for (uint32_t i = 0; i < n; ++i) {
        std::array<float, 4> expected = over({frame[4 * i], frame[4 * i + 1], frame[4 * i + 2], frame[4 * i + 3]}, back);
        if (i == 0)
            expected = over(over(fragments[1].color, fragments[0].color), expected);
        if (i == 3)
            expected = over(fragments[2].color, expected);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(texels[4 * i + c], c < 3 ? exposure * expected[c] : expected[c], 1e-5f) << i << "," << c;
    }
    expectNoErrors();
}

} // namespace

namespace {

// The scene constants of a camera at the origin looking down -z with x' = x, y' = y, depth 0.5
// and w' = -z (unit focal length), over a W x H viewport, with the given ambient radiance.
std::vector<float> sceneConstants(uint32_t width, uint32_t height, float ambient)
{
    std::vector<float> scene(848 / 4, 0.0f);
    float* worldToView = &scene[0];
    float* viewToClip = &scene[64 / 4];
    for (int d = 0; d < 4; ++d)
        worldToView[5 * d] = 1.0f;
    viewToClip[0] = viewToClip[5] = 1.0f;
    viewToClip[11] = -1.0f; // w' = -z
    viewToClip[14] = 0.5f;  // z' = 0.5
    std::memcpy(&scene[128 / 4], viewToClip, 64); // world to clip: the view is the identity
    const float viewport[4] = {float(width), float(height), 1.0f / width, 1.0f / height};
    std::memcpy(&scene[272 / 4], viewport, sizeof viewport);
    scene[544 / 4] = scene[548 / 4] = scene[552 / 4] = ambient;
    return scene;
}

// The draw's push constants: identity object-to-world, material 0, no indices.
std::array<float, 20> identityDraw()
{
    std::array<float, 20> draw{};
    for (int d = 0; d < 4; ++d)
        draw[5 * d] = 1.0f;
    return draw;
}

// A point of radius 0.25 one unit in front of the camera covers the pixels whose centres lie
// within a quarter of the view's half-width of the centre, in the point's colour under an
// ambient light of one; every other pixel stays clear.
TEST_F(EffectLavapipeTest, PointCloudDrawsEachPointAsADiskOfItsRadius)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t size = 32;
    const std::vector<float> scene = sceneConstants(size, size, 1.0f);
    const float point[8] = {0.0f, 0.0f, -1.0f, 0.25f, 0.2f, 0.6f, 0.9f, 1.0f};
    const std::array<float, 20> draw = identityDraw();
    const float sun[8] = {};
    const std::vector<float> texels = drawEffect("point_cloud", "Opaque", 6, size, size,
                                                 [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        bindBuffer(s, 0, 7, createBuffer(c, 0x8, sizeof point, point), sizeof point);
        bindBuffer(s, 1, 11, createBuffer(c, 0x8, sizeof sun, sun), sizeof sun);
        setConstants(s, 0, sizeof draw, draw.data());
    });
    ASSERT_EQ(texels.size(), 4u * size * size);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // The pixel centre's distance from the view centre in units of the disk's radius
            // (0.25 of the half-width, 4 pixels).
            const float r = std::hypot(float(x) + 0.5f - size / 2.0f, float(y) + 0.5f - size / 2.0f) / (0.25f * size / 2.0f);
            const float* texel = &texels[4 * (y * size + x)];
            if (std::abs(r - 1.0f) < 0.1f)
                continue; // the rim: either answer is right
            const bool inside = r < 1.0f;
            covered += inside;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(texel[c], inside ? point[4 + c] : 0.0f, 1e-5f) << x << "," << y << "," << c;
        }
    EXPECT_GT(covered, 30u);
    expectNoErrors();
}

} // namespace

namespace {

// One isotropic splat of standard deviation 0.125 one unit in front of the camera (2 pixels at
// a focal length of 16 pixels, 4.3 square pixels of variance with the 0.3 low-pass): each pixel
// within three deviations holds opacity × exp(−d²/(2 × 4.3)) (at most 0.99), premultiplied.
TEST_F(EffectLavapipeTest, GaussianSplatCoversItsPixelsWithTheProjectedGaussian)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t size = 32;
    const std::vector<float> scene = sceneConstants(size, size, 1.0f);
    const float opacity = 0.8f, colour[3] = {0.5f, 0.25f, 1.0f};
    const float splat[16] = {0.0f, 0.0f, -1.0f, opacity, 0.125f, 0.125f, 0.125f, 0.0f,
                             0.0f, 0.0f, 0.0f,  1.0f,    colour[0], colour[1], colour[2], 0.0f};
    const std::array<float, 20> draw = identityDraw();
    const std::vector<float> texels = drawEffect("gaussian_splat", "TransparentFront", 6, size, size,
                                                 [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        bindBuffer(s, 0, 8, createBuffer(c, 0x8, sizeof splat, splat), sizeof splat);
        setConstants(s, 0, sizeof draw, draw.data());
    });
    ASSERT_EQ(texels.size(), 4u * size * size);
    const float variance = 4.0f + 0.3f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - size / 2.0f, dy = float(y) + 0.5f - size / 2.0f;
            const float d2 = dx * dx + dy * dy;
            float alpha = std::min(0.99f, opacity * std::exp(-0.5f * d2 / variance));
            if (alpha < 1.0f / 255.0f || d2 > 9.0f * variance)
                alpha = 0.0f;
            const float* texel = &texels[4 * (y * size + x)];
            if (std::abs(std::sqrt(d2) - 3.0f * std::sqrt(variance)) < 0.5f)
                continue; // the quad's edge
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], colour[c] * alpha, 1e-4f) << x << "," << y << "," << c;
            EXPECT_NEAR(texel[3], alpha, 1e-4f) << x << "," << y;
        }
    expectNoErrors();
}

} // namespace

namespace {

// The standard material's record (480 bytes): white base and specular, `metalness`, roughness
// 0.5, IOR 1.5, no coat, sheen, transmission or emission, opaque, no textures.
std::vector<uint32_t> whiteStandardMaterial(float metalness)
{
    std::vector<float> m(480 / 4, 0.0f);
    const float rows[][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0, 1.5f, metalness}};
    std::memcpy(&m[0], rows, sizeof rows);
    m[112 / 4 + 1] = 1.5f;                     // coat IOR
    m[144 / 4] = 0.5f;                         // sheen roughness
    m[144 / 4 + 2] = 1.5f;                     // thin-film IOR
    m[176 / 4] = 1.0f;                         // opacity
    m[176 / 4 + 3] = 0.5f;                     // cut-off
    std::vector<uint32_t> words(m.size());
    std::memcpy(words.data(), m.data(), m.size() * 4);
    for (int t = 0; t < 8; ++t) {
        words[(224 + 32 * t) / 4] = 0xFFFFFFFFu; // no texture
        const float identity[4] = {1, 1, 0, 0};
        std::memcpy(&words[(240 + 32 * t) / 4], identity, sizeof identity);
    }
    return words;
}

// A MaterialX surface's record (160 bytes): white base and specular, `metalness`, roughness 0.5,
// IOR 1.5, no coat or transmission, opaque, no texture.
std::vector<uint32_t> whiteMxMaterial(float metalness)
{
    std::vector<float> m(160 / 4, 0.0f);
    const float rows[][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 1.5f, metalness, 0}, {1, 1, 1, 0}, {0.1f, 1.5f, 0, 1}};
    std::memcpy(&m[0], rows, sizeof rows);
    std::vector<uint32_t> words(m.size());
    std::memcpy(words.data(), m.data(), m.size() * 4);
    words[128 / 4] = 0xFFFFFFFFu;
    const float identity[4] = {1, 1, 0, 0};
    std::memcpy(&words[144 / 4], identity, sizeof identity);
    return words;
}

// The surfaces of the white furnace: an effect, the binding of its material record, the record
// of a white material of a metalness, and whether the technique's second pass (through the
// tessellation stages) draws it. One test per surface: each compiles a pipeline of its own,
// which takes lavapipe 10-14 s without its shader cache.
struct FurnaceSurface {
    const char* name;
    const char* effect;
    uint32_t materialBinding;
    std::vector<uint32_t> (*material)(float metalness);
    bool tessellated;
};

void PrintTo(const FurnaceSurface& surface, std::ostream* out)
{
    *out << surface.name;
}

class WhiteFurnaceTest : public EffectLavapipeTest, public ::testing::WithParamInterface<FurnaceSurface> {};

// A white furnace: the standard material (with and without its tessellation stages) and the
// MaterialX surface on a square facing the camera under 144 sun lights
// spread evenly over the hemisphere in solid angle, each of irradiance 2 pi / 144, so each
// pixel holds a quadrature of the BSDF's directional albedo: never above the light's radiance
// of one (a 3% allowance for the quadrature), and above 0.8 (no energy lost beyond what the
// quadrature misses). Pixels off the square stay clear.
TEST_P(WhiteFurnaceTest, SurfacesSendBackNoMoreLightThanAWhiteFurnaceGives)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t size = 16, strata = 12, suns = strata * strata;
    std::vector<float> scene = sceneConstants(size, size, 0.0f);
    reinterpret_cast<uint32_t*>(scene.data())[560 / 4 + 3] = suns;
    std::vector<float> lights;
    for (uint32_t j = 0; j < strata; ++j)
        for (uint32_t k = 0; k < strata; ++k) {
            const float z = (float(j) + 0.5f) / strata, phi = 6.2831853f * (float(k) + 0.5f) / strata;
            const float r = std::sqrt(1.0f - z * z), e = 6.2831853f / suns;
            lights.insert(lights.end(), {r * std::cos(phi), r * std::sin(phi), z, 1.0f, e, e, e, -1.0f});
        }
    // Two triangles at z = -1 over [-0.5, 0.5]^2, normal +z, tangent +x, clockwise seen from the
    // camera (the pipelines' default front face).
    const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    std::vector<float> vertices;
    for (const auto& p : corners)
        vertices.insert(vertices.end(), {p[0], p[1], -1.0f, p[0] + 0.5f, 0, 0, 1, p[1] + 0.5f, 1, 0, 0, 1});
    const uint32_t indices[6] = {0, 2, 1, 3, 5, 4};
    const std::array<float, 20> draw = identityDraw();
    const uint32_t debug[8] = {};
    const FurnaceSurface& surface = GetParam();
    for (const float metalness : {0.0f, 1.0f}) {
        SCOPED_TRACE(metalness > 0 ? "metal" : "dielectric");
        const std::vector<uint32_t> material = surface.material(metalness);
        const std::vector<float> texels = drawEffect(surface.effect, "Opaque", 6, size, size,
                                                     [&](KRXStateContextRecord* s, KRXResourceContext* c) {
            auto buffer = [&](uint32_t binding, uint32_t usage, const void* data, uint64_t bytes) {
                bindBuffer(s, 1, binding, createBuffer(c, usage, bytes, data), bytes);
            };
            buffer(0, 0x4, scene.data(), scene.size() * 4);
            buffer(1, 0x8, vertices.data(), vertices.size() * 4);
            buffer(2, 0x8, indices, sizeof indices);
            buffer(surface.materialBinding, 0x8, material.data(), material.size() * 4);
            if (surface.tessellated)
                op<void (*)(KRXStateContextRecord*, uint32_t)>(s, 2)(s, configs->setOption(0, "TESSELLATION_OPTION", 1));
            for (uint32_t binding = 8; binding < 11; ++binding)
                buffer(binding, 0x8, lights.data(), 64); // no sphere, rect or disk lights are counted
            buffer(11, 0x8, lights.data(), lights.size() * 4);
            buffer(16, 0x4, debug, sizeof debug);
            // Read when the render thread runs the list, after this lambda returns.
            static const float white[4] = {1, 1, 1, 1};
            const uint32_t blank = inputTexture(c, 1, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, white, sizeof white);
            for (uint32_t element = 0; element < 16; ++element)
                op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(s, 15)(
                    s, 1, 14, element, blank, linearClamp(c));
            const KRXTextureView layers{{0, 5, 0, 0, ~0u, 0, ~0u}}; // a 2D array of one layer
            op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*, uint32_t)>(
                s, 16)(s, 1, 15, 0, blank, &layers, linearClamp(c));
            setConstants(s, 0, sizeof draw, draw.data());
        });
        ASSERT_EQ(texels.size(), 4u * size * size);
        float lowest = 2.0f, highest = 0.0f;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const float* texel = &texels[4 * (y * size + x)];
                const bool inside = x >= size / 4 && x < 3 * size / 4 && y >= size / 4 && y < 3 * size / 4;
                const bool edge = x == size / 4 - 1 || x == 3 * size / 4 || y == size / 4 - 1 || y == 3 * size / 4;
                if (edge && !inside)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    if (inside) {
                        lowest = std::min(lowest, texel[c]);
                        highest = std::max(highest, texel[c]);
                    } else {
                        EXPECT_EQ(texel[c], 0.0f) << x << "," << y;
                    }
                }
            }
        EXPECT_LE(highest, 1.03f);
        EXPECT_GT(lowest, 0.8f);
    }
    expectNoErrors();
}

INSTANTIATE_TEST_SUITE_P(EffectLavapipeTest, WhiteFurnaceTest,
                         ::testing::Values(FurnaceSurface{"oqm", "oqm", 3, whiteStandardMaterial, false},
                                           FurnaceSurface{"oqm_tessellated", "oqm", 3, whiteStandardMaterial, true},
                                           FurnaceSurface{"materialx", "materialx", 7, whiteMxMaterial, false}),
                         [](const ::testing::TestParamInfo<FurnaceSurface>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The ground plane seen from above under a sun whose shadow map holds an occluder over the
// half x < 0: the shadowed half shows the shadow colour (black) at the plane's shadow opacity,
// the lit half nothing, both inside the fade radius; pixels near the shadow's edge (filtered)
// and beyond 0.6 of the radius are not judged.
TEST_F(EffectLavapipeTest, GroundPlaneCatchesTheShadowOfItsSun)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t size = 16;
    const float opacity = 0.7f;
    std::vector<float> scene(848 / 4, 0.0f);
    // The camera above the origin, x to the left of the image and z up it: clip = (-x, z, 0.5, 1).
    const float worldToClip[16] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1};
    std::memcpy(&scene[128 / 4], worldToClip, sizeof worldToClip);
    scene[256 / 4 + 1] = 1.0f; // camera position (0, 1, 0)
    const float groundPlane[4] = {0.0f, opacity, 0.0f, 1.0f}; // height, shadow opacity, reflection, radius
    std::memcpy(&scene[528 / 4], groundPlane, sizeof groundPlane);
    reinterpret_cast<uint32_t*>(scene.data())[560 / 4 + 3] = 1; // one sun
    // Its shadow map: clip = (x, z, 0.5, 1), depth 0 (an occluder) where x < 0, 1 elsewhere.
    const float lightToClip[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1};
    std::memcpy(&scene[592 / 4], lightToClip, sizeof lightToClip);
    constexpr uint32_t mapSize = 8;
    std::vector<float> map(mapSize * mapSize);
    for (uint32_t i = 0; i < map.size(); ++i)
        map[i] = i % mapSize < mapSize / 2 ? 0.0f : 1.0f;
    const float sun[8] = {0, 1, 0, 1, 1, 1, 1, 0}; // straight down, irradiance 1, shadow map layer 0
    const uint32_t debug[8] = {};
    const std::vector<float> texels = drawEffect("ground_plane", "Opaque", 6, size, size,
                                                 [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        bindBuffer(s, 1, 8, createBuffer(c, 0x8, sizeof sun, sun), sizeof sun);
        bindBuffer(s, 1, 11, createBuffer(c, 0x8, sizeof sun, sun), sizeof sun);
        bindBuffer(s, 1, 16, createBuffer(c, 0x4, sizeof debug, debug), sizeof debug);
        const KRXTextureView layers{{0, 5, 0, 0, ~0u, 0, ~0u}}; // a 2D array of one layer
        const uint32_t depths = inputTexture(c, mapSize, mapSize, KRX_FORMAT_R32_SFLOAT, map.data(), map.size() * 4);
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*, uint32_t)>(
            s, 16)(s, 1, 15, 0, depths, &layers, linearClamp(c));
    });
    ASSERT_EQ(texels.size(), 4u * size * size);
    uint32_t shadowed = 0, lit = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // The pixel's world x (the image's x runs along -x) and z.
            const float wx = -((float(x) + 0.5f) / size * 2 - 1), wz = (float(y) + 0.5f) / size * 2 - 1;
            if (std::hypot(wx, wz) > 0.6f || std::abs(wx) < 0.3f)
                continue;
            const float* texel = &texels[4 * (y * size + x)];
            EXPECT_NEAR(texel[3], wx < 0 ? opacity : 0.0f, 1e-5f) << x << "," << y;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(texel[c], 0.0f) << x << "," << y;
            (wx < 0 ? shadowed : lit) += 1;
        }
    EXPECT_GT(shadowed, 8u);
    EXPECT_GT(lit, 8u);
    expectNoErrors();
}

} // namespace

namespace {

// The voxel grid [-0.5, 0.5]^2 x [-3, -2] of 2 x 2 x 2 cells in front of the camera, the cells
// x < 0 full (colour (0.5, 0.25, 1), occupancy 1) and the others empty: the box's front face
// covers NDC [-0.25, 0.25]^2 and every ray enters through it, so exactly the pixels of its left
// half show the colour; the rest stays clear.
TEST_F(EffectLavapipeTest, VoxelVisualizerShowsTheOccupiedCellsOfTheGrid)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t size = 32;
    std::vector<float> scene = sceneConstants(size, size, 0.0f);
    const float bounds[8] = {-0.5f, -0.5f, -3.0f, 0.0f, 0.5f, 0.5f, -2.0f, 0.0f};
    std::memcpy(&scene[496 / 4], bounds, sizeof bounds);
    reinterpret_cast<uint32_t*>(scene.data())[576 / 4 + 3] = 2; // the grid's resolution
    const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<float> cells(4 * 8, 0.0f);
    for (uint32_t i = 0; i < 8; ++i)
        if (i % 2 == 0) // x index 0
            std::memcpy(&cells[4 * i], colour, sizeof colour);
    const uint32_t debug[8] = {};
    const std::vector<float> texels = drawEffect("voxel_visualizer", nullptr, 36, size, size,
                                                 [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        bindBuffer(s, 1, 16, createBuffer(c, 0x4, sizeof debug, debug), sizeof debug);
        const uint32_t grid = createTexture(c, {2, 2, 2, 2, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, nullptr},
                                            cells.data(), cells.size() * 4, 0x4100);
        const KRXTextureView volume{{0, 2, 0, 0, ~0u, 0, ~0u}};
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*, uint32_t)>(
            s, 16)(s, 0, 2, 0, grid, &volume, nearestClamp(c));
    });
    ASSERT_EQ(texels.size(), 4u * size * size);
    uint32_t shown = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float nx = (float(x) + 0.5f) / size * 2 - 1, ny = (float(y) + 0.5f) / size * 2 - 1;
            const bool inside = nx > -0.25f && nx < 0.0f && std::abs(ny) < 0.25f;
            shown += inside;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(texels[4 * (y * size + x) + c], inside ? colour[c] : 0.0f, 1e-6f) << x << "," << y;
        }
    EXPECT_EQ(shown, 4u * 8u);
    expectNoErrors();
}

} // namespace

namespace {

// Voxelisation: a white square filling the plane z = 0 of the grid [-1, 1]^3 (8 cells a side)
// under an ambient light of one marks the whole slice z = 4 with albedo / pi and full occupancy,
// and no other cell. The square is drawn in both windings, so the default culling keeps one.
TEST_F(EffectLavapipeTest, VoxelizeFillsTheCellsItsGeometryCrosses)
{
    KRX_REQUIRE_DEVICE();
    constexpr uint32_t cells = 8;
    std::vector<float> scene = sceneConstants(cells, cells, 1.0f);
    const float bounds[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    std::memcpy(&scene[496 / 4], bounds, sizeof bounds);
    reinterpret_cast<uint32_t*>(scene.data())[576 / 4 + 3] = cells;
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    std::vector<float> vertices;
    for (const auto& p : corners)
        vertices.insert(vertices.end(), {p[0], p[1], 0.0f, 0, 0, 0, 1, 0, 1, 0, 0, 1});
    const uint32_t indices[12] = {0, 1, 2, 3, 4, 5, 0, 2, 1, 3, 5, 4};
    const std::vector<uint32_t> material = whiteStandardMaterial(0.0f);
    const std::array<float, 20> draw = identityDraw();
    const float sun[8] = {};
    const std::vector<uint16_t> empty(4 * cells * cells * cells, 0); // read at the submission
    uint32_t grid = 0;
    drawEffect("oqm", "Voxelize", 12, cells, cells, [&](KRXStateContextRecord* s, KRXResourceContext* c) {
        bindBuffer(s, 1, 0, createBuffer(c, 0x4, scene.size() * 4, scene.data()), scene.size() * 4);
        bindBuffer(s, 1, 1, createBuffer(c, 0x8, vertices.size() * 4, vertices.data()), vertices.size() * 4);
        bindBuffer(s, 1, 2, createBuffer(c, 0x8, sizeof indices, indices), sizeof indices);
        bindBuffer(s, 1, 3, createBuffer(c, 0x8, material.size() * 4, material.data()), material.size() * 4);
        bindBuffer(s, 1, 11, createBuffer(c, 0x8, sizeof sun, sun), sizeof sun);
        grid = createTexture(c, {2, cells, cells, cells, 1, 1, 0, 1, KRX_FORMAT_R16G16B16A16_SFLOAT, 0x2, nullptr},
                             empty.data(), empty.size() * 2, 0xC100);
        const KRXTextureView volume{{0, 2, 0, 0, ~0u, 0, ~0u}};
        op<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, const KRXTextureView*)>(s, 13)(
            s, 0, 3, 0, grid, &volume);
        setConstants(s, 0, sizeof draw, draw.data());
    });
    struct {
        uint32_t texture, x, y, z, width, height, depth, layer, mip;
        uint64_t before, after;
        KRXReadbackCallback callback;
    } desc{grid, 0, 0, 0, cells, cells, cells, 0, 0, 0xC100, 0xC100, {}};
    context();
    KRXCommandList* l = list();
    const uint32_t handle = reinterpret_cast<KRXCommandReadbackFn>(l->operations[37])(recording(l), 100, &desc);
    submit();
    std::vector<uint16_t> voxels(4 * cells * cells * cells);
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), voxels.size() * 2);
    std::memcpy(voxels.data(), bytes.data(), bytes.size());
    for (uint32_t z = 0; z < cells; ++z)
        for (uint32_t i = 0; i < cells * cells; ++i) {
            const uint16_t* cell = &voxels[4 * (z * cells * cells + i)];
            for (int c = 0; c < 4; ++c) {
                const float expected = z != cells / 2 ? 0.0f : c < 3 ? 0.31830988f : 1.0f;
                EXPECT_NEAR(krxHalfToFloat(cell[c]), expected, 1e-3f) << "cell " << i << " of slice " << z;
            }
        }
    expectNoErrors();
}

} // namespace
