// Drawing random numbers: scrambled Sobol points for the first dimensions, hashes beyond.
#ifndef RANDOM_FUNC_H
#define RANDOM_FUNC_H

#include "include/qmc.h"
#include "include/random_struct.h"

// Hashes pixel and frame into the seed but keeps the sample index apart, because it selects the
// point in the Sobol sequence.
RandomState randomInit(uvec2 pixel, uint frame, uint sampleIndex)
{
    return RandomState(hashCombine(hashCombine(pixel.x, pixel.y), frame), sampleIndex, 0u);
}

float randomNext(inout RandomState state)
{
    // The post-increment gives every draw its own dimension, so reordering draws changes their
    // values.
    uint dimension = state.dimension++;
    if (dimension < SOBOL_DIMENSIONS)
        return scrambledSobol(state.sampleIndex, dimension, state.seed);
    return hashToFloat(hashCombine(hashCombine(state.seed, state.sampleIndex), dimension));
}

vec2 randomNext2(inout RandomState state)
{
    float a = randomNext(state);
    return vec2(a, randomNext(state));
}

#endif
