// The colour of a blackbody radiator (::math::blackbody): Planck's law over the visible
// spectrum, weighed by the CIE 1931 colour matching functions (the multi-lobe Gaussian fit of
// Wyman, Sloan and Shirley, "Simple Analytic Approximations to the CIE XYZ Color Matching
// Functions", 2013), in linear Rec. 709 primaries with a luminance of 1: an emission's intensity
// sets its brightness, the temperature its hue.

#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"

#include <algorithm>
#include <cmath>

namespace mdlrt::natives {
namespace {

// A Gaussian of different widths below and above its peak.
double piecewiseGaussian(double x, double peak, double below, double above)
{
    const double t = (x - peak) / (x < peak ? below : above);
    return std::exp(-0.5 * t * t);
}

// The colour matching functions at a wavelength in nanometres.
void matching(double nm, double& x, double& y, double& z)
{
    x = 1.056 * piecewiseGaussian(nm, 599.8, 37.9, 31.0) + 0.362 * piecewiseGaussian(nm, 442.0, 16.0, 26.7) -
        0.065 * piecewiseGaussian(nm, 501.1, 20.4, 26.2);
    y = 0.821 * piecewiseGaussian(nm, 568.8, 46.9, 40.5) + 0.286 * piecewiseGaussian(nm, 530.9, 16.3, 31.1);
    z = 1.217 * piecewiseGaussian(nm, 437.0, 11.8, 36.0) + 0.681 * piecewiseGaussian(nm, 459.0, 26.0, 13.8);
}

} // namespace

std::array<double, 3> blackbodyColor(double kelvin)
{
    // Below about 100 K nothing visible is radiated; the colour of 100 K stands for them.
    const double t = std::max(kelvin, 100.0);
    constexpr double c2 = 1.438776877e-2; // m K, the second radiation constant
    double X = 0, Y = 0, Z = 0;
    for (double nm = 380.0; nm <= 780.0; nm += 5.0) {
        const double metres = nm * 1e-9;
        // Relative spectral radiance (the constant factor cancels in the normalisation).
        const double radiance = 1.0 / (std::pow(metres, 5.0) * std::expm1(c2 / (metres * t)));
        double x = 0, y = 0, z = 0;
        matching(nm, x, y, z);
        X += radiance * x;
        Y += radiance * y;
        Z += radiance * z;
    }
    if (!(Y > 0.0) || !std::isfinite(Y))
        return {1.0, 1.0, 1.0};
    X /= Y;
    Z /= Y;
    // XYZ to linear Rec. 709, out-of-gamut negatives held at 0.
    const double r = 3.2404542 * X - 1.5371385 - 0.4985314 * Z;
    const double g = -0.9692660 * X + 1.8760108 + 0.0415560 * Z;
    const double b = 0.0556434 * X - 0.2040259 + 1.0572252 * Z;
    return {std::max(r, 0.0), std::max(g, 0.0), std::max(b, 0.0)};
}

} // namespace mdlrt::natives
