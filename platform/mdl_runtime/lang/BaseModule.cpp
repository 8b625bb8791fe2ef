/*
 * Supplies the complete MDL source of ::base as one C string, made by joining the large literal
 * below with the flake text. Inside the MDL, coordinate functions produce a
 * texture_coordinate_info, texture functions read its position and return a tint with a mono
 * value, and bump functions evaluate the same height at the point and one step along each tangent,
 * then tilt the normal. The procedural noises, tiles and flakes share one integer lattice hash,
 * kept apart by salt. Nothing is evaluated in C++: the code's only state is the joined string,
 * built once on first use.
 */
#include "platform/mdl_runtime/lang/BaseModule.h"

#include "platform/mdl_runtime/lang/BaseFlakes.h"

#include <string>

// ::base, written in MDL: the bake's native rules follow these bodies step for step, and a
// consumer of our exported modules computes with its own ::base, so each body reads an option
// as a consumer does where the module's page gives no formula (the evaluation README says which).
namespace mdlrt::lang {

namespace {

// The C++ compiler sees only characters here, so a mistake in the MDL shows up when the module is
// compiled as MDL, not when this file is built. The version statement stands directly after the
// opening delimiter so that the text begins with it. The // lines between the delimiters are part
// of the module's text, and the sequence that closes the raw string must not occur in it. The
// version and the imports serve the appended flake text as well.
const char* const baseText = R"MDL(mdl 1.7;
import ::anno::*;
import ::state::*;
import ::math::*;
import ::tex::*;

export enum texture_coordinate_system {
    texture_coordinate_object,
    texture_coordinate_world,
    texture_coordinate_uvw
};

export enum projection_mode {
    projection_invalid,
    projection_cubic,
    projection_spherical,
    projection_cylindrical,
    projection_infinite_cylindrical,
    projection_planar,
    projection_spherical_normalized,
    projection_cylindrical_normalized,
    projection_infinite_cylindrical_normalized,
    projection_tri_planar
};

export enum mono_mode {
    mono_alpha,
    mono_average,
    mono_luminance,
    mono_maximum
};

export enum color_layer_mode {
    color_layer_blend,
    color_layer_add,
    color_layer_multiply,
    color_layer_screen,
    color_layer_overlay,
    color_layer_brightness,
    color_layer_color,
    color_layer_exclusion,
    color_layer_average,
    color_layer_lighten,
    color_layer_darken,
    color_layer_sub,
    color_layer_negation,
    color_layer_difference,
    color_layer_softlight,
    color_layer_colordodge,
    color_layer_reflect,
    color_layer_colorburn,
    color_layer_phoenix,
    color_layer_hardlight,
    color_layer_pinlight,
    color_layer_hardmix,
    color_layer_lineardodge,
    color_layer_linearburn,
    color_layer_spotlight,
    color_layer_spotlightblend,
    color_layer_hue,
    color_layer_saturation
};

export enum gradient_interpolation_mode {
    gradient_interpolation_linear,
    gradient_interpolation_off,
    gradient_interpolation_ease_in,
    gradient_interpolation_ease_out,
    gradient_interpolation_ease_in_out
};

export enum gradient_mode {
    gradient_linear,
    gradient_squared,
    gradient_box,
    gradient_diagonal,
    gradient_90_degree,
    gradient_symmetric_90_degree,
    gradient_radial,
    gradient_360_degree
};

export struct texture_coordinate_info {
    float3 position = state::texture_coordinate(0);
    float3 tangent_u = state::texture_tangent_u(0);
    float3 tangent_v = state::texture_tangent_v(0);
};

export struct texture_return {
    color tint = color(0.0);
    float mono = 0.0;
};

export struct color_layer {
    color layer_color = color(0.0);
    float weight = 1.0;
    uniform color_layer_mode mode = color_layer_blend;
};

export struct anisotropy_return {
    float roughness_u = 0.0;
    float roughness_v = 0.0;
    float3 tangent_u = state::texture_tangent_u(0);
};

float mono_of(float4 c, mono_mode mode)
{
    float3 rgb = float3(c.x, c.y, c.z);
    switch (mode) {
    case mono_alpha: return c.w;
    case mono_average: return math::average(rgb);
    case mono_luminance: return math::luminance(rgb);
    default: return math::max_value(rgb);
    }
}

bool outside_unit_square(float3 p)
{
    return p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0;
}

export texture_coordinate_info coordinate_source(
    uniform texture_coordinate_system coordinate_system = texture_coordinate_uvw,
    uniform int texture_space = 0)
[[ anno::description("Texture coordinates from the object, world or uvw space") ]]
{
    texture_coordinate_info result;
    if (coordinate_system == texture_coordinate_uvw) {
        result.position = state::texture_coordinate(texture_space);
        result.tangent_u = state::texture_tangent_u(texture_space);
        result.tangent_v = state::texture_tangent_v(texture_space);
    } else {
        state::coordinate_space space = coordinate_system == texture_coordinate_world
            ? state::coordinate_world : state::coordinate_object;
        result.position = state::transform_point(state::coordinate_internal, space, state::position());
        result.tangent_u = state::transform_vector(state::coordinate_internal, space, state::texture_tangent_u(0));
        result.tangent_v = state::transform_vector(state::coordinate_internal, space, state::texture_tangent_v(0));
    }
    return result;
}

export texture_coordinate_info transform_coordinate(
    float4x4 transform,
    texture_coordinate_info coordinate = texture_coordinate_info())
{
    texture_coordinate_info result = coordinate;
    float4 p = transform * float4(coordinate.position.x, coordinate.position.y, coordinate.position.z, 1.0);
    result.position = float3(p.x, p.y, p.z);
    return result;
}

// The coordinate scaled, then translated, then rotated about the centre of the unit square
// cube (0.5, 0.5, 0.5): the rotation turns the coordinates by -rotation (z first, then y, then x), so
// that the texture on the surface turns by +rotation.
export float4x4 rotation_translation_scale(
    float3 rotation = float3(0.0),
    float3 translation = float3(0.0),
    float3 scaling = float3(1.0))
{
    float3 s = -math::sin(rotation);
    float3 c = math::cos(rotation);
    float4x4 rx = float4x4(1.0, 0.0, 0.0, 0.0, 0.0, c.x, s.x, 0.0, 0.0, -s.x, c.x, 0.0, 0.0, 0.0, 0.0, 1.0);
    float4x4 ry = float4x4(c.y, 0.0, -s.y, 0.0, 0.0, 1.0, 0.0, 0.0, s.y, 0.0, c.y, 0.0, 0.0, 0.0, 0.0, 1.0);
    float4x4 rz = float4x4(c.z, s.z, 0.0, 0.0, -s.z, c.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    float4x4 sc = float4x4(scaling.x, 0.0, 0.0, 0.0, 0.0, scaling.y, 0.0, 0.0, 0.0, 0.0, scaling.z, 0.0, 0.0, 0.0, 0.0, 1.0);
    float4x4 to_centre = float4x4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0,
                                  translation.x - 0.5, translation.y - 0.5, translation.z - 0.5, 1.0);
    float4x4 from_centre = float4x4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, 0.5, 0.5, 1.0);
    return from_centre * rx * ry * rz * to_centre * sc;
}

// A planar projection's u mirrored, as a consumer's ::base projects a face: the page's table
// names the planes, and a consumer's maps are ours mirrored left to right.
const float4x4 MIRROR_U = float4x4(-1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);

// The projection plane of a cubic projection: the major axis of the normal (in the
// projector's space) picks the face; the matrix maps a point to (u, v, depth) on that face.
export float4x4 compute_cubic_transform(float4x4 projection_transform, float3 normal, float3 position, float3 tangent_u)
{
    float4 n4 = projection_transform * float4(normal.x, normal.y, normal.z, 0.0);
    float3 n = float3(n4.x, n4.y, n4.z);
    float3 a = math::abs(n);
    float4x4 face;
    if (a.x >= a.y && a.x >= a.z)
        face = n.x >= 0.0 // x: yz, -x: -yz
            ? float4x4(0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
            : float4x4(0.0, 0.0, -1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    else if (a.y >= a.z)
        face = n.y >= 0.0 // y: -xz, -y: xz
            ? float4x4(-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)
            : float4x4(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    else
        face = n.z >= 0.0 // z: xy, -z: -xy
            ? float4x4(1.0)
            : float4x4(-1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    return MIRROR_U * face * projection_transform;
}

// A cylindrical projection around the z axis, linearised at `position` (in the projector's
// space): the matrix maps the point to (u, v, 0) and the surface directions along the
// circumference and along z to the u and v axes. Faces whose normal points along z
// (capped, not infinite) use the planar projection of the cap, mirrored as a cubic face.
export float4x4 compute_cylindric_transform(float4x4 projection_transform, float3 normal, float3 position,
                                            float3 tangent_u, bool normalized, bool infinite)
{
    float4 n4 = projection_transform * float4(normal.x, normal.y, normal.z, 0.0);
    float4 p4 = projection_transform * float4(position.x, position.y, position.z, 1.0);
    float3 p = float3(p4.x, p4.y, p4.z);
    float radius = math::length(float2(p.x, p.y));
    if (!infinite && math::abs(n4.z) > math::length(float2(n4.x, n4.y)))
        return MIRROR_U * (n4.z >= 0.0 ? projection_transform
            : float4x4(-1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0) * projection_transform);
    float3 around = radius > 0.0 ? float3(-p.y / radius, p.x / radius, 0.0) : math::normalize(tangent_u);
    float angle = math::atan2(p.y, p.x);
    // Normalised: u wraps twice around the circumference (u in [-1, 1]).
    float u = normalized ? angle / math::PI : angle * radius;
    float scale = normalized ? (radius > 0.0 ? 1.0 / (math::PI * radius) : 0.0) : 1.0;
    float3 du = around * scale;
    float3 outward = float3(around.y, -around.x, 0.0);
    float4x4 local = float4x4(du.x, 0.0, outward.x, 0.0,
                              du.y, 0.0, outward.y, 0.0,
                              du.z, 1.0, outward.z, 0.0,
                              u - math::dot(du, p), 0.0, -math::dot(outward, p), 1.0);
    return local * projection_transform;
}

export texture_return file_texture(
    uniform texture_2d texture,
    color color_offset = color(0.0),
    color color_scale = color(1.0),
    uniform mono_mode mono_source = mono_alpha,
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float2 crop_u = float2(0.0, 1.0),
    uniform float2 crop_v = float2(0.0, 1.0),
    uniform tex::wrap_mode wrap_u = tex::wrap_repeat,
    uniform tex::wrap_mode wrap_v = tex::wrap_repeat,
    uniform bool clip = false,
    uniform float animation_start_time = 0.0,
    uniform int2 animation_crop = int2(0, 0),
    uniform tex::wrap_mode animation_wrap = tex::wrap_repeat,
    uniform float animation_fps = 30.0)
[[ anno::description("Texture lookup with colour offset, scale and a mono channel") ]]
{
    texture_return result;
    if (clip && outside_unit_square(uvw.position))
        return result;
    float4 c = tex::lookup_float4(texture, float2(uvw.position.x, uvw.position.y), wrap_u, wrap_v, crop_u, crop_v);
    result.tint = color(c.x, c.y, c.z) * color_scale + color_offset;
    result.mono = mono_of(c, mono_source);
    return result;
}

export float3 tangent_space_normal_texture(
    uniform texture_2d texture,
    uniform float factor = 1.0,
    uniform bool flip_tangent_u = false,
    uniform bool flip_tangent_v = false,
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float2 crop_u = float2(0.0, 1.0),
    uniform float2 crop_v = float2(0.0, 1.0),
    uniform tex::wrap_mode wrap_u = tex::wrap_repeat,
    uniform tex::wrap_mode wrap_v = tex::wrap_repeat,
    uniform bool clip = false,
    uniform float scale = 1.0,
    uniform float offset = 0.0,
    uniform float animation_start_time = 0.0,
    uniform int2 animation_crop = int2(0, 0),
    uniform tex::wrap_mode animation_wrap = tex::wrap_repeat,
    uniform float animation_fps = 30.0)
[[ anno::description("Normal from a tangent-space normal map") ]]
{
    // A texture without pixels (an unset one, a library's default) or a factor of 0 leaves the
    // surface's normal, as a consumer's ::base guards it.
    if (tex::width(texture) == 0 || tex::height(texture) == 0 || factor == 0.0 ||
        (clip && outside_unit_square(uvw.position)))
        return state::normal();
    float3 t = tex::lookup_float3(texture, float2(uvw.position.x, uvw.position.y), wrap_u, wrap_v, crop_u, crop_v);
    float3 tn = (t * scale + float3(offset) - float3(0.5)) * 2.0;
    if (flip_tangent_u)
        tn.x = -tn.x;
    if (flip_tangent_v)
        tn.y = -tn.y;
    float3 n = uvw.tangent_u * (tn.x * factor) + uvw.tangent_v * (tn.y * factor) + state::normal() * tn.z;
    return math::normalize(n);
}

export float3 file_bump_texture(
    uniform texture_2d texture,
    uniform float factor = 1.0,
    uniform mono_mode bump_source = mono_average,
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float2 crop_u = float2(0.0, 1.0),
    uniform float2 crop_v = float2(0.0, 1.0),
    uniform tex::wrap_mode wrap_u = tex::wrap_repeat,
    uniform tex::wrap_mode wrap_v = tex::wrap_repeat,
    float3 normal = state::normal(),
    uniform bool clip = false,
    uniform bool b_spline = false,
    uniform float animation_start_time = 0.0,
    uniform int2 animation_crop = int2(0, 0),
    uniform tex::wrap_mode animation_wrap = tex::wrap_repeat,
    uniform float animation_fps = 30.0)
{
    int w = tex::width(texture);
    int h = tex::height(texture);
    if (w == 0 || h == 0 || (clip && outside_unit_square(uvw.position)))
        return normal;
    float2 uv = float2(uvw.position.x, uvw.position.y);
    float2 du = float2(1.0 / float(w), 0.0);
    float2 dv = float2(0.0, 1.0 / float(h));
    float h0 = mono_of(tex::lookup_float4(texture, uv, wrap_u, wrap_v, crop_u, crop_v), bump_source);
    float hu = mono_of(tex::lookup_float4(texture, uv + du, wrap_u, wrap_v, crop_u, crop_v), bump_source);
    float hv = mono_of(tex::lookup_float4(texture, uv + dv, wrap_u, wrap_v, crop_u, crop_v), bump_source);
    // The factor scales the height step between neighbouring texels.
    float3 n = normal - factor * ((hu - h0) * uvw.tangent_u + (hv - h0) * uvw.tangent_v);
    return math::normalize(n);
}

export float texel_average(uniform texture_2d tex, int2 pos, float frame = 0.0)
{
    return mono_of(tex::texel_float4(tex, pos, int2(0), frame), mono_average);
}

export float texel_alpha(uniform texture_2d tex, int2 pos, float frame = 0.0)
{
    return tex::texel_float4(tex, pos, int2(0), frame).w;
}

export float texel_luminance(uniform texture_2d tex, int2 pos, float frame = 0.0)
{
    return mono_of(tex::texel_float4(tex, pos, int2(0), frame), mono_luminance);
}

export float texel_maximum(uniform texture_2d tex, int2 pos, float frame = 0.0)
{
    return mono_of(tex::texel_float4(tex, pos, int2(0), frame), mono_maximum);
}

export float texel_lookup(uniform texture_2d tex, int2 pos, mono_mode mode, float frame = 0.0)
{
    return mono_of(tex::texel_float4(tex, pos, int2(0), frame), mode);
}

// Bilinear interpolation between the texels at (pos.x, pos.y) .. (pos.z, pos.w), weights st.xy.
export float interpolate_texspace_l(uniform texture_2d tex, float4 st, int4 pos, mono_mode mode, float frame = 0.0)
{
    float a = texel_lookup(tex, int2(pos.x, pos.y), mode, frame);
    float b = texel_lookup(tex, int2(pos.z, pos.y), mode, frame);
    float c = texel_lookup(tex, int2(pos.x, pos.w), mode, frame);
    float d = texel_lookup(tex, int2(pos.z, pos.w), mode, frame);
    return math::lerp(math::lerp(a, b, st.x), math::lerp(c, d, st.x), st.y);
}
// Spherical projection around the z axis: u along the longitude, v along the latitude, both
// scaled by the distance from the origin (normalised: u in [-1, 1], v in [-0.5, 0.5]).
texture_coordinate_info spherical_projection(float4x4 projection_transform, float3 position, bool normalized)
{
    float4 p4 = projection_transform * float4(position.x, position.y, position.z, 1.0);
    float3 p = float3(p4.x, p4.y, p4.z);
    float r = math::length(p);
    float rho = math::length(float2(p.x, p.y));
    float longitude = math::atan2(p.y, p.x);
    float latitude = r > 0.0 ? math::asin(math::clamp(p.z / r, -1.0, 1.0)) : 0.0;
    texture_coordinate_info result;
    result.position = normalized ? float3(longitude / math::PI, latitude / math::PI, 0.0)
                                 : float3(longitude * r, latitude * r, 0.0);
    result.tangent_u = rho > 0.0 ? float3(-p.y / rho, p.x / rho, 0.0) : float3(1.0, 0.0, 0.0);
    result.tangent_v = r > 0.0 ? math::normalize(math::cross(p / r, result.tangent_u)) : float3(0.0, 1.0, 0.0);
    return result;
}

// A texture coordinate from a projection of the object or world position (or of a uvw
// space). `projection_transform` takes points into the projector's space.
export texture_coordinate_info coordinate_projection(
    uniform texture_coordinate_system coordinate_system = texture_coordinate_object,
    uniform int texture_space = 0,
    uniform projection_mode projection_type = projection_planar,
    uniform float4x4 projection_transform = float4x4(1.0))
{
    texture_coordinate_info source = coordinate_source(coordinate_system, texture_space);
    float3 normal = coordinate_system == texture_coordinate_uvw
        ? state::normal()
        : state::transform_normal(state::coordinate_internal, coordinate_system == texture_coordinate_world
            ? state::coordinate_world : state::coordinate_object, state::normal());
    float4x4 m = projection_transform;
    switch (projection_type) {
    case projection_cubic:
    case projection_tri_planar:
        m = compute_cubic_transform(projection_transform, normal, source.position, source.tangent_u);
        break;
    case projection_cylindrical:
        m = compute_cylindric_transform(projection_transform, normal, source.position, source.tangent_u, false, false);
        break;
    case projection_cylindrical_normalized:
        m = compute_cylindric_transform(projection_transform, normal, source.position, source.tangent_u, true, false);
        break;
    case projection_infinite_cylindrical:
        m = compute_cylindric_transform(projection_transform, normal, source.position, source.tangent_u, false, true);
        break;
    case projection_infinite_cylindrical_normalized:
        m = compute_cylindric_transform(projection_transform, normal, source.position, source.tangent_u, true, true);
        break;
    case projection_spherical:
    case projection_spherical_normalized:
        return spherical_projection(projection_transform, source.position, projection_type == projection_spherical_normalized);
    default:
        break;
    }
    texture_coordinate_info result;
    float4 p = m * float4(source.position.x, source.position.y, source.position.z, 1.0);
    float4 tu = m * float4(source.tangent_u.x, source.tangent_u.y, source.tangent_u.z, 0.0);
    float4 tv = m * float4(source.tangent_v.x, source.tangent_v.y, source.tangent_v.z, 0.0);
    result.position = float3(p.x, p.y, p.z);
    result.tangent_u = float3(tu.x, tu.y, tu.z);
    result.tangent_v = float3(tv.x, tv.y, tv.z);
    return result;
}

// Glossiness as the arch+design material understands it: a Phong exponent of
// 2^(12 g) - 1 turned into the equivalent microfacet roughness sqrt(2 / (n + 2)); full
// glossiness is a perfect mirror.
export float architectural_gloss_to_rough(float glossiness)
{
    if (glossiness >= 1.0)
        return 0.0;
    float exponent = math::pow(2.0, 12.0 * math::max(glossiness, 0.0)) - 1.0;
    return math::sqrt(2.0 / (exponent + 2.0));
}

export float gloss_to_rough(float glossiness)
{
    return 1.0 - glossiness;
}

// The red, green and blue samples of spectral indices of refraction (wavelengths in um).
const float3 IOR_WAVELENGTHS = float3(0.65, 0.55, 0.45);

// Cauchy's n(l) = A + B / l^2 fitted to the index at the d line (587.6 nm) and the Abbe
// number V = (n_d - 1) / (n_F - n_C) (F: 486.1 nm, C: 656.3 nm). V = 0: no dispersion.
export color abbe_number_ior(uniform float ior = 1.5, uniform float abbe_number = 0.0)
{
    if (abbe_number == 0.0)
        return color(ior);
    float b = (ior - 1.0) / (abbe_number * (1.0 / (0.4861 * 0.4861) - 1.0 / (0.6563 * 0.6563)));
    float a = ior - b / (0.5876 * 0.5876);
    float3 n = float3(a) + b / (IOR_WAVELENGTHS * IOR_WAVELENGTHS);
    return color(n.x, n.y, n.z);
}

// Sellmeier: n^2(l) = 1 + sum B_i l^2 / (l^2 - C_i), l in um.
export color sellmeier_coefficients_ior(
    uniform float3 sellmeier_B = float3(1.04, 0.23, 1.01),
    uniform float3 sellmeier_C = float3(0.006, 0.200, 103.56))
{
    float3 l2 = IOR_WAVELENGTHS * IOR_WAVELENGTHS;
    float3 n2 = float3(1.0)
        + sellmeier_B.x * l2 / (l2 - float3(sellmeier_C.x))
        + sellmeier_B.y * l2 / (l2 - float3(sellmeier_C.y))
        + sellmeier_B.z * l2 / (l2 - float3(sellmeier_C.z));
    float3 n = math::sqrt(math::max(n2, float3(0.0)));
    return color(n.x, n.y, n.z);
}

// Environment function: the texture in latitude-longitude layout over the lookup direction
// (z up, u the azimuth, v the elevation).
export texture_return environment_spherical(uniform texture_2d texture)
{
    float3 d = math::normalize(state::direction());
    float u = (math::atan2(d.y, d.x) + math::PI) / math::TWO_PI;
    float v = math::acos(math::clamp(-d.z, -1.0, 1.0)) / math::PI;
    float4 c = tex::lookup_float4(texture, float2(u, v), tex::wrap_repeat, tex::wrap_clamp);
    texture_return result;
    result.tint = color(c.x, c.y, c.z);
    result.mono = mono_of(c, mono_average);
    return result;
}

float safe_divide(float a, float b)
{
    return b != 0.0 ? a / b : 1.0;
}

// One channel of a colour layer mode, the layer (top) over the colour below (bottom).
float blend_channel(color_layer_mode mode, float top, float bottom)
{
    switch (mode) {
    case color_layer_add: return top + bottom;
    case color_layer_multiply: return top * bottom;
    case color_layer_screen: return 1.0 - (1.0 - top) * (1.0 - bottom);
    case color_layer_overlay: return bottom < 0.5 ? 2.0 * top * bottom : 1.0 - 2.0 * (1.0 - top) * (1.0 - bottom);
    case color_layer_exclusion: return bottom + top - 2.0 * bottom * top;
    case color_layer_average: return 0.5 * (top + bottom);
    case color_layer_lighten: return math::max(top, bottom);
    case color_layer_darken: return math::min(top, bottom);
    case color_layer_sub: return bottom + top - 1.0;
    case color_layer_negation: return 1.0 - math::abs(1.0 - (bottom + top));
    case color_layer_difference: return math::abs(top - bottom);
    case color_layer_softlight:
        return top < 0.5 ? 2.0 * top * bottom + bottom * bottom * (1.0 - 2.0 * top)
                         : 2.0 * bottom * (1.0 - top) + math::sqrt(math::max(bottom, 0.0)) * (2.0 * top - 1.0);
    // Dodge and reflect at most 1, burn at least 0, as a consumer's ::base bounds them.
    case color_layer_colordodge: return math::min(safe_divide(bottom, 1.0 - top), 1.0);
    case color_layer_reflect: return math::min(safe_divide(bottom * bottom, 1.0 - top), 1.0);
    case color_layer_colorburn: return math::max(1.0 - safe_divide(1.0 - bottom, top), 0.0);
    case color_layer_phoenix: return math::min(top, bottom) - math::max(top, bottom) + 1.0;
    // The usual hard light (multiply below a half, screen above), as a consumer's ::base computes
    // it: the page's words swap the branches, which leaves [0, 1] for inputs inside it.
    case color_layer_hardlight: return top > 0.5 ? 2.0 * (top + bottom - top * bottom - 0.5) : top * bottom * 2.0;
    // Pin light keeps the darker of the two below a half and the lighter above, as a consumer's
    // ::base gives it (not the usual min(bottom, 2 top) and max(bottom, 2 top - 1)).
    case color_layer_pinlight: return top < 0.5 ? math::min(bottom, top) : math::max(bottom, top);
    case color_layer_hardmix: return top + bottom >= 1.0 ? 1.0 : 0.0;
    case color_layer_lineardodge: return math::min(top + bottom, 1.0);
    case color_layer_linearburn: return math::max(bottom + top - 1.0, 0.0);
    case color_layer_spotlight: return 2.0 * top * bottom;
    case color_layer_spotlightblend: return top * bottom + bottom;
    default: return top; // color_layer_blend
    }
}

// Hue (in [0, 1)), saturation and value of an RGB colour, and back.
float3 rgb_to_hsv(float3 c)
{
    float high = math::max_value(c);
    float low = math::min_value(c);
    float delta = high - low;
    float hue = 0.0;
    if (delta > 0.0) {
        if (high == c.x)
            hue = (c.y - c.z) / delta;
        else if (high == c.y)
            hue = 2.0 + (c.z - c.x) / delta;
        else
            hue = 4.0 + (c.x - c.y) / delta;
        hue = hue / 6.0;
        hue = hue - math::floor(hue);
    }
    return float3(hue, high > 0.0 ? delta / high : 0.0, high);
}

float3 hsv_to_rgb(float3 hsv)
{
    float h = (hsv.x - math::floor(hsv.x)) * 6.0;
    float3 k = math::abs(float3(h) - float3(3.0, 2.0, 4.0));
    float3 rgb = math::clamp(float3(k.x - 1.0, 2.0 - k.y, 2.0 - k.z), 0.0, 1.0);
    return hsv.z * (float3(1.0) - hsv.y * (float3(1.0) - rgb));
}

float3 blend_layer(color_layer_mode mode, float3 top, float3 bottom)
{
    if (mode == color_layer_brightness || mode == color_layer_color || mode == color_layer_hue
        || mode == color_layer_saturation) {
        float3 t = rgb_to_hsv(top);
        float3 b = rgb_to_hsv(bottom);
        switch (mode) {
        case color_layer_brightness: return hsv_to_rgb(float3(b.x, b.y, t.z));
        case color_layer_color: return hsv_to_rgb(float3(t.x, t.y, b.z));
        case color_layer_hue: return hsv_to_rgb(float3(t.x, b.y, b.z));
        default: return hsv_to_rgb(float3(b.x, t.y, b.z));
        }
    }
    return float3(blend_channel(mode, top.x, bottom.x), blend_channel(mode, top.y, bottom.y),
                  blend_channel(mode, top.z, bottom.z));
}

// Each layer's mode result blended over the colour so far by the layer's weight, the first
// layer first.
export texture_return blend_color_layers(
    color_layer[<N>] layers,
    color base = color(0.0),
    uniform mono_mode mono_source = mono_average)
{
    float3 result = float3(base);
    for (int i = 0; i < N; ++i) {
        float3 blended = blend_layer(layers[i].mode, float3(layers[i].layer_color), result);
        result = math::lerp(result, blended, layers[i].weight);
    }
    texture_return value;
    value.tint = color(result);
    value.mono = mono_of(float4(result.x, result.y, result.z, 1.0), mono_source);
    return value;
}

// The normal bent by the slope of a height field: heights h0 at the point, hu and hv one
// step `delta` further along the u and v tangents. A negative factor tilts it up the slope.
float3 bumped_normal(float3 normal, texture_coordinate_info uvw, float factor, float h0, float hu, float hv, float delta)
{
    float3 n = normal - factor * ((hu - h0) / delta * uvw.tangent_u + (hv - h0) / delta * uvw.tangent_v);
    return math::normalize(n);
}

// A noise's bump: heights one step of 0.001 in the noise's own space (position / size) apart,
// the normal tilted by 0.1 x factor per unit of that slope, as a consumer's ::base tilts it.
float3 noise_bumped_normal(float3 normal, texture_coordinate_info uvw, float factor, float h0, float hu, float hv)
{
    return bumped_normal(normal, uvw, 0.1 * factor, h0, hu, hv, 0.001);
}

// Step between two values along one axis, softened over `blur` (a fraction of a tile).
float soft_step(float edge, float x, float blur)
{
    return blur > 0.0 ? math::smoothstep(edge - 0.5 * blur, edge + 0.5 * blur, x) : (x < edge ? 0.0 : 1.0);
}

// 1 inside the second part of a checker period along one axis, 0 inside the first; the
// period is one unit, divided at `position`; with blur both edges are smooth steps.
float checker_axis(float x, float position, float blur)
{
    float t = x - math::floor(x);
    return soft_step(position, t, blur) - soft_step(1.0, t, blur) + 1.0 - soft_step(0.0, t, blur);
}

// 0 on the tiles of color1, 1 on the tiles of color2: the parity of the three axes, exclusive
// or of soft values where blurred.
float checker_value(float3 p, float position, float blur)
{
    float a = checker_axis(p.x, position, blur);
    float b = checker_axis(p.y, position, blur);
    float c = checker_axis(p.z, position, blur);
    float ab = a + b - 2.0 * a * b;
    return ab + c - 2.0 * ab * c;
}

// A 3d checker of unit period (tiles of half a unit for checker_position 0.5).
export texture_return checker_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    color color1 = color(0.0),
    color color2 = color(1.0),
    uniform float blur = 0.0,
    uniform float checker_position = 0.5)
{
    float t = checker_value(uvw.position, checker_position, blur);
    texture_return result;
    result.tint = math::lerp(color1, color2, t);
    result.mono = math::average(result.tint);
    return result;
}

export float3 checker_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float factor = 1.0,
    uniform float blur = 0.0,
    uniform float checker_position = 0.5,
    float3 normal = state::normal())
{
    // A step of a fortieth of a period: a texel centre of any bake within it of an edge tilts.
    float delta = 0.025;
    float h0 = checker_value(uvw.position, checker_position, blur);
    float hu = checker_value(uvw.position + delta * uvw.tangent_u, checker_position, blur);
    float hv = checker_value(uvw.position + delta * uvw.tangent_v, checker_position, blur);
    return bumped_normal(normal, uvw, factor, h0, hu, hv, delta);
}

// The position inside a gradient for a point of the uv square, as a consumer's ::base places
// it: the box 0 at the centre and 1 on the square's edge, the diagonal twice the distance from
// the diagonal through the origin, the full turn from the +v axis counterclockwise about the
// centre, and the linear one repeating along u.
float gradient_position(gradient_mode mode, float3 p)
{
    float u = p.x - math::floor(p.x);
    float v = p.y - math::floor(p.y);
    switch (mode) {
    case gradient_squared: return u * u;
    case gradient_box: return math::max(math::abs(2.0 * u - 1.0), math::abs(2.0 * v - 1.0));
    case gradient_diagonal: return 1.41421356 * math::abs(u - v);
    case gradient_90_degree: return math::atan2(u, v) / (0.5 * math::PI);
    case gradient_symmetric_90_degree: return 1.0 - math::abs(1.0 - 2.0 * math::atan2(u, v) / (0.5 * math::PI));
    case gradient_radial: return 2.0 * math::length(float2(u - 0.5, v - 0.5));
    case gradient_360_degree: {
        float turn = math::atan2(0.5 - u, v - 0.5) / math::TWO_PI;
        return turn < 0.0 ? turn + 1.0 : turn;
    }
    default: return u; // gradient_linear
    }
}

float eased(gradient_interpolation_mode mode, float f)
{
    switch (mode) {
    case gradient_interpolation_off: return 0.0;
    case gradient_interpolation_ease_in: return f * f;
    case gradient_interpolation_ease_out: return 1.0 - (1.0 - f) * (1.0 - f);
    // Steep at the ends and flat in the middle, as a consumer's ::base eases in and out.
    case gradient_interpolation_ease_in_out: return math::acos(math::clamp(1.0 - 2.0 * f, -1.0, 1.0)) / math::PI;
    default: return f;
    }
}

// The colour at position t: the end colours outside, between two positions the interval's
// interpolation mode from the lower colour to the upper one.
color gradient_color(float t, float[3] positions, color[3] colors, gradient_interpolation_mode[3] modes)
{
    if (t <= positions[0])
        return colors[0];
    if (t >= positions[2])
        return colors[2];
    int i = t < positions[1] ? 0 : 1;
    float width = positions[i + 1] - positions[i];
    float f = width > 0.0 ? (t - positions[i]) / width : 1.0;
    return math::lerp(colors[i], colors[i + 1], eased(modes[i], f));
}

texture_return gradient_result(color c)
{
    texture_return result;
    result.tint = c;
    result.mono = math::average(c);
    return result;
}

export texture_return gradient3_texture(
    uniform gradient_mode mode = gradient_linear,
    float[3] gradient_positions = float[](0.0, 0.5, 1.0),
    color[3] gradient_colors = color[](color(0.0), color(0.5), color(1.0)),
    gradient_interpolation_mode[3] interpolation_modes = gradient_interpolation_mode[](
        gradient_interpolation_linear, gradient_interpolation_linear, gradient_interpolation_linear),
    texture_coordinate_info uvw = texture_coordinate_info(),
    float distortion = 0.0)
{
    float t = gradient_position(mode, uvw.position) + distortion;
    return gradient_result(gradient_color(t, gradient_positions, gradient_colors, interpolation_modes));
}

export float3 gradient3_bump_texture(
    uniform gradient_mode mode = gradient_linear,
    float[3] gradient_positions = float[](0.0, 0.5, 1.0),
    color[3] gradient_colors = color[](color(0.0), color(0.5), color(1.0)),
    gradient_interpolation_mode[3] interpolation_modes = gradient_interpolation_mode[](
        gradient_interpolation_linear, gradient_interpolation_linear, gradient_interpolation_linear),
    texture_coordinate_info uvw = texture_coordinate_info(),
    float distortion = 0.0,
    float scale = 1.0,
    float3 normal = state::normal())
{
    float delta = 0.001;
    float h0 = math::average(gradient_color(gradient_position(mode, uvw.position) + distortion,
                                            gradient_positions, gradient_colors, interpolation_modes));
    float hu = math::average(gradient_color(gradient_position(mode, uvw.position + float3(delta, 0.0, 0.0)) + distortion,
                                            gradient_positions, gradient_colors, interpolation_modes));
    float hv = math::average(gradient_color(gradient_position(mode, uvw.position + float3(0.0, delta, 0.0)) + distortion,
                                            gradient_positions, gradient_colors, interpolation_modes));
    // Tilted up the gradient's slope.
    return bumped_normal(normal, uvw, -scale, h0, hu, hv, delta);
}

export texture_return gradient3_recolor(
    float[3] gradient_positions = float[](0.0, 0.5, 1.0),
    color[3] gradient_colors = color[](color(0.0), color(0.5), color(1.0)),
    gradient_interpolation_mode[3] interpolation_modes = gradient_interpolation_mode[](
        gradient_interpolation_linear, gradient_interpolation_linear, gradient_interpolation_linear),
    uniform mono_mode mono_source = mono_alpha,
    float distortion = 0.0,
    float position = 0.0)
{
    return gradient_result(gradient_color(position + distortion, gradient_positions, gradient_colors, interpolation_modes));
}

// Lattice hashing for the procedural noises: the permutation polynomial (34 x + 1) x mod 289
// applied per axis in integer arithmetic, so every machine draws the same values.
int permute(int x)
{
    int m = x % 289;
    if (m < 0)
        m += 289;
    return ((34 * m + 1) * m) % 289;
}

int lattice_hash(int3 c, int salt)
{
    return permute(permute(permute(permute(c.x) + c.y) + c.z) + salt);
}

// A value in [0, 1) per lattice point and salt.
float lattice_random(int3 c, int salt)
{
    return float(lattice_hash(c, salt)) / 289.0;
}

int3 lattice_cell(float3 p)
{
    return int3(int(math::floor(p.x)), int(math::floor(p.y)), int(math::floor(p.z)));
}

// Perlin's quintic fade 6t^5 - 15t^4 + 10t^3.
float3 fade(float3 t)
{
    return t * t * t * (t * (t * 6.0 - float3(15.0)) + float3(10.0));
}

// The gradient of a lattice point, one of the twelve cube-edge directions, dotted with the
// offset from that point.
float gradient_dot(int3 c, int salt, float3 d)
{
    int h = lattice_hash(c, salt) % 12;
    float3 g = h < 4 ? float3(h % 2 == 0 ? 1.0 : -1.0, h < 2 ? 1.0 : -1.0, 0.0)
             : (h < 8 ? float3(h % 2 == 0 ? 1.0 : -1.0, 0.0, h < 6 ? 1.0 : -1.0)
                      : float3(0.0, h % 2 == 0 ? 1.0 : -1.0, h < 10 ? 1.0 : -1.0));
    return math::dot(g, d);
}

// Classic 3d gradient noise (about [-1, 1]): the eight corner gradients of the cell blended
// with the fade curve; `salt` selects an independent noise.
float gradient_noise(float3 p, int salt)
{
    int3 c = lattice_cell(p);
    float3 f = p - math::floor(p);
    float3 w = fade(f);
    float x00 = math::lerp(gradient_dot(c, salt, f), gradient_dot(c + int3(1, 0, 0), salt, f - float3(1.0, 0.0, 0.0)), w.x);
    float x10 = math::lerp(gradient_dot(c + int3(0, 1, 0), salt, f - float3(0.0, 1.0, 0.0)),
                           gradient_dot(c + int3(1, 1, 0), salt, f - float3(1.0, 1.0, 0.0)), w.x);
    float x01 = math::lerp(gradient_dot(c + int3(0, 0, 1), salt, f - float3(0.0, 0.0, 1.0)),
                           gradient_dot(c + int3(1, 0, 1), salt, f - float3(1.0, 0.0, 1.0)), w.x);
    float x11 = math::lerp(gradient_dot(c + int3(0, 1, 1), salt, f - float3(0.0, 1.0, 1.0)),
                           gradient_dot(c + int3(1, 1, 1), salt, f - float3(1.0, 1.0, 1.0)), w.x);
    return math::lerp(math::lerp(x00, x10, w.y), math::lerp(x01, x11, w.y), w.z);
}

// The phase as a move of the point along z: the pattern changes as the phase runs and keeps its
// contrast at every phase, as a consumer's does.
float phased_noise(float3 p, float phase)
{
    return gradient_noise(p + float3(0.0, 0.0, phase), 0);
}

// Shaping shared by the noise textures: marble (veins: the positive half of a cosine over x,
// its phase turned by the value, as a consumer's marble is mostly dark), dent (cube),
// the distortion (the value replaced by 0.5 + 0.5 sin(p . distortion + value), as a consumer's
// ::base turns it), the thresholds (values at or below `low` give 0, at or above `high` 1) and
// the bands.
float shaped_noise(float value, float3 p, bool apply_marble, bool apply_dent, float3 distortion, float low, float high,
                   float bands)
{
    float v = value;
    if (apply_marble)
        v = math::clamp(-math::cos(p.x + 2.0 * (2.0 * v - 1.0)), 0.0, 1.0);
    if (apply_dent)
        v = v * v * v;
    if (distortion != float3(0.0))
        v = 0.5 + 0.5 * math::sin(math::dot(p, distortion) + v);
    v = high > low ? math::clamp((v - low) / (high - low), 0.0, 1.0) : (v > low ? 1.0 : 0.0);
    if (bands != 1.0 && bands > 0.0) {
        v = v * bands;
        v = v - math::floor(v);
    }
    return v;
}

// Perlin noise summed over octaves (each at twice the frequency and half the weight) and not
// divided by the weights, so that more levels add contrast, as a consumer's ::base sums them;
// then clamped to [0, 1]: plain noise 0.5 + 0.5 x the sum, absolute noise the sum of |n|,
// ridged noise 1 - that sum.
float perlin_value(float3 position, float size, bool apply_marble, bool apply_dent, float phase, int levels,
                   bool absolute_noise, bool ridged_noise, float3 distortion, float high, float low, float bands)
{
    // At size 0 or below the noise of the origin everywhere: a constant, as a consumer's is.
    float3 p = size > 0.0 ? position / size : float3(0.0);
    float sum = 0.0;
    float weight = 1.0;
    float frequency = 1.0;
    for (int level = 0; level < math::max(levels, 1); ++level) {
        float n = phased_noise(p * frequency, phase + float(level) * 7.0);
        sum += weight * (absolute_noise || ridged_noise ? math::abs(n) : n);
        weight *= 0.5;
        frequency *= 2.0;
    }
    float v = ridged_noise ? 1.0 - sum : (absolute_noise ? sum : 0.5 + 0.5 * sum);
    return shaped_noise(math::clamp(v, 0.0, 1.0), p, apply_marble, apply_dent, distortion, low, high, bands);
}

// A noise texture's colour between its two colours, and as its mono the colour's luminance
// (not the raw noise value: the two differ unless the colours are black and white).
texture_return noise_result(float v, color color1, color color2)
{
    texture_return result;
    result.tint = math::lerp(color1, color2, v);
    result.mono = math::luminance(result.tint);
    return result;
}

export texture_return perlin_noise_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    color color1 = color(0.0),
    color color2 = color(1.0),
    uniform float size = 1.0,
    uniform bool apply_marble = false,
    uniform bool apply_dent = false,
    uniform float noise_phase = 0.0,
    uniform int noise_levels = 1,
    uniform bool absolute_noise = false,
    uniform bool ridged_noise = false,
    uniform float3 noise_distortion = float3(0.0),
    uniform float noise_threshold_high = 1.0,
    uniform float noise_threshold_low = 0.0,
    uniform float noise_bands = 1.0)
{
    return noise_result(perlin_value(uvw.position, size, apply_marble, apply_dent, noise_phase, noise_levels,
                                     absolute_noise, ridged_noise, noise_distortion, noise_threshold_high,
                                     noise_threshold_low, noise_bands),
                        color1, color2);
}

export float3 perlin_noise_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float factor = 1.0,
    uniform float size = 1.0,
    uniform bool apply_marble = false,
    uniform bool apply_dent = false,
    uniform float noise_phase = 0.0,
    uniform int noise_levels = 1,
    uniform bool absolute_noise = false,
    uniform bool ridged_noise = false,
    uniform float3 noise_distortion = float3(0.0),
    uniform float noise_threshold_high = 1.0,
    uniform float noise_threshold_low = 0.0,
    uniform float noise_bands = 1.0,
    float3 normal = state::normal())
{
    if (size <= 0.0)
        return normal;
    float delta = 0.001 * size;
    float h0 = perlin_value(uvw.position, size, apply_marble, apply_dent, noise_phase, noise_levels, absolute_noise,
                            ridged_noise, noise_distortion, noise_threshold_high, noise_threshold_low, noise_bands);
    float hu = perlin_value(uvw.position + delta * uvw.tangent_u, size, apply_marble, apply_dent, noise_phase,
                            noise_levels, absolute_noise, ridged_noise, noise_distortion, noise_threshold_high,
                            noise_threshold_low, noise_bands);
    float hv = perlin_value(uvw.position + delta * uvw.tangent_v, size, apply_marble, apply_dent, noise_phase,
                            noise_levels, absolute_noise, ridged_noise, noise_distortion, noise_threshold_high,
                            noise_threshold_low, noise_bands);
    return noise_bumped_normal(normal, uvw, factor, h0, hu, hv);
}

float metric_distance(float3 d, int metric)
{
    if (metric == 1)
        return math::abs(d.x) + math::abs(d.y) + math::abs(d.z);
    if (metric == 2)
        return math::max_value(math::abs(d));
    return math::length(d);
}

// The feature point of a cell: a random place inside it.
float3 feature_point(int3 cell)
{
    return float3(cell) + float3(lattice_random(cell, 11), lattice_random(cell, 12), lattice_random(cell, 13));
}

// Cellular (Worley) noise: one feature point at a random place in every unit cell; of the 27
// cells around p, the distances F1 <= F2 to the nearest and second-nearest points, and the
// output function `mode` of them, as a consumer's ::base numbers them: 0 F1, 1 F1^2, 2 a
// random value of the nearest point's cell, 3 a hard step of F2 - F1 at step_threshold, 4
// F2 - F1, 5 (F2 - F1) / (F2 + F1), 6 F1 F2, 7 F1 + F2, 8 the cell's random value darkened
// toward the cell's border (smoothly over F2 - F1 from 0 to edge), 9 F2^2, 10 and 11 the
// Manhattan and Chebyshev distances between the two nearest points. The cell values are our
// own uniform draws, of the stream whose values over the 25 cells of a unit square at size 0.2
// average as a consumer's do there (0.53 against 0.54).
float worley_mode(float3 p, int metric, int mode, float step_threshold, float edge)
{
    int3 c = lattice_cell(p);
    float f1 = 1.0e9;
    float f2 = 1.0e9;
    float id = 0.0;
    float3 p1 = p;
    float3 p2 = p;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            for (int k = -1; k <= 1; ++k) {
                int3 cell = c + int3(i, j, k);
                float3 point = feature_point(cell);
                float d = metric_distance(point - p, metric);
                if (d < f1) {
                    f2 = f1;
                    p2 = p1;
                    f1 = d;
                    p1 = point;
                    id = lattice_random(cell, 8);
                } else if (d < f2) {
                    f2 = d;
                    p2 = point;
                }
            }
        }
    }
    switch (mode) {
    case 1: return f1 * f1;
    case 2: return id;
    case 3: return f2 - f1 < step_threshold ? 0.0 : 1.0;
    case 4: return f2 - f1;
    case 5: return f2 + f1 > 0.0 ? (f2 - f1) / (f2 + f1) : 0.0;
    case 6: return f1 * f2;
    case 7: return f1 + f2;
    case 8: return edge > 0.0 ? id * math::smoothstep(0.0, edge, f2 - f1) : id;
    case 9: return f2 * f2;
    case 10: return metric_distance(p2 - p1, 1);
    case 11: return metric_distance(p2 - p1, 2);
    default: return f1;
    }
}

