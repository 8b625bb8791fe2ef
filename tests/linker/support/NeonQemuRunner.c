/* Runs NEON functions under qemu-aarch64 for NeonQemuTest: reads the cases the test wrote
 * (code words with their references resolved, pool, slot block, seed, image items, and the
 * SSE code's outputs, seed and slot block after the call), calls each function with records
 * A and B laid out as the CPU engine lays them out, and prints one line per case whose
 * results differ or that breaks the calling convention (d8-d15, the stack pointer):
 * "case N ...", then "cases N". Built by the test with
 * aarch64-linux-gnu-gcc -static. */
#include "quelm/QuelmBuiltinConstants.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* The case file has to agree with these: every case supplies 512 slot words before the call and
   again after it, and 64 expected outputs. */
enum { slotWords = 512, outputWords = 64, maxItems = 8 };

static FILE* input;
static int finished;

/* Gives 0 at the end of the file. The flag is looked at only on a case's first word, so the file
   must end on a case boundary. */
static uint32_t next(void)
{
    uint32_t w = 0;
    if (fread(&w, 4, 1, input) != 1)
        finished = 1;
    return w;
}

/* Two NaNs match whatever their bits, such as 0x7FC00000 and 0xFFC00000, but +0 and -0 differ
   because otherwise the bits decide. */
static int sameWord(uint32_t a, uint32_t b)
{
    float x, y;
    memcpy(&x, &a, 4);
    memcpy(&y, &b, 4);
    return a == b || (isnan(x) && isnan(y));
}

/* Calls f(recordA, recordB) with d8-d15 set to the patterns of kept[0..7]; kept[0..7] then
 * hold d8-d15 after the return, kept[8] and kept[9] the stack pointer before and after. */
static void callChecked(void* f, const uint8_t* recordA, uint8_t* recordB, uint64_t* kept)
{
    /* The clobber list covers x0-x18 and x30, so the compiler must place the four operands in
       registers a callee preserves; kept is needed again after the blr. The stack pointer goes
       through x9 because str cannot store sp directly. */
    __asm__ volatile("ldp d8, d9, [%[kept]]\n\t"
                     "ldp d10, d11, [%[kept], #16]\n\t"
                     "ldp d12, d13, [%[kept], #32]\n\t"
                     "ldp d14, d15, [%[kept], #48]\n\t"
                     "mov x9, sp\n\t"
                     "str x9, [%[kept], #64]\n\t"
                     "mov x0, %[a]\n\t"
                     "mov x1, %[b]\n\t"
                     "blr %[f]\n\t"
                     "mov x9, sp\n\t"
                     "str x9, [%[kept], #72]\n\t"
                     "stp d8, d9, [%[kept]]\n\t"
                     "stp d10, d11, [%[kept], #16]\n\t"
                     "stp d12, d13, [%[kept], #32]\n\t"
                     "stp d14, d15, [%[kept], #48]\n\t"
                     :
                     : [f] "r"(f), [a] "r"(recordA), [b] "r"(recordB), [kept] "r"(kept)
                     : "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14",
                       "x15", "x16", "x17", "x18", "x30", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9",
                       "v10", "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23",
                       "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31", "memory", "cc");
}

