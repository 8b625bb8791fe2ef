#pragma once
// The engine's callbacks: errors and memory to the log, outputs, image inputs, evicted blocks, timings, rows.

#include "quelm/QuelmEngineApi.h"

namespace Dyx::DataRendering {

// Engine callbacks that report to the log ("QuelmEngine"); an error is also kept by the
// graph handle it names (the handle's user data), for the handle's owner to act on.
void onQuelmCallbackOutOfMemory(QuelmContext_* context, int32_t videoMemory);
void onQuelmCallbackError(QuelmHandle_* handle, QuelmContext_* context, uint64_t wordCount, const uint32_t* words,
                          const char* message);

// A completed output: its value goes to the onOutput handler of the job (a ComputeJob); an
// output whose rows came has none (OutputCompleted::asRows).
void onQuelmCallbackOutputCompleted(QuelmHandle_* handle, uint32_t outputIndex, void* job);
// Rows of an output asked for as rows go to the onOutputRows handler of the job.
void onQuelmCallbackOutputRows(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                               uint32_t rowCount, const QuelmImage_* rows, uint64_t stride, uint32_t opaque);
// Where the engine may write such rows: the onOutputRowsPlace handler's answer, else null.
void* onQuelmCallbackOutputRowsPlace(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                                     uint32_t rowCount, const QuelmImage_* rows, uint64_t rowBytes, uint32_t opaque);
// Image inputs: the value of the input's uid in the table (the input user data) is locked
// while the engine reads it; a value without an image hands the engine a null texture.
void onQuelmCallbackInputImageLock(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex,
                                   QuelmTextureInput_** texture);
void onQuelmCallbackInputImageUnlock(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex);
// Evicted blocks go to the graph handle's engine cache (the handle's user data): bit 0
// evicts, else bit 1 fetches; bit 2 then releases. Ok only when the eviction is kept or the
// fetch gave every byte of the block back; the engine computes the result again otherwise.
QuelmStatus onQuelmCallbackCache(QuelmHandle_* handle, uint32_t flags, uint32_t blockId, void* data, uint64_t size);
// Phase 0 stamps the job's start, phase 1 reports the seconds since then with the index.
void onQuelmCallbackProfiling(QuelmHandle_* handle, void* job, uint32_t phase, uint32_t index);
// The rows done of the node being rendered go to the onRows handler of the job, when it has one.
void onQuelmCallbackRowsRendered(QuelmHandle_* handle, void* job, uint32_t index, uint32_t rowsDone, uint32_t rows);

} // namespace Dyx::DataRendering
