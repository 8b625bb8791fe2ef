// The row code conversions of RowAccess.cpp sixteen values a register, with the same bits:
// loads give the quotient of code and max through the two float products of codeQuotient
// (exact at any width, and cheaper than the division); stores clamp with vmaxps
// against 0 first (NaN -> 0), scale, add a half and truncate, then narrow the codes, which
// already lie in range. Compiled for AVX-512: only reached through
// hostSimdLevel(SimdLevel::Avx512).
#include "platform/quelm_engine/src/kernels/CodeLanes.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes16.h"
#include "platform/quelm_engine/src/kernels/RowCodes.h"

#include <cstdint>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

template <class Code>
constexpr float maxOf = sizeof(Code) == 1 ? 255.0f : 65535.0f;

template <class Code>
void loadCodes(const Code* codes, float* values, uint32_t count)
{
    using Codes = typename CodeVector<Code, 16>::type;
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Codes c;
        std::memcpy(&c, codes + i, sizeof c);
        const Lanes16 v = codeQuotient(__builtin_convertvector(c, Lanes16), maxOf<Code>);
        std::memcpy(values + i, &v, sizeof v);
    }
    for (; i < count; ++i)
        values[i] = static_cast<float>(codes[i]) / maxOf<Code>;
}

template <class Code>
void storeCodes(const float* values, Code* codes, uint32_t count)
{
    using Ops = LaneOps<Lanes16>;
    const Lanes16 max = Lanes::splat<Lanes16>(maxOf<Code>);
    const Lanes16 one = Lanes::splat<Lanes16>(1.0f);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Lanes16 v;
        std::memcpy(&v, values + i, sizeof v);
        const Lanes16 clamped = Ops::minps(Ops::maxps(v, Lanes16{}), one);
        const __m512i rounded = __m512i(__builtin_convertvector(clamped * max + 0.5f, LaneInts16));
        // vpmovdw / vpmovdb (masked forms with every lane: GCC 12 warns about the plain ones).
        if constexpr (sizeof(Code) == 1)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), _mm512_maskz_cvtepi32_epi8(0xffff, rounded));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i), _mm512_maskz_cvtepi32_epi16(0xffff, rounded));
    }
    for (; i < count; ++i) {
        const float clamped = values[i] > 0.0f ? (values[i] < 1.0f ? values[i] : 1.0f) : 0.0f; // NaN -> 0
        codes[i] = static_cast<Code>(static_cast<int32_t>(clamped * maxOf<Code> + 0.5f));
    }
}

} // namespace

const RowCodeConversions& rowCodeConversionsAvx512()
{
    static const RowCodeConversions conversions{loadCodes<uint8_t>, loadCodes<uint16_t>, storeCodes<uint8_t>,
                                                storeCodes<uint16_t>};
    return conversions;
}

} // namespace Vornik::QuelmCpu
