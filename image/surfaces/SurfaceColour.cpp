// Colour fill, alpha premultiplication and the sRGB transfer functions. Built with
// -ffp-contract=off like the conversions whose rules it shares.

#include "image/surfaces/PixelRules.h"
#include "image/surfaces/Surface.h"

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Zelk::Surfaces {

using namespace Pixels;

namespace {

// Turns a float into the component type C. The integer types take 0 to 1 as their full range,
// while halves and floats keep the value itself.
template <typename C>
typename C::T fromFloat(float c)
{
    if constexpr (std::is_same_v<C, U8>) return floatToU8(c);
    else if constexpr (std::is_same_v<C, U16>) return floatToU16(c);
    else if constexpr (std::is_same_v<C, F16>) return Maths::floatToHalf(c);
    else return c;
}

// Inverse scale of fromFloat: 255 and 65535 both become 1.0, and halves and floats pass through
// without a range limit.
template <typename C>
float toUnit(typename C::T v)
{
    if constexpr (std::is_same_v<C, U8>) return float(v) / 255.0f;
    else if constexpr (std::is_same_v<C, U16>) return float(v) / 65535.0f;
    else if constexpr (std::is_same_v<C, F16>) return halfToFloat(v);
    else return v;
}

// Values at or below the threshold, negative ones included, take the linear branch, so pow never
// sees a negative base, which would give NaN.
float encodeSRGB(float x)
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

float decodeSRGB(float x)
{
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

using Table8 = std::array<uint8_t, 256>;

// Tabulates the curve for all 256 byte values in double precision, rounding to nearest. Encoding 1
// gives about 12.7 and is stored as 13; decoding 128 gives about 55.04 and is stored as 55.
Table8 makeTable(bool encode)
{
    Table8 table{};
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        const double y = encode ? (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.41666666) - 0.055)
                                : (x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
        table[i] = uint8_t(255.0 * y + 0.5);
    }
    return table;
}

const Table8& table8(bool encode)
{
    // Both tables are built on the first call, whichever direction it asks for, and initialisation
    // of local statics is thread-safe.
    static const Table8 encodeTable = makeTable(true);
    static const Table8 decodeTable = makeTable(false);
    return encode ? encodeTable : decodeTable;
}

// Transfer of one colour value given on its own scale, straight alpha.
template <typename C>
typename C::T transferStraight(typename C::T v, bool encode)
{
    if constexpr (std::is_same_v<C, U8>) {
        // Bytes need no arithmetic per pixel. This works for straight alpha only, since a
        // premultiplied colour also depends on its alpha.
        return table8(encode)[v];
    } else {
        const float x = toUnit<C>(v);
        const float y = encode ? encodeSRGB(x) : decodeSRGB(x);
        if constexpr (std::is_same_v<C, F32>) return y;
        else return fromFloat<C>(y);
    }
}

template <typename C>
void transfer(const Surface& source, Surface& target, bool encode)
{
    using T = typename C::T;
    const unsigned n = getChannelCount(source.desc.pixelFormat);
    const bool alpha = hasAlpha(source.desc.pixelFormat);
    const unsigned colours = alpha ? n - 1 : n;
    // The curve is not linear, so it has to be applied to the straight colour: divide by alpha,
    // transfer, multiply by alpha again. The byte table is bypassed because the quotient is rarely
    // a whole byte value.
    if (alpha && source.desc.alphaFormat == AF_PREMULT) {
        walkPixels<T, T>(source, target, n, n, [=](const T* s, T* d) {
            const float a = toUnit<C>(s[n - 1]);
            for (unsigned c = 0; c < colours; ++c) {
                // With zero alpha the colour cannot be recovered, and 1 / a would be infinite, so
                // it becomes 0.
                if (a == 0.0f) {
                    d[c] = T(0);
                    continue;
                }
                const float x = toUnit<C>(s[c]) * (1.0f / a);
                d[c] = fromFloat<C>((encode ? encodeSRGB(x) : decodeSRGB(x)) * a);
            }
            d[n - 1] = s[n - 1];
        });
        return;
    }
    walkPixels<T, T>(source, target, n, n, [=](const T* s, T* d) {
        for (unsigned c = 0; c < colours; ++c)
            d[c] = transferStraight<C>(s[c], encode);
        // Alpha is coverage, not light, and is copied without the curve.
        if (alpha)
            d[n - 1] = s[n - 1];
    });
}

template <typename C>
typename C::T premultiply(typename C::T c, typename C::T a)
{
    if constexpr (std::is_same_v<C, U8>) {
        // Rounded division by 255 without dividing: 128 * 128 = 16384 gives 4243584 >> 16 = 64,
        // where the exact quotient is 64.25. The largest sum, for 255 * 255, is 16744321 and
        // yields 255.
        return uint8_t((uint32_t(c) * a * 257u + 32896u) >> 16);
    } else if constexpr (std::is_same_v<C, U16>) {
        const uint32_t p = uint32_t(c) * a;
        // The same idea for division by 65535. Even 65535 * 65535 fits: the sum reaches
        // 4294934527, just below 2^32, and the shift gives 65535.
        return uint16_t((p + (p >> 16) + 0x8000u) >> 16);
    } else if constexpr (std::is_same_v<C, F16>) {
        return Maths::floatToHalf(halfToFloat(c) * halfToFloat(a));
    } else {
        return c * a;
    }
}

// Gives an empty target the source's format, size and stride, including its sign. A target that
// has pixels is left as it is, so the requested colour space is recorded only on a new allocation.
void allocateLike(const Surface& source, Surface& target, std::optional<ColorSpace> space)
{
    if (target.pixels)
        return;
    SurfaceDesc d = source.desc;
    if (space)
        d.colorSpace = *space;
    target = Surface(d, 64);
}

} // namespace

// Builds one pixel, repeats it along the top row, then copies that row to the others, so the float
// conversion runs once per channel. A format that dispatchComponent does not handle leaves the
// pixels untouched.
void fillSurface(Surface& surface, float red, float green, float blue, float alpha)
{
    if (!surface.pixels)
        return;
    const SurfaceFormat format = surface.desc.pixelFormat;
    const unsigned n = getChannelCount(format);
    const float colour[4] = {red, green, blue, alpha};
    const bool filled = dispatchComponent(format, [&](auto c) {
        using C = decltype(c);
        auto* first = reinterpret_cast<typename C::T*>(surface.pixels);
        // Two-channel formats hold luminance and alpha, so red supplies the first and alpha, not
        // green, the second.
        if (n == 2) {
            first[0] = fromFloat<C>(colour[0]);
            first[1] = fromFloat<C>(colour[3]);
        } else {
            for (unsigned i = 0; i < n; ++i)
                first[i] = fromFloat<C>(colour[i]);
        }
    });
    if (!filled)
        return;
    // The pixel was written red first. BGR orders exist only with 8-bit channels, so swapping two
    // bytes is enough, and it must happen before the pixel is repeated.
    if (isBGR(format))
        std::swap(surface.pixels[0], surface.pixels[2]);
    const unsigned bpp = getBytesPerPixel(format);
    for (uint32_t x = 1; x < surface.desc.width; ++x)
        std::memcpy(surface.pixels + size_t(x) * bpp, surface.pixels, bpp);
    const uint32_t rowSize = surface.getRowSize();
    for (uint32_t y = 1; y < surface.desc.height; ++y)
        std::memcpy(surface.row(y), surface.pixels, rowSize);
}

void Surface::fill(float red, float green, float blue, float alpha)
{
    fillSurface(*this, red, green, blue, alpha);
}

void Surface::premultiplyAlpha(Surface& target) const
{
    if (!pixels)
        return;
    allocateLike(*this, target, std::nullopt);
    const unsigned n = getChannelCount(desc.pixelFormat);
    if (!hasAlpha(desc.pixelFormat)) {
        // Nothing to multiply: hand the pixels on unchanged rather than leave them undefined.
        if (target.pixels != pixels)
            copyPixelsTo(target);
        return;
    }
    dispatchComponent(desc.pixelFormat, [&](auto c) {
        using C = decltype(c);
        using T = typename C::T;
        walkPixels<T, T>(*this, target, n, n, [n](const T* s, T* d) {
            // Alpha is read before anything is written, so source and target may be the same
            // pixels.
            const T a = s[n - 1];
            for (unsigned i = 0; i + 1 < n; ++i)
                d[i] = premultiply<C>(s[i], a);
            d[n - 1] = a;
        });
    });
}

void Surface::linearToSRGB(Surface& target) const
{
    if (!pixels)
        return;
    allocateLike(*this, target, CS_SRGB);
    dispatchComponent(desc.pixelFormat, [&](auto c) { transfer<decltype(c)>(*this, target, true); });
}

void Surface::sRGBToLinear(Surface& target) const
{
    if (!pixels)
        return;
    allocateLike(*this, target, CS_LINEAR);
    dispatchComponent(desc.pixelFormat, [&](auto c) { transfer<decltype(c)>(*this, target, false); });
}

// Only four-channel surfaces are searched; an empty surface or another channel count answers
// false.
bool Surface::hasNonOpaqueAlpha() const
{
    if (!pixels || getChannelCount(desc.pixelFormat) != 4)
        return false;
    bool found = false;
    dispatchComponent(desc.pixelFormat, [&](auto c) {
        using C = decltype(c);
        using T = typename C::T;
        // A whole row at a time without an early way out, so that the loop vectorises (an
        // opaque image, the usual case, is read to its end anyway).
        const T opaque = C::opaque();
        for (uint32_t y = 0; y < desc.height && !found; ++y) {
            const T* p = reinterpret_cast<const T*>(row(y));
            unsigned other = 0;
            // Written as a negated equality so that a NaN alpha in a float surface also counts as
            // not opaque.
            for (uint32_t x = 0; x < desc.width; ++x)
                other |= unsigned(!(p[size_t(x) * 4 + 3] == opaque));
            found = other != 0;
        }
    });
    return found;
}

} // namespace Zelk::Surfaces
