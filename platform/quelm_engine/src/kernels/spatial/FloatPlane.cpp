#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"

#include <cstring>
#include <emmintrin.h>
#include <new>

namespace Vornik::QuelmCpu {

namespace {

// Far beyond any image side, small enough for exact int64 arithmetic.
constexpr double coordinateLimit = 1099511627776.0; // 2^40

float* allocatePlane(std::size_t floats)
{
    uint8_t* memory = allocatePixels(floats * sizeof(float));
    if (!memory)
        throw std::bad_alloc();
    return reinterpret_cast<float*>(memory);
}

// The pixels of a float store of that channel count, or null for any other store (and for a
// uniform image, whose rows are one row, not a plane).
float* floatRows(const NodeImage& image, uint32_t channels)
{
    const bool floats = !image.isUniform() &&
                        image.format() == (channels == 4 ? StorageFormat::RGBAF32 : StorageFormat::GrayF32);
    return floats ? reinterpret_cast<float*>(const_cast<uint8_t*>(image.row(0))) : nullptr;
}

// floor for |t| <= 2^40 without a library call (x86-64 before SSE4.1 has no rounding
// instruction, and std::floor is a call per sample there).
int64_t floorIndex(double t)
{
    const auto i = static_cast<int64_t>(t);
    return t < static_cast<double>(i) ? i - 1 : i;
}

} // namespace

FloatPlane::FloatPlane(uint32_t w, uint32_t h, uint32_t c)
    : width(w), height(h), channels(c), values_(allocatePlane(std::size_t(w) * h * c), Free{true})
{
}

FloatPlane FloatPlane::view(float* rows, uint32_t w, uint32_t h, uint32_t c)
{
    FloatPlane plane;
    plane.width = w;
    plane.height = h;
    plane.channels = c;
    plane.values_ = std::unique_ptr<float[], Free>(rows, Free{false});
    return plane;
}

FloatPlane::FloatPlane(const FloatPlane& other) : FloatPlane(other.width, other.height, other.channels)
{
    std::memcpy(data(), other.data(), size() * sizeof(float));
}

FloatPlane& FloatPlane::operator=(const FloatPlane& other)
{
    if (this != &other)
        *this = FloatPlane(other);
    return *this;
}

void FloatPlane::Free::operator()(float* values) const
{
    if (owned)
        freePixels(values);
}

FloatPlane loadPlane(const NodeImage& image, uint32_t channels)
{
    FloatPlane plane(image.width(), image.height(), channels);
    parallelRows(image.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            if (channels == 4)
                loadColorRow(image, y, plane.row(y));
            else
                loadGrayRow(image, y, plane.row(y));
        }
    });
    return plane;
}

FloatPlane readPlane(const NodeImage& image, uint32_t channels)
{
    if (float* rows = floatRows(image, channels))
        return FloatPlane::view(rows, image.width(), image.height(), channels);
    return loadPlane(image, channels);
}

FloatPlane outputPlane(NodeImage& output)
{
    if (float* rows = floatRows(output, output.channels()))
        return FloatPlane::view(rows, output.width(), output.height(), output.channels());
    return FloatPlane(output.width(), output.height(), output.channels());
}

void storePlane(const FloatPlane& plane, NodeImage& image)
{
    if (plane.data() == floatRows(image, image.channels()))
        return;
    parallelRows(image.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y)
            storeRow(image, y, plane.row(y));
    });
}

