/*
 * Constants that compiled x86 functions read at run time from the engine's constant
 * record ("record A"): the 57 built-in constants and the multiplier and increment of the
 * 12 random generators. The code compiler names them by index and the engine fills the
 * record from these tables, so both sides include this one header and cannot drift.
 *
 * Every entry is 16 bytes (four 32-bit lanes, little-endian) and is given by its bits.
 */
#ifndef QUELM_BUILTIN_CONSTANTS_H
#define QUELM_BUILTIN_CONSTANTS_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUELM_BUILTIN_CONSTANT_COUNT 57u
#define QUELM_GENERATOR_COUNT 12u
/* Byte offsets inside record A. */
#define QUELM_RECORD_A_BUILTIN_OFFSET 32u
#define QUELM_RECORD_A_GENERATOR_OFFSET (QUELM_RECORD_A_BUILTIN_OFFSET + 16u * QUELM_BUILTIN_CONSTANT_COUNT)
/* Record A holds one 16-byte slot per generator constant: 2k the multiplier, 2k + 1 the
 * increment of generator k (all four lanes equal). */
#define QUELM_RECORD_A_SIZE (QUELM_RECORD_A_GENERATOR_OFFSET + 32u * QUELM_GENERATOR_COUNT)

#define QUELM_SPLAT4(bits) { (bits), (bits), (bits), (bits) }

/* Built-in constant k, lanes 0 to 3. */
static const uint32_t quelmBuiltinConstants[QUELM_BUILTIN_CONSTANT_COUNT][4] = {
    QUELM_SPLAT4(0x00000000u), /*  0: 0 */
    QUELM_SPLAT4(0xFFFFFFFFu), /*  1: all ones */
    QUELM_SPLAT4(0x80000000u), /*  2: sign mask (-0.0) */
    QUELM_SPLAT4(0x3E800000u), /*  3: 0.25 */
    QUELM_SPLAT4(0x3F000000u), /*  4: 0.5 */
    QUELM_SPLAT4(0x3F800000u), /*  5: 1.0 */
    QUELM_SPLAT4(0x40000000u), /*  6: 2.0 */
    QUELM_SPLAT4(0x3EAAAAABu), /*  7: 1/3 */
    QUELM_SPLAT4(0x3B808081u), /*  8: 1/255 */
    QUELM_SPLAT4(0x37800080u), /*  9: 1/65535 */
    QUELM_SPLAT4(0x38000100u), /* 10: 1/32767 */
    { 0x3F000000u, 0x3E800000u, 0x3F000000u, 0x3E800000u }, /* 11: sine/cosine phase per lane */
    QUELM_SPLAT4(0x3E22F983u), /* 12: 1/(2 pi) */
    QUELM_SPLAT4(0x40C90FDBu), /* 13: 2 pi */
    QUELM_SPLAT4(0x3FC90FDBu), /* 14: pi/2 */
    QUELM_SPLAT4(0x42255DE7u), /* 15: (2 pi)^3/3! */
    QUELM_SPLAT4(0x42A335E3u), /* 16: (2 pi)^5/5! */
    /* 17: the u^7 coefficient of the sine polynomial. Not (2 pi)^7/7! = 76.7058 but the
     * tuned 74.1371841 that makes the truncated series accurate on [-0.25, 0.25]. */
    QUELM_SPLAT4(0x4294463Du),
    QUELM_SPLAT4(0x3F805198u), /* 18-21: arc tangent polynomial */
    QUELM_SPLAT4(0xBC4ADFF8u),
    QUELM_SPLAT4(0xBEB1D302u),
    QUELM_SPLAT4(0x3E1206C8u),
    QUELM_SPLAT4(0x3E2AAAABu), /* 22-26: 1/3! ... 1/7!, series of exp2 */
    QUELM_SPLAT4(0x3D2AAAABu),
    QUELM_SPLAT4(0x3C088889u),
    QUELM_SPLAT4(0x3AB60B61u),
    QUELM_SPLAT4(0x39500D01u),
    QUELM_SPLAT4(0x3F000010u), /* 27-35: logarithm polynomial */
    QUELM_SPLAT4(0x3EAAA11Cu),
    QUELM_SPLAT4(0x3E80FB87u),
    QUELM_SPLAT4(0x3E33A0AFu),
    QUELM_SPLAT4(0x3EAF548Du),
    QUELM_SPLAT4(0xBF198181u),
    QUELM_SPLAT4(0x3FFE0193u),
    QUELM_SPLAT4(0xC01F5AF7u),
    QUELM_SPLAT4(0x3FDFE28Eu),
    QUELM_SPLAT4(0x3F317200u), /* 36: high part of ln 2 */
    QUELM_SPLAT4(0x35BFBE8Eu), /* 37: low part of ln 2 */
    QUELM_SPLAT4(0x3FB8AA3Bu), /* 38: 1/ln 2 */
    QUELM_SPLAT4(0x3EFFFFFDu), /* 39-44: polynomial of exp */
    QUELM_SPLAT4(0x3E2AAB20u),
    QUELM_SPLAT4(0x3D2A9D49u),
    QUELM_SPLAT4(0x3C09475Du),
    QUELM_SPLAT4(0x3AAAF7B5u),
    QUELM_SPLAT4(0x39907835u),
    QUELM_SPLAT4(0x3F317218u), /* 45: ln 2 */
    QUELM_SPLAT4(0x3FB8AA3Bu), /* 46: 1/ln 2 */
    QUELM_SPLAT4(0x807FFFFFu), /* 47: sign and mantissa mask */
    QUELM_SPLAT4(0x3F000000u), /* 48: exponent field of [0.5, 1) */
    QUELM_SPLAT4(0x7F800000u), /* 49: +infinity, exponent mask */
    QUELM_SPLAT4(0x33800000u), /* 50: 2^-24 */
    { 3u, 0u, 3u, 0u },                         /* 51-54: texel-address lane masks */
    { 0u, 15u, 0u, 15u },
    { 0xFFFFFFFCu, 0u, 0xFFFFFFFCu, 0u },
    { 0u, 0xFFFFFFF0u, 0u, 0xFFFFFFF0u },
    QUELM_SPLAT4(0x42FC0000u), /* 55: 126.0 */
    QUELM_SPLAT4(0x42FE0000u)  /* 56: 127.0 */
};