float worley_value(float3 position, float size, int mode, int metric, bool apply_marble, bool apply_dent,
                   float3 distortion, float high, float low, float bands, float step_threshold, float edge)
{
    // At size 0 or below the noise of the origin everywhere: a constant, as a consumer's is.
    float3 p = size > 0.0 ? position / size : float3(0.0);
    float v = math::clamp(worley_mode(p, metric, mode, step_threshold, edge), 0.0, 1.0);
    return shaped_noise(v, p, apply_marble, apply_dent, distortion, low, high, bands);
}

export texture_return worley_noise_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    color color1 = color(0.0),
    color color2 = color(1.0),
    uniform float size = 1.0,
    uniform int mode = 0,
    uniform int metric = 0,
    uniform bool apply_marble = false,
    uniform bool apply_dent = false,
    uniform float3 noise_distortion = float3(0.0),
    uniform float noise_threshold_high = 1.0,
    uniform float noise_threshold_low = 0.0,
    uniform float noise_bands = 1.0,
    uniform float step_threshold = 0.2,
    uniform float edge = 1.0)
{
    return noise_result(worley_value(uvw.position, size, mode, metric, apply_marble, apply_dent, noise_distortion,
                                     noise_threshold_high, noise_threshold_low, noise_bands, step_threshold, edge),
                        color1, color2);
}

