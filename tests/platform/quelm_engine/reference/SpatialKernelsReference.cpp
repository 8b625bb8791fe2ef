/*
 * Recomputes the spatial kernels pixel by pixel in double precision, so that their results can be
 * compared with simple arithmetic. Each reference function turns its settings from image-relative
 * units into pixels, loops over the output and takes its input through the helpers in
 * SpatialDetail. There, texel reads go through one addressing step that wraps or clamps each axis,
 * and the bilinear, box and line helpers are built on top of it. The functions share no mutable
 * state and can be called in any order. A channel count of 4 selects the colour view of an image;
 * other counts select the gray one.
 */
#include "tests/platform/quelm_engine/reference/SpatialKernelsReference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace QuelmReference {

using namespace Vornik::QuelmCpu;

// The spatial references' own sampling and integration helpers.
namespace SpatialDetail {

const double pi = std::numbers::pi;

// Maps a texel index of either sign into 0..size-1; size must be above zero, since wrapping
// divides by it. The % operator keeps the sign of its left side, so n is added before the second
// %: for i = -1 and n = 4 that gives -1, then 3, then 3. Clamping the same index gives 0.
long wrapOrClamp(long i, uint32_t size, bool wrap)
{
    const long n = static_cast<long>(size);
    if (wrap)
        return ((i % n) + n) % n;
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// Channel c of texel (x, y) read in `channels` channels (colour or gray view).
double read(const RefImage& image, long x, long y, uint32_t c, uint32_t channels, SampleAddressing addressing)
{
    // The two axes are addressed separately, so an image can tile along x and still clamp along y.
    const auto ix = static_cast<uint32_t>(wrapOrClamp(x, image.width, addressing.wrapX));
    const auto iy = static_cast<uint32_t>(wrapOrClamp(y, image.height, addressing.wrapY));
    return channels == 4 ? image.color(ix, iy, c) : image.gray(ix, iy);
}

double grayAt(const RefImage& image, long x, long y, SampleAddressing addressing)
{
    return read(image, x, y, 0, 1, addressing);
}

// UV sampling: nearest reads texel floor(u w); bilinear weighs the texels around u w - 0.5.
double sample(const RefImage& image, double u, double v, uint32_t c, uint32_t channels, SampleFilter filter,
    SampleAddressing addressing)
{
    // A UV of exactly 1 lands one texel past the end: with width 4 it asks for texel 4, which
    // addressing turns into 0 when wrapping or 3 when clamping.
    if (filter == SampleFilter::Nearest)
        return read(image, static_cast<long>(std::floor(u * image.width)),
            static_cast<long>(std::floor(v * image.height)), c, channels, addressing);
    // Texel centres lie at i + 0.5, hence the half-texel shift. With width 4, u = 0.375 gives sx =
    // 1, which is texel 1 alone, while u = 0.5 gives sx = 1.5, half each of texels 1 and 2.
    const double sx = u * image.width - 0.5, sy = v * image.height - 0.5;
    // Floor is needed instead of a plain cast, which rounds towards zero: u = 0 gives sx = -0.5,
    // which must start at texel -1 with fx = 0.5.
    const long x0 = static_cast<long>(std::floor(sx)), y0 = static_cast<long>(std::floor(sy));
    const double fx = sx - x0, fy = sy - y0;
    double value = 0.0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double w = (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy);
            value += w * read(image, x0 + i, y0 + j, c, channels, addressing);
        }
    return value;
}

// Texels overlapping [centre - r - 0.5, centre + r + 0.5] with their covered lengths.
std::vector<std::pair<long, double>> boxCoverage(long centre, double radius)
{
    // A vanishing radius leaves the pixel unchanged, with full weight on its own texel.
    if (radius < 1e-6)
        return {{centre, 1.0}};
    // In these coordinates texel i spans i - 0.5 to i + 0.5. Centre 5 with radius 0.75 covers 3.75
    // to 6.25, so texels 4, 5 and 6 get lengths 0.75, 1 and 0.75, adding up to 2r + 1 = 2.5.
    const double low = centre - radius - 0.5, high = centre + radius + 0.5;
    std::vector<std::pair<long, double>> texels;
    // The range is rounded outwards, so its end texels may only touch the interval or miss it; the
    // test for a positive length drops them. Indices may lie outside the image and are resolved
    // later by read.
    for (long i = static_cast<long>(std::floor(low)); i <= static_cast<long>(std::ceil(high)); ++i) {
        const double covered = std::min(high, i + 0.5) - std::max(low, i - 0.5);
        if (covered > 0.0)
            texels.push_back({i, covered});
    }
    return texels;
}

// The box integral factors into the two axes: a horizontal pass of direct sums over the
// covered texels, then a vertical one over its results.
RefImage boxBlur(const RefImage& input, uint32_t channels, double rx, double ry, SampleAddressing addressing)
{
    // The first pass goes to a separate image because each pixel still needs its unblurred
    // neighbours. Splitting is exact since a texel's covered area is the product of its covered
    // lengths along x and y.
    RefImage rows(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                double sum = 0.0, weight = 0.0;
                for (const auto& [i, w] : boxCoverage(x, rx)) {
                    sum += w * read(input, i, y, c, channels, addressing);
                    weight += w;
                }
                // Dividing by the summed lengths keeps a constant image constant for any radius.
                rows.at(x, y, c) = sum / weight;
            }
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                double sum = 0.0, weight = 0.0;
                for (const auto& [j, w] : boxCoverage(y, ry)) {
                    // This pass must read the horizontal results, not the input, or the blur along
                    // x would be lost.
                    sum += w * read(rows, x, j, c, channels, addressing);
                    weight += w;
                }
                out.at(x, y, c) = sum / weight;
            }
    return out;
}

