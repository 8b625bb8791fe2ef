#version 430
// The main post-effect pass: lateral aberration, sharpen, vignette, film grain, colour grading
// and tone mapping in the configured order, colour correction and dithering.

#ifndef ZELK_SL_OPENGL
layout(set = 0, binding = 0) uniform texture2D src0;
layout(set = 0, binding = 1) uniform sampler src0Sampler;
layout(set = 0, binding = 2) uniform texture3D colorLUT;
layout(set = 0, binding = 3) uniform sampler colorLUTSampler;
layout(set = 0, binding = 4) uniform texture3D tonyLUT;
layout(set = 0, binding = 5) uniform sampler tonyLUTSampler;
#define SRC0 sampler2D(src0, src0Sampler)
#define COLOR_LUT sampler3D(colorLUT, colorLUTSampler)
#define TONY_LUT sampler3D(tonyLUT, tonyLUTSampler)
#define DATA_FIELD
layout(std140, set = 1, binding = 0) uniform DataBlock
{
#else
uniform sampler2D src0;
uniform sampler3D colorLUT;
uniform sampler3D tonyLUT;
#define SRC0 src0
#define COLOR_LUT colorLUT
#define TONY_LUT tonyLUT
#define DATA_FIELD uniform
#endif
    DATA_FIELD ivec2 ppOrder;
    DATA_FIELD vec2 vignetteCenter;
    DATA_FIELD vec4 vignetteColor;
    DATA_FIELD float vignetteToggle;
    DATA_FIELD float vignetteRadius;
    DATA_FIELD float vignetteFeather;
    DATA_FIELD float vignetteMidpoint;
    DATA_FIELD float vignetteRatio;
    DATA_FIELD bool sharpen;
    DATA_FIELD float sharpenIntensity;
    DATA_FIELD float sharpenRadius;
    DATA_FIELD vec2 aberrationLevel;
    DATA_FIELD vec2 aberrationCenter;
    DATA_FIELD float aberrationRadius;
    DATA_FIELD float aberrationSoftness;
    DATA_FIELD float aberrationRatio;
    DATA_FIELD int noiseType;
    DATA_FIELD float noiseRadius;
    DATA_FIELD float noiseLevel;
    DATA_FIELD bool srgbCC;
    DATA_FIELD float ccContrast;
    DATA_FIELD float ccContrastFixedPoint;
    DATA_FIELD float ccBrightness;
    DATA_FIELD float ccSaturation;
    DATA_FIELD float ccTemperature;
    DATA_FIELD float ccMagentaGreen;
    DATA_FIELD float ccGamma;
    DATA_FIELD bool grading;
    DATA_FIELD bool srgbGrading;
    DATA_FIELD float gradingLevel;
    DATA_FIELD float colorLUTHDRSize;
    DATA_FIELD float colorLUTHDRPower;
    DATA_FIELD uint toneMappingMode;
    DATA_FIELD float toneMappingA;
    DATA_FIELD float toneMappingB;
    DATA_FIELD float toneMappingC;
    DATA_FIELD float toneMappingD;
    DATA_FIELD float toneMappingE;
    DATA_FIELD float toneMappingF;
    DATA_FIELD float toneMappingW;
    DATA_FIELD bool dithering;
    DATA_FIELD uint frameId;
#ifndef ZELK_SL_OPENGL
};
#endif

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

const float kPi = 3.14159265358979;
const vec3 kLuminance = vec3(0.2126, 0.7152, 0.0722);

float luminance(vec3 c)
{
    return dot(c, kLuminance);
}

vec3 srgbToLinear(vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThanEqual(c, vec3(0.04045)));
}

vec3 linearToSrgb(vec3 c)
{
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThanEqual(c, vec3(0.0031308)));
}

uint hash(uint s)
{
    s ^= s >> 16;
    s *= 0x21F0AAADu;
    s ^= s >> 15;
    s *= 0x735A2D97u;
    s ^= s >> 15;
    return s;
}