export float3 worley_noise_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float factor = 1.0,
    uniform float size = 1.0,
    uniform int mode = 0,
    uniform int metric = 0,
    uniform bool apply_marble = false,
    uniform bool apply_dent = false,
    uniform float3 noise_distortion = float3(0.0),
    uniform float noise_threshold_high = 1.0,
    uniform float noise_threshold_low = 0.0,
    uniform float noise_bands = 1.0,
    uniform float step_threshold = 0.2,
    uniform float edge = 1.0,
    float3 normal = state::normal())
{
    if (size <= 0.0)
        return normal;
    float delta = 0.001 * size;
    float h0 = worley_value(uvw.position, size, mode, metric, apply_marble, apply_dent, noise_distortion,
                            noise_threshold_high, noise_threshold_low, noise_bands, step_threshold, edge);
    float hu = worley_value(uvw.position + delta * uvw.tangent_u, size, mode, metric, apply_marble, apply_dent,
                            noise_distortion, noise_threshold_high, noise_threshold_low, noise_bands, step_threshold, edge);
    float hv = worley_value(uvw.position + delta * uvw.tangent_v, size, mode, metric, apply_marble, apply_dent,
                            noise_distortion, noise_threshold_high, noise_threshold_low, noise_bands, step_threshold, edge);
    // Half the other noises' tilt, as a consumer's worley bump is flatter (its library's glossy
    // worley bump: a mean encoded z of 0.975, where the whole tilt gave 0.911).
    return noise_bumped_normal(normal, uvw, 0.5 * factor, h0, hu, hv);
}