double pixelsPerUnitX(const SpatialFrame& frame, uint32_t width)
{
    // Lengths in the settings count in 1/256 of the image side, so an effect keeps its relative
    // size at any resolution. A width of 512 with pixelSizeX = 1 gives 2 pixels per unit.
    return width / 256.0 * frame.pixelSizeX;
}

double pixelsPerUnitY(const SpatialFrame& frame, uint32_t height)
{
    return height / 256.0 * frame.pixelSizeY;
}

// The mean of trapezoid-weighted bilinear samples at pixel (x, y) + t (dx, dy) for n = ceil(|L|) + 1
// values of t evenly spaced from `from` to `from + L`.
double lineAverage(const RefImage& input, uint32_t x, uint32_t y, uint32_t c, uint32_t channels, double from,
    double length, double dx, double dy, SampleAddressing addressing)
{
    // The spacing of samples in t is at most 1: a length of 3.2 gives n = 5 and steps of 0.8. Only
    // a length of exactly zero gives n = 1, which has to return early because the loop divides by
    // n - 1.
    const long n = static_cast<long>(std::ceil(std::fabs(length))) + 1;
    if (n == 1)
        return sample(
            input, (x + 0.5) / input.width, (y + 0.5) / input.height, c, channels, SampleFilter::Bilinear, addressing);
    double sum = 0.0, weight = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = from + length * i / (n - 1);
        // The end samples stand for half an interval each, so the weights add up to n - 1.
        const double w = (i == 0 || i == n - 1) ? 0.5 : 1.0;
        sum += w *
            sample(input, (x + 0.5 + t * dx) / input.width, (y + 0.5 + t * dy) / input.height, c, channels,
                SampleFilter::Bilinear, addressing);
        weight += w;
    }
    return sum / weight;
}

} // namespace SpatialDetail

RefImage referenceBlur(const RefImage& input, uint32_t channels, const BlurSettings& settings)
{
    // Intensity is the box radius, not its full width: intensity 1 at 512 pixels and pixelSizeX =
    // 1 gives a radius of 2 and a box 5 texels wide.
    return SpatialDetail::boxBlur(input, channels,
        settings.intensity * SpatialDetail::pixelsPerUnitX(settings.frame, input.width),
        settings.intensity * SpatialDetail::pixelsPerUnitY(settings.frame, input.height), settings.frame.addressing);
}

RefImage referenceDirectionalBlur(const RefImage& input, uint32_t channels, const DirectionalBlurSettings& settings)
{
    const double px = SpatialDetail::pixelsPerUnitX(settings.frame, input.width),
                 py = SpatialDetail::pixelsPerUnitY(settings.frame, input.height);
    const double length = settings.intensity * px;
    // Angles count in full turns, so 0.25 points along +y. The length is in horizontal pixels, and
    // the factor py / px turns its y part into vertical ones: at angle 0.25 the line spans
    // intensity x py rows. px must not be zero.
    const double dx = std::cos(2.0 * SpatialDetail::pi * settings.angle),
                 dy = std::sin(2.0 * SpatialDetail::pi * settings.angle) * py / px;
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                out.at(x, y, c) = SpatialDetail::lineAverage(
                    input, x, y, c, channels, -length / 2.0, length, dx, dy, settings.frame.addressing);
    return out;
}

