#version 430
// Depth of field's gather: samples on a golden-angle spiral within the largest circle of
// confusion around the pixel, each weighted by its own circle (per channel with longitudinal
// aberration, optionally shaped by a bokeh texture).
layout(constant_id = 1) const int kRenderMode = 0;

layout(set = 0, binding = 0) uniform texture2D colorMip1;
layout(set = 0, binding = 1) uniform sampler linearClampSampler;
layout(set = 0, binding = 2) uniform texture2D depthMip0;
layout(set = 0, binding = 3) uniform sampler neareastClampSampler;
layout(set = 0, binding = 4) uniform texture2D depthMip1;
layout(set = 0, binding = 5) uniform texture2D depthBounds;
layout(set = 0, binding = 6) uniform texture2D bokehTex;
layout(set = 0, binding = 7) uniform sampler linearBorderSampler;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    float focusBias;
    float focusScale;
    float maxDofSize;
    float catsEyeBokeh;
    vec4 positiveAberration;
    vec4 negativeAberration;
    float catsEyeAperture;
};

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 blurredColor;
layout(location = 1) out float halfCoc;

const float kTwoPi = 6.28318530717959;

// The signed radius at half resolution of a depth-buffer value.
float coc(float depth)
{
    return 0.5 * (focusScale * depth + focusBias);
}

void main()
{
    float pixelCoc = coc(textureLod(sampler2D(depthMip0, neareastClampSampler), uv, 0.0).x);
    vec2 boundsTexel = 1.0 / vec2(textureSize(sampler2D(depthBounds, neareastClampSampler), 0));
    vec2 bounds = vec2(1e30, -1e30);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 b = textureLod(sampler2D(depthBounds, neareastClampSampler), uv + vec2(x, y) * boundsTexel, 0.0).xy;
            bounds = vec2(min(bounds.x, b.x), max(bounds.y, b.y));
        }
    float maxCoc = min(0.5 * maxDofSize, max(abs(coc(bounds.x)), abs(coc(bounds.y))));

    vec2 sampleTexel = 1.0 / vec2(textureSize(sampler2D(depthMip1, neareastClampSampler), 0));
    vec4 color = textureLod(sampler2D(colorMip1, linearClampSampler), uv, 0.0);
    float cocSum = abs(pixelCoc);
    float weight = 1.0;
    for (float i = 1.0; i < maxCoc * maxCoc; i += 1.0) {
        float phi = kTwoPi * 0.6180339887 * i;
        vec2 b = 0.5 * sqrt(i) * vec2(cos(phi), sin(phi));
        vec2 at = uv + b * sampleTexel;
        float sampleCoc = coc(textureLod(sampler2D(depthMip1, neareastClampSampler), at, 0.0).y);
        float signOf = sampleCoc >= 0.0 ? 1.0 : -1.0;
        float r = min(0.5 * maxDofSize, abs(sampleCoc));
        if (sampleCoc > pixelCoc)
            r = min(r, 2.0 * abs(pixelCoc));
        vec2 eye = (0.5 * uv + 0.25) - (uv + catsEyeBokeh * signOf / r * b);
        if (!(sampleCoc < 0.0 || dot(eye, eye) < catsEyeAperture))
            continue;
        vec4 a = vec4(sampleCoc > 0.0 ? positiveAberration.rgb : negativeAberration.rgb, 1.0);
        vec4 w = smoothstep(0.0, 1.0, r * a - sqrt(i));
        if (kRenderMode == 1)
            for (int c = 0; c < 3; ++c)
                w[c] *= textureLod(sampler2D(bokehTex, linearBorderSampler), vec2(0.5) - signOf / (r * a[c]) * b, 0.0).x;
        vec4 sampleColor = textureLod(sampler2D(colorMip1, linearClampSampler), at, 0.0);
        color += mix(color / weight, sampleColor, w);
        cocSum += mix(cocSum / weight, r, w.a);
        weight += 1.0;
    }
    blurredColor = color / weight;
    halfCoc = cocSum / weight;
}
