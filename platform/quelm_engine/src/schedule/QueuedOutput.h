#pragma once
// An output the program queued: its index in the output table, the job it gets back, and how.

#include <cstdint>

namespace Vornik::QuelmCpu {

// An output asked for by quelmHandlePushOutputs: its index in the output table, the job the
// program's callbacks get back with it, and whether it was asked for as rows
// (QUELM_PUSH_OUTPUTS_AS_ROWS).
struct QueuedOutput {
    uint32_t index;
    void* job;
    bool asRows = false;
};

} // namespace Vornik::QuelmCpu