RefImage referenceMotionBlur(
    const RefImage& input, const RefImage* gradient, uint32_t channels, const MotionBlurSettings& settings)
{
    const double px = SpatialDetail::pixelsPerUnitX(settings.frame, input.width),
                 py = SpatialDetail::pixelsPerUnitY(settings.frame, input.height);
    const double dx = std::cos(2.0 * SpatialDetail::pi * settings.angle),
                 dy = std::sin(2.0 * SpatialDetail::pi * settings.angle) * py / px;
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            // The gradient is read at the output pixel's own coordinates without wrapping or
            // clamping, so it has to cover the input's size. Its value scales the trail: 0.5
            // halves it, 0 leaves the pixel as it was, and a null gradient means full length
            // everywhere.
            const double g = gradient ? gradient->gray(x, y) : 1.0;
            const double length = settings.intensity * px * g;
            // Trailing: the samples run backwards from the pixel.
            for (uint32_t c = 0; c < channels; ++c)
                out.at(x, y, c) = SpatialDetail::lineAverage(
                    input, x, y, c, channels, 0.0, length, -dx, -dy, settings.frame.addressing);
        }
    return out;
}

RefImage referenceSharpen(const RefImage& input, uint32_t channels, const SharpenSettings& settings)
{
    // The radius comes from the image size alone, not from the intensity, and is held at half a
    // pixel or more. A 64-pixel side with pixel size 1 would give 0.25; raised to 0.5, the box
    // weighs three texels 0.5, 1 and 0.5.
    const double rx = std::max(SpatialDetail::pixelsPerUnitX(settings.frame, input.width), 0.5);
    const double ry = std::max(SpatialDetail::pixelsPerUnitY(settings.frame, input.height), 0.5);
    const RefImage blurred = SpatialDetail::boxBlur(input, channels, rx, ry, settings.frame.addressing);
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                const double v = SpatialDetail::read(input, x, y, c, channels, settings.frame.addressing);
                // Adds back the difference from the blurred image: v = 0.6 over a blurred 0.5 with
                // intensity 2 gives 0.8. The result is not clamped and can leave 0..1.
                out.at(x, y, c) =
                    (settings.keepAlpha && c == 3) ? v : v + settings.intensity * (v - blurred.at(x, y, c));
            }
    return out;
}

RefImage referenceWarp(const RefImage& input, const RefImage& gradient, uint32_t width, uint32_t height,
    uint32_t channels, const WarpSettings& settings)
{
    const SampleAddressing a = settings.frame.addressing;
    RefImage out(width, height, channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Signed copies are needed because x - 1 on an unsigned zero would become a huge index
            // instead of -1.
            const long lx = x, ly = y;
            // A central difference over two pixels, scaled to the slope per whole image width. A
            // ramp rising 1/256 per pixel at width 256 gives 2/256 x 256 / 2 = 1. The gradient is
            // addressed by output pixel, so it is meant to have the output's size.
            const double du =
                (SpatialDetail::grayAt(gradient, lx + 1, ly, a) - SpatialDetail::grayAt(gradient, lx - 1, ly, a)) *
                width / 2.0;
            const double dv =
                (SpatialDetail::grayAt(gradient, lx, ly + 1, a) - SpatialDetail::grayAt(gradient, lx, ly - 1, a)) *
                height / 2.0;
            // With intensity 1 and pixelSizeX = 1, a slope of 1 moves the sampling point by 1/16
            // of the width. Working in UV lets the input have a different size from the output.
            const double u = (x + 0.5) / width + settings.intensity / 16.0 * settings.frame.pixelSizeX * du;
            const double v = (y + 0.5) / height + settings.intensity / 16.0 * settings.frame.pixelSizeY * dv;
            for (uint32_t c = 0; c < channels; ++c)
                out.at(x, y, c) = SpatialDetail::sample(input, u, v, c, channels, settings.filter, a);
        }
    return out;
}

