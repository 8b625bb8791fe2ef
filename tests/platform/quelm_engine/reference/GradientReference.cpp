/*
 * Evaluates colour gradients in double precision, either from a list of keys or from an image that
 * holds the gradient. The key evaluator needs ascending positions, so both of its callers pass it
 * a sorted copy; the image map sorts once and reuses that copy for its texels. Both kinds of map
 * read the input as gray and turn it into a gradient coordinate the same way, wrapping or clamping
 * to 0..1.
 */
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu::PointReference {

namespace {

Gradient sorted(Gradient gradient)
{
    // Stable, so keys that share a position keep their given order: the earlier one ends the ramp
    // before it and the later one takes over at exactly that position.
    std::stable_sort(gradient.keys.begin(), gradient.keys.end(),
                     [](const GradientKey& a, const GradientKey& b) { return a.position < b.position; });
    return gradient;
}

// Keys sorted by position.
Color gradientAtSorted(const Gradient& gradient, double v)
{
    const std::vector<GradientKey>& keys = gradient.keys;
    if (keys.empty())
        return {0, 0, 0, 0};
    // Values inside 0..1 are not wrapped, so 1.0 stays at the gradient's end instead of jumping to
    // its start; 1.25 becomes 0.25 and -0.25 becomes 0.75.
    const double t = gradient.repeat && (v < 0.0 || v > 1.0) ? v - std::floor(v) : std::clamp(v, 0.0, 1.0);
    const std::size_t n = keys.size();
    if (t < keys.front().position)
        return keys.front().value;
    // Past this test t lies between the first and the last position, so the search below stops
    // before the last key and finds a segment of nonzero width.
    if (t >= keys.back().position)
        return keys.back().value;
    std::size_t i = 0;
    while (!(keys[i].position <= t && t < keys[i + 1].position))
        ++i;
    double u = (t - keys[i].position) / (keys[i + 1].position - keys[i].position);
    // Bends u so that it is 0.5 at the midpoint: midpoint 0.25 gives the exponent 0.5, and u =
    // 0.25 becomes 0.5. The clamp keeps a midpoint of 1 from dividing by log(1) = 0.
    if (keys[i].midpoint > 0.0)
        u = std::pow(u, std::log(0.5) / std::log(std::clamp(keys[i].midpoint, 1e-4, 1.0 - 1e-4)));
    const Color& a = keys[i].value;
    const Color& b = keys[i + 1].value;
    Color out;
    for (uint32_t c = 0; c < 4; ++c) {
        switch (gradient.interpolation) {
        case 0: out[c] = a[c] + u * (b[c] - a[c]); break;
        case 1: out[c] = a[c] + u * u * (3.0 - 2.0 * u) * (b[c] - a[c]); break;
        case 2: {
            // End keys use the one-sided difference, inner keys half the difference of their
            // neighbours. Key spacing does not enter.
            const auto tangent = [&](std::size_t k) {
                if (k == 0)
                    return gradient.smoothness * (keys[1].value[c] - keys[0].value[c]);
                if (k == n - 1)
                    return gradient.smoothness * (keys[n - 1].value[c] - keys[n - 2].value[c]);
                return gradient.smoothness * (keys[k + 1].value[c] - keys[k - 1].value[c]) / 2.0;
            };
            const double u2 = u * u;
            const double u3 = u2 * u;
            out[c] = (2 * u3 - 3 * u2 + 1) * a[c] + (u3 - 2 * u2 + u) * tangent(i) + (-2 * u3 + 3 * u2) * b[c] +
                     (u3 - u2) * tangent(i + 1);
            break;
        }
        default: out[c] = a[c]; break;
        }
    }
    return out;
}

} // namespace

Color gradientAt(const Gradient& gradient, double v)
{
    return gradientAtSorted(sorted(gradient), v);
}

RefImage gradientMap(const RefImage& input, const Gradient& unsorted, uint32_t channels)
{
    const Gradient gradient = sorted(unsorted);
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const Color c = gradientAtSorted(gradient, input.gray(x, y));
            for (uint32_t k = 0; k < channels; ++k)
                out.at(x, y, k) = c[k];
        }
    return out;
}

RefImage dynamicGradient(const RefImage& input, const RefImage& gradient, bool repeat, bool column, double coordinate,
                       uint32_t channels)
{
    const uint32_t gw = gradient.width;
    const uint32_t gh = gradient.height;
    // Bilinear between texel centres, indices clamped to the edges.
    const auto sample = [&](double u, double v) {
        // Texel centres sit at half steps: with 4 texels, u = 0.5 gives 1.5, an even mix of texels
        // 1 and 2.
        const double sx = u * gw - 0.5;
        const double sy = v * gh - 0.5;
        const double fx = sx - std::floor(sx);
        const double fy = sy - std::floor(sy);
        const auto index = [](double f, uint32_t size) {
            // Clamped while still a double, since converting a negative value to unsigned is
            // undefined.
            return static_cast<uint32_t>(std::clamp(f, 0.0, static_cast<double>(size - 1)));
        };
        const uint32_t x0 = index(std::floor(sx), gw), x1 = index(std::floor(sx) + 1, gw);
        const uint32_t y0 = index(std::floor(sy), gh), y1 = index(std::floor(sy) + 1, gh);
        const Color a = colorAt(gradient, x0, y0), b = colorAt(gradient, x1, y0);
        const Color c = colorAt(gradient, x0, y1), d = colorAt(gradient, x1, y1);
        Color out;
        for (uint32_t k = 0; k < 4; ++k)
            out[k] = (1 - fy) * ((1 - fx) * a[k] + fx * b[k]) + fy * ((1 - fx) * c[k] + fx * d[k]);
        return out;
    };
    RefImage out(input.width, input.height, channels);
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const double v = input.gray(x, y);
            const double t = repeat && (v < 0.0 || v > 1.0) ? v - std::floor(v) : std::clamp(v, 0.0, 1.0);
            // With column set the gradient runs down the image and the coordinate picks the
            // column; otherwise it runs along a row.
            const Color c = column ? sample(coordinate, t) : sample(t, coordinate);
            if (channels == 1)
                out.at(x, y, 0) = (c[0] + c[1] + c[2]) / 3.0;
            else
                for (uint32_t k = 0; k < 4; ++k)
                    out.at(x, y, k) = c[k];
        }
    return out;
}

} // namespace Vornik::QuelmCpu::PointReference