namespace {

// Texel-space coordinate limited to +-2^40; a coordinate that is not finite reads as 0.
double limitTexelCoordinate(double t)
{
    if (!std::isfinite(t))
        return 0.0;
    return t < -coordinateLimit ? -coordinateLimit : t > coordinateLimit ? coordinateLimit : t;
}

// The four-texel interpolation with the channel count known to the compiler.
template <uint32_t Channels>
void interpolate(const float* t00, const float* t10, const float* t01, const float* t11, float wx, float wy,
                 float* out)
{
    for (uint32_t c = 0; c < Channels; ++c) {
        const float top = t00[c] * (1.0f - wx) + t10[c] * wx;
        const float bottom = t01[c] * (1.0f - wx) + t11[c] * wx;
        out[c] = top * (1.0f - wy) + bottom * wy;
    }
}

// The texels a sample reads: a bilinear sample's four, from (x0, y0) to (x1, y1), with the
// weights of the second column and row.
struct BilinearTaps {
    uint32_t x0, x1, y0, y1;
    float wx, wy;
};

// Sources of texels as pointers to their floats (a plane's own, or converted into scratch).
template <class Texels>
void nearestOfPointers(const Texels& source, uint32_t x, uint32_t y, float* out)
{
    float scratch[4];
    const float* t = source.texel(x, y, scratch);
    for (uint32_t c = 0; c < source.channels(); ++c)
        out[c] = t[c];
}

template <class Texels>
void bilinearOfPointers(const Texels& source, const BilinearTaps& taps, float* out)
{
    float scratch[4][4];
    const float *t00 = source.texel(taps.x0, taps.y0, scratch[0]), *t10 = source.texel(taps.x1, taps.y0, scratch[1]);
    const float *t01 = source.texel(taps.x0, taps.y1, scratch[2]), *t11 = source.texel(taps.x1, taps.y1, scratch[3]);
    if (source.channels() == 4)
        interpolate<4>(t00, t10, t01, t11, taps.wx, taps.wy, out);
    else
        interpolate<1>(t00, t10, t01, t11, taps.wx, taps.wy, out);
}

// A float plane's texels are read where they lie.
struct PlaneTexels {
    const FloatPlane& plane;
    uint32_t width() const { return plane.width; }
    uint32_t height() const { return plane.height; }
    uint32_t channels() const { return plane.channels; }
    const float* texel(uint32_t x, uint32_t y, float*) const { return plane.texel(x, y); }
    void nearest(uint32_t x, uint32_t y, float* out) const { nearestOfPointers(*this, x, y, out); }
    void bilinear(const BilinearTaps& taps, float* out) const { bilinearOfPointers(*this, taps, out); }
};

// A Gray16 store's texels, code / 65535 as loadCodes16 converts them.
struct Codes16Texels {
    const NodeImage& image;
    uint32_t width() const { return image.width(); }
    uint32_t height() const { return image.height(); }
    uint32_t channels() const { return 1; }
    const float* texel(uint32_t x, uint32_t y, float* scratch) const
    {
        uint16_t code;
        std::memcpy(&code, image.row(y) + std::size_t(x) * sizeof code, sizeof code);
        scratch[0] = static_cast<float>(code) / 65535.0f;
        return scratch;
    }
    void nearest(uint32_t x, uint32_t y, float* out) const { nearestOfPointers(*this, x, y, out); }
    void bilinear(const BilinearTaps& taps, float* out) const { bilinearOfPointers(*this, taps, out); }
};

// An RGBA8 store's texels, converted four lanes at a time: each lane takes the operations of
// interpolate<4> in their order, and divps rounds code / 255 as the scalar division of
// loadCodes8 does, so the floats are those of a float copy.
struct Codes8Texels {
    const NodeImage& image;
    uint32_t width() const { return image.width(); }
    uint32_t height() const { return image.height(); }
    uint32_t channels() const { return 4; }
    __m128 texel(uint32_t x, uint32_t y) const
    {
        int32_t word;
        std::memcpy(&word, image.row(y) + std::size_t(x) * 4, sizeof word);
        const __m128i zero = _mm_setzero_si128();
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        return _mm_div_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(255.0f));
    }
    void nearest(uint32_t x, uint32_t y, float* out) const { _mm_storeu_ps(out, texel(x, y)); }
    void bilinear(const BilinearTaps& taps, float* out) const
    {
        const __m128 keepX = _mm_set1_ps(1.0f - taps.wx), takeX = _mm_set1_ps(taps.wx);
        const __m128 top =
            _mm_add_ps(_mm_mul_ps(texel(taps.x0, taps.y0), keepX), _mm_mul_ps(texel(taps.x1, taps.y0), takeX));
        const __m128 bottom =
            _mm_add_ps(_mm_mul_ps(texel(taps.x0, taps.y1), keepX), _mm_mul_ps(texel(taps.x1, taps.y1), takeX));
        _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(1.0f - taps.wy)),
                                      _mm_mul_ps(bottom, _mm_set1_ps(taps.wy))));
    }
};

template <class Texels>
void sampleTexels(const Texels& source, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                  float* out)
{
    const uint32_t width = source.width(), height = source.height();
    if (filter == SampleFilter::Nearest) {
        const int64_t ix = floorIndex(limitTexelCoordinate(tx));
        const int64_t iy = floorIndex(limitTexelCoordinate(ty));
        source.nearest(addressTexel(ix, width, addressing.wrapX), addressTexel(iy, height, addressing.wrapY), out);
        return;
    }
    const double px = limitTexelCoordinate(tx - 0.5);
    const double py = limitTexelCoordinate(ty - 0.5);
    const int64_t ix = floorIndex(px), iy = floorIndex(py);
    source.bilinear({addressTexel(ix, width, addressing.wrapX), addressTexel(ix + 1, width, addressing.wrapX),
                     addressTexel(iy, height, addressing.wrapY), addressTexel(iy + 1, height, addressing.wrapY),
                     static_cast<float>(px - static_cast<double>(ix)), static_cast<float>(py - static_cast<double>(iy))},
                    out);
}

// A UV that is not finite reads as 0 before it is scaled (an infinity times 0 texels).
double texelCoordinate(double t, uint32_t size)
{
    return std::isfinite(t) ? t * size : 0.0;
}

} // namespace

std::optional<CodePlane> CodePlane::of(const NodeImage& image, uint32_t channels)
{
    const bool codes = (image.format() == StorageFormat::RGBA8 && channels == 4) ||
                       (image.format() == StorageFormat::Gray16 && channels == 1);
    if (!codes)
        return std::nullopt;
    CodePlane plane(image);
    plane.width = image.width();
    plane.height = image.height();
    plane.channels = channels;
    return plane;
}

void samplePlaneTexels(const FloatPlane& plane, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                       float* out)
{
    sampleTexels(PlaneTexels{plane}, tx, ty, filter, addressing, out);
}

void samplePlane(const FloatPlane& plane, double u, double v, SampleFilter filter, SampleAddressing addressing,
                 float* out)
{
    sampleTexels(PlaneTexels{plane}, texelCoordinate(u, plane.width), texelCoordinate(v, plane.height), filter,
                 addressing, out);
}

void samplePlane(const CodePlane& plane, double u, double v, SampleFilter filter, SampleAddressing addressing,
                 float* out)
{
    const double tx = texelCoordinate(u, plane.width), ty = texelCoordinate(v, plane.height);
    if (plane.channels == 4)
        sampleTexels(Codes8Texels{*plane.image_}, tx, ty, filter, addressing, out);
    else
        sampleTexels(Codes16Texels{*plane.image_}, tx, ty, filter, addressing, out);
}

} // namespace Vornik::QuelmCpu
