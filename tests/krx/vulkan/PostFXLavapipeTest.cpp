// The post effects on Mesa's software device against references computed here: the FFT passes'
// forward spectrum of a small image (the flare-kernel set-up, which stops after the columns)
// against a direct DFT and the whole forward-filter-inverse chain with a filter of ones; bloom's
// passes on a single bright texel against the same filters run on the CPU; glare and lens flare
// with a real aperture texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "krx/StaticModules.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/formats/SmallFloats.h"
#include "krx/effects/Material.h"
#include "krx/formats/PixelFormat.h"
#include "krx/frames/PushContext.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderEngine.h"
#include "krx/frames/RenderGraph.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/states/StateContext.h"
#include "krx/postfx/PostFX.h"
#include "krx/postfx/PostFXFFTConvolution.h"
#include "krx/postfx/PostFXReflection.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

// Named, not anonymous: the lavapipe program is built in unity batches.
namespace KrxPostFXLavapipe {

using namespace Zelk::KRX::PostFX;

constexpr uint64_t copySource = 0x20000;
constexpr uint64_t shaderRead = 0x4100;

// A creation's initial contents, chained to its description.
struct InitialContents {
    KRXChainRecord header;
    const void* data;
    uint64_t size;
    uint64_t stateAfter;
};

class PostFXLavapipeTest : public LavapipeDeviceTest {
protected:
    void SetUp() override
    {
        LavapipeDeviceTest::SetUp();
        for (KRXModuleEntry entry : modules)
            entry(manager, 0);
        krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &rg);
        krxRequest(manager, "IKRXRenderEngine", sizeof(IKRXRenderEngine), &engine);
        krxRequest(manager, "IKRXPostFX", sizeof(IKRXPostFX), &postFX);
        createRegisteredDevice();
    }
    void TearDown() override
    {
        if (device)
            renderer->waitIdle();
        releaseDevice();
        // As the program unloads: the pre-unload listeners first (the shader cache frees its
        // blobs there), then the modules backwards.
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
            (*it)(manager, 1);
        LavapipeDeviceTest::TearDown();
    }
    static KRXResourceContextState* state(KRXResourceContext* c)
    {
        return static_cast<KRXResourceContextState*>(c->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    KRXResourceContext* resources()
    {
        KRXResourceContext* c = nullptr;
        renderer->acquireResourceContexts(1, &c);
        return c;
    }
    void submit(KRXResourceContext* c)
    {
        renderer->waitSubmission(renderer->submit(1, &c, 0, nullptr), KRX_SUBMISSION_COMPLETE);
    }
    uint32_t createTexture(KRXResourceContext* c, const KRXTextureDesc& desc)
    {
        uint32_t texture = 0;
        reinterpret_cast<KRXResourceContextOps::CreateTexture>(c->operations[8])(state(c), &desc, &texture);
        return texture;
    }
    void destroyTextures(std::initializer_list<uint32_t> textures)
    {
        KRXResourceContext* c = resources();
        for (uint32_t texture : textures)
            reinterpret_cast<KRXResourceContextOps::Destroy>(c->operations[10])(state(c), texture);
        submit(c);
    }
    // A 2D RGBA float texture holding `texels`, ready for fragment-shader reads.
    uint32_t createImage(KRXResourceContext* c, uint32_t width, uint32_t height, uint32_t format,
                         const std::vector<float>& texels)
    {
        InitialContents initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), shaderRead};
        return createTexture(c, {1, width, height, 1, 1, 1, 0, 1, format, 0x1, &initial.header});
    }
    // One `execute` of a new instance with `effects` over an RGBA image and its depths; the output
    // read back as RGBA floats (empty when nothing came back).
    std::vector<float> renderEffects(uint32_t width, uint32_t height, const std::vector<float>& rgba,
                                     const std::vector<float>& depth, const std::vector<KRXPostFXEffectEntry>& effects,
                                     float nearPlane = 0.1f, float farPlane = 1000.0f, uint8_t reversedDepth = 0)
    {
        KRXResourceContext* c = resources();
        const uint32_t color = createImage(c, width, height, KRX_FORMAT_R32G32B32A32_SFLOAT, rgba);
        const uint32_t depths = createImage(c, width, height, KRX_FORMAT_R32_SFLOAT, depth);
        const uint32_t output =
            createTexture(c, {1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr});
        submit(c);
        KRXPostFXInstance* instance = postFX->create(nullptr);
        const KRXPostFXRenderDesc desc{width,          height,
                                       0,              nearPlane,
                                       farPlane,       reversedDepth,
                                       effects.data(), effects.size(),
                                       {color, {shaderRead, shaderRead}},
                                       {depths, {shaderRead, shaderRead}},
                                       {output, {0x1, copySource}}};
        instance->execute(instance->context, &desc);
        postFX->destroy(instance);
        const std::vector<uint8_t> bytes = readTexture(output, width, height, copySource);
        destroyTextures({color, depths, output});
        std::vector<float> texels(bytes.size() / sizeof(float));
        std::memcpy(texels.data(), bytes.data(), texels.size() * sizeof(float));
        return texels;
    }
    const KRXModuleEntry modules[14] = {
        krxShaderCompilerModuleEntry, krxShaderReflectionModuleEntry, krxShaderReflection2ModuleEntry,
        krxShaderCacheModuleEntry,    krxRenderCameraModuleEntry,     krxRenderEngineModuleEntry,
        krxStateModuleEntry,          krxPushContextModuleEntry,      krxEffectModuleEntry,
        krxBindlessModuleEntry,       krxRenderGraphModuleEntry,      krxRenderPipelineModuleEntry,
        krxMaterialModuleEntry,       krxPostFXModuleEntry};
    IKRXRenderGraph* rg = nullptr;
    IKRXRenderEngine* engine = nullptr;
    IKRXPostFX* postFX = nullptr;
};

