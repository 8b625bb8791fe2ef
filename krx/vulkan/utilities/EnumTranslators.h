#pragma once
// The one definition of every conversion from the engine's enumerations and bit sets to Vulkan
// values. An unknown engine value is never passed on: the translator logs one error line on
// category "EnumTranslatorVK" through the logger it is given and answers a fixed fallback.
#include <cstdint>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

struct IKRXLogger;

// Where a resource is at one point of a command list, as a Vulkan barrier sees it.
struct KRXVkBarrierState {
    uint32_t stageMask;  // VkPipelineStageFlags
    uint32_t accessMask; // VkAccessFlags
    uint32_t layout;     // VkImageLayout
};

// The special bits of a resource state: the queue kinds (1 to 3) and "general" (28).
constexpr uint64_t KRX_RESOURCE_STATE_QUEUE_BITS = 0xE;
constexpr uint64_t KRX_RESOURCE_STATE_GENERAL = 1ull << 28;

namespace KRXVkEnums {

// Render-state group (values of the render-state vocabulary).
VkBlendFactor translateBlendFactor(uint32_t value, const IKRXLogger* logger);
VkBlendOp translateBlendOperator(uint32_t value, const IKRXLogger* logger);
VkColorComponentFlags translateColorChannelFlags(uint32_t value, const IKRXLogger* logger);
VkCompareOp translateCompareFunction(uint32_t value, const IKRXLogger* logger);
VkCullModeFlags translateCullMode(uint32_t value, const IKRXLogger* logger);
VkFrontFace translateWinding(uint32_t value, const IKRXLogger* logger);
VkPolygonMode translateFillMode(uint32_t value, const IKRXLogger* logger);
VkLogicOp translateLogicOperator(uint32_t value, const IKRXLogger* logger);
VkSampleCountFlagBits translateSampleCount(uint32_t value, const IKRXLogger* logger);
VkStencilOp translateStencilOperator(uint32_t value, const IKRXLogger* logger);
VkPrimitiveTopology translateTopology(uint32_t value, const IKRXLogger* logger);

// Resource group (the engine's resource enumerations, by number).
VkAccelerationStructureTypeKHR translateAccelerationStructureType(uint32_t value, const IKRXLogger* logger);
VkPipelineBindPoint translatePipelineType(uint32_t value, const IKRXLogger* logger);
VkBorderColor translateBorderColor(uint32_t value, const IKRXLogger* logger);
VkCompareOp translateComparisonMode(uint32_t value, const IKRXLogger* logger);
VkComponentSwizzle translateComponentMapping(uint32_t value, const IKRXLogger* logger);
VkIndexType translateIndexFormat(uint32_t bytesPerIndex, const IKRXLogger* logger);
VkSamplerMipmapMode translateMipFilter(uint32_t value, const IKRXLogger* logger);
VkDescriptorType translateRootSignatureParamType(uint32_t value, const IKRXLogger* logger);
VkShaderStageFlagBits translateStageType(uint32_t value, const IKRXLogger* logger);
VkSamplerAddressMode translateTextureAddressMode(uint32_t value, const IKRXLogger* logger);
VkFilter translateTextureFilter(uint32_t value, const IKRXLogger* logger);
VkImageType translateTextureType(uint32_t value, const IKRXLogger* logger);
VkImageViewType translateTextureViewType(uint32_t value, const IKRXLogger* logger);

// The stage bits (low 14) and the other flags (upper 18) of a visibility word.
uint32_t visibilityStages(uint32_t visibility);
uint32_t visibilityFlags(uint32_t visibility);

// The barrier state of a resource state, without the `ignored` bits (those of features the
// device lacks). `queueBits`, when given, receives the state's queue and general bits.
KRXVkBarrierState translateResourceState(uint64_t state, uint64_t ignored, uint32_t* queueBits);

// The general flag (bit 28, also the result); the queue kind of bits 1, 2, 3 (first set wins),
// `queueKind` left as it is when none is set.
uint32_t queueKindOfState(uint32_t state, uint32_t* queueKind, uint32_t* general);

// 1 to 4 unchanged, anything else 0.
uint32_t passCountOneToFour(uint32_t value);

} // namespace KRXVkEnums