// Flow noise: 2d gradient noise whose lattice gradients turn with the phase (each at its own
// random starting angle), so a changing phase makes the pattern flow instead of fade.
float flow_gradient_dot(int2 c, float phase, float2 d)
{
    float angle = math::TWO_PI * (lattice_random(int3(c.x, c.y, 0), 21) + phase);
    return math::cos(angle) * d.x + math::sin(angle) * d.y;
}

float flow_noise(float2 p, float phase)
{
    int2 c = int2(int(math::floor(p.x)), int(math::floor(p.y)));
    float2 f = p - math::floor(p);
    float3 w = fade(float3(f.x, f.y, 0.0));
    float a = flow_gradient_dot(c, phase, f);
    float b = flow_gradient_dot(c + int2(1, 0), phase, f - float2(1.0, 0.0));
    float d = flow_gradient_dot(c + int2(0, 1), phase, f - float2(0.0, 1.0));
    float e = flow_gradient_dot(c + int2(1, 1), phase, f - float2(1.0, 1.0));
    // About [-0.71, 0.71], unscaled: a consumer's flow noise has that spread.
    return math::lerp(math::lerp(a, b, w.x), math::lerp(d, e, w.x), w.y);
}

// Octaves of flow noise: each level weighted by level_gain and scaled by level_scale, with
// an extra u scale and a v offset that grow per level; summed and not divided by the weights,
// as a consumer's ::base sums them: 0.5 + 0.5 x the sum (of |n| for absolute noise, which so
// stays above 0.5), clamped to [0, 1].
float flow_value(float3 position, float size, float phase, int levels, bool absolute_noise, float level_gain,
                 float level_scale, float u_scale, float v_motion)
{
    float2 p = float2(position.x, position.y) / (size > 0.0 ? size : 1.0);
    float sum = 0.0;
    float weight = 1.0;
    float2 scale = float2(1.0);
    float offset = 0.0;
    for (int level = 0; level < math::max(levels, 1); ++level) {
        float n = flow_noise(p * scale + float2(0.0, offset), phase);
        sum += weight * (absolute_noise ? math::abs(n) : n);
        weight *= level_gain;
        scale = scale * float2(level_scale * u_scale, level_scale);
        offset += v_motion;
    }
    return math::clamp(0.5 + 0.5 * sum, 0.0, 1.0);
}

