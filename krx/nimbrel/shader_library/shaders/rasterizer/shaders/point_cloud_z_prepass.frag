// Point clouds' depth pre-pass: the disk of each point, depth only.
layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_corner;
layout(location = 2) in vec3 in_world_position;

void main()
{
    if (dot(in_corner, in_corner) > 1.0 || in_color.a <= 0.0)
        discard;
}
