// Integer hashes: PCG, a 3D variant and a string-free mix of several words.
#ifndef HASH_H
#define HASH_H

uint pcgHash(uint v)
{
    uint state = v * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

uvec3 pcg3dHash(uvec3 v)
{
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

uint hashCombine(uint seed, uint value)
{
    return pcgHash(seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2)));
}

// A float in [0, 1) from the 24 high bits of a hash.
float hashToFloat(uint h) { return float(h >> 8) * (1.0 / 16777216.0); }

#endif
