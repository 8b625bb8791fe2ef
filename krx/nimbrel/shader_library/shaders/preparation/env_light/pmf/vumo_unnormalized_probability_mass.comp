// "vumo_unnormalized_probability_mass": p(x, y) = L(x, y) sin(theta_y), with row y (from the top)
// at the polar angle theta_y = pi (y + 0.5) / H.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D luminance;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D probabilityMass;

void main()
{
    ivec2 size = imageSize(luminance);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, size)))
        return;
    float theta = 3.14159265358979323846 * (float(texel.y) + 0.5) / float(size.y);
    imageStore(probabilityMass, texel, vec4(imageLoad(luminance, texel).r * sin(theta)));
}