int main(int argc, char** argv)
{
    static uint8_t recordA[QUELM_RECORD_A_SIZE + 64] __attribute__((aligned(64)));
    /* Pool pointer at byte 0, slot pointer at 8, the seed four times from 16, outputs from 32. */
    static uint8_t recordB[32 + 4 * outputWords] __attribute__((aligned(64)));
    static uint32_t slots[slotWords] __attribute__((aligned(64)));
    static uint8_t items[64 * maxItems] __attribute__((aligned(64)));
    /* Exit code 2 means no readable case file. Differing results show only in the printed lines,
       not in the exit code. */
    if (argc < 2 || !(input = fopen(argv[1], "rb")))
        return 2;
    quelmFillConstantRecord(recordA);
    int cases = 0;
    for (;;) {
        const uint32_t codeWords = next();
        if (finished)
            break;
        uint32_t* code = mmap(0, 4 * codeWords + 16, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        for (uint32_t i = 0; i < codeWords; ++i)
            code[i] = next();
        /* AArch64 does not keep the instruction cache in step with data writes, so stale
           instructions could run without this. */
        __builtin___clear_cache((char*)code, (char*)(code + codeWords));
        const uint32_t poolWords = next();
        /* aligned_alloc wants a multiple of the alignment. The rounding also leaves at least 64
           spare bytes: 10 words, 40 bytes, get 128. */
        uint32_t* pool = aligned_alloc(64, (4 * poolWords + 127) / 64 * 64);
        for (uint32_t i = 0; i < poolWords; ++i)
            pool[i] = next();
        for (int i = 0; i < slotWords; ++i)
            slots[i] = next();
        const uint32_t seed = next();
        const uint32_t itemCount = next();
        uint8_t* pixels[maxItems] = {0};
        memset(items, 0, sizeof items);
        /* itemCount must not exceed maxItems, or the words of the surplus items would be read as
           expected results. */
        for (uint32_t k = 0; k < itemCount && k < maxItems; ++k) {
            uint32_t fields[12];
            for (int j = 0; j < 12; ++j)
                fields[j] = next();
            const uint32_t bytes = next();
            /* At least 16 bytes follow the texels, so a 16-byte load starting at the last one
               stays inside the buffer. */
            pixels[k] = aligned_alloc(64, (bytes + 16 + 63) / 64 * 64);
            for (uint32_t j = 0; j < bytes; j += 4) {
                const uint32_t w = next();
                memcpy(pixels[k] + j, &w, 4);
            }
            const uint64_t table = (uint64_t)pixels[k];
            memcpy(items + 64 * k, &table, 8);
            memcpy(items + 64 * k + 16, fields, 48);
        }
        const uint64_t itemArray = (uint64_t)items, poolPointer = (uint64_t)pool, slotPointer = (uint64_t)slots;
        /* Replaces slot words 14 and 15 with the address of the item array. Addresses differ
           between runs, which is why the slot comparison below skips these two. */
        memcpy((uint8_t*)slots + 56, &itemArray, 8);
        memset(recordB, 0, sizeof recordB);
        memcpy(recordB, &poolPointer, 8);
        memcpy(recordB + 8, &slotPointer, 8);
        for (int j = 0; j < 4; ++j)
            memcpy(recordB + 16 + 4 * j, &seed, 4);

        uint64_t kept[10];
        /* A different pattern per register, so that two swapped registers are noticed as well as a
           lost one. */
        for (int j = 0; j < 8; ++j)
            kept[j] = 0x0123456789ABCDEFull * (uint64_t)(j + 1);
        callChecked(code, recordA, recordB, kept);

        int differs = 0;
        /* differs counts only mismatches, and the count being zero lets just the first one of a
           case print. */
        for (int j = 0; j < 8; ++j)
            if (kept[j] != 0x0123456789ABCDEFull * (uint64_t)(j + 1) && !differs++)
                printf("case %d: d%d not kept\n", cases, 8 + j);
        if (kept[8] != kept[9] && !differs++)
            printf("case %d: stack pointer moved\n", cases);
        for (int i = 0; i < outputWords; ++i) {
            uint32_t got;
            memcpy(&got, recordB + 32 + 4 * i, 4);
            /* Read even after a difference was found: the stream has to advance to the next case. */
            const uint32_t expected = next();
            if (!sameWord(got, expected) && !differs++)
                printf("case %d output %d: neon %08x sse %08x\n", cases, i, got, expected);
        }
        uint32_t gotSeed;
        memcpy(&gotSeed, recordB + 16, 4);
        const uint32_t expectedSeed = next();
        if (gotSeed != expectedSeed && !differs++)
            printf("case %d seed: neon %08x sse %08x\n", cases, gotSeed, expectedSeed);
        for (int i = 0; i < slotWords; ++i) {
            const uint32_t expected = next();
            if (i != 14 && i != 15 && !sameWord(slots[i], expected) && !differs++)
                printf("case %d slot %d: neon %08x sse %08x\n", cases, i, slots[i], expected);
        }
        /* Entries without an image are null, which free ignores. */
        for (uint32_t k = 0; k < maxItems; ++k)
            free(pixels[k]);
        free(pool);
        munmap(code, 4 * codeWords + 16);
        ++cases;
    }
    /* A run that dies inside a case never gets here, so a missing total tells the reader that not
       all cases ran. */
    printf("cases %d\n", cases);
    return 0;
}
