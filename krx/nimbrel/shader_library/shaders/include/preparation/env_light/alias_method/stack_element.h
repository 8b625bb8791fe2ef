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

// Builds the alias table of n scaled probabilities q (summing to n) that the caller put in the
// probability fields of `table` at [first, first + n); the table is then written at the same
// indices. The inputs are read from the table because the partition into `work` (small
// entries from the front of the segment, large ones from its back) overwrites entries of the
// segment that are still unread; each table entry is written only after the partition.
#define BUILD_ALIAS_TABLE(work, table, first, n)                                   \
    {                                                                              \
        uint smallCount = 0u;                                                      \
        uint largeCount = 0u;                                                      \
        for (uint i = 0u; i < (n); ++i) {                                          \
            float q = table[(first) + i].probability;                              \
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
