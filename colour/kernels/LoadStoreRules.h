/*
 * Converts pixels between their stored form and four float lanes, with layout and component type
 * resolved at compile time. A load puts the components into lane order and scales integers to the
 * range 0 to 1; a store reverses this, clamping integers first. Byte loads, four-channel byte
 * stores and RGBA floats use vector instructions directly, while the other cases pass through
 * small arrays and the spread and gather helpers. The rules hold no state, so a kernel can
 * overwrite a row in place once its pixels are loaded.
 */
#pragma once

// Load and store rules of the 19 pixel formats: one stored pixel to a working pixel of four
// floats (R, G, B, A) and back. Included by the kernel dispatch only.

#include "colour/TransformPixelFormat.h"
#include "image/surfaces/HalfFloat.h"

#include <cstring>
#include <emmintrin.h>

namespace Zelk::ColorManagement::Kernels {

// Nearest floats to 1/255 and 1/65535 (division is correctly rounded); full scale times
// these gives exactly 1.0.
constexpr float InvMax8 = 1.0f / 255.0f;
constexpr float InvMax16 = 1.0f / 65535.0f;

enum class Layout { Gray, GrayAlpha, RGB, BGR, RGBA, BGRA };
// U8 and U16 are scaled to and from 0 to 1; F16 and F32 values are neither scaled nor clamped by
// these rules.
enum class Component { U8, U16, F16, F32 };

// A layout without its own case counts as four channels, so a new smaller layout must be added
// here or its pixel size comes out too large.
constexpr int layoutChannels(Layout layout)
{
    switch (layout) {
    case Layout::Gray: return 1;
    case Layout::GrayAlpha: return 2;
    case Layout::RGB:
    case Layout::BGR: return 3;
    default: return 4;
    }
}

// When this is false the dispatch ignores both alpha modes and picks the kernel without
// premultiplication.
constexpr bool layoutHasAlpha(Layout layout)
{
    return layout == Layout::GrayAlpha || layout == Layout::RGBA || layout == Layout::BGRA;
}

// Stored components in memory order -> the four lanes, and back.
template <Layout L>
inline void spreadComponents(const float* c, float* lanes)
{
    // Layouts without alpha leave lane 3 untouched, so the caller must preset it; load puts full
    // scale there beforehand.
    if constexpr (L == Layout::Gray) {
        lanes[0] = lanes[1] = lanes[2] = c[0];
    } else if constexpr (L == Layout::GrayAlpha) {
        lanes[0] = lanes[1] = lanes[2] = c[0];
        lanes[3] = c[1];
    } else if constexpr (L == Layout::RGB || L == Layout::RGBA) {
        lanes[0] = c[0];
        lanes[1] = c[1];
        lanes[2] = c[2];
        if constexpr (L == Layout::RGBA)
            lanes[3] = c[3];
    } else {
        lanes[0] = c[2];
        lanes[1] = c[1];
        lanes[2] = c[0];
        if constexpr (L == Layout::BGRA)
            lanes[3] = c[3];
    }
}

// Grey layouts keep lane 0 only: lanes 0.2, 0.6, 0.9 store 0.2, not an average. Lane 3 is dropped
// when the layout has no alpha.
template <Layout L>
inline void gatherComponents(const float* lanes, float* c)
{
    if constexpr (L == Layout::Gray) {
        c[0] = lanes[0];
    } else if constexpr (L == Layout::GrayAlpha) {
        c[0] = lanes[0];
        c[1] = lanes[3];
    } else if constexpr (L == Layout::RGB || L == Layout::RGBA) {
        c[0] = lanes[0];
        c[1] = lanes[1];
        c[2] = lanes[2];
        if constexpr (L == Layout::RGBA)
            c[3] = lanes[3];
    } else {
        c[0] = lanes[2];
        c[1] = lanes[1];
        c[2] = lanes[0];
        if constexpr (L == Layout::BGRA)
            c[3] = lanes[3];
    }
}

// load and store touch exactly Bytes bytes at p, so the last pixel of a row is never overrun and
// neighbouring pixels stay intact.
template <Layout L, Component C>
struct PixelRule
{
    static constexpr int Channels = layoutChannels(L);
    static constexpr bool HasAlpha = layoutHasAlpha(L);
    static constexpr uint32_t ComponentBytes = C == Component::U8 ? 1 : C == Component::F32 ? 4 : 2;
    // Also the distance between neighbouring pixels in the kernels: RGB with F16 gives 3 * 2 = 6,
    // which has to agree with the table in bytesPerPixel.
    static constexpr uint32_t Bytes = Channels * ComponentBytes;
    // Four 8-bit RGBA or BGRA pixels move as one 16-byte block (load4, store4), with the
    // same arithmetic per pixel as load and store.
    static constexpr bool Batch4 = C == Component::U8 && (L == Layout::RGBA || L == Layout::BGRA);
    // Integer components load as numbers from 0 to 1 (never NaN), and store clamped to [0, 1].
    static constexpr bool Integer = C == Component::U8 || C == Component::U16;

    // Reads 16 bytes at any alignment, so four whole pixels must remain in the row; the kernels
    // check i + 4 <= width and finish the rest with load.
    static void load4(const unsigned char* p, __m128 out[4])
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Interleaving with zero widens without sign, so 255 stays 255. low holds pixels 0 and 1,
        // high holds pixels 2 and 3, and the next step splits each into single pixels.
        const __m128i low = _mm_unpacklo_epi8(block, zero), high = _mm_unpackhi_epi8(block, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (int i = 0; i < 4; ++i) {
            __m128 v = _mm_cvtepi32_ps(words[i]);
            // Swaps lanes 0 and 2 and leaves green and alpha in place. The swap is its own
            // inverse, so the stores use the same mask.
            if constexpr (L == Layout::BGRA)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            out[i] = _mm_mul_ps(v, _mm_set1_ps(InvMax8));
        }
    }

