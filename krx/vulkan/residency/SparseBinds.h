#pragma once
// The sparse binds an execution collects, per image, until one vkQueueBindSparse sends them
// all: image binds for resident tiles, opaque binds for mip tails.
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

namespace Zelk::KRX::Vulkan {

VkSparseImageMemoryBindInfo* findImageBindEntry(KRXCommandContext& context, VkImage image);
VkSparseImageOpaqueMemoryBindInfo* findOpaqueBindEntry(KRXCommandContext& context, VkImage image);
void addImageBind(KRXCommandContext& context, VkImage image, const VkSparseImageMemoryBind& bind);
void addOpaqueBind(KRXCommandContext& context, VkImage image, const VkSparseMemoryBind& bind);
// Take over `binds`, a growable array (krx/vulkan/devices/DeviceArrays.h) of `count` binds.
void addImageBinds(KRXCommandContext& context, VkImage image, VkSparseImageMemoryBind* binds, uint32_t count);
void addOpaqueBinds(KRXCommandContext& context, VkImage image, VkSparseMemoryBind* binds, uint32_t count);

// Sends the pending binds on the queue after everything submitted to it so far; its next
// submission waits for them. Nothing happens without pending binds.
void bindPendingSparse(KRXCommandContext& context, KRXQueueRecord& queue);
// Drops pending binds that were never sent.
void freePendingSparse(KRXCommandContext& context);

} // namespace Zelk::KRX::Vulkan
