// Pixel-format conversion. Built with -ffp-contract=off: every result must be the same on
// every machine, so no fused multiply-add may change the rounding of a rule.

#include "image/surfaces/PixelRules.h"
#include "image/surfaces/Surface.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Zelk::Surfaces {

using namespace Pixels;

namespace {

// Red and blue trade places only in the four 8-bit colour formats; every other format maps to
// itself.
SurfaceFormat swappedFormat(SurfaceFormat format)
{
    switch (format) {
    case PF_RGB8: return PF_BGR8;
    case PF_BGR8: return PF_RGB8;
    case PF_RGBA8: return PF_BGRA8;
    case PF_BGRA8: return PF_RGBA8;
    default: return format;
    }
}

// Scalar rule of one (source, target) component pair.
template <typename S, typename D>
typename D::T convertComponent(typename S::T v)
{
    if constexpr (std::is_same_v<S, D>) {
        return v;
    } else if constexpr (std::is_same_v<S, U8>) {
        // Multiplying by 257 repeats the byte, 0x80 becoming 0x8080, so 255 reaches exactly 65535
        // and converting back returns the same byte.
        if constexpr (std::is_same_v<D, U16>) return uint16_t(v * 257u);
        else if constexpr (std::is_same_v<D, F16>) return u8ToHalf(v);
        else return float(v) / 255.0f;
    } else if constexpr (std::is_same_v<S, U16>) {
        // Takes the high byte without rounding: 0x80FF becomes 0x80.
        if constexpr (std::is_same_v<D, U8>) return uint8_t(v >> 8);
        else if constexpr (std::is_same_v<D, F16>) return u16ToHalf(v);
        else return float(v) / 65535.0f;
    } else if constexpr (std::is_same_v<S, F16>) {
        if constexpr (std::is_same_v<D, U8>) return halfToU8(v);
        else if constexpr (std::is_same_v<D, U16>) return halfToU16(v);
        else return halfToFloat(v);
    } else {
        if constexpr (std::is_same_v<D, U8>) return floatToU8(v);
        else if constexpr (std::is_same_v<D, U16>) return floatToU16(v);
        else return Maths::floatToHalf(v);
    }
}

// Error diffusion of one precision-lowering pair: noise, clamp range, quantisation and the
// quantised value back in the source's scale.
template <typename S, typename D>
struct DitherPair;

// Scales for the random number r, which stays below 2^31. They turn its range into widths of 256,
// 16, 1/256 and 1/65536, and each noise function then subtracts half of that width to centre it on
// 0.
constexpr float kPow2m23 = 1.0f / 8388608.0f;
constexpr float kPow2m27 = 1.0f / 134217728.0f;
constexpr float kPow2m39 = 1.0f / 549755813888.0f;
constexpr float kPow2m47 = 1.0f / 140737488355328.0f;

// Works on the 0 to 65535 scale. Noise spans about -128 to 128, half a step of the high byte
// either way, and clamping before the shift keeps the result within 0 to 255.
template <>
struct DitherPair<U16, U8>
{
    static constexpr bool advances = true;
    static float source(uint16_t v) { return float(v); }
    static float noise(uint32_t r) { return float(r) * kPow2m23 - 128.0f; }
    static constexpr float lo = 0.0f, hi = 65535.0f;
    static uint8_t quantise(float u) { return uint8_t(uint32_t(u) >> 8); }
    static float back(uint8_t q) { return float(q * 257u); }
};

// Quantises through the plain half-to-byte rule, so dithered and undithered pixels share one
// mapping. The upper limit is the largest finite half.
template <>
struct DitherPair<F16, U8>
{
    static constexpr bool advances = true;
    static float source(uint16_t v) { return halfToFloat(v); }
    static float noise(uint32_t r) { return float(r) * kPow2m39 - 1.0f / 512.0f; }
    static constexpr float lo = 0.0f, hi = 65504.0f;
    static uint8_t quantise(float u) { return halfToU8(Maths::floatToHalf(u)); }
    static float back(uint8_t q) { return halfToFloat(u8ToHalf(q)); }
};

// Noise of up to 1/512 either way is about half an 8-bit step. The clamp to 1 is needed before the
// cast, because converting an out-of-range float to an integer type is undefined.
template <>
struct DitherPair<F32, U8>
{
    static constexpr bool advances = true;
    static float source(float v) { return v; }
    static float noise(uint32_t r) { return float(r) * kPow2m39 - 1.0f / 512.0f; }
    static constexpr float lo = 0.0f, hi = 1.0f;
    static uint8_t quantise(float u) { return uint8_t(u * 255.0f + 0.5f); }
    static float back(uint8_t q) { return float(q) / 255.0f; }
};

// The same scheme with steps of 1/65535, so the noise shrinks to 1/131072 either way.
template <>
struct DitherPair<F32, U16>
{
    static constexpr bool advances = true;
    static float source(float v) { return v; }
    static float noise(uint32_t r) { return float(r) * kPow2m47 - 1.0f / 131072.0f; }
    static constexpr float lo = 0.0f, hi = 1.0f;
    static uint16_t quantise(float u) { return uint16_t(u * 65535.0f + 0.5f); }
    static float back(uint16_t q) { return float(q) / 65535.0f; }
};

// Noise of up to 8 either way on the 65535 scale. The sum is cut to a whole number first, because
// u16ToHalf takes an integer.
template <>
struct DitherPair<U16, F16>
{
    static constexpr bool advances = true;
    static float source(uint16_t v) { return float(v); }
    static float noise(uint32_t r) { return float(r) * kPow2m27 - 8.0f; }
    static constexpr float lo = 0.0f, hi = 65535.0f;
    static uint16_t quantise(float u) { return u16ToHalf(uint16_t(u)); }
    static float back(uint16_t q) { return float(halfToU16(q)); }
};

template <>
struct DitherPair<F32, F16>
{
    // No random number is drawn for this pair, so the result depends on the diffused error alone.
    static constexpr bool advances = false;
    static float source(float v) { return v; }
    static float noise(uint32_t) { return 0.0f; }
    // The lower limit of 0 means that negative input becomes 0 when dithered, unlike in the direct
    // conversion, which passes it to floatToHalf.
    static constexpr float lo = 0.0f, hi = FLT_MAX;
    static uint16_t quantise(float u) { return Maths::floatToHalf(u); }
    static float back(uint16_t q) { return halfToFloat(q); }
};

// Must agree with the DitherPair specialisations: a pair listed here without one would not
// compile, and one left out is converted directly even when a mask is given.
template <typename S, typename D>
constexpr bool kDitherable = (std::is_same_v<S, U16> && std::is_same_v<D, U8>) ||
                             (std::is_same_v<S, F16> && std::is_same_v<D, U8>) ||
                             (std::is_same_v<S, F32> && std::is_same_v<D, U8>) ||
                             (std::is_same_v<S, F32> && std::is_same_v<D, U16>) ||
                             (std::is_same_v<S, U16> && std::is_same_v<D, F16>) ||
                             (std::is_same_v<S, F32> && std::is_same_v<D, F16>);

// Sierra error diffusion over three row buffers with two pixels of margin on each side.
template <typename S, typename D>
void convertDithered(const Surface& source, Surface& target, unsigned channels, const DitherMask& mask)
{
    using P = DitherPair<S, D>;
    const uint32_t width = target.desc.width;
    // The margins let the error of the first and last pixels be written without bounds tests. At
    // the last column, e + 2 * ch lies in pixel slot width + 3, the last of width + 4.
    const size_t rowEntries = (size_t(width) + 4) * channels;
    std::vector<float> rows[3] = {std::vector<float>(rowEntries, 0.0f), std::vector<float>(rowEntries, 0.0f),
                                  std::vector<float>(rowEntries, 0.0f)};
    float* current = rows[0].data();
    float* next = rows[1].data();
    float* after = rows[2].data();
    // Seeded anew in each call, so equal input gives equal output. The sequence starts 48271,
    // 182605794.
    uint32_t r = 1;
    for (uint32_t y = 0; y < target.desc.height; ++y) {
        // This buffer was the finished row of the previous round and still holds its errors.
        std::fill(after, after + rowEntries, 0.0f);
        const auto* s = reinterpret_cast<const typename S::T*>(source.row(y));
        auto* d = reinterpret_cast<typename D::T*>(target.row(y));
        for (uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                const size_t i = size_t(x) * channels + c;
                // An unselected channel is converted directly. It draws no random number and
                // neither takes nor passes on error, so the mask also changes which random values
                // the other channels receive.
                if (!mask.test(c)) {
                    d[i] = convertComponent<S, D>(s[i]);
                    continue;
                }
                float noise = 0.0f;
                if constexpr (P::advances) {
                    // The product needs 64 bits. The modulus is the prime 2^31 - 1, so r stays
                    // between 1 and 2^31 - 2 and never gets stuck at 0.
                    r = uint32_t(uint64_t(r) * 48271u % 2147483647u);
                    noise = P::noise(r);
                }
                // Skips the left margin of two pixels.
                const size_t e = (size_t(x) + 2) * channels + c;
                const float sv = P::source(s[i]);
                // Float addition is not associative, so the grouping is part of the result and
                // must stay as it is.
                float u = (noise + current[e]) + sv;
                if (!(u >= P::lo))
                    u = P::lo; // NaN lands here too
                if (u > P::hi)
                    u = P::hi;
                const auto q = P::quantise(u);
                d[i] = q;
                // The ten weights below add up to 32, so the whole difference is handed on. For a
                // 16-bit 32768 as the very first value, noise of about -127.99 gives u = 32640, q
                // = 127 and 127 * 257 = 32639; err is 129 / 32 = 4.03 and the right neighbour gets
                // 20.16.
                const float err = (sv - P::back(q)) / 32.0f;
                const size_t ch = channels;
                current[e + ch] += err * 5.0f;
                current[e + 2 * ch] += err * 3.0f;
                next[e - 2 * ch] += err * 2.0f;
                next[e - ch] += err * 4.0f;
                next[e] += err * 5.0f;
                next[e + ch] += err * 4.0f;
                next[e + 2 * ch] += err * 2.0f;
                after[e - ch] += err * 2.0f;
                after[e] += err * 3.0f;
                after[e + ch] += err * 2.0f;
            }
        }
        // The buffers move up one row by exchanging pointers; no error values are copied.
        float* finished = current;
        current = next;
        next = after;
        after = finished;
    }
}