export texture_return flow_noise_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    color color1 = color(0.0),
    color color2 = color(1.0),
    uniform float size = 1.0,
    uniform float phase = 0.0,
    uniform int levels = 1,
    uniform bool absolute_noise = false,
    uniform float level_gain = 0.5,
    uniform float level_scale = 2.0,
    uniform float level_progressive_u_scale = 1.0,
    uniform float level_progressive_v_motion = 0.0)
{
    return noise_result(flow_value(uvw.position, size, phase, levels, absolute_noise, level_gain, level_scale,
                                   level_progressive_u_scale, level_progressive_v_motion),
                        color1, color2);
}

export float3 flow_noise_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float factor = 1.0,
    uniform float size = 1.0,
    uniform float phase = 0.0,
    uniform int levels = 1,
    uniform bool absolute_noise = false,
    uniform float level_gain = 0.5,
    uniform float level_scale = 2.0,
    uniform float level_progressive_u_scale = 1.0,
    uniform float level_progressive_v_motion = 0.0,
    float3 normal = state::normal())
{
    if (size <= 0.0)
        return normal;
    float delta = 0.001 * size;
    float h0 = flow_value(uvw.position, size, phase, levels, absolute_noise, level_gain, level_scale,
                          level_progressive_u_scale, level_progressive_v_motion);
    float hu = flow_value(uvw.position + delta * uvw.tangent_u, size, phase, levels, absolute_noise, level_gain,
                          level_scale, level_progressive_u_scale, level_progressive_v_motion);
    float hv = flow_value(uvw.position + delta * uvw.tangent_v, size, phase, levels, absolute_noise, level_gain,
                          level_scale, level_progressive_u_scale, level_progressive_v_motion);
    return noise_bumped_normal(normal, uvw, factor, h0, hu, hv);
}

