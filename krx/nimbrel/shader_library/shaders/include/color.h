// Colour: luminance, the sRGB transfer functions, and conversions of the working space (linear Rec. 709).
#ifndef COLOR_H
#define COLOR_H

// Converts linear Rec. 709 colour to luminance, sRGB, XYZ and HSV through stateless functions and
// constants. The vector sRGB overloads apply the scalar curves per channel.
float luminance(vec3 rgb) { return dot(rgb, vec3(0.2126, 0.7152, 0.0722)); }

float srgbToLinear(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }
float linearToSrgb(float c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055; }
vec3 srgbToLinear(vec3 c) { return vec3(srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b)); }
vec3 linearToSrgb(vec3 c) { return vec3(linearToSrgb(c.r), linearToSrgb(c.g), linearToSrgb(c.b)); }

// Linear Rec. 709 to CIE XYZ (D65) and back.
const mat3 REC709_TO_XYZ = mat3(0.4124564, 0.2126729, 0.0193339,
                                0.3575761, 0.7151522, 0.1191920,
                                0.1804375, 0.0721750, 0.9503041);
// Constructors fill by column, so each printed row is a column; multiply as matrix * colour.
const mat3 XYZ_TO_REC709 = mat3(3.2404542, -0.9692660, 0.0556434,
                                -1.5371385, 1.8760108, -0.2040259,
                                -0.4985314, 0.0415560, 1.0572252);

vec3 rgbToHsv(vec3 c)
{
    float high = max(c.r, max(c.g, c.b));
    float low = min(c.r, min(c.g, c.b));
    float delta = high - low;
    float hue = 0.0;
    if (delta > 0.0) {
        // Magenta (1, 0, 1) gives -1, which mod wraps to 5, so hue is 5/6; greys keep hue 0.
        if (high == c.r)
            hue = mod((c.g - c.b) / delta, 6.0);
        else if (high == c.g)
            hue = (c.b - c.r) / delta + 2.0;
        else
            hue = (c.r - c.g) / delta + 4.0;
    }
    return vec3(hue / 6.0, high > 0.0 ? delta / high : 0.0, high);
}

// Hue 1/3 at full saturation and value gives k = (1, 5, 3), clamped to (1, 0, 1), hence green.
vec3 hsvToRgb(vec3 hsv)
{
    vec3 k = mod(vec3(5.0, 3.0, 1.0) + hsv.x * 6.0, 6.0);
    return hsv.z - hsv.z * hsv.y * clamp(min(k, 4.0 - k), 0.0, 1.0);
}

#endif
