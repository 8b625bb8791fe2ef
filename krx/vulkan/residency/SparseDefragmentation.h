#pragma once
// Moves sparse texture pages out of sparsely used pool blocks, on request, so that whole blocks
// empty and give their device memory back.
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

namespace Zelk::KRX::Vulkan {

// `IKRXDefragmentation::requestSparseDefragmentation`: the record's first word, non-zero to ask
// for a run, is kept for the next execution (a later request replaces it).
void requestSparseDefragmentation(void* device, const uint32_t* request);

// Takes the pending request and, when it asks for one, runs the passes: plan, copy every moved
// run to a temporary image, rebind it to its new pages, copy back; moves that cannot be carried
// out go back to their old pages. Logs the statistics after a run.
void defragmentSparsePages(KRXCommandContext& context);

} // namespace Zelk::KRX::Vulkan