    static void store4(unsigned char* p, const __m128 in[4])
    {
        __m128i codes[4];
        for (int i = 0; i < 4; ++i) {
            // The same clamp order as in store, so a pixel gets the same bytes whether it falls in
            // a batch or in the remainder of a row. With the maximum first, a NaN would become 0
            // instead of 1.
            const __m128 v = _mm_max_ps(_mm_min_ps(in[i], _mm_set1_ps(1.0f)), _mm_setzero_ps());
            // Truncates rather than rounds: 0.5 * 255 = 127.5 is stored as 127, and only 1.0
            // reaches 255.
            codes[i] = _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
            if constexpr (L == Layout::BGRA)
                codes[i] = _mm_shuffle_epi32(codes[i], _MM_SHUFFLE(3, 0, 1, 2));
        }
        // The codes already lie in 0 to 255, so neither saturating pack alters a value; they only
        // narrow 32 bits to 16 and then to 8, in pixel order.
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(codes[0], codes[1]), _mm_packs_epi32(codes[2], codes[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
    }

    static __m128 load(const unsigned char* p)
    {
        if constexpr (C == Component::U8) {
            // Bytes as lanes R, G, B, A with full-scale alpha for layouts without one.
            uint32_t packed;
            // The lowest byte becomes lane 0. Grey 0x40 gives 0x404040, and with the alpha byte
            // 0xFF404040. BGR is reordered here, whereas BGRA is copied as stored and swapped
            // after the conversion to float.
            if constexpr (L == Layout::Gray)
                packed = p[0] * 0x010101u | 0xFF000000u;
            else if constexpr (L == Layout::GrayAlpha)
                packed = p[0] * 0x010101u | uint32_t(p[1]) << 24;
            else if constexpr (L == Layout::RGB)
                packed = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
            else if constexpr (L == Layout::BGR)
                packed = p[2] | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | 0xFF000000u;
            else
                std::memcpy(&packed, p, 4);
            const __m128i zero = _mm_setzero_si128();
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(packed)), zero);
            __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
            if constexpr (L == Layout::BGRA)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            return _mm_mul_ps(v, _mm_set1_ps(InvMax8));
        } else if constexpr (C == Component::F32 && L == Layout::RGBA) {
            // The stored order already matches the lanes, and the unaligned load puts no 16-byte
            // alignment demand on the image.
            return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        } else {
            float c[4];
            if constexpr (C == Component::U16) {
                uint16_t s[4];
                // Copying avoids reading 16-bit values through a pointer that may be misaligned;
                // only the first Channels entries are filled and used.
                std::memcpy(s, p, Bytes);
                for (int i = 0; i < Channels; ++i)
                    c[i] = float(s[i]);
            } else if constexpr (C == Component::F16) {
                uint16_t s[4];
                std::memcpy(s, p, Bytes);
                for (int i = 0; i < Channels; ++i)
                    c[i] = halfToFloat(s[i]);
            } else {
                std::memcpy(c, p, Bytes);
            }
            // The default alpha is scaled together with the colour for U16, so it must start at
            // 65535 to end as 1.0. Float components are not scaled and start at 1.0.
            alignas(16) float lanes[4] = {0, 0, 0, C == Component::U16 ? 65535.0f : 1.0f};
            spreadComponents<L>(c, lanes);
            const __m128 v = _mm_load_ps(lanes);
            if constexpr (C == Component::U16)
                return _mm_mul_ps(v, _mm_set1_ps(InvMax16));
            return v;
        }
    }

    static void store(unsigned char* p, __m128 v)
    {
        if constexpr (C == Component::U8 || C == Component::U16) {
            // Minimum first: a NaN becomes full scale; then truncation toward zero.
            v = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_setzero_ps());
            const __m128i codes = _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(C == Component::U8 ? 255.0f : 65535.0f)));
            if constexpr (C == Component::U8 && (L == Layout::RGBA || L == Layout::BGRA)) {
                __m128i ordered = codes;
                if constexpr (L == Layout::BGRA)
                    ordered = _mm_shuffle_epi32(codes, _MM_SHUFFLE(3, 0, 1, 2));
                // Only the low four bytes are used; the repeated operands merely fill the rest of
                // the register.
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ordered, ordered), ordered);
                const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
                std::memcpy(p, &packed, 4);
                return;
            }
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), codes);
            // A float holds every integer up to 65535 exactly, so sharing gatherComponents with
            // the float formats loses nothing.
            float laneValues[4] = {float(lanes[0]), float(lanes[1]), float(lanes[2]), float(lanes[3])};
            float c[4];
            gatherComponents<L>(laneValues, c);
            for (int i = 0; i < Channels; ++i) {
                if constexpr (C == Component::U8) {
                    p[i] = static_cast<unsigned char>(c[i]);
                } else {
                    const uint16_t s = static_cast<uint16_t>(c[i]);
                    std::memcpy(p + 2 * i, &s, 2);
                }
            }
        } else if constexpr (C == Component::F32 && L == Layout::RGBA) {
            _mm_storeu_ps(reinterpret_cast<float*>(p), v);
        } else {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, v);
            float c[4];
            gatherComponents<L>(lanes, c);
            // No clamp happens on this path: values below 0 or above 1 go to floatToHalf as they
            // are.
            if constexpr (C == Component::F16) {
                for (int i = 0; i < Channels; ++i) {
                    const uint16_t s = floatToHalf(c[i]);
                    std::memcpy(p + 2 * i, &s, 2);
                }
            } else {
                std::memcpy(p, c, Bytes);
            }
        }
    }
};

} // namespace Zelk::ColorManagement::Kernels
