#pragma once
// The FFT convolution that glare and lens flare share: a set-up per use with its three
// compute effects ("QLMPostFX_<name>_FFTX", "..._FFTY_iFFTY", "..._iFFTX") and their constant
// blocks; glare's composite block; the power-of-two size taken from a `resolution`.
#include <cstdint>

struct KRXRenderGraph;
struct KRXResourceContext;

namespace Zelk::KRX::PostFX {

enum FFTOperation : int32_t {
    FFTOperation_GlareFilterGeneration = 0,
    FFTOperation_GlareApplyFilter = 1,
    FFTOperation_FlareFilterGeneration = 2, // the column pass stores the spectrum; no inverse rows
    FFTOperation_FlareApplyFilter = 3,
};

// The row pass's `DataBlock` (std140, 4112 bytes).
struct FFTRowBlock {
    int32_t operation;
    int32_t wavelengths; // layers per source colour group
    float threshold;     // soft threshold of the input, 0 for none
    uint32_t padding;
    float scale[256][4]; // a vec2 per group
};
static_assert(sizeof(FFTRowBlock) == 4112);

// The column pass's `DataBlock` (24 bytes).
struct FFTColumnBlock {
    int32_t operation;
    float aberration;
    float scale[2];
    int32_t wavelengths;
    uint32_t padding;
};
static_assert(sizeof(FFTColumnBlock) == 24);

// Glare's composite `DataBlock`.
struct GlareCompositeBlock {
    float level; // 0.1 × the description's level
    float scale; // 0.5
    int32_t wavelengths;
};

// One use's set-up; zero-filled when released.
struct FFTConvolution {
    char names[3][64]; // row FFT, column FFT with filter and inverse, inverse row FFT
    uint32_t rowBuffer;    // constant buffers, made with the family's resources
    uint32_t columnBuffer;
    FFTRowBlock row;
    FFTColumnBlock column;
};

// Formats the three names and registers their effects when absent, with the work-group size
// N/2 in `SpecializationConstant0`.
void setUpFFT(FFTConvolution* fft, const char* name, uint32_t size);
// Gives the three effects the size N/2 and increments their versions; true when the size
// changed, so the caller has the effect database reload them.
bool resizeFFT(const FFTConvolution& fft, uint32_t size);

// Makes the two constant buffers (4112 and 24 bytes) in `resources`.
void createFFTBuffers(FFTConvolution* fft, KRXResourceContext* resources);
// Destroys the buffers in `resources` and zero-fills the set-up.
void releaseFFT(FFTConvolution* fft, KRXResourceContext* resources);
// Writes both blocks into their buffers through the graph's device.
void uploadFFT(const FFTConvolution& fft, KRXResourceContext* device);

// The textures and sampler of one convolution: the input, the two-channel data texture array,
// its extent, and the filter the column pass applies (0 for none: the input is bound there).
struct FFTPassTextures {
    uint32_t input;
    uint32_t data;
    uint32_t width;
    uint32_t height;
    uint32_t layers;
    uint32_t sampler;
    uint32_t filter;
};
// Adds the row, the column and (unless the column operation is 2) the inverse row passes.
void addFFTPasses(const FFTConvolution& fft, KRXRenderGraph* graph, const FFTPassTextures& textures,
                  const void* backendData);

// With p the largest power of two not above the integer part r of the resolution: 2p when
// bit p/2 of r is set, else p; at least 1 and at most 2048.
uint32_t fftSizeOf(float resolution);

} // namespace Zelk::KRX::PostFX
