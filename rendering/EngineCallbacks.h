#pragma once

#include "quelm/QuelmEngineApi.h"

namespace Dyx::DataRendering {

// Engine callbacks of every engine context that only report to the log ("QuelmEngine").
void onQuelmCallbackOutOfMemory(QuelmContext_* context, int32_t videoMemory);
void onQuelmCallbackError(QuelmHandle_* handle, QuelmContext_* context, uint64_t wordCount, const uint32_t* words,
                          const char* message);

} // namespace Dyx::DataRendering
