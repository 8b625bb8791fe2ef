#pragma once
// The commands of the state contexts: the immediate forms (the 128-byte constant block
// offered) and the streamed forms (reset, replay the given streams, then record, with the
// constant block or given constant bytes), filled into the two operation tables.
#include <cstdint>

#include "krx/states/StateContext.h"

namespace Zelk::KRX {

// The pipeline the context's last successful request answered, or null.
const KRXRenderPipeline* currentStatePipeline(const KRXStateContextRecord* context);
// Slots 24-27 and 31-40 of the immediate table.
void fillImmediateCommandSlots(void** operations);
// Slots 1-6 and 9-28 of the streamed table.
void fillStreamedCommandSlots(void** operations);

} // namespace Zelk::KRX