// Float to 8-bit, four values at a time. Every step is the scalar rule's own IEEE
// operation (max with 0 turning NaN into 0, min with 1, multiply, add, truncate), so the
// result is bit-identical to floatToU8; SSE2 is part of every x86-64 processor.
size_t floatToU8Block(const float* s, uint8_t* d, size_t count)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    size_t i = 0;
    // Each round fills one 16-byte register. The returned index tells convertComponents where its
    // scalar loop has to take over for the remaining 0 to 15 values.
    for (; i + 16 <= count; i += 16) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            __m128 x = _mm_loadu_ps(s + i + 4 * k);
            // The operand order matters: _mm_max_ps returns its second operand when either is NaN,
            // so zero has to come second.
            x = _mm_min_ps(_mm_max_ps(x, zero), one);
            q[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), half));
        }
        // The values are already between 0 and 255, so the saturation of both packing steps never
        // alters them, and the pixel order is kept.
        const __m128i words = _mm_packs_epi32(q[0], q[1]), words2 = _mm_packs_epi32(q[2], q[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(words, words2));
    }
    return i;
#else
    (void)s;
    (void)d;
    (void)count;
    // Without SSE2 the scalar loop does all the work.
    return 0;
#endif
}

template <typename S, typename D>
void convertComponents(const Surface& source, Surface& target, unsigned channels, const DitherMask& mask)
{
    if constexpr (kDitherable<S, D>) {
        // An empty mask skips diffusion altogether, which also leaves out the noise.
        if (mask.any()) {
            convertDithered<S, D>(source, target, channels, mask);
            return;
        }
    }
    const size_t count = size_t(target.desc.width) * channels;
    for (uint32_t y = 0; y < target.desc.height; ++y) {
        // __restrict promises that the rows do not overlap, so this must not be used in place. The
        // target's size sets the loops, and the source has to be at least as large.
        const auto* __restrict s = reinterpret_cast<const typename S::T*>(source.row(y));
        auto* __restrict d = reinterpret_cast<typename D::T*>(target.row(y));
        size_t i = 0;
        if constexpr (std::is_same_v<S, F32> && std::is_same_v<D, U8>)
            i = floatToU8Block(s, d, count);
        for (; i < count; ++i)
            d[i] = convertComponent<S, D>(s[i]);
    }
}