// The upper 23 bits as the mantissa of a float in [1, 2), minus 1.
float unitFloat(uint i)
{
    return uintBitsToFloat(0x3F800000u | (i >> 9)) - 1.0;
}

vec3 lateralAberration(vec2 screenSize)
{
    vec2 q = (2.0 * uv - 1.0) * vec2(screenSize.x / (aberrationRatio * screenSize.y), 1.0);
    float d = aberrationRadius - distance(q, aberrationCenter);
    float p = 1.0 / (1.0 + exp2(-16.0 * d / aberrationSoftness));
    vec2 center = 0.5 + 0.5 * aberrationCenter;
    vec2 offset = uv - center;
    float r = textureLod(SRC0, mix(aberrationLevel.x, 1.0, p) * offset + center, 0.0).r;
    float g = textureLod(SRC0, uv, 0.0).g;
    float b = textureLod(SRC0, mix(aberrationLevel.y, 1.0, p) * offset + center, 0.0).b;
    return vec3(r, g, b);
}

vec3 applySharpen(vec3 rgb)
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float v = luminance(texelFetch(SRC0, pixel, 0).rgb);
    float cv = clamp(v, 0.0, 1.0);
    float r = sharpenRadius;
    float sum = 0.0, weights = 0.0;
    for (float y = -r; y <= r; y += 1.0)
        for (float x = -r; x <= r; x += 1.0) {
            float w = 1.0 - smoothstep(0.0, 1.0, length(vec2(x, y)) / r);
            vec3 fetched = texelFetch(SRC0, ivec2(gl_FragCoord.xy + vec2(x, y)), 0).rgb;
            sum += w * (cv - clamp(luminance(fetched), 0.0, 1.0));
            weights += w;
        }
    return rgb + sharpenIntensity * (sum / (v * weights + 1e-7)) * rgb;
}

float vignetteProfile(vec2 screenSize)
{
    float md0 = 0.25 * (sqrt(0.5) - sqrt(0.2)) * (2.0 * vignetteMidpoint - 1.0) * (vignetteMidpoint + 3.0) + sqrt(0.5);
    float md = (1.0 - md0 * md0) / (md0 * md0);
    vec2 p = 0.5 * (uv - 0.5) * vec2(screenSize.x / (vignetteRatio * screenSize.y), 1.0) - 0.5 * vignetteCenter;
    float d = min(4.0 * dot(p, p) / max(vignetteRadius, 1e-5), 1.0);
    float f = 3.0 * vignetteFeather / (vignetteFeather + 2.0);
    float kMaxSlope = max(8.0, exp2(4.0 - 4.0 * f));
    float fs = pow(kMaxSlope / (kMaxSlope * f - f + 1.0), 2.0);
    float pin = min(1.0, 2.0 * md * d / ((md - 1.0) * d + 1.0) - 1.0);
    float ps = 0.5 * sign(pin) * (1.0 - pow(1.0 - abs(pin), fs)) + 0.5;
    return 1.0 - ps * vignetteToggle * vignetteToggle;
}

vec3 filmGrain(vec3 rgb, vec2 screenSize)
{
    float r = noiseRadius;
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (float y = floor(-r); y <= ceil(r); y += 1.0)
        for (float x = floor(-r); x <= ceil(r); x += 1.0) {
            float w = 1.0 - smoothstep(0.0, 1.0, length(vec2(x, y)) / r);
            uvec2 p = uvec2(ivec2(gl_FragCoord.xy) + ivec2(x, y));
            uint id = (frameId * uint(screenSize.y) + p.y) * uint(screenSize.x) + p.x;
            sum += w * vec3(unitFloat(hash(3u * id)), unitFloat(hash(3u * id + 1u)), unitFloat(hash(3u * id + 2u)));
            weights += w;
        }
    vec3 noise = sum / weights - 0.5;
    if (noiseType == 1)
        noise = noise.rrr;
    return max(vec3(0.0), rgb + noiseLevel * noise);
}

