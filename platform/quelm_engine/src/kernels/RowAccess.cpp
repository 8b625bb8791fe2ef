#include "platform/quelm_engine/src/kernels/RowAccess.h"

#include "platform/quelm_engine/src/kernels/RowCodes.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// quantiseUnorm with a signed conversion: the rounded value lies in [0, max + 0.5], where
// both conversions agree, and SSE2 converts four floats to int32 at once but has no
// unsigned conversion, so loops of this form vectorise.
inline int32_t quantised(float value, float max)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN -> 0
    return static_cast<int32_t>(clamped * max + 0.5f);
}

// Four values quantised as quantised() does: max(v, 0) sends NaN to 0 (maxps keeps its
// second operand unless the first is greater), then min(., 1), scale, round, truncate.
inline __m128i quantisedFour(const float* values, __m128 max)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, max), _mm_set1_ps(0.5f)));
}

// The codes lie in [0, 255]: the saturating packs keep them as they are.
void storeCodes8(const float* values, uint8_t* codes, uint32_t count)
{
    const __m128 max = _mm_set1_ps(255.0f);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_packs_epi32(quantisedFour(values + i, max), quantisedFour(values + i + 4, max));
        const __m128i high = _mm_packs_epi32(quantisedFour(values + i + 8, max), quantisedFour(values + i + 12, max));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i)
        codes[i] = static_cast<uint8_t>(quantised(values[i], 255.0f));
}

// The codes lie in [0, 65535]; SSE2 packs only to signed 16 bits, so they are packed
// shifted down by 32768 and shifted back by flipping the top bit.
void storeCodes16(const float* values, uint16_t* codes, uint32_t count)
{
    const __m128 max = _mm_set1_ps(65535.0f);
    const __m128i half = _mm_set1_epi32(32768);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = _mm_sub_epi32(quantisedFour(values + i, max), half);
        const __m128i high = _mm_sub_epi32(quantisedFour(values + i + 4, max), half);
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(low, high), _mm_set1_epi16(-32768));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), packed);
    }
    for (; i < count; ++i)
        codes[i] = static_cast<uint16_t>(quantised(values[i], 65535.0f));
}

// Four codes (as int32) over their maximum, code / max rounded to float as the scalar division
// rounds it, without the division: the product with 1 / max in double is within 2^-52 of the
// quotient, and a quotient of an integer code by 255 or 65535 (a binary fraction repeating
// every 8 or 16 bits) is never that close to a halfway point between floats unless it is
// exact (0 or 1), so the product rounds to the same float. The tests check every code.
inline __m128 unitFour(__m128i codes, __m128d inverseMax)
{
    const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(codes), inverseMax);
    const __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(codes, 0xEE)), inverseMax);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

void loadCodes8(const uint8_t* codes, float* values, uint32_t count)
{
    const __m128d max = _mm_set1_pd(1.0 / 255.0);
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_ps(values + i, unitFour(_mm_unpacklo_epi16(low, zero), max));
        _mm_storeu_ps(values + i + 4, unitFour(_mm_unpackhi_epi16(low, zero), max));
        _mm_storeu_ps(values + i + 8, unitFour(_mm_unpacklo_epi16(high, zero), max));
        _mm_storeu_ps(values + i + 12, unitFour(_mm_unpackhi_epi16(high, zero), max));
    }
    for (; i < count; ++i)
        values[i] = static_cast<float>(codes[i]) / 255.0f;
}

void loadCodes16(const uint16_t* codes, float* values, uint32_t count)
{
    const __m128d max = _mm_set1_pd(1.0 / 65535.0);
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        _mm_storeu_ps(values + i, unitFour(_mm_unpacklo_epi16(words, zero), max));
        _mm_storeu_ps(values + i + 4, unitFour(_mm_unpackhi_epi16(words, zero), max));
    }
    for (; i < count; ++i)
        values[i] = static_cast<float>(codes[i]) / 65535.0f;
}

// The widest conversions this processor runs.
const RowCodeConversions& conversions()
{
    static const RowCodeConversions& conversions = rowCodeConversions(hostSimdLevel(SimdLevel::Avx512));
    return conversions;
}

// Channel values of one row as floats, in the store's own channel count.
void loadNative(const NodeImage& image, uint32_t y, float* values)
{
    loadRowSpan(image, y, 0, image.width() * image.channels(), values);
}

// Gray of four colour texels, (r + g + b) / 3 in that order, as grayOfColor computes it.
inline __m128 grayOfFour(__m128 t0, __m128 t1, __m128 t2, __m128 t3)
{
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    return _mm_div_ps(_mm_add_ps(_mm_add_ps(t0, t1), t2), _mm_set1_ps(3.0f));
}