// Channel-count rules for one component type.
template <typename C>
void convertChannels(const Surface& source, Surface& target, unsigned n)
{
    using T = typename C::T;
    const unsigned ns = getChannelCount(source.desc.pixelFormat);
    const SurfaceFormat sf = source.desc.pixelFormat, tf = target.desc.pixelFormat;
    const bool is8 = std::is_same_v<C, U8>;
    auto walk = [&](auto rule) { walkPixels<T, T>(source, target, ns, n, rule); };
    // Equal channel counts match no branch and write nothing; convertInto takes this step only
    // when the counts differ.
    switch (n) {
    case 1:
        if (ns == 2)
            walk([](const T* s, T* d) { d[0] = s[0]; });
        else if (ns >= 3)
            walk([](const T* s, T* d) { d[0] = C::grey(s[0], s[1], s[2]); });
        break;
    case 2:
        if (ns == 1)
            walk([](const T* s, T* d) { d[0] = s[0]; d[1] = C::opaque(); });
        else if (ns == 3)
            walk([](const T* s, T* d) { d[0] = C::grey(s[0], s[1], s[2]); d[1] = C::opaque(); });
        else if (ns == 4)
            walk([](const T* s, T* d) { d[0] = C::grey(s[0], s[1], s[2]); d[1] = s[3]; });
        break;
    case 3:
        if (ns == 1 || ns == 2) {
            walk([](const T* s, T* d) { d[0] = d[1] = d[2] = s[0]; });
        } else if (ns == 4) {
            // Exactly one side being blue first calls for a swap. PF_BGRA8 to PF_RGB8 gives true
            // != false, so r reads index 2; PF_BGRA8 to PF_BGR8 gives false != false and keeps the
            // order.
            const bool swap = is8 && ((tf == PF_RGB8) != (sf == PF_RGBA8));
            const unsigned r = swap ? 2 : 0, b = swap ? 0 : 2;
            walk([=](const T* s, T* d) { d[0] = s[r]; d[1] = s[1]; d[2] = s[b]; });
        }
        break;
    case 4:
        if (ns == 1) {
            walk([](const T* s, T* d) { d[0] = d[1] = d[2] = s[0]; d[3] = C::opaque(); });
        } else if (ns == 2) {
            walk([](const T* s, T* d) { d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; });
        } else if (ns == 3) {
            // The same test with the roles exchanged: PF_BGR8 to PF_RGBA8 swaps, PF_RGB8 to
            // PF_RGBA8 does not.
            const bool swap = is8 && ((tf == PF_RGBA8) != (sf == PF_RGB8));
            const unsigned r = swap ? 2 : 0, b = swap ? 0 : 2;
            walk([=](const T* s, T* d) { d[0] = s[r]; d[1] = s[1]; d[2] = s[b]; d[3] = C::opaque(); });
        }
        break;
    default: break;
    }
}

