// Bit casts between integers and floats, and the packing of small values into words.
#ifndef CASTS_H
#define CASTS_H

float uintAsFloat(uint bits) { return uintBitsToFloat(bits); }
uint floatAsUint(float value) { return floatBitsToUint(value); }
vec3 uintAsFloat(uvec3 bits) { return uintBitsToFloat(bits); }
uvec3 floatAsUint(vec3 value) { return floatBitsToUint(value); }

// An order-preserving integer of a float: a < b as floats exactly when the results compare so
// as unsigned integers (NaNs aside). Used for atomic minima and maxima of floats.
uint floatToOrderedUint(float value)
{
    uint bits = floatBitsToUint(value);
    return (bits & 0x80000000u) != 0u ? ~bits : bits | 0x80000000u;
}

float orderedUintToFloat(uint ordered)
{
    return uintBitsToFloat((ordered & 0x80000000u) != 0u ? ordered & 0x7FFFFFFFu : ~ordered);
}

// Two halves into one word (low half first).
uint packTwoUint16(uint low, uint high) { return (low & 0xFFFFu) | (high << 16); }
uvec2 unpackTwoUint16(uint word) { return uvec2(word & 0xFFFFu, word >> 16); }

#endif
