// "vumo_ibl_pixel_center_luminance": L = 0.2126 R + 0.7152 G + 0.0722 B at each pixel centre of
// an equirectangular environment.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, rgba32f) uniform readonly image2D environment;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D luminance;

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, imageSize(environment))))
        return;
    vec3 rgb = imageLoad(environment, texel).rgb;
    imageStore(luminance, texel, vec4(dot(rgb, vec3(0.2126, 0.7152, 0.0722))));
}