vec3 applyGrading(vec3 rgb)
{
    if (srgbGrading)
        rgb = linearToSrgb(rgb);
    float t = 1.0 / float(textureSize(COLOR_LUT, 0).x);
    float h = colorLUTHDRSize;
    float hdrZoneBegin = 1.0 - (h + 0.5) * t;
    vec3 c0 = (1.0 - (h + 1.0) * t) * rgb + 0.5 * t;
    vec3 hdr = (pow(max(vec3(0.0), c0 - hdrZoneBegin) / t + 1.0, vec3(1.0 / colorLUTHDRPower)) - 1.0) * t + hdrZoneBegin;
    vec3 c = mix(c0, hdr, greaterThanEqual(c0, vec3(hdrZoneBegin)));
    rgb = mix(rgb, textureLod(COLOR_LUT, c, 0.0).rgb, gradingLevel);
    if (srgbGrading)
        rgb = srgbToLinear(rgb);
    return rgb;
}

vec3 aces(vec3 rgb)
{
    const mat3 inputMatrix = transpose(mat3(0.59719, 0.35458, 0.04823, 0.076, 0.90834, 0.01566, 0.00284, 0.13383,
                                            0.83777));
    const mat3 outputMatrix = transpose(mat3(1.60475, -0.53108, -0.07367, -0.10208, 1.10813, -0.00605, -0.00327,
                                             -0.07276, 1.07602));
    vec3 c = inputMatrix * rgb;
    c = ((c + 0.0245786) * c - 0.000090537) / ((0.983729 * c + 0.432951) * c + 0.238081);
    return max(vec3(0.0), outputMatrix * c);
}

vec3 neutral(vec3 rgb)
{
    float y = dot(kLuminance, rgb);
    vec2 chroma = vec2(dot(vec3(-0.1146, -0.3854, 0.5), rgb), dot(vec3(0.5, -0.4542, -0.0458), rgb));
    float bt = 1.0 - exp(-2.4 * length(chroma));
    float desat = pow(max(0.0, (bt - 0.7) * 0.8), 2.0);
    vec3 tm0 = rgb * max(0.0, (1.0 - exp(-y)) / max(luminance(rgb), 1e-5));
    vec3 tm1 = 1.0 - exp(-mix(rgb, vec3(y), desat));
    return mix(tm0, tm1, bt * bt) * 0.97;
}

vec3 tonyMcMapface(vec3 rgb)
{
    vec3 e = rgb / (rgb + 1.0);
    float n = float(textureSize(TONY_LUT, 0).x);
    return textureLod(TONY_LUT, e * ((n - 1.0) / n) + 0.5 / n, 0.0).rgb;
}

vec3 agx(vec3 rgb)
{
    const mat3 toAgx = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051, 0.0784335999999992,
                            0.878468636469772, 0.0784336, 0.0792237451477643, 0.0791661274605434, 0.879142973793104);
    const mat3 fromAgx = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438, -0.0980208811401368,
                              1.15190312990417, -0.0980434501171241, -0.0990297440797205, -0.0989611768448433,
                              1.15107367264116);
    const float minEv = -12.47393, maxEv = 4.026069;
    vec3 x = (clamp(log2(toAgx * rgb), minEv, maxEv) - minEv) / (maxEv - minEv);
    vec3 x2 = x * x, x4 = x2 * x2;
    vec3 curve = -17.86 * x4 * x2 * x + 78.01 * x4 * x2 - 126.7 * x4 * x + 92.06 * x4 - 28.72 * x2 * x + 4.361 * x2 -
                 0.1718 * x + 0.002857;
    return srgbToLinear(fromAgx * curve);
}

