#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"

#include <cstring>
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

void samplePlaneTexels(const FloatPlane& plane, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                       float* out)
{
    const uint32_t channels = plane.channels;
    if (filter == SampleFilter::Nearest) {
        const int64_t ix = floorIndex(limitTexelCoordinate(tx));
        const int64_t iy = floorIndex(limitTexelCoordinate(ty));
        const float* t = plane.texel(addressTexel(ix, plane.width, addressing.wrapX),
                                     addressTexel(iy, plane.height, addressing.wrapY));
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = t[c];
        return;
    }
    const double px = limitTexelCoordinate(tx - 0.5);
    const double py = limitTexelCoordinate(ty - 0.5);
    const int64_t ix = floorIndex(px), iy = floorIndex(py);
    const auto wx = static_cast<float>(px - static_cast<double>(ix));
    const auto wy = static_cast<float>(py - static_cast<double>(iy));
    const uint32_t x0 = addressTexel(ix, plane.width, addressing.wrapX);
    const uint32_t x1 = addressTexel(ix + 1, plane.width, addressing.wrapX);
    const uint32_t y0 = addressTexel(iy, plane.height, addressing.wrapY);
    const uint32_t y1 = addressTexel(iy + 1, plane.height, addressing.wrapY);
    const float *t00 = plane.texel(x0, y0), *t10 = plane.texel(x1, y0);
    const float *t01 = plane.texel(x0, y1), *t11 = plane.texel(x1, y1);
    if (channels == 4)
        interpolate<4>(t00, t10, t01, t11, wx, wy, out);
    else
        interpolate<1>(t00, t10, t01, t11, wx, wy, out);
}

void samplePlane(const FloatPlane& plane, double u, double v, SampleFilter filter, SampleAddressing addressing,
                 float* out)
{
    // A UV that is not finite reads as 0 before it is scaled (an infinity times 0 texels).
    samplePlaneTexels(plane, std::isfinite(u) ? u * plane.width : 0.0, std::isfinite(v) ? v * plane.height : 0.0,
                      filter, addressing, out);
}

} // namespace Vornik::QuelmCpu