// Logical channel index: clamped to the last channel, 0 always red.
unsigned physicalChannel(SurfaceFormat format, unsigned channel)
{
    const unsigned n = getChannelCount(format);
    if (n == 0)
        return 0;
    // Clamping lets index 3 reach alpha in two-channel surfaces as well, where it becomes 1. In
    // PF_BGRA8, index 0 becomes 2 and index 3 stays 3.
    channel = std::min(channel, n - 1);
    if (isBGR(format) && (channel == 0 || channel == 2))
        channel = 2 - channel;
    return channel;
}

} // namespace

// Allocates only for an empty target, taking size, alpha format and colour space from this
// surface. The stride is worked out afresh because the pixel size may differ.
void Surface::prepareTarget(Surface& target, SurfaceFormat format, bool positiveStride) const
{
    if (target.pixels)
        return;
    SurfaceDesc d = desc;
    d.pixelFormat = format;
    d.stride = getSignedRowSize(desc.width, format, positiveStride);
    target = Surface(d, 64);
}

// Starts from a fresh allocation whatever the target held, and keeps this surface's row order. The
// target must be a different surface, since reset drops its pixels before any are read.
void Surface::convert(Surface& target, SurfaceFormat format, const DitherMask& mask) const
{
    target.reset();
    prepareTarget(target, format, desc.stride > 0);
    convertInto(target, format, mask);
}

