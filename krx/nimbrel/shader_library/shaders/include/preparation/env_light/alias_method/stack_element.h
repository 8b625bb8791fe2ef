// One entry of the work lists of the alias method: a scaled probability and its index.
#ifndef STACK_ELEMENT_H
#define STACK_ELEMENT_H

struct StackElement {
    float probability;
    uint index;
};

// One entry of an alias table: f(j) = (q_j + sum of (1 - q_i) over the i aliasing j) / n.
struct AliasEntry {
    float probability;
    uint alias;
};

// Builds the alias table of n scaled probabilities q (summing to n) held in `work` at
// [first, first + n), writing `table` at the same indices. Small entries are kept from the
// front of the segment, large ones from its back, so both lists fit the segment.
#define BUILD_ALIAS_TABLE(work, table, first, n)                                   \
    {                                                                              \
        uint smallCount = 0u;                                                      \
        uint largeCount = 0u;                                                      \
        for (uint i = 0u; i < (n); ++i) {                                          \
            float q = work[(first) + i].probability;                               \
            if (q < 1.0)                                                           \
                work[(first) + smallCount++] = StackElement(q, i);                 \
            else                                                                   \
                work[(first) + (n) - 1u - largeCount++] = StackElement(q, i);      \
        }                                                                          \
        while (smallCount > 0u && largeCount > 0u) {                               \
            StackElement s = work[(first) + --smallCount];                         \
            StackElement l = work[(first) + (n) - largeCount];                     \
            --largeCount;                                                          \
            table[(first) + s.index] = AliasEntry(s.probability, l.index);         \
            l.probability = (l.probability + s.probability) - 1.0;                 \
            if (l.probability < 1.0)                                               \
                work[(first) + smallCount++] = l;                                  \
            else                                                                   \
                work[(first) + (n) - 1u - largeCount++] = l;                       \
        }                                                                          \
        while (largeCount > 0u) {                                                  \
            StackElement l = work[(first) + (n) - largeCount];                     \
            --largeCount;                                                          \
            table[(first) + l.index] = AliasEntry(1.0, l.index);                   \
        }                                                                          \
        while (smallCount > 0u) {                                                  \
            StackElement s = work[(first) + --smallCount];                         \
            table[(first) + s.index] = AliasEntry(1.0, s.index);                   \
        }                                                                          \
    }

#endif
