#pragma once
// Ray-tracing pipelines made through deferred host operations: the create info is copied into
// one block that outlives the caller's arrays, the driver's work is joined by as many workers as
// the operation takes (the parallel service, or the jobs of a pipeline batch), and the
// completion stores the pipeline in its record.
#include "krx/vulkan/resources/DeviceResources.h"

struct KRXDeferredJobRecord;

namespace Zelk::KRX::Vulkan {

// One IKRXMemory heap block holding the create info and everything it points to: stages with
// their entry names and specialization constants, groups, the library and interface infos and
// the dynamic states. Extension chains (pNext) and group capture-replay handles are not followed
// and read null in the copy. Null for a null input or without memory.
VkRayTracingPipelineCreateInfoKHR* deepCopyRayTracingPipelineCreateInfo(const VkRayTracingPipelineCreateInfoKHR* info);

bool deferredHostOperationsEnabled(const KRXVulkanDevice& device);

// Creates the pipeline through a deferred operation. Without `jobs` the joins run at once and
// `*out` is the pipeline. With `jobs` the joins go to its parallel list and the completion to
// its serial list; `*out` stays null and the completion stores the pipeline in the record of
// pipeline `handle`. False after "Pipeline creation failed".
bool createDeferredRayTracing(KRXVulkanDevice& device, uint32_t handle, const VkRayTracingPipelineCreateInfoKHR& info,
                              const KRXDeferredJobRecord* jobs, VkPipeline* out);

} // namespace Zelk::KRX::Vulkan
