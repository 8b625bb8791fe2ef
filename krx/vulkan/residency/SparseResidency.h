#pragma once
// Which tiles of a sparse texture are resident: per mip level a page table of page handles
// (0: not resident), filled and emptied by the commits of an execution, which queue the
// matching sparse binds in the context.
#include <cstdint>

#include "krx/vulkan/resources/DeviceResources.h"

constexpr uint32_t KRX_SPARSE_MAX_LEVELS = 16;

struct KRXSparseResidency {
    VkMemoryRequirements memory;
    VkSparseImageMemoryRequirements colour; // granularity, flags and mip tail of the colour aspect
    uint32_t mipLevels;
    uint32_t layerCount; // Vulkan layers (six per cube)
    uint32_t* pageTables[KRX_SPARSE_MAX_LEVELS]; // levels up to the first mip-tail level
    uint32_t tilesPerLayer[KRX_SPARSE_MAX_LEVELS];
    KRXSparseTileExtent tiles[KRX_SPARSE_MAX_LEVELS];
};

namespace Zelk::KRX::Vulkan {

// The record of a sparse image just created, or null after one error line.
KRXSparseResidency* createSparseResidency(const KRXVulkanDevice& device, VkImage image, uint32_t mipLevels,
                                          uint32_t layerCount, uint32_t width, uint32_t height, uint32_t depth);
// Returns every page the texture holds to the pool and frees the record.
void destroySparseResidency(KRXVulkanDevice& device, KRXSparseResidency* sparse);

// A resource operation of kind 10: makes a region (texel offset x, y, z, then extent) of one
// subresource resident when `flag` is non-zero, else non-resident.
void commitSparseRegion(KRXCommandContext& context, const KRXTextureRegionRequest& desc, uint32_t handle);
// The texel offset and extent of a box of tiles of a level, cut at the level's edge.
void sparseBoxTexels(const KRXSparseResidency& sparse, const KRXVkTextureRecord& texture, uint32_t mipLevel,
                     const KRXSparseTileOffset& offset, const KRXSparseTileExtent& extent, VkOffset3D* texelOffset,
                     VkExtent3D* texelExtent);

inline bool isSingleMipTail(const KRXSparseResidency& sparse)
{
    return sparse.colour.formatProperties.flags & VK_SPARSE_IMAGE_FORMAT_SINGLE_MIPTAIL_BIT;
}
inline bool isInMipTail(uint32_t mipLevel, const KRXSparseResidency& sparse)
{
    return mipLevel >= sparse.colour.imageMipTailFirstLod;
}
// Writes first, first + 1, ... (or zeros) into the box's entries, x fastest, then y, then z.
void writePageTableBox(KRXSparseResidency& sparse, const KRXSparseTileOffset& offset,
                       const KRXSparseTileExtent& extent, uint32_t mipLevel, uint32_t layer, uint32_t first);
// The tile granularity of sparse images of the format: the last colour-aspect entry of at most
// four. False, with `out` untouched, when the format has none.
bool queryColorTileExtent(const KRXVulkanAdapter& adapter, VkImageType type, VkFormat format,
                          VkSampleCountFlagBits samples, KRXTileExtent* out);
// The page-table entry of a tile.
uint32_t& sparseTileEntry(KRXSparseResidency& sparse, uint32_t mipLevel, uint32_t layer, uint32_t x, uint32_t y,
                          uint32_t z);

} // namespace Zelk::KRX::Vulkan