uint32_t bitReverse(uint32_t value, uint32_t bits)
{
    uint32_t result = 0;
    for (uint32_t b = 0; b < bits; ++b)
        result |= ((value >> b) & 1) << (bits - 1 - b);
    return result;
}

TEST_F(PostFXLavapipeTest, ForwardSpectrumMatchesADirectDft)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    constexpr uint32_t n = 8, bits = 3;
    // An image without symmetry, so that a swapped axis or a wrong twiddle shows.
    std::vector<float> texels(4 * n * n, 1.0f);
    std::vector<float> image(n * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            texels[4 * (y * n + x)] = texels[4 * (y * n + x) + 1] = image[y * n + x] =
                std::sin(0.7f * x + 0.3f) + 0.25f * float(y) + 0.1f * float(x * y % 3);

    KRXPostFXInstance* instance = postFX->create(nullptr);
    FFTConvolution fft{};
    setUpFFT(&fft, "SpectrumTest", n);
    fft.row = {FFTOperation_FlareFilterGeneration, 1, 0, 0, {{1, 1}}};
    fft.column = {FFTOperation_FlareFilterGeneration, 1, {1, 1}, 1, 0};
    KRXResourceContext* c = resources();
    createFFTBuffers(&fft, c);
    InitialContents initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), shaderRead};
    const uint32_t input = createTexture(c, {1, n, n, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, &initial.header});
    const uint32_t spectrum = createTexture(c, {1, n, n, 1, 1, 1, 0, 1, KRX_FORMAT_R16G16_SFLOAT, 0x3, nullptr});
    submit(c);

    KRXResourcePool* pool = rg->createResourcePool(2);
    KRXRenderGraph* graph = rg->createGraph(pool);
    const KRXImportedTexture inputImport{input, shaderRead, shaderRead}, dataImport{spectrum, 0x1, copySource};
    const uint32_t inputHandle = rg->importTexture(graph, &inputImport);
    const uint32_t dataHandle = rg->importTexture(graph, &dataImport);
    uploadFFT(fft, rg->getResourceContext(graph));
    addFFTPasses(fft, graph, {inputHandle, dataHandle, n, n, 1, 0, 0}, instance->context->backendData);
    const KRXRenderFrameDesc frame{graph, nullptr, 0};
    engine->renderFrame(&frame);
    rg->destroyGraph(graph);

    const std::vector<uint8_t> bytes = readTexture(spectrum, n, n, copySource);
    ASSERT_EQ(bytes.size(), 4u * n * n);
    // The row pass reads the image with its centre moved to the corners; each axis's transform
    // is scaled by 1/sqrt(N/2) and leaves its frequencies in bit-reversed order.
    const double pi = 3.14159265358979323846;
    double largest = 0;
    std::vector<std::complex<double>> expected(n * n);
    for (uint32_t ky = 0; ky < n; ++ky)
        for (uint32_t kx = 0; kx < n; ++kx) {
            std::complex<double> sum = 0;
            for (uint32_t y = 0; y < n; ++y)
                for (uint32_t x = 0; x < n; ++x)
                    sum += double(image[((y + n / 2) % n) * n + (x + n / 2) % n]) *
                           std::polar(1.0, -2 * pi * double(kx * x + ky * y) / n);
            expected[ky * n + kx] = sum * (2.0 / n);
            largest = std::max(largest, std::abs(expected[ky * n + kx]));
        }
    for (uint32_t py = 0; py < n; ++py)
        for (uint32_t px = 0; px < n; ++px) {
            uint16_t halves[2];
            std::memcpy(halves, bytes.data() + 4 * (py * n + px), 4);
            const std::complex<double> got(krxHalfToFloat(halves[0]), krxHalfToFloat(halves[1]));
            const std::complex<double> want = expected[bitReverse(py, bits) * n + bitReverse(px, bits)];
            EXPECT_NEAR(std::abs(got - want), 0.0, 2e-3 * largest) << px << "," << py << " got " << got << " want "
                                                                     << want;
        }

    c = resources();
    releaseFFT(&fft, c);
    reinterpret_cast<KRXResourceContextOps::Destroy>(c->operations[10])(state(c), input);
    reinterpret_cast<KRXResourceContextOps::Destroy>(c->operations[10])(state(c), spectrum);
    rg->destroyResourcePool(pool, c);
    submit(c);
    postFX->destroy(instance);
}

