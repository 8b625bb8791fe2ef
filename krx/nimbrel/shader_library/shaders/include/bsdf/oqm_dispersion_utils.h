// Dispersion: the index of a glass at a wavelength from its index at 587.6 nm and its Abbe number.
#ifndef OQM_DISPERSION_UTILS_H
#define OQM_DISPERSION_UTILS_H

// Cauchy's n(lambda) = A + B / lambda^2 through n_d at 587.6 nm and V_d = (n_d - 1) / (n_F - n_C).
float dispersedIor(float ior, float abbe, float wavelengthNm)
{
    if (abbe <= 0.0)
        return ior;
    const float lambdaF = 486.13e-3;
    const float lambdaC = 656.27e-3;
    const float lambdaD = 587.56e-3;
    float b = (ior - 1.0) / (abbe * (1.0 / (lambdaF * lambdaF) - 1.0 / (lambdaC * lambdaC)));
    float a = ior - b / (lambdaD * lambdaD);
    float lambda = wavelengthNm * 1e-3;
    return a + b / (lambda * lambda);
}

// The indices of the three channels' wavelengths.
vec3 dispersedIorRgb(float ior, float abbe)
{
    return vec3(dispersedIor(ior, abbe, 650.0), dispersedIor(ior, abbe, 532.0), dispersedIor(ior, abbe, 450.0));
}

#endif
