#include "platform/quelm_engine/src/kernels/RowAccess.h"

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

// Channel values of one row as floats, in the store's own channel count.
void loadNative(const Image& image, uint32_t y, float* values)
{
    const uint32_t count = image.width() * image.channels();
    const uint8_t* row = image.row(y);
    switch (image.format()) {
    case StorageFormat::RGBA8:
        for (uint32_t i = 0; i < count; ++i)
            values[i] = static_cast<float>(row[i]) / 255.0f;
        break;
    case StorageFormat::Gray16: {
        // Rows are 2-byte aligned in a 64-byte aligned image.
        const auto* codes = reinterpret_cast<const uint16_t*>(row);
        for (uint32_t i = 0; i < count; ++i)
            values[i] = static_cast<float>(codes[i]) / 65535.0f;
        break;
    }
    default:
        std::memcpy(values, row, count * sizeof(float));
        break;
    }
}

void storeNative(Image& image, uint32_t y, const float* values)
{
    const uint32_t count = image.width() * image.channels();
    uint8_t* row = image.row(y);
    switch (image.format()) {
    case StorageFormat::RGBA8:
        storeCodes8(values, row, count);
        break;
    case StorageFormat::Gray16:
        storeCodes16(values, reinterpret_cast<uint16_t*>(row), count);
        break;
    default:
        std::memcpy(row, values, count * sizeof(float));
        break;
    }
}

} // namespace

void loadRow(const Image& image, uint32_t y, float* values)
{
    loadNative(image, y, values);
}

void storeRow(Image& image, uint32_t y, const float* values)
{
    storeNative(image, y, values);
}

void loadColorRow(const Image& image, uint32_t y, float* rgba)
{
    if (image.isColor()) {
        loadNative(image, y, rgba);
        return;
    }
    // Expand in place from the back: gray v sits at index x, its texel at 4x.
    loadNative(image, y, rgba);
    for (uint32_t x = image.width(); x-- > 0;) {
        const float v = rgba[x];
        rgba[4 * x] = v;
        rgba[4 * x + 1] = v;
        rgba[4 * x + 2] = v;
        rgba[4 * x + 3] = 1.0f;
    }
}

void loadGrayRow(const Image& image, uint32_t y, float* gray)
{
    if (!image.isColor()) {
        loadNative(image, y, gray);
        return;
    }
    // Sum in the stored unit first, as Image::gray does through floats: (r + g + b) / 3.
    const uint32_t width = image.width();
    if (image.format() == StorageFormat::RGBA8) {
        const uint8_t* row = image.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const float r = static_cast<float>(row[4 * x]) / 255.0f;
            const float g = static_cast<float>(row[4 * x + 1]) / 255.0f;
            const float b = static_cast<float>(row[4 * x + 2]) / 255.0f;
            gray[x] = (r + g + b) / 3.0f;
        }
        return;
    }
    const auto* row = reinterpret_cast<const float*>(image.row(y));
    for (uint32_t x = 0; x < width; ++x)
        gray[x] = (row[4 * x] + row[4 * x + 1] + row[4 * x + 2]) / 3.0f;
}

void storeColorRow(Image& image, uint32_t y, const float* rgba)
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
        for (uint32_t i = 0; i < count; ++i) {
            const float* t = rgba + 4 * (first + i);
            gray[i] = (t[0] + t[1] + t[2]) / 3.0f;
        }
        if (image.format() == StorageFormat::Gray16) {
            storeCodes16(gray, reinterpret_cast<uint16_t*>(row) + first, count);
        } else {
            std::memcpy(row + 4 * first, gray, count * sizeof(float));
        }
    }
}

void storeGrayRow(Image& image, uint32_t y, const float* gray)
{
    if (!image.isColor()) {
        storeNative(image, y, gray);
        return;
    }
    const uint32_t width = image.width();
    if (image.format() == StorageFormat::RGBA8) {
        uint8_t* row = image.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const auto v = static_cast<uint8_t>(quantised(gray[x], 255.0f));
            row[4 * x] = v;
            row[4 * x + 1] = v;
            row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
        return;
    }
    auto* row = reinterpret_cast<float*>(image.row(y));
    for (uint32_t x = 0; x < width; ++x) {
        row[4 * x] = gray[x];
        row[4 * x + 1] = gray[x];
        row[4 * x + 2] = gray[x];
        row[4 * x + 3] = 1.0f;
    }
}

} // namespace Vornik::QuelmCpu