TEST_F(PostFXLavapipeTest, FilterOfOnesGivesTheImageBackTimesTheChainGain)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    constexpr uint32_t n = 16;
    std::vector<float> texels(4 * n * n, 1.0f);
    for (uint32_t i = 0; i < n * n; ++i)
        texels[4 * i + 1] = std::cos(0.37f * float(i)) + 0.01f * float(i % 7); // the green channel is read
    const std::vector<float> white(4, 1.0f);

    KRXPostFXInstance* instance = postFX->create(nullptr);
    FFTConvolution fft{};
    setUpFFT(&fft, "RoundTripTest", n);
    // One wavelength: layer 0 takes channel 1; the filter's hue 0.5 reads its green, which is 1.
    fft.row = {FFTOperation_GlareApplyFilter, 1, 0, 0, {{1, 1}}};
    fft.column = {FFTOperation_GlareApplyFilter, 1, {1, 1}, 1, 0};
    KRXResourceContext* c = resources();
    createFFTBuffers(&fft, c);
    InitialContents initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), shaderRead};
    InitialContents ones{{0, nullptr}, white.data(), white.size() * sizeof(float), shaderRead};
    const uint32_t input = createTexture(c, {1, n, n, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, &initial.header});
    const uint32_t filter = createTexture(c, {1, 1, 1, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, &ones.header});
    const uint32_t data = createTexture(c, {1, n, n, 1, 1, 1, 0, 1, KRX_FORMAT_R16G16_SFLOAT, 0x3, nullptr});
    submit(c);

    KRXResourcePool* pool = rg->createResourcePool(2);
    KRXRenderGraph* graph = rg->createGraph(pool);
    const KRXImportedTexture inputImport{input, shaderRead, shaderRead}, filterImport{filter, shaderRead, shaderRead},
        dataImport{data, 0x1, copySource};
    const uint32_t inputHandle = rg->importTexture(graph, &inputImport);
    const uint32_t filterHandle = rg->importTexture(graph, &filterImport);
    const uint32_t dataHandle = rg->importTexture(graph, &dataImport);
    uploadFFT(fft, rg->getResourceContext(graph));
    addFFTPasses(fft, graph, {inputHandle, dataHandle, n, n, 1, 1, filterHandle}, instance->context->backendData);
    const KRXRenderFrameDesc frame{graph, nullptr, 0};
    engine->renderFrame(&frame);
    rg->destroyGraph(graph);

    // Forward and inverse along both axes, scaled 1/sqrt(N/2) per row pass and 1/(N/2) per
    // column pass: the image comes back times N² / (N/2)² = 4, in place.
    const std::vector<uint8_t> bytes = readTexture(data, n, n, copySource);
    ASSERT_EQ(bytes.size(), 4u * n * n);
    for (uint32_t i = 0; i < n * n; ++i) {
        uint16_t halves[2];
        std::memcpy(halves, bytes.data() + 4 * i, 4);
        EXPECT_NEAR(krxHalfToFloat(halves[0]), 4 * texels[4 * i + 1], 1e-2) << i;
        EXPECT_NEAR(krxHalfToFloat(halves[1]), 0.0f, 1e-2) << i;
    }

    c = resources();
    releaseFFT(&fft, c);
    for (uint32_t texture : {input, filter, data})
        reinterpret_cast<KRXResourceContextOps::Destroy>(c->operations[10])(state(c), texture);
    rg->destroyResourcePool(pool, c);
    submit(c);
    postFX->destroy(instance);
}

