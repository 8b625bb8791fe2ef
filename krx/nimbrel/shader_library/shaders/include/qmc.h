// Quasi-Monte Carlo points: the Sobol sequence of sobol_matrices_constants.h with Owen-style scrambling.
#ifndef QMC_H
#define QMC_H

#include "common/sobol_matrices_constants.h"
#include "include/hash.h"

// XORs one matrix column per set bit of the index: index 5 (binary 101) combines columns 0 and 2.
// Dimensions past the table wrap around.
uint sobolSample(uint index, uint dimension)
{
    uint result = 0u;
    uint base = (dimension % SOBOL_DIMENSIONS) * SOBOL_BITS;
    for (uint bit = 0u; index != 0u; index >>= 1, ++bit)
        if ((index & 1u) != 0u)
            result ^= sobolMatrices[base + bit];
    return result;
}

// Laine-Karras nested uniform scrambling of a bit-reversed value.
uint laineKarrasPermutation(uint x, uint seed)
{
    x += seed;
    // The even multipliers let a bit be changed only by lower bits, which the reversal in
    // owenScramble turns into higher ones.
    x ^= x * 0x6C50B47Cu;
    x ^= x * 0xB82F1E52u;
    x ^= x * 0xC7AFE638u;
    x ^= x * 0x8D22F6E6u;
    return x;
}

uint owenScramble(uint x, uint seed)
{
    return bitfieldReverse(laineKarrasPermutation(bitfieldReverse(x), seed));
}

float scrambledSobol(uint index, uint dimension, uint seed)
{
    // This seed leaves out the dimension, so all dimensions of a sample use the same shuffled
    // index.
    uint shuffled = owenScramble(index, hashCombine(seed, 0x5A17u));
    uint value = owenScramble(sobolSample(shuffled, dimension), hashCombine(seed, dimension));
    return float(value >> 8) * (1.0 / 16777216.0);
}

#endif
