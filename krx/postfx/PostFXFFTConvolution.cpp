/*
 * Runs a two-dimensional FFT convolution as compute passes that share one data texture array:
 * forward along rows, then the column work with the filter, then back along rows. Setting up
 * registers one effect per step, and buffers are created after that, since setting up zero-fills
 * their handles. For each use the caller fills the row and column blocks, uploads them and adds
 * the passes, which later run through one execute callback. The step number 0 to 2 indexes the
 * effect names, the shader sources and FFTStep alike, so these three orders must agree.
 */
#include "krx/postfx/PostFXFFTConvolution.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "krx/effects/EffectDatabase.h"
#include "krx/frames/PushContext.h"
#include "krx/frames/RenderGraph.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXPassCommands.h"

namespace Zelk::KRX::PostFX {

// Rounds at the midpoint between powers of two: 5 has p = 4 and bit 2 clear, giving 4, while 6 has
// bit 2 set, giving 8. The cap at 2^30 comes before the cast because converting a float outside
// the uint32_t range is undefined, and it also keeps 2 * p from overflowing.
uint32_t fftSizeOf(float resolution)
{
    // NaN and values below 1 give 1; sizes far beyond the 2048 the passes support are capped.
    const uint32_t r = resolution >= 1.0f ? static_cast<uint32_t>(resolution < 1073741824.0f ? resolution : 1073741824.0f)
                                          : 1u;
    const uint32_t p = std::bit_floor(r);
    // The passes hold a row of at most 2048 complex values in shared memory.
    return std::min((r & (p >> 1)) ? 2 * p : p, 2048u);
}

namespace {

const char* const fftSources[3] = {"fftRows", "fftColumns", "fftInverseRows"};

// resizeFFT reads the current size back from element 0, so the halved size must stay first.
std::vector<KRXRenderState> fftStates(uint32_t size)
{
    return {{103, size / 2}};
}

// The work-group size also reaches the shader as a define: the back end applies render-state
// specialisation constants to graphics pipelines only.
std::vector<BuiltinShaderStage> fftStages(uint32_t step, uint32_t size)
{
    return {{32, fftSources[step], "", "#define FFT_HALF_SIZE " + std::to_string(size / 2) + "\n"}};
}

} // namespace

// The set-up must not own buffers here, because the fill drops their handles without destroying
// them. The longest format adds 21 characters, so a name of up to 42 fits; a longer one is cut
// short.
void setUpFFT(FFTConvolution* fft, const char* name, uint32_t size)
{
    std::memset(fft, 0, sizeof *fft);
    const char* const formats[3] = {"QLMPostFX_%s_FFTX", "QLMPostFX_%s_FFTY_iFFTY", "QLMPostFX_%s_iFFTX"};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(fft->names[i], sizeof fft->names[i], formats[i], name);
        registerBuiltinEffect(fft->names[i], fftStates(size), fftStages(i, size));
    }
}

bool resizeFFT(const FFTConvolution& fft, uint32_t size)
{
    // The first effect stands for all three, as they are registered and updated with the same
    // size. At size 1024 the stored value is 512. An effect without states counts as changed.
    const std::vector<KRXRenderState> states = builtinEffectStates(fft.names[0]);
    if (!states.empty() && states[0].value == size / 2)
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<BuiltinShaderStage> stages = fftStages(i, size);
        updateBuiltinEffect(fft.names[i], fftStates(size), &stages);
    }
    return true;
}

// Overwrites both handles, so buffers from an earlier call must be released first.
void createFFTBuffers(FFTConvolution* fft, KRXResourceContext* resources)
{
    using KRXResourceContextOps::CreateBuffer;
    const KRXBufferDesc row{4, 0, sizeof(FFTRowBlock), nullptr}, column{4, 0, sizeof(FFTColumnBlock), nullptr};
    resourceOp<CreateBuffer>(resources, 5)(resourceStateOf(resources), &row, &fft->rowBuffer);
    resourceOp<CreateBuffer>(resources, 5)(resourceStateOf(resources), &column, &fft->columnBuffer);
}

void releaseFFT(FFTConvolution* fft, KRXResourceContext* resources)
{
    using KRXResourceContextOps::Destroy;
    for (uint32_t buffer : {fft->rowBuffer, fft->columnBuffer})
        if (buffer)
            resourceOp<Destroy>(resources, 7)(resourceStateOf(resources), buffer);
    // This clears the names too, so setUpFFT has to run again before the set-up is reused.
    std::memset(fft, 0, sizeof *fft);
}