RefImage referenceDirectionalWarp(const RefImage& input, const RefImage* intensity, uint32_t width, uint32_t height,
    uint32_t channels, const DirectionalWarpSettings& settings)
{
    const double px = SpatialDetail::pixelsPerUnitX(settings.frame, width),
                 py = SpatialDetail::pixelsPerUnitY(settings.frame, height);
    RefImage out(width, height, channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double h = intensity ? intensity->gray(x, y) : 1.0;
            // Pixels whose map value equals the offset stay put, and those below it move the
            // opposite way. With intensity 8 and offset 0.5, h = 1 gives 4 units and h = 0 gives
            // -4. Without a map h is 1, so the offset still counts.
            const double amount = settings.intensity * (h - settings.intensityOffset);
            const double shiftX = amount * px * std::cos(2.0 * SpatialDetail::pi * settings.angle);
            const double shiftY = amount * py * std::sin(2.0 * SpatialDetail::pi * settings.angle);
            for (uint32_t c = 0; c < channels; ++c)
                out.at(x, y, c) = SpatialDetail::sample(input, (x + 0.5 + shiftX) / width, (y + 0.5 + shiftY) / height,
                    c, channels, settings.filter, settings.frame.addressing);
        }
    return out;
}

RefImage referenceEmboss(
    const RefImage& input, const RefImage* gradient, uint32_t channels, const EmbossSettings& settings)
{
    const SampleAddressing a = settings.frame.addressing;
    // Without a gradient the input's own gray view serves as the height field.
    const RefImage& heights = gradient ? *gradient : input;
    const double px = SpatialDetail::pixelsPerUnitX(settings.frame, input.width),
                 py = SpatialDetail::pixelsPerUnitY(settings.frame, input.height);
    const double lx = std::cos(2.0 * SpatialDetail::pi * settings.lightAngle),
                 ly = std::sin(2.0 * SpatialDetail::pi * settings.lightAngle);
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const long ix = x, iy = y;
            const double gx =
                (SpatialDetail::grayAt(heights, ix + 1, iy, a) - SpatialDetail::grayAt(heights, ix - 1, iy, a)) * px /
                2.0;
            const double gy =
                (SpatialDetail::grayAt(heights, ix, iy + 1, a) - SpatialDetail::grayAt(heights, ix, iy - 1, a)) * py /
                2.0;
            // Slopes falling towards the light turn positive and take the highlight, rising ones
            // the shadow. With px = 1 and light angle 0, a drop of 0.2 per pixel gives gx = -0.2,
            // and intensity 10 makes s = 2.5 x 0.2 = 0.5, halfway to the highlight. The clamp
            // keeps the blend from overshooting its target.
            const double s = std::clamp(-(settings.intensity / 4.0) * (gx * lx + gy * ly), -1.0, 1.0);
            // Alpha is blended like the other channels in colour output; gray output uses entry 0
            // of the highlight and shadow.
            for (uint32_t c = 0; c < channels; ++c) {
                const double v = SpatialDetail::read(input, ix, iy, c, channels, a);
                const double target = s >= 0.0 ? settings.highlight[c] : settings.shadow[c];
                const double amount = std::fabs(s);
                out.at(x, y, c) = v * (1.0 - amount) + target * amount;
            }
        }
    return out;
}

RefImage referenceNormalMap(const RefImage& input, uint32_t channels, const NormalMapSettings& settings)
{
    const SampleAddressing a = settings.frame.addressing;
    const double px = SpatialDetail::pixelsPerUnitX(settings.frame, input.width),
                 py = SpatialDetail::pixelsPerUnitY(settings.frame, input.height);
    // The sign s flips only the y component, which is the sole difference between the two
    // conventions.
    const double k = settings.intensity, s = settings.openGl ? 1.0 : -1.0;
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const long ix = x, iy = y;
            auto h = [&](long dx, long dy) { return SpatialDetail::grayAt(input, ix + dx, iy + dy, a); };
            const double sobelX = h(1, -1) + 2 * h(1, 0) + h(1, 1) - h(-1, -1) - 2 * h(-1, 0) - h(-1, 1);
            const double sobelY = h(-1, 1) + 2 * h(0, 1) + h(1, 1) - h(-1, -1) - 2 * h(0, -1) - h(1, -1);
            // Each Sobel side weighs 4 in total and the sides lie two pixels apart, so dividing by
            // 8 gives the slope per pixel.
            const double gx = sobelX / 8.0 * px, gy = sobelY / 8.0 * py;
            // The fixed z of 1 keeps the length at 1 or more, so the division below cannot fail.
            // With k = 1 and gx = 0.25 the vector is (-1, 0, 1), stored as about (0.146, 0.5,
            // 0.854); flat ground gives (0.5, 0.5, 1).
            double n[3] = {-4.0 * k * gx, s * 4.0 * k * gy, 1.0};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double rgba[4] = {0.5 * n[0] / length + 0.5, 0.5 * n[1] / length + 0.5, 0.5 * n[2] / length + 0.5,
                settings.heightInAlpha ? h(0, 0) : 1.0};
            if (channels == 4)
                for (uint32_t c = 0; c < 4; ++c)
                    out.at(x, y, c) = rgba[c];
            else
                out.at(x, y, 0) = (rgba[0] + rgba[1] + rgba[2]) / 3.0;
        }
    return out;
}