// Gray of count colour texels (4 count floats).
void grayOfTexels(const float* rgba, float* gray, uint32_t count)
{
    uint32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const float* t = rgba + 4 * static_cast<std::size_t>(x);
        _mm_storeu_ps(gray + x, grayOfFour(_mm_loadu_ps(t), _mm_loadu_ps(t + 4), _mm_loadu_ps(t + 8), _mm_loadu_ps(t + 12)));
    }
    for (; x < count; ++x) {
        const float* t = rgba + 4 * static_cast<std::size_t>(x);
        gray[x] = (t[0] + t[1] + t[2]) / 3.0f;
    }
}

// Gray value v as the texel (v, v, v, one): lanes 0-2 from v, lane 3 from `one`.
inline __m128 texelOfGray(__m128 v, __m128 keepRgb, __m128 one)
{
    return _mm_or_ps(_mm_and_ps(v, keepRgb), one);
}

// Four gray values into four texels (v, v, v, 1); texels may overlap gray past its four values.
inline void expandFour(const float* gray, float* texels)
{
    const __m128 keepRgb = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 one = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    const __m128 v = _mm_loadu_ps(gray);
    const __m128 t0 = texelOfGray(_mm_shuffle_ps(v, v, 0x00), keepRgb, one);
    const __m128 t1 = texelOfGray(_mm_shuffle_ps(v, v, 0x55), keepRgb, one);
    const __m128 t2 = texelOfGray(_mm_shuffle_ps(v, v, 0xAA), keepRgb, one);
    const __m128 t3 = texelOfGray(_mm_shuffle_ps(v, v, 0xFF), keepRgb, one);
    _mm_storeu_ps(texels, t0);
    _mm_storeu_ps(texels + 4, t1);
    _mm_storeu_ps(texels + 8, t2);
    _mm_storeu_ps(texels + 12, t3);
}

void storeNative(NodeImage& image, uint32_t y, const float* values)
{
    storeRowSpan(image, y, 0, image.width() * image.channels(), values);
}

} // namespace

const RowCodeConversions& rowCodeConversionsSse2()
{
    static const RowCodeConversions conversions{loadCodes8, loadCodes16, storeCodes8, storeCodes16};
    return conversions;
}

void loadRow(const NodeImage& image, uint32_t y, float* values)
{
    loadNative(image, y, values);
}

void storeRow(NodeImage& image, uint32_t y, const float* values)
{
    storeNative(image, y, values);
}

void loadRowSpan(const NodeImage& image, uint32_t y, std::size_t first, uint32_t count, float* values)
{
    const uint8_t* row = image.row(y);
    switch (image.format()) {
    case StorageFormat::RGBA8:
        conversions().load8(row + first, values, count);
        break;
    case StorageFormat::Gray16:
        // Rows are 2-byte aligned in a 64-byte aligned image.
        conversions().load16(reinterpret_cast<const uint16_t*>(row) + first, values, count);
        break;
    default:
        std::memcpy(values, reinterpret_cast<const float*>(row) + first, count * sizeof(float));
        break;
    }
}

void storeRowSpan(NodeImage& image, uint32_t y, std::size_t first, uint32_t count, const float* values)
{
    uint8_t* row = image.row(y);
    switch (image.format()) {
    case StorageFormat::RGBA8:
        conversions().store8(values, row + first, count);
        break;
    case StorageFormat::Gray16:
        conversions().store16(values, reinterpret_cast<uint16_t*>(row) + first, count);
        break;
    default:
        std::memcpy(reinterpret_cast<float*>(row) + first, values, count * sizeof(float));
        break;
    }
}

void loadColorRow(const NodeImage& image, uint32_t y, float* rgba)
{
    if (image.isColor()) {
        loadNative(image, y, rgba);
        return;
    }
    // Expand in place from the back: gray v sits at index x, its texel at 4x. A group of four
    // values is read before its texels are written, and texels at 4x never reach the values
    // [0, x) still to be read.
    loadNative(image, y, rgba);
    const uint32_t width = image.width();
    const uint32_t groups = width / 4;
    for (uint32_t x = width; x-- > 4 * groups;) {
        const float v = rgba[x];
        rgba[4 * x] = v;
        rgba[4 * x + 1] = v;
        rgba[4 * x + 2] = v;
        rgba[4 * x + 3] = 1.0f;
    }
    for (uint32_t g = groups; g-- > 0;)
        expandFour(rgba + 4 * g, rgba + 16 * static_cast<std::size_t>(g));
}

