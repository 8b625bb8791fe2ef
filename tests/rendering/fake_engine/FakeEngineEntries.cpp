// Weak do-nothing definitions of the 28 entry points of a test back end; the version
// entry point of FakeEngineVersion.cpp replaces its weak one.
#define QUELM_ENGINE_EXPORT __attribute__((visibility("default")))
#include "quelm/QuelmEngineApi.h"

namespace {
template <typename T>
T nothing()
{
    return T();
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define FAKE_ENTRY_POINT(result, name, parameters) \
    extern "C" __attribute__((weak)) result name parameters { return nothing<result>(); }
QUELM_ENGINE_ENTRY_POINTS(FAKE_ENTRY_POINT)
#undef FAKE_ENTRY_POINT
#pragma GCC diagnostic pop
