#include "krx/postfx/PostFXFFTConvolution.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "krx/postfx/PostFXBuiltinEffects.h"

namespace Zelk::KRX::PostFX {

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

std::vector<KRXRenderState> fftStates(uint32_t size)
{
    return {{103, size / 2}};
}

} // namespace

void setUpFFT(FFTConvolution* fft, const char* name, uint32_t size)
{
    std::memset(fft, 0, sizeof *fft);
    const char* const formats[3] = {"QLMPostFX_%s_FFTX", "QLMPostFX_%s_FFTY_iFFTY", "QLMPostFX_%s_iFFTX"};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(fft->names[i], sizeof fft->names[i], formats[i], name);
        registerBuiltinEffect(fft->names[i], fftStates(size), {{32, fftSources[i], ""}});
    }
}

bool resizeFFT(const FFTConvolution& fft, uint32_t size)
{
    const std::vector<KRXRenderState> states = builtinEffectStates(fft.names[0]);
    if (!states.empty() && states[0].value == size / 2)
        return false;
    for (const char* name : fft.names)
        updateBuiltinEffect(name, fftStates(size));
    return true;
}

} // namespace Zelk::KRX::PostFX