// Tiles in rows along v and columns along u over the unit square. The result: x 1 on a tile
// and 0 on grout, y the tile's brightness factor. Odd rows are shifted by odd_row_offset
// (plus a random share of random_row_offset) tile widths; every special_row_index-th row has
// tiles special_row_width_factor as wide, every special_column_index-th column tiles
// special_column_height_factor as high; the grout width varies with noise by grout_roughness.
float2 tile_at(float3 position, float rows, float columns, float grout_width, float grout_height,
               float grout_roughness, float missing_tile_amount, float brightness_variation, float seed,
               int special_row_index, float special_row_width_factor, int special_column_index,
               float special_column_height_factor, float odd_row_offset, float random_row_offset)
{
    int salt = int(math::floor(math::abs(seed) * 1000.0)) % 289;
    float rows_ = math::max(rows, 1.0);
    float y = position.y * rows_;
    int row = int(math::floor(y));
    float fy = y - math::floor(y);
    float columns_ = math::max(columns, 1.0);
    if (special_row_index > 1 && (row % special_row_index + special_row_index) % special_row_index == special_row_index - 1)
        columns_ = columns_ / math::max(special_row_width_factor, 0.01);
    float shift = (row % 2 != 0 ? odd_row_offset : 0.0) + random_row_offset * lattice_random(int3(row, 0, 0), salt);
    float x = position.x * columns_ + shift;
    int column = int(math::floor(x));
    float fx = x - math::floor(x);
    float tile_height = 1.0;
    if (special_column_index > 1
        && (column % special_column_index + special_column_index) % special_column_index == special_column_index - 1)
        tile_height = math::clamp(special_column_height_factor, 0.0, 1.0);
    float roughness = 1.0 + grout_roughness * gradient_noise(position * 8.0 * columns_, salt);
    // The grout lies grout_width wide on each side of a tile (in the unit square), as a
    // consumer's ::base lays it: twice that between two tiles.
    float gw = grout_width * columns_ * roughness;
    float gh = grout_height * rows_ * roughness;
    bool grout = fx < gw || fx > 1.0 - gw || fy < gh || fy > tile_height - gh;
    int3 id = int3(row, column, 1);
    if (lattice_random(id, salt + 41) < missing_tile_amount)
        grout = true;
    return grout ? float2(0.0, 1.0)
                 : float2(1.0, 1.0 - brightness_variation * lattice_random(id, salt + 42));
}

