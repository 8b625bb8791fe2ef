// Discrete cumulative distributions: searching a prefix-sum table and sampling it.
#ifndef CDF_H
#define CDF_H

// The smallest index in [first, first + count) whose prefix sum reaches `target`, by binary
// search over a non-decreasing table read through the macro argument.
#define CDF_LOWER_BOUND(table, first, count, target, result)   \
    {                                                           \
        uint lo = (first);                                      \
        uint hi = (first) + (count) - 1u;                       \
        while (lo < hi) {                                       \
            uint mid = (lo + hi) / 2u;                          \
            if (table[mid] >= (target))                         \
                hi = mid;                                       \
            else                                                \
                lo = mid + 1u;                                  \
        }                                                       \
        result = lo - (first);                                  \
    }

// The cell of a prefix sum image row that u in [0, 1) selects, and the remapped u inside it.
struct CdfSample {
    uint index;
    float remapped;
    float probability; // the cell's share of the total
};

CdfSample cdfSampleFromBounds(float below, float above, float total, uint index, float target)
{
    float width = above - below;
    return CdfSample(index, width > 0.0 ? (target - below) / width : 0.0, total > 0.0 ? width / total : 0.0);
}

#endif