RefImage referenceTransform2d(const std::vector<RefImage>& levels, uint32_t width, uint32_t height, uint32_t channels,
    const Transform2dSettings& settings)
{
    const auto [a, b, c, d] = settings.matrix;
    const double det = a * d - b * c;
    RefImage out(width, height, channels);
    auto matte = [&](uint32_t x, uint32_t y) {
        for (uint32_t k = 0; k < channels; ++k)
            out.at(x, y, k) = settings.matte[k];
    };
    // A matrix this close to singular has no usable inverse, so the whole output becomes matte
    // before anything is divided by det.
    if (std::fabs(det) < 1e-12) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                matte(x, y);
        return out;
    }
    // q = 0.5 + S^-1 M^-1 S (p - 0.5 - o), written out as matrices.
    const double cx = settings.frame.pixelSizeX, cy = settings.frame.pixelSizeY;
    // The output is filled by asking where each pixel comes from, which takes the inverse: a
    // matrix that scales by 2 reads the source at half steps.
    const double inverse[2][2] = {{d / det, -b / det}, {-c / det, a / det}};
    const double s[2] = {cx, cy};
    double j[2][2];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            j[r][k] = inverse[r][k] * s[k] / s[r];

    // At least one level must be given, both for this reference and for the index limit below.
    const RefImage& base = levels.front();
    double level;
    if (settings.manualMipLevel) {
        level = *settings.manualMipLevel;
    } else {
        double largest = 0.0;
        for (int k = 0; k < 2; ++k) {
            const double outputSide = k == 0 ? width : height;
            // Column k of j tells how far one output pixel along axis k moves in the source, here
            // in level 0 texels. The longer of the two steps picks the level: an identity matrix
            // from 512 down to 256 pixels steps 2 texels, which is level 1.
            const double tx = j[0][k] / outputSide * base.width, ty = j[1][k] / outputSide * base.height;
            largest = std::max(largest, std::sqrt(tx * tx + ty * ty));
        }
        level = std::log2(largest);
    }
    // Enlarging gives a step below one texel and a negative logarithm; level 0 is then the finest
    // there is. This must come before the conversion to an unsigned index.
    level = std::max(level, 0.0);
    // Rounds to the nearest level, with halves going up, so 1.4 picks 1 and 1.5 picks 2; levels
    // past the end of the chain use the last one.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(std::floor(level + 0.5)), levels.size() - 1);
    const RefImage& source = levels[index];

    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The offset is subtracted before the inverse is applied, so a positive one moves the
            // picture towards larger coordinates.
            const double p[2] = {
                (x + 0.5) / width - 0.5 - settings.offset[0], (y + 0.5) / height - 0.5 - settings.offset[1]};
            const double u = 0.5 + j[0][0] * p[0] + j[0][1] * p[1];
            const double v = 0.5 + j[1][0] * p[0] + j[1][1] * p[1];
            const SampleAddressing addressing = settings.frame.addressing;
            // The upper bound is excluded, as u = 1 already belongs to the next tile. Only axes
            // that do not wrap can produce matte. The border is a hard cut: inside it, bilinear
            // reads clamp to the edge texels and never mix with the matte.
            if ((!addressing.wrapX && (u < 0.0 || u >= 1.0)) || (!addressing.wrapY && (v < 0.0 || v >= 1.0))) {
                matte(x, y);
                continue;
            }
            for (uint32_t k = 0; k < channels; ++k)
                out.at(x, y, k) = SpatialDetail::sample(source, u, v, k, channels, settings.filter, addressing);
        }
    return out;
}

} // namespace QuelmReference