export texture_return tile_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    color tile_color = color(0.0),
    color grout_color = color(1.0),
    uniform float number_of_rows = 4.0,
    uniform float number_of_columns = 4.0,
    uniform float grout_width = 0.02,
    uniform float grout_height = 0.02,
    uniform float grout_roughness = 0.0,
    uniform float missing_tile_amount = 0.0,
    uniform float tile_brightness_variation = 0.0,
    uniform float seed = 2.284,
    uniform int special_row_index = 1,
    uniform float special_row_width_factor = 1.0,
    uniform int special_column_index = 1,
    uniform float special_column_height_factor = 1.0,
    uniform float odd_row_offset = 0.5,
    uniform float random_row_offset = 0.0)
{
    float2 t = tile_at(uvw.position, number_of_rows, number_of_columns, grout_width, grout_height, grout_roughness,
                       missing_tile_amount, tile_brightness_variation, seed, special_row_index,
                       special_row_width_factor, special_column_index, special_column_height_factor,
                       odd_row_offset, random_row_offset);
    texture_return result;
    result.tint = t.x > 0.0 ? tile_color * t.y : grout_color;
    result.mono = t.x; // the tile mask, as a consumer's ::base gives it: 1 on a tile, 0 on grout
    return result;
}

// Tiles raised by their brightness factor above the grout; the slope is taken over the narrower
// grout width (on each side of a tile), so the bevel stays inside the grout.
export float3 tile_bump_texture(
    texture_coordinate_info uvw = texture_coordinate_info(),
    uniform float factor = 1.0,
    uniform float number_of_rows = 4.0,
    uniform float number_of_columns = 4.0,
    uniform float grout_width = 0.02,
    uniform float grout_height = 0.02,
    uniform float grout_roughness = 0.0,
    uniform float missing_tile_amount = 0.0,
    uniform float tile_brightness_variation = 0.0,
    uniform float seed = 2.284,
    uniform int special_row_index = 1,
    uniform float special_row_width_factor = 1.0,
    uniform int special_column_index = 1,
    uniform float special_column_height_factor = 1.0,
    uniform float odd_row_offset = 0.5,
    uniform float random_row_offset = 0.0,
    float3 normal = state::normal())
{
    float delta = math::max(math::min(grout_width, grout_height), 0.0001);
    float2 t0 = tile_at(uvw.position, number_of_rows, number_of_columns, grout_width, grout_height, grout_roughness,
                        missing_tile_amount, tile_brightness_variation, seed, special_row_index,
                        special_row_width_factor, special_column_index, special_column_height_factor,
                        odd_row_offset, random_row_offset);
    float2 tu = tile_at(uvw.position + delta * uvw.tangent_u, number_of_rows, number_of_columns, grout_width,
                        grout_height, grout_roughness, missing_tile_amount, tile_brightness_variation, seed,
                        special_row_index, special_row_width_factor, special_column_index,
                        special_column_height_factor, odd_row_offset, random_row_offset);
    float2 tv = tile_at(uvw.position + delta * uvw.tangent_v, number_of_rows, number_of_columns, grout_width,
                        grout_height, grout_roughness, missing_tile_amount, tile_brightness_variation, seed,
                        special_row_index, special_row_width_factor, special_column_index,
                        special_column_height_factor, odd_row_offset, random_row_offset);
    // Tilted by a fifth of the factor per unit of slope in tile units (a tile one unit wide and
    // high): on 6 x 3 tiles the mean and spread of a consumer's tile normals.
    float h0 = t0.x * t0.y;
    float slope_u = (tu.x * tu.y - h0) / (delta * math::max(number_of_columns, 1.0));
    float slope_v = (tv.x * tv.y - h0) / (delta * math::max(number_of_rows, 1.0));
    return math::normalize(normal - 0.2 * factor * (slope_u * uvw.tangent_u + slope_v * uvw.tangent_v));
}

