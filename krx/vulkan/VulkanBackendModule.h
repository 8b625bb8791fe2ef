#pragma once
// The Vulkan back end's module entry (module 36): phase 0 publishes "IKRXVulkanAPI", loads
// the back end's units, requests its services and publishes the back end; phase 1 withdraws
// everything and destroys the instance.
#include <cstdint>

#include "krx/ComponentManager.h"

void krxVulkanBackendModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
