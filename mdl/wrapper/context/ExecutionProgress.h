#pragma once
// The runtime's report of how far a call is, handed on to a progress of the program.

#include "core/progress/ProgressCB.h"

namespace mi::neuraylib {
class IMdl_execution_context;
}

namespace Zelk::IRay {

// Sets the execution context's "progress_callback" so that the part of the call the runtime
// reports done reaches progress as that part of [0, end]. Nothing without a progress; a
// runtime without the option does the same work without reporting.
void relayProgress(mi::neuraylib::IMdl_execution_context& executionContext, Core::ProgressCB* progress, float end = 1.0f);

} // namespace Zelk::IRay
