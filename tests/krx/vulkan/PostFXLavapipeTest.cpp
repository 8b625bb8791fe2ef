// The post effects' FFT passes on Mesa's software device: the forward spectrum of a small image
// (the flare-kernel set-up, which stops after the columns) against a direct DFT on the CPU, and
// the whole forward-filter-inverse chain with a filter of ones.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "krx/StaticModules.h"
#include "krx/EffectDatabase.h"
#include "krx/HalfFloat.h"
#include "krx/Material.h"
#include "krx/PixelFormat.h"
#include "krx/PushContext.h"
#include "krx/RenderCamera.h"
#include "krx/RenderEngine.h"
#include "krx/RenderGraph.h"
#include "krx/RenderPipeline.h"
#include "krx/ShaderCache.h"
#include "krx/ShaderCompiler.h"
#include "krx/ShaderReflection.h"
#include "krx/StateContext.h"
#include "krx/postfx/PostFX.h"
#include "krx/postfx/PostFXFFTConvolution.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

// Named, not anonymous: the lavapipe program is built in unity batches.
namespace KrxPostFXLavapipe {

using namespace Zelk::KRX::PostFX;

constexpr uint64_t copySource = 0x20000;
constexpr uint64_t shaderRead = 0x4100;

// A creation's initial contents, chained to its description.
struct InitialData {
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
    InitialData initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), shaderRead};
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
    InitialData initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), shaderRead};
    InitialData ones{{0, nullptr}, white.data(), white.size() * sizeof(float), shaderRead};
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

} // namespace KrxPostFXLavapipe
