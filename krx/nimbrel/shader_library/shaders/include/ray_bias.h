// Offsetting ray origins off surfaces (Wachter and Binder), so a ray does not hit its own start.
#ifndef RAY_BIAS_H
#define RAY_BIAS_H

// Moves each coordinate along the normal by integer steps of its float bits, so the offset grows
// with the coordinate's size; the normal must point to the side the ray leaves on.
vec3 offsetRayOrigin(vec3 position, vec3 geometricNormal)
{
    const float origin = 1.0 / 32.0;
    const float floatScale = 1.0 / 65536.0;
    const float intScale = 256.0;
    ivec3 offset = ivec3(intScale * geometricNormal);
    // Adding to the bits of a negative float moves it away from zero, hence the flipped sign. At
    // 1.0 with normal component 1, 256 steps add about 3.1e-5.
    vec3 moved = intBitsToFloat(floatBitsToInt(position) + ivec3(position.x < 0.0 ? -offset.x : offset.x,
                                                                  position.y < 0.0 ? -offset.y : offset.y,
                                                                  position.z < 0.0 ? -offset.z : offset.z));
    return vec3(abs(position.x) < origin ? position.x + floatScale * geometricNormal.x : moved.x,
                abs(position.y) < origin ? position.y + floatScale * geometricNormal.y : moved.y,
                abs(position.z) < origin ? position.z + floatScale * geometricNormal.z : moved.z);
}

#endif
