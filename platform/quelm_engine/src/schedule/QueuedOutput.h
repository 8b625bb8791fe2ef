#pragma once
// An output the program queued: its index in the output table and the job it gets back.

#include <cstdint>

namespace Vornik::QuelmCpu {

// An output asked for by quelmHandlePushOutputs: its index in the output table and the
// job the program's callbacks get back with it.
struct QueuedOutput {
    uint32_t index;
    void* job;
};

} // namespace Vornik::QuelmCpu