void loadGrayRow(const NodeImage& image, uint32_t y, float* gray)
{
    if (!image.isColor()) {
        loadNative(image, y, gray);
        return;
    }
    // As NodeImage::gray does through floats: (r + g + b) / 3 of the channels as floats.
    const uint32_t width = image.width();
    if (image.format() == StorageFormat::RGBA8) {
        // In chunks of texels converted to floats first.
        constexpr uint32_t chunk = 256;
        float texels[4 * chunk];
        const uint8_t* row = image.row(y);
        for (uint32_t first = 0; first < width; first += chunk) {
            const uint32_t count = std::min(chunk, width - first);
            conversions().load8(row + 4 * static_cast<std::size_t>(first), texels, 4 * count);
            grayOfTexels(texels, gray + first, count);
        }
        return;
    }
    grayOfTexels(reinterpret_cast<const float*>(image.row(y)), gray, width);
}

void storeColorRow(NodeImage& image, uint32_t y, const float* rgba)
{
    if (image.isColor()) {
        storeNative(image, y, rgba);
        return;
    }
    // Gray of each texel in chunks, then the store's own row conversion.
    constexpr uint32_t chunk = 256;
    float gray[chunk];
    const uint32_t width = image.width();
    uint8_t* row = image.row(y);
    for (uint32_t first = 0; first < width; first += chunk) {
        const uint32_t count = std::min(chunk, width - first);
        grayOfTexels(rgba + 4 * static_cast<std::size_t>(first), gray, count);
        if (image.format() == StorageFormat::Gray16) {
            conversions().store16(gray, reinterpret_cast<uint16_t*>(row) + first, count);
        } else {
            std::memcpy(row + 4 * first, gray, count * sizeof(float));
        }
    }
}

void storeGrayRow(NodeImage& image, uint32_t y, const float* gray)
{
    if (!image.isColor()) {
        storeNative(image, y, gray);
        return;
    }
    const uint32_t width = image.width();
    uint32_t x = 0;
    if (image.format() == StorageFormat::RGBA8) {
        uint8_t* row = image.row(y);
        // Code v in [0, 255] as the texel bytes (v, v, v, 255).
        const __m128 max = _mm_set1_ps(255.0f);
        const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        for (; x + 4 <= width; x += 4) {
            const __m128i v = quantisedFour(gray + x, max);
            const __m128i texels = _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(v, 8)), _mm_or_si128(_mm_slli_epi32(v, 16), opaque));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * static_cast<std::size_t>(x)), texels);
        }
        for (; x < width; ++x) {
            const auto v = static_cast<uint8_t>(quantised(gray[x], 255.0f));
            row[4 * x] = v;
            row[4 * x + 1] = v;
            row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
        return;
    }
    auto* row = reinterpret_cast<float*>(image.row(y));
    for (; x + 4 <= width; x += 4)
        expandFour(gray + x, row + 4 * static_cast<std::size_t>(x));
    for (; x < width; ++x) {
        row[4 * x] = gray[x];
        row[4 * x + 1] = gray[x];
        row[4 * x + 2] = gray[x];
        row[4 * x + 3] = 1.0f;
    }
}

const float* viewColorRow(const NodeImage& image, uint32_t y, float* scratch)
{
    if (image.format() == StorageFormat::RGBAF32)
        return reinterpret_cast<const float*>(image.row(y));
    loadColorRow(image, y, scratch);
    return scratch;
}

const float* viewGrayRow(const NodeImage& image, uint32_t y, float* scratch)
{
    if (image.format() == StorageFormat::GrayF32)
        return reinterpret_cast<const float*>(image.row(y));
    loadGrayRow(image, y, scratch);
    return scratch;
}

const float* viewRowIn(const NodeImage& image, uint32_t y, uint32_t channels, float* scratch)
{
    return channels == 4 ? viewColorRow(image, y, scratch) : viewGrayRow(image, y, scratch);
}

float* targetRow(NodeImage& image, uint32_t y, float* scratch)
{
    const bool floats = image.format() == StorageFormat::RGBAF32 || image.format() == StorageFormat::GrayF32;
    return floats ? reinterpret_cast<float*>(image.row(y)) : scratch;
}

void commitRow(NodeImage& image, uint32_t y, const float* values)
{
    if (values != reinterpret_cast<const float*>(image.row(y)))
        storeNative(image, y, values);
}

} // namespace Vornik::QuelmCpu