vec3 pbrNeutral(vec3 rgb)
{
    float x = min(rgb.r, min(rgb.g, rgb.b));
    float offset = x < 0.08 ? x - 6.25 * x * x : 0.04;
    rgb -= offset;
    float peak = max(rgb.r, max(rgb.g, rgb.b));
    if (peak < 0.76)
        return rgb;
    const float d = 0.24;
    float newPeak = 1.0 - d * d / (peak + d - 0.76);
    rgb *= newPeak / peak;
    float g = 1.0 / (0.15 * (peak - newPeak) + 1.0);
    return 1.0 - g + g * rgb;
}

vec3 uncharted2Curve(vec3 x)
{
    float a = toneMappingA, b = toneMappingB, c = toneMappingC, d = toneMappingD, e = toneMappingE, f = toneMappingF;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

vec3 toneMap(vec3 rgb)
{
    switch (toneMappingMode) {
    case 1u:
        return rgb / (1.0 + rgb);
    case 2u:
        return atan(kPi / 2.0 * rgb) / (kPi / 2.0);
    case 3u:
        return 1.0 - exp(-rgb);
    case 4u:
        return log(rgb + 1.0);
    case 5u:
        return aces(rgb);
    case 6u: {
        vec3 c = max(vec3(0.0), rgb - 0.004);
        return (c * (0.275 * c + 0.0375) + 0.0025) / (c * (0.22 * c + 0.3) + 0.06) - 0.041666;
    }
    case 7u:
        return neutral(rgb);
    case 8u:
        return tonyMcMapface(rgb);
    case 9u:
        return agx(rgb);
    case 10u:
        return pbrNeutral(rgb);
    case 11u:
        return uncharted2Curve(2.0 * rgb) / uncharted2Curve(vec3(toneMappingW));
    default:
        return rgb;
    }
}

vec3 colorCorrection(vec3 rgb)
{
    if (srgbCC)
        rgb = linearToSrgb(rgb);
    rgb = ccContrastFixedPoint + ccContrast * (rgb - ccContrastFixedPoint) + ccBrightness;
    float l = luminance(rgb);
    float s = min(1000.0, tan(kPi / 4.0 * (ccSaturation + 1.0)));
    vec3 diff = rgb - l;
    for (int i = 0; i < 3; ++i) {
        float limit = -l / diff[i];
        if (limit > 0.0)
            s = min(s, limit);
    }
    rgb = mix(vec3(l), rgb, s);
    rgb += l * (ccMagentaGreen * vec3(-1.335087, 0.5070821, -1.210441) +
                ccTemperature * vec3(-0.9070132, 0.1607365, 1.0677497));
    rgb = pow(max(vec3(0.0), rgb), vec3(ccGamma));
    if (srgbCC)
        rgb = srgbToLinear(rgb);
    return rgb;
}

vec3 dither(vec3 rgb)
{
    uvec2 p = uvec2(gl_FragCoord.xy);
    float noise = unitFloat(p.x * 3242174889u + p.y * 2447445414u) - 0.5;
    vec3 slope = mix(vec3(1.0 / 12.92), (2.4 / 1.055) * pow(rgb, vec3(1.4 / 2.4)),
                     greaterThanEqual(rgb, vec3(0.0031308)));
    return rgb + (1.0 / 255.0) * noise * slope;
}

void main()
{
    vec2 screenSize = vec2(textureSize(SRC0, 0));
    float alpha = textureLod(SRC0, uv, 0.0).a;
    vec3 rgb = lateralAberration(screenSize);
    if (sharpen)
        rgb = applySharpen(rgb);
    rgb *= mix(vignetteColor.rgb, vec3(1.0), srgbToLinear(vec3(vignetteProfile(screenSize))));
    rgb = max(rgb, vec3(0.0));
    if (noiseType > 0)
        rgb = filmGrain(rgb, screenSize);
    for (int step = 0; step < 2; ++step) {
        int order = ppOrder[step];
        if (order == 1 && grading)
            rgb = applyGrading(rgb);
        else if (order == 2)
            rgb = toneMap(rgb);
    }
    rgb = colorCorrection(rgb);
    if (dithering)
        rgb = dither(rgb);
    dst0 = vec4(rgb, alpha);
}