// An RGBA float image with the samplers the passes use: bilinear or nearest, clamped to the edge,
// addressed by normalised coordinates as a shader addresses them.
struct FloatImage {
    uint32_t width = 1, height = 1;
    std::vector<float> texels;

    FloatImage(uint32_t w, uint32_t h) : width(w), height(h), texels(4ull * w * h, 0.0f) {}
    float* at(uint32_t x, uint32_t y) { return &texels[4 * (size_t(y) * width + x)]; }
    const float* clamped(int x, int y) const
    {
        x = std::clamp(x, 0, int(width) - 1);
        y = std::clamp(y, 0, int(height) - 1);
        return &texels[4 * (size_t(y) * width + size_t(x))];
    }
    std::array<float, 4> linear(float u, float v) const
    {
        const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        std::array<float, 4> result{};
        for (int c = 0; c < 4; ++c)
            result[c] = (1 - fy) * ((1 - fx) * clamped(x0, y0)[c] + fx * clamped(x0 + 1, y0)[c]) +
                        fy * ((1 - fx) * clamped(x0, y0 + 1)[c] + fx * clamped(x0 + 1, y0 + 1)[c]);
        return result;
    }
    std::array<float, 4> nearest(float u, float v) const
    {
        const float* texel = clamped(int(std::floor(u * float(width))), int(std::floor(v * float(height))));
        return {texel[0], texel[1], texel[2], texel[3]};
    }
};

// Runs `shade(u, v, out)` at every pixel centre of `target`.
template <typename Shade>
void shadeEachPixel(FloatImage* target, Shade shade)
{
    for (uint32_t y = 0; y < target->height; ++y)
        for (uint32_t x = 0; x < target->width; ++x)
            shade((float(x) + 0.5f) / float(target->width), (float(y) + 0.5f) / float(target->height),
                  target->at(x, y));
}

// The upsample and composite filter: four diagonal taps at e and four axial taps at 2e at half
// weight, over six.
template <typename Tap>
std::array<float, 4> tentFilter(Tap tap, float u, float v, float eu, float ev)
{
    std::array<float, 4> sum{};
    const float taps[8][3] = {{eu, ev, 1},     {-eu, ev, 1},     {eu, -ev, 1},     {-eu, -ev, 1},
                              {2 * eu, 0, .5f}, {-2 * eu, 0, .5f}, {0, 2 * ev, .5f}, {0, -2 * ev, .5f}};
    for (const auto& t : taps) {
        const std::array<float, 4> s = tap(u + t[0], v + t[1]);
        for (int c = 0; c < 4; ++c)
            sum[c] += t[2] * s[c] / 6.0f;
    }
    return sum;
}