// The target's description chooses the format, so it has to be filled in beforehand.
void Surface::convertTo(Surface& target, const DitherMask& mask) const
{
    convertInto(target, target.desc.pixelFormat, mask);
}

void Surface::convertInto(Surface& target, SurfaceFormat format, const DitherMask& mask) const
{
    const SurfaceFormat s = desc.pixelFormat;
    // Equal formats need only a row copy, and an empty target stays empty on this path.
    if (s == format) {
        if (pixels && target.pixels)
            copyPixelsTo(target);
        return;
    }
    const bool component = getComponentType(s) != getComponentType(format);
    // The wider component types have no blue-first formats, so the order has to be put right
    // before the type changes.
    const bool swapFirst = isBGR(s) && component;
    const bool channels = getChannelCount(s) != getChannelCount(format);
    // A change of channel count reorders red and blue by itself, so a separate swap is needed only
    // without one. PF_BGRA8 to PF_RGBA8 is this single step.
    const bool swapLast = !channels && (component ? isBGR(format) : (isBGR(s) != isBGR(format)));
    const int steps = int(swapFirst) + int(component) + int(channels) + int(swapLast);

    // Two temporaries suffice because each step reads only the result of the one before. With
    // three steps the data goes from this surface to temps[0], to temps[1], to the target.
    Surface temps[2];
    const Surface* current = this;
    int done = 0;
    // The last step writes the target, the others the temporary that is not being read.
    auto destination = [&]() -> Surface& {
        if (++done == steps)
            return target;
        Surface& t = current == &temps[0] ? temps[1] : temps[0];
        t.reset();
        return t;
    };
    if (swapFirst) {
        Surface& d = destination();
        current->swapRedBlue(d);
        current = &d;
    }
    if (component) {
        Surface& d = destination();
        current->convertComponentType(d, getComponentType(format), mask);
        current = &d;
    }
    if (channels) {
        Surface& d = destination();
        // convertChannelCount would choose a format from its source's channel order, for example
        // keeping PF_BGRA8 blue first. Allocating here fixes the requested format, with top-down
        // rows.
        if (!swapLast && !d.pixels) {
            SurfaceDesc td = current->desc;
            td.pixelFormat = format;
            td.stride = getSignedRowSize(td.width, format, true);
            d = Surface(td, 64);
        }
        current->convertChannelCount(d, getChannelCount(format));
        current = &d;
    }
    if (swapLast) {
        Surface& d = destination();
        current->swapRedBlue(d);
    }
}

// A count outside 1 to 4 or an empty source leaves the target untouched.
void Surface::convertChannelCount(Surface& target, unsigned n) const
{
    if (n < 1 || n > 4 || !pixels)
        return;
    // When the target has to be allocated, a blue-first source keeps its order, so PF_BGRA8
    // reduced to 3 channels becomes PF_BGR8. A target with pixels keeps its own format, and
    // convertChannels reads the order from it.
    SurfaceFormat format = makeFormat(getComponentType(desc.pixelFormat), n);
    if (n == 3 && desc.pixelFormat == PF_BGRA8)
        format = PF_BGR8;
    else if (n == 4 && desc.pixelFormat == PF_BGR8)
        format = PF_BGRA8;
    prepareTarget(target, format, desc.stride > 0);
    dispatchComponent(desc.pixelFormat, [&](auto c) { convertChannels<decltype(c)>(*this, target, n); });
}