void uploadFFT(const FFTConvolution& fft, KRXResourceContext* device)
{
    constexpr uint32_t kEveryFrame = 0x2200;
    // A null pointer skips only this block; the column block is still tried.
    if (void* row = updateBuffer(device, fft.rowBuffer, sizeof fft.row, kEveryFrame))
        std::memcpy(row, &fft.row, sizeof fft.row);
    if (void* column = updateBuffer(device, fft.columnBuffer, sizeof fft.column, kEveryFrame))
        std::memcpy(column, &fft.column, sizeof fft.column);
}

namespace {

enum class FFTStep : uint32_t { Rows, Columns, InverseRows };

struct FFTPassData {
    FFTStep step;
    // This points into the FFTConvolution, which must therefore keep its names until the pass has
    // executed.
    const char* effect; // the set-up's name for the step, kept by the set-up
    uint32_t buffer;
    FFTPassTextures textures;
    const KRXPostFXBackendData* data;
};

void executeFFTPass(void* argument, KRXPassContext* pass)
{
    const auto* fft = static_cast<const FFTPassData*>(argument);
    const FFTPassTextures& t = fft->textures;
    const PassCommands commands = beginPassCommands(pass, fft->effect);
    const uint32_t data = passTexture(pass, t.data);
    switch (fft->step) {
    case FFTStep::Rows:
        commands.bindTexture(0, 0, passTexture(pass, t.input));
        commands.bindSampler(0, 1, fft->data->samplers[t.sampler]);
        commands.bindTextureView(0, 2, data, kArrayView);
        commands.bindBuffer(1, 0, fft->buffer, 0, sizeof(FFTRowBlock));
        // One work group handles one whole row of one layer: 512 rows and 3 layers take 1536
        // groups. The column step does the same with the width.
        commands.dispatchAndEnd(pass->sortKey, 1, t.height, t.layers);
        return;
    case FFTStep::Columns: {
        commands.bindTextureView(0, 0, data, kArrayView);
        commands.bindSampler(0, 1, fft->data->samplers[t.sampler]);
        // The same fallback to the input appears in addFFTPasses, so that the texture bound here
        // is the one declared to the graph. It is bound twice, plainly and as an array view.
        const uint32_t filter = passTexture(pass, t.filter ? t.filter : t.input);
        commands.bindTexture(0, 2, filter);
        commands.bindTextureView(0, 3, filter, kArrayView);
        commands.bindBuffer(1, 0, fft->buffer, 0, sizeof(FFTColumnBlock));
        commands.dispatchAndEnd(pass->sortKey, t.width, 1, t.layers);
        return;
    }
    case FFTStep::InverseRows:
        commands.bindTextureView(0, 0, data, kArrayView);
        commands.dispatchAndEnd(pass->sortKey, 1, t.height, t.layers);
        return;
    }
}

} // namespace

// The column block's operation is read here, when the passes are added, so it must be set
// beforehand. Buffer ids and textures are likewise taken at this point.
void addFFTPasses(const FFTConvolution& fft, KRXRenderGraph* graph, const FFTPassTextures& textures,
                  const void* backendData)
{
    const IKRXRenderGraph* rg = backendServices().renderGraph;
    const auto* data = static_cast<const KRXPostFXBackendData*>(backendData);
    auto add = [&](FFTStep step, uint32_t buffer) {
        KRXPassHandle* pass = rg->addPass(graph);
        if (step == FFTStep::Rows) {
            rg->useTexture(pass, textures.input, kComputeRead);
            rg->useTexture(pass, textures.data, kComputeWrite);
        } else {
            if (step == FFTStep::Columns)
                rg->useTexture(pass, textures.filter ? textures.filter : textures.input, kComputeRead);
            // The column and inverse steps transform the data in place, so they declare both
            // reading and writing, while the row step only writes it.
            rg->useTexture(pass, textures.data, kComputeReadWrite);
        }
        const FFTPassData execute{step, fft.names[static_cast<uint32_t>(step)], buffer, textures, data};
        rg->setPassExecute(pass, executeFFTPass, sizeof execute, const_cast<FFTPassData*>(&execute), 1);
    };
    add(FFTStep::Rows, fft.rowBuffer);
    add(FFTStep::Columns, fft.columnBuffer);
    // Filter generation for the flare stops after the columns, leaving the spectrum in the data
    // texture. The inverse step binds no constant block, hence buffer 0.
    if (fft.column.operation != FFTOperation_FlareFilterGeneration)
        add(FFTStep::InverseRows, 0);
}

} // namespace Zelk::KRX::PostFX