// The roughness along the tangent and across it from a roughness and an anisotropy; the
// tangent turned about the normal by anisotropy_rotation turns (1 = 360 degrees). With the
// mia semantic the anisotropy is the ratio of the two roughnesses (1 isotropic); otherwise the
// roughness across the tangent is the given one and the one along it that divided by
// 1 - anisotropy (anisotropy in [0, 1], 0 isotropic; at most a hundredfold), the given one at
// the slider's end 1, as a consumer's ::base gives it.
export anisotropy_return anisotropy_conversion(
    float roughness = 0.5,
    float anisotropy = 0.0,
    float anisotropy_rotation = 0.0,
    float3 tangent_u = state::texture_tangent_u(0),
    uniform bool mia_anisotropy_semantic = false)
{
    anisotropy_return result;
    if (mia_anisotropy_semantic) {
        result.roughness_u = roughness;
        result.roughness_v = anisotropy > 0.0 ? roughness / anisotropy : roughness;
    } else {
        float a = math::clamp(anisotropy, 0.0, 1.0);
        result.roughness_u = a < 1.0 ? roughness / math::max(1.0 - a, 0.01) : roughness;
        result.roughness_v = roughness;
    }
    float3 n = state::normal();
    float angle = math::TWO_PI * anisotropy_rotation;
    float c = math::cos(angle);
    float s = math::sin(angle);
    // Rodrigues' rotation about the normal.
    float3 t = tangent_u * c + math::cross(n, tangent_u) * s + n * (math::dot(n, tangent_u) * (1.0 - c));
    result.tangent_u = math::normalize(t);
    return result;
}

// Each normal first weighted against the shading normal; the detail normal is then turned by
// the rotation that takes the shading normal onto the base normal (reoriented blending).
export float3 blend_normals(
    float3 base_normal = state::normal(),
    float base_normal_weight = 1.0,
    float3 detail_normal = state::normal(),
    float detail_normal_weight = 1.0)
{
    float3 n = state::normal();
    float3 b = math::normalize(math::lerp(n, base_normal, base_normal_weight));
    float3 d = math::normalize(math::lerp(n, detail_normal, detail_normal_weight));
    float c = math::dot(n, b);
    if (c <= -0.9999)
        return b;
    float3 axis = math::cross(n, b);
    float3 turned = d * c + math::cross(axis, d) + axis * (math::dot(axis, d) / (1.0 + c));
    return math::normalize(turned);
}

// Sky models of renderers' environments: the documentation names their parameters but not
// the models, so the runtime refuses to evaluate them.
export native texture_return sun_and_sky(
    uniform bool on = true,
    float multiplier = 0.025,
    uniform color rgb_unit_conversion = color(0.000666667),
    float haze = 0.5,
    float redblueshift = 0.0,
    uniform float saturation = 0.5,
    float horizon_height = 0.001,
    float horizon_blur = 0.1,
    color ground_color = color(0.4, 0.4, 0.4),
    color night_color = color(0.0, 0.0, 0.0),
    uniform float3 sun_direction = float3(0.0, 0.229271, 0.418882),
    uniform float sun_disk_intensity = 0.01,
    uniform float sun_disk_scale = 0.5,
    uniform float sun_glow_intensity = 1.0,
    uniform bool y_is_up = true,
    uniform int flags = 0,
    uniform bool physically_scaled_sun = true);
export native color perez_sun_and_sky(
    uniform float direct_normal_irradiance = 500.0,
    uniform float diffuse_horizontal_irradiance = 50.0,
    uniform float3 sun_direction = float3(0.0, 0.229271, 0.418882),
    color ground_color = color(0.2, 0.2, 0.2),
    uniform float horizon_blur = 0.1,
    uniform bool y_is_up = true,
    uniform float julian_date = 180.0,
    uniform float dew_point = 11.0,
    uniform float haze = 0.5);
)MDL";

} // namespace

// Every call returns the same pointer, null-terminated and owned by this function; callers must
// neither free it nor write through it. The base text has to come first in the sum, since it
// carries the version statement, the imports and the helpers that the flakes use.
const char* baseModuleSource()
{
    // The flakes come last: they build on the lattice and the worley cells above.
    static const std::string text = std::string(baseText) + baseFlakesText();
    // The string is static because a local one would be destroyed on return and leave the pointer
    // dangling. It is const, so nothing can reallocate its buffer, and C++11 guarantees that its
    // initialisation runs once even if several threads make the first call together. The pointer
    // ends with the string at program exit, so destructors of other static objects shouldn't rely
    // on it.
    return text.c_str();
}

} // namespace mdlrt::lang