void Surface::convertComponentType(Surface& target, SurfaceFormat componentType, const DitherMask& mask) const
{
    // The component type is given as a one-channel format, PF_LUM8 standing for bytes. Unknown
    // types are refused before anything is allocated.
    if (!pixels || makeFormat(componentType, 1) == PF_UNKNOWN || getComponentType(desc.pixelFormat) == PF_UNKNOWN)
        return;
    const Surface* source = this;
    Surface redFirst;
    // The component loops copy channels index by index, so a blue-first source is reordered into a
    // local surface first.
    if (isBGR(desc.pixelFormat)) {
        swapRedBlue(redFirst);
        source = &redFirst;
    }
    const unsigned channels = getChannelCount(desc.pixelFormat);
    prepareTarget(target, makeFormat(componentType, channels), desc.stride > 0);
    if (!target.pixels)
        return;
    Surface* out = &target;
    Surface scratch;
    // A blue-first target cannot be written directly for the same reason. The pixels are converted
    // red first into scratch and swapped into the target at the end.
    if (componentType == PF_LUM8 && isBGR(target.desc.pixelFormat)) {
        SurfaceDesc d = target.desc;
        d.pixelFormat = swappedFormat(d.pixelFormat);
        d.stride = getSignedRowSize(d.width, d.pixelFormat, target.desc.stride > 0);
        scratch = Surface(d, 64);
        out = &scratch;
    }
    // Two nested dispatches turn both run-time formats into template arguments, giving each pair
    // of types its own loop.
    dispatchComponent(source->desc.pixelFormat, [&](auto s) {
        dispatchComponent(componentType, [&](auto d) {
            convertComponents<decltype(s), decltype(d)>(*source, *out, channels, mask);
        });
    });
    if (out == &scratch)
        scratch.swapRedBlue(target);
}

void Surface::swapRedBlue(Surface& target) const
{
    if (!pixels)
        return;
    if (!target.pixels) {
        // The stride carries over unchanged because swapping does not alter the pixel size.
        SurfaceDesc d = desc;
        d.pixelFormat = swappedFormat(desc.pixelFormat);
        target = Surface(d, 64);
    }
    const unsigned n = getChannelCount(desc.pixelFormat);
    if (getComponentType(desc.pixelFormat) != PF_LUM8 || n < 3)
        return;
    walkPixels<uint8_t, uint8_t>(*this, target, n, n, [n](const uint8_t* s, uint8_t* d) {
        // Held back so that the swap also works when source and target are the same pixels.
        const uint8_t r = s[0];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = r;
        if (n == 4)
            d[3] = s[3];
    });
}

void Surface::extractChannel(Surface& target, unsigned channel) const
{
    if (!target.pixels) {
        SurfaceDesc d(desc.width, desc.height, getComponentType(desc.pixelFormat));
        // Makes the constructor compute a packed row, since the source's stride belongs to wider
        // pixels. The result is therefore top-down even for a bottom-up source.
        d.stride = 0;
        d.alphaFormat = AF_OPAQUE;
        d.colorSpace = desc.colorSpace;
        target = Surface(d, 64);
        if (!target.pixels)
            return;
    }
    copyChannel(channel, target, 0);
}

// Writes one channel and leaves the target's others alone. Both surfaces must share a component
// type, because the source's type is used to read and to write.
void Surface::copyChannel(unsigned sourceChannel, Surface& target, unsigned targetChannel) const
{
    const unsigned ns = getChannelCount(desc.pixelFormat);
    const unsigned nt = getChannelCount(target.desc.pixelFormat);
    if (ns == 0 || nt == 0)
        return;
    const unsigned sc = physicalChannel(desc.pixelFormat, sourceChannel);
    const unsigned tc = physicalChannel(target.desc.pixelFormat, targetChannel);
    dispatchComponent(desc.pixelFormat, [&](auto c) {
        using T = typename decltype(c)::T;
        walkPixels<T, T>(*this, target, ns, nt, [sc, tc](const T* s, T* d) { d[tc] = s[sc]; });
    });
}

} // namespace Zelk::Surfaces