#undef QUELM_SPLAT4

/* Linear congruential generator k (k = purpose code of the compiled function):
 * state' = state * multiplier + increment, modulo 2^32. */
static const uint32_t quelmGeneratorConstants[QUELM_GENERATOR_COUNT][2] = {
    { 0x7FF8A3EDu, 0x2AA01D31u },
    { 0x4937573Bu, 0x0000C7C1u },
    { 0x4937573Bu, 0x0000C7C1u },
    { 0x5AD7FCD1u, 0x0000C72Du },
    { 0x3E1BD4C1u, 0x0000C613u },
    { 0x4458B04Du, 0x0000C4EBu },
    { 0x4A34F3F5u, 0x0000C3D3u },
    { 0x5FBCF1A6u, 0x0000C5D7u },
    { 0x0019660Du, 0x3C6EF35Fu },
    { 0x5690FB9Du, 0x0000C59Fu },
    { 0x70DCB7DCu, 0x0000C3BFu },
    { 0x73049D1Bu, 0x0000C39Du }
};

/* Fills the constant part of record A (QUELM_RECORD_A_SIZE bytes at recordA; the first
 * 32 bytes are left as they are). */
static inline void quelmFillConstantRecord(uint8_t* recordA)
{
    uint8_t* out = recordA + QUELM_RECORD_A_BUILTIN_OFFSET;
    memcpy(out, quelmBuiltinConstants, sizeof(quelmBuiltinConstants));
    out = recordA + QUELM_RECORD_A_GENERATOR_OFFSET;
    for (uint32_t slot = 0; slot < 2 * QUELM_GENERATOR_COUNT; ++slot) {
        for (uint32_t lane = 0; lane < 4; ++lane, out += 4) {
            memcpy(out, &quelmGeneratorConstants[slot >> 1][slot & 1u], 4);
        }
    }
}

#ifdef __cplusplus
}
#endif

#endif /* QUELM_BUILTIN_CONSTANTS_H */
