/*
 * Tokens of function programs: the stack-machine form of a function graph that the
 * linker writes (instead of native code) and the engine's interpreter runs. Shared by the
 * program writer and the interpreter so that the numbers cannot drift.
 *
 * A program is a sequence of 32-bit little-endian words. Plain tokens are the number
 * alone. Slot tokens hold the operation in the low 16 bits and an operand in the high
 * 16 bits (a slot of the node's slot block, a sampler slot, or a signed jump distance in
 * words counted from the word after the jump). Sampling tokens carry the filtering bit
 * in bit 8 of the low half. Booleans on the stack are masks: all ones for true.
 *
 * A node's piece may start with seed segments (each leaves one integer, consumed by
 * QUELM_TOKEN_SEED_INHERIT or QUELM_TOKEN_SEED_REPLACE) before the main function, which
 * ends with QUELM_TOKEN_END and leaves its result lanes on the stack, lane 0 deepest.
 */
#ifndef QUELM_PROGRAM_TOKENS_H
#define QUELM_PROGRAM_TOKENS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QUELM_TOKEN_END = 0,            /* end of the main function */
    QUELM_TOKEN_PUSH_WORD = 1,      /* pushes the word that follows */
    QUELM_TOKEN_DROP = 2,
    QUELM_TOKEN_DUP = 3,
    QUELM_TOKEN_OVER = 4,           /* pushes a copy of the second value from the top */
    QUELM_TOKEN_LOAD = 5,           /* slot token: pushes the slot's word */
    QUELM_TOKEN_STORE = 6,          /* slot token: stores the top, which stays */
    QUELM_TOKEN_ADD = 7,
    QUELM_TOKEN_SUB = 8,
    QUELM_TOKEN_MUL = 9,
    QUELM_TOKEN_DIV = 10,
    QUELM_TOKEN_NEG = 11,
    QUELM_TOKEN_MOD = 12,
    QUELM_TOKEN_MIN = 13,
    QUELM_TOKEN_MAX = 14,
    QUELM_TOKEN_LESS = 15,
    QUELM_TOKEN_GREATER = 16,
    QUELM_TOKEN_EQUAL = 17,
    QUELM_TOKEN_NOT_EQUAL = 18,
    QUELM_TOKEN_AND = 19,
    QUELM_TOKEN_OR = 20,
    QUELM_TOKEN_NOT = 21,
    QUELM_TOKEN_JUMP = 22,          /* slot token: forward jump */
    QUELM_TOKEN_JUMP_IF = 23,       /* slot token: pops a condition, jumps when it is true */
    QUELM_TOKEN_RANDOM = 24,
    QUELM_TOKEN_ABS = 25,
    QUELM_TOKEN_FLOOR = 26,
    QUELM_TOKEN_CEIL = 27,
    QUELM_TOKEN_COS = 28,
    QUELM_TOKEN_SIN = 29,
    QUELM_TOKEN_SQRT = 30,
    QUELM_TOKEN_TAN = 31,
    QUELM_TOKEN_LN = 32,
    QUELM_TOKEN_EXP = 33,
    QUELM_TOKEN_EXP2 = 34,
    QUELM_TOKEN_ATAN2 = 35,         /* pops y over x */
    QUELM_TOKEN_CARTESIAN = 36,     /* pops angle over length, pushes x then y */
    QUELM_TOKEN_RANDOM_INIT = 37,   /* start of a main function that draws random numbers */
    QUELM_TOKEN_SEED_INHERIT = 38,  /* ends a seed segment that adds to the inherited seed */
    QUELM_TOKEN_SEED_REPLACE = 39,  /* ends a seed segment that replaces it */
    QUELM_TOKEN_LOAD_INT = 40,      /* slot token: an integer input, pushed as a float */
    QUELM_TOKEN_LOAD_BOOL = 41,     /* slot token: a boolean input, pushed as a mask */
    QUELM_TOKEN_PUSH_ZERO = 42,
    QUELM_TOKEN_PUSH_ONE = 43,      /* 1.0 */
    QUELM_TOKEN_SAMPLE_GRAY = 44,   /* slot token: sampler slot; pops v over u */
    QUELM_TOKEN_SAMPLE_COLOR = 45,  /* pushes red, green, blue, alpha (alpha on top) */
    QUELM_TOKEN_LOG2 = 46,
    QUELM_TOKEN_LOOP_OPEN = 47,     /* followed by the iteration limit word (0: none) */
    QUELM_TOKEN_LOOP_BACK = 48,     /* slot token: jump back to the loop start */
    QUELM_TOKEN_LOOP_CLOSE = 49,
    QUELM_TOKEN_POW = 50
};

/* Filtering bit of the sampling tokens (low half). */
#define QUELM_TOKEN_SAMPLE_BILINEAR 0x100u
/* Loops without a limit stop after this many iterations, as bounded loops do. */
#define QUELM_PROGRAM_LOOP_CAP 16777216u

/* What a function computes: the compilers' purpose code, which also selects the random
 * generator of a function program and whether its random state mixes in the pixel
 * position. The linker writes functions for these, the engine runs them accordingly. */
enum {
    QUELM_FUNCTION_KIND_PARAMETER = 0,
    QUELM_FUNCTION_KIND_PROCESSOR = 1,
    QUELM_FUNCTION_KIND_QUADRANT_COLOUR = 2,
    QUELM_FUNCTION_KIND_QUADRANT_BRANCH_OFFSET = 3,
    QUELM_FUNCTION_KIND_QUADRANT_FRAME_OFFSET = 4,
    QUELM_FUNCTION_KIND_QUADRANT_PATTERN_SIZE = 5,
    QUELM_FUNCTION_KIND_QUADRANT_ROTATION = 6,
    QUELM_FUNCTION_KIND_QUADRANT_SUPPLEMENT = 7,
    QUELM_FUNCTION_KIND_QUADRANT_IMAGE_INDEX = 8,
    QUELM_FUNCTION_KIND_TWO_WAY_SELECTOR = 9,
    QUELM_FUNCTION_KIND_N_WAY_SELECTOR = 10,
    QUELM_FUNCTION_KIND_ITERATION_COUNT = 11
};

#ifdef __cplusplus
}
#endif

#endif /* QUELM_PROGRAM_TOKENS_H */
