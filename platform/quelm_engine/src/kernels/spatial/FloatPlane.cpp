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

// The pixels of a float store of that channel count, or null for any other store.
float* floatRows(const NodeImage& image, uint32_t channels)
{
    const bool floats = image.format() == (channels == 4 ? StorageFormat::RGBAF32 : StorageFormat::GrayF32);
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

} // namespace

namespace {

// A float plane's texels are read where they lie.
struct PlaneTexels {
    const FloatPlane& plane;
    uint32_t width() const { return plane.width; }
    uint32_t height() const { return plane.height; }
    uint32_t channels() const { return plane.channels; }
    const float* texel(uint32_t x, uint32_t y, float*) const { return plane.texel(x, y); }
};

template <class Texels>
void sampleTexels(const Texels& source, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                  float* out)
{
    const uint32_t channels = source.channels();
    const uint32_t width = source.width(), height = source.height();
    float scratch[4][4];
    if (filter == SampleFilter::Nearest) {
        const int64_t ix = floorIndex(limitTexelCoordinate(tx));
        const int64_t iy = floorIndex(limitTexelCoordinate(ty));
        const float* t = source.texel(addressTexel(ix, width, addressing.wrapX),
                                      addressTexel(iy, height, addressing.wrapY), scratch[0]);
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = t[c];
        return;
    }
    const double px = limitTexelCoordinate(tx - 0.5);
    const double py = limitTexelCoordinate(ty - 0.5);
    const int64_t ix = floorIndex(px), iy = floorIndex(py);
    const auto wx = static_cast<float>(px - static_cast<double>(ix));
    const auto wy = static_cast<float>(py - static_cast<double>(iy));
    const uint32_t x0 = addressTexel(ix, width, addressing.wrapX);
    const uint32_t x1 = addressTexel(ix + 1, width, addressing.wrapX);
    const uint32_t y0 = addressTexel(iy, height, addressing.wrapY);
    const uint32_t y1 = addressTexel(iy + 1, height, addressing.wrapY);
    const float *t00 = source.texel(x0, y0, scratch[0]), *t10 = source.texel(x1, y0, scratch[1]);
    const float *t01 = source.texel(x0, y1, scratch[2]), *t11 = source.texel(x1, y1, scratch[3]);
    if (channels == 4)
        interpolate<4>(t00, t10, t01, t11, wx, wy, out);
    else
        interpolate<1>(t00, t10, t01, t11, wx, wy, out);
}

// A UV that is not finite reads as 0 before it is scaled (an infinity times 0 texels).
double texelCoordinate(double t, uint32_t size)
{
    return std::isfinite(t) ? t * size : 0.0;
}

// An RGBA8 texel as four floats, code / 255: divps rounds each lane as the scalar division
// of loadCodes8 does.
inline __m128 unitTexel8(const uint8_t* codes)
{
    int32_t word;
    std::memcpy(&word, codes, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return _mm_div_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(255.0f));
}

// sampleTexels of an RGBA8 store with the texels converted four lanes at a time: each lane
// takes the operations of interpolate<4> in their order, so the floats are the same.
void sampleCodes8(const NodeImage& image, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                  float* out)
{
    const uint32_t width = image.width(), height = image.height();
    const auto at = [&](uint32_t x, uint32_t y) { return image.row(y) + std::size_t(x) * 4; };
    if (filter == SampleFilter::Nearest) {
        const int64_t ix = floorIndex(limitTexelCoordinate(tx));
        const int64_t iy = floorIndex(limitTexelCoordinate(ty));
        _mm_storeu_ps(out, unitTexel8(at(addressTexel(ix, width, addressing.wrapX),
                                         addressTexel(iy, height, addressing.wrapY))));
        return;
    }
    const double px = limitTexelCoordinate(tx - 0.5);
    const double py = limitTexelCoordinate(ty - 0.5);
    const int64_t ix = floorIndex(px), iy = floorIndex(py);
    const auto wx = static_cast<float>(px - static_cast<double>(ix));
    const auto wy = static_cast<float>(py - static_cast<double>(iy));
    const uint32_t x0 = addressTexel(ix, width, addressing.wrapX);
    const uint32_t x1 = addressTexel(ix + 1, width, addressing.wrapX);
    const uint32_t y0 = addressTexel(iy, height, addressing.wrapY);
    const uint32_t y1 = addressTexel(iy + 1, height, addressing.wrapY);
    const __m128 keepX = _mm_set1_ps(1.0f - wx), takeX = _mm_set1_ps(wx);
    const __m128 top = _mm_add_ps(_mm_mul_ps(unitTexel8(at(x0, y0)), keepX), _mm_mul_ps(unitTexel8(at(x1, y0)), takeX));
    const __m128 bottom =
        _mm_add_ps(_mm_mul_ps(unitTexel8(at(x0, y1)), keepX), _mm_mul_ps(unitTexel8(at(x1, y1)), takeX));
    _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(1.0f - wy)), _mm_mul_ps(bottom, _mm_set1_ps(wy))));
}

// A Gray16 store's texels, code / 65535 as loadCodes16 converts them.
struct CodeTexels16 {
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
};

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
        sampleCodes8(*plane.image_, tx, ty, filter, addressing, out);
    else
        sampleTexels(CodeTexels16{*plane.image_}, tx, ty, filter, addressing, out);
}

} // namespace Vornik::QuelmCpu