// Bloom on the CPU, pass by pass: the downsampled levels with their constants, the upsampled sum,
// and the composite over the colour image.
FloatImage referenceBloom(const FloatImage& color, const KRXPostFX_BloomDesc& bloom)
{
    const uint32_t halfWidth = std::max(color.width / 2, 1u), halfHeight = std::max(color.height / 2, 1u);
    uint32_t levels = 1;
    while ((std::max(halfWidth, halfHeight) >> levels) != 0)
        ++levels;
    const float f = std::clamp(bloom.falloff, 0.0f, 1.0f);
    const float shift = (1 - bloom.colorShift) * float(levels);
    const float mask[3] = {1, 0.5f, 0.1f};
    std::vector<FloatImage> mips;
    for (uint32_t k = 0; k < levels; ++k) {
        const FloatImage& source = k == 0 ? color : mips[k - 1];
        FloatImage target(std::max(halfWidth >> k, 1u), std::max(halfHeight >> k, 1u));
        const float du = 1.0f / float(source.width), dv = 1.0f / float(source.height);
        const float t = k == 0 ? bloom.softThreshold : 0.0f, level = k == 0 ? 0.0f : float(k - 1);
        shadeEachPixel(&target, [&](float u, float v, float* out) {
            std::array<float, 4> d = source.linear(u, v);
            const float diagonals[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
            for (int c = 0; c < 4; ++c)
                d[c] *= 4;
            for (const auto& o : diagonals) {
                const std::array<float, 4> s = source.linear(u + o[0] * du, v + o[1] * dv);
                for (int c = 0; c < 4; ++c)
                    d[c] += s[c];
            }
            for (int c = 0; c < 4; ++c)
                d[c] *= 0.125f * f;
            if (t >= 1e-6f) {
                d[3] = 0.2f * d[0] + 0.7f * d[1] + 0.1f * d[2];
                for (int c = 0; c < 4; ++c)
                    d[c] = d[c] < 1.5f * t ? std::pow(std::max(0.0f, d[c] - 0.5f * t), 2.0f) * (0.5f / t)
                                           : std::max(0.0f, d[c] - t);
            }
            float power = -1;
            if (level == std::floor(shift))
                power = 1 - (shift - std::floor(shift));
            else if (level == std::floor(shift + 1))
                power = shift - std::floor(shift);
            for (int c = 0; c < 3 && power >= 0; ++c)
                d[c] *= std::pow(mask[c], power);
            std::copy(d.begin(), d.end(), out);
        });
        mips.push_back(std::move(target));
    }
    for (uint32_t j = levels - 1; j-- > 0;) {
        const FloatImage& coarse = mips[j + 1];
        const float eu = 0.5f / float(coarse.width), ev = 0.5f / float(coarse.height);
        shadeEachPixel(&mips[j], [&](float u, float v, float* out) {
            const std::array<float, 4> up =
                tentFilter([&](float a, float b) { return coarse.linear(a, b); }, u, v, eu, ev);
            for (int c = 0; c < 4; ++c)
                out[c] += up[c];
        });
    }
    const float t = f > 0.99f ? 1.0f / float(levels) : (f - 1) / (std::pow(f, float(levels)) - 1);
    const float intensity = bloom.level * 0.1f * t;
    FloatImage result(color.width, color.height);
    const FloatImage& glow = mips[0];
    const float eu = 0.5f / float(glow.width), ev = 0.5f / float(glow.height);
    shadeEachPixel(&result, [&](float u, float v, float* out) {
        const std::array<float, 4> g = tentFilter([&](float a, float b) { return glow.nearest(a, b); }, u, v, eu, ev);
        const std::array<float, 4> base = color.linear(u, v);
        for (int c = 0; c < 4; ++c)
            out[c] = base[c] + intensity * g[c];
        out[3] = std::min(1.0f, out[3]);
    });
    return result;
}

TEST_F(PostFXLavapipeTest, BloomOfASingleBrightTexelMatchesTheCpuPasses)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    // 16×8: four levels (8×4 to 1×1), one of them a row; the texel off every axis of symmetry, so
    // that a flipped or transposed pass shows.
    constexpr uint32_t width = 16, height = 8;
    FloatImage color(width, height);
    for (uint32_t i = 0; i < width * height; ++i)
        color.texels[4 * i + 3] = 1;
    const float bright[3] = {40, 24, 8};
    std::copy(bright, bright + 3, color.at(5, 2));
    const std::vector<float> depth(width * height, 1.0f);

    struct Case {
        const char* name;
        KRXPostFX_BloomDesc bloom;
    };
    const Case cases[] = {
        {"geometric falloff, no tint", {1, 0, 0.5f, 0}},
        {"falloff above 1 clamped, colour shift 1 tints levels 0 and 1", {2, 0, 3, 1}},
        {"soft threshold on the first level, fractional colour shift", {1, 0.5f, 0.8f, 0.6f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        KRXPostFX_BloomDesc bloom = test.bloom;
        const std::vector<float> got =
            renderEffects(width, height, color.texels, depth, {{KRXPostFXEffectKind_Bloom, &bloom}});
        ASSERT_EQ(got.size(), color.texels.size());
        const FloatImage want = referenceBloom(color, bloom);
        // The glow alone, against its largest value: the levels are stored as half floats, and so
        // is the composite's target, which rounds the bright texel itself to its half-float step.
        float largest = 0;
        for (size_t i = 0; i < got.size(); ++i)
            largest = std::max(largest, std::abs(want.texels[i] - color.texels[i]));
        ASSERT_GT(largest, 1e-3f);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = 4 * (size_t(y) * width + x) + c;
                    EXPECT_NEAR(got[i] - color.texels[i], want.texels[i] - color.texels[i],
                                5e-3f * largest + 1e-3f * color.texels[i])
                        << x << "," << y << " channel " << c;
                }
    }
}

float smoothStep(float x)
{
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

TEST_F(PostFXLavapipeTest, DepthOfFieldBlendsByTheThinLensCircleOfConfusion)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    // A checkerboard whose half-resolution image is 0.5 everywhere, so the blur leaves it 0.5 and
    // the composite's blend weight m shows in every pixel: out = full + m·(0.5 − full). With one
    // depth over the whole image every sample has the pixel's circle of confusion, and the blend
    // weight is smoothstep(strength · |CoC|), the CoC in half-resolution pixels.
    constexpr uint32_t size = 16;
    std::vector<float> rgba(4 * size * size, 1.0f);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[4 * (y * size + x) + c] = float((x + y) % 2);
    const float nearPlane = 0.1f, farPlane = 100.0f;
    KRXPostFX_DepthOfFieldDesc dof{};
    dof.camera = {0.05f, 0.036f, 2.0f, 1.4f, 0.0f};
    dof.maxRadius = 16;
    dof.compositeStrength = 0.2f;

    // The thin lens: a point at distance z is blurred by A·f·|z − s| / (z·(s − f)) with A = f/N,
    // which the effect takes as the radius in full-resolution pixels (the sensor's width being
    // the image's), halved at half resolution. 1/z is linear in the depth-buffer value.
    const auto expectedCoC = [&](float depthValue) {
        const double f = dof.camera.focalLength, s = dof.camera.focusDistance, N = dof.camera.aperture;
        const double z = 1.0 / (1.0 / nearPlane + depthValue * (1.0 / farPlane - 1.0 / nearPlane));
        const double pixels = size / double(dof.camera.sensorWidth);
        return 0.5 * pixels * (f / N) * f * std::abs(z - s) / (z * (s - f));
    };
    struct Case {
        float depth;
        uint8_t reversed;
    };
    const Case cases[] = {{0.0f, 0}, {0.3f, 0}, {0.8f, 0}, {0.95f, 0}, {1.0f, 0}, {0.2f, 1}, {0.7f, 1}, {1.0f, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << test.depth << (test.reversed ? " reversed" : ""));
        const std::vector<float> depth(size * size, test.depth);
        const std::vector<float> got = renderEffects(size, size, rgba, depth, {{KRXPostFXEffectKind_DepthOfField, &dof}},
                                                     nearPlane, farPlane, test.reversed);
        ASSERT_EQ(got.size(), rgba.size());
        const float coc = float(expectedCoC(test.reversed ? 1 - test.depth : test.depth));
        ASSERT_LT(coc, 0.5f * dof.maxRadius);
        const float blend = smoothStep(dof.compositeStrength * coc);
        for (uint32_t i = 0; i < size * size; ++i)
            EXPECT_NEAR(2 * std::abs(got[4 * i] - rgba[4 * i]), blend, 5e-3f) << "pixel " << i << ", CoC " << coc;
    }
}

TEST_F(PostFXLavapipeTest, GlareAndLensFlareWithAnApertureOnlyAddLight)
{
    if (!device)
        GTEST_SKIP() << skipReason();
    // A round aperture with a soft edge, the same in every channel.
    constexpr uint32_t apertureSize = 64, size = 32;
    std::vector<float> aperture(4 * apertureSize * apertureSize, 1.0f);
    for (uint32_t y = 0; y < apertureSize; ++y)
        for (uint32_t x = 0; x < apertureSize; ++x) {
            const float r = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f);
            for (int c = 0; c < 3; ++c)
                aperture[4 * (y * apertureSize + x) + c] = std::clamp(24.0f - r, 0.0f, 1.0f);
        }
    KRXResourceContext* c = resources();
    const uint32_t apertureTexture =
        createImage(c, apertureSize, apertureSize, KRX_FORMAT_R32G32B32A32_SFLOAT, aperture);
    submit(c);

    KRXPostFXReflection reflection = KRXPostFX_CreateDefaultReflection();
    KRXPostFX_GlareDesc glare{};
    KRXPostFX_LensFlareDesc flare{};
    reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_Glare, &glare);
    reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_LensFlare, &flare);
    KRXPostFX_DestroyReflection(&reflection);
    glare.resolution = flare.resolution = 128;
    glare.apertureTexture = flare.apertureTexture = apertureTexture;

    std::vector<float> black(4 * size * size, 0.0f), bright;
    for (uint32_t i = 0; i < size * size; ++i)
        black[4 * i + 3] = 1;
    bright = black;
    for (int ch = 0; ch < 3; ++ch)
        bright[4 * (9 * size + 11) + ch] = 50;
    const std::vector<float> depth(size * size, 1.0f);
    const struct {
        const char* name;
        KRXPostFXEffectEntry effect;
    } cases[] = {{"glare", {KRXPostFXEffectKind_Glare, &glare}}, {"lens flare", {KRXPostFXEffectKind_LensFlare, &flare}}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<float> dark = renderEffects(size, size, black, depth, {test.effect});
        ASSERT_EQ(dark.size(), black.size());
        for (size_t i = 0; i < dark.size(); ++i)
            EXPECT_NEAR(dark[i], i % 4 == 3 ? dark[i] : 0.0f, 1e-6f) << "texel " << i / 4 << " channel " << i % 4;
        const std::vector<float> lit = renderEffects(size, size, bright, depth, {test.effect});
        ASSERT_EQ(lit.size(), bright.size());
        double added = 0;
        for (size_t i = 0; i < lit.size(); ++i) {
            if (i % 4 == 3)
                continue;
            // The composite's half-float target rounds the bright texel itself.
            EXPECT_GE(lit[i], bright[i] * (1 - 1e-3f) - 1e-6f) << "texel " << i / 4 << " channel " << i % 4;
            added += lit[i] - bright[i];
        }
        EXPECT_GT(added, 1e-3); // the aperture's filter reached the image
    }
    destroyTextures({apertureTexture});
}

} // namespace KrxPostFXLavapipe
