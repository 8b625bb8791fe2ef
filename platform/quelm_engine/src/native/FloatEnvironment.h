#pragma once
// MXCSR pinned to round-to-nearest, exceptions masked, no flush-to-zero, for one scope.

#include <cstdint>
#include <xmmintrin.h>

namespace Vornik::QuelmCpu {

// Round to nearest, every exception masked, no flush-to-zero, no denormals-are-zero: the
// environment native code and the interpreter are compared in. Pinned for the lifetime of
// the guard on the calling thread; the caller's setting comes back afterwards.
class PinnedFloatEnvironment {
public:
    static constexpr uint32_t pinned = 0x1F80;
    // Rounding, flush-to-zero, denormals-are-zero and the exception masks; the sticky
    // exception flags below them do not change results and are left alone (writing MXCSR
    // costs far more than reading it).
    static constexpr uint32_t controlBits = 0xFFC0;

    PinnedFloatEnvironment() : saved_(_mm_getcsr())
    {
        if ((saved_ & controlBits) != pinned)
            _mm_setcsr(pinned);
    }
    ~PinnedFloatEnvironment()
    {
        if ((saved_ & controlBits) != pinned)
            _mm_setcsr(saved_);
    }
    PinnedFloatEnvironment(const PinnedFloatEnvironment&) = delete;
    PinnedFloatEnvironment& operator=(const PinnedFloatEnvironment&) = delete;

private:
    uint32_t saved_;
};

} // namespace Vornik::QuelmCpu
