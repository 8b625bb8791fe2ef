#pragma once
// Conversions between KRXPixelFormat and the format enumerations of Vulkan, DXGI and Metal
// (their published numbering). 0 means "no mapping" in both directions.
#include <cstdint>

uint32_t krxToVkFormat(uint32_t format);
uint32_t krxToDXGIFormat(uint32_t format);
uint32_t krxToMTLPixelFormat(uint32_t format);
uint32_t krxToMTLVertexFormat(uint32_t format);
uint32_t krxFromVkFormat(uint32_t vkFormat);
uint32_t krxFromDXGIFormat(uint32_t dxgiFormat);
uint32_t krxFromMTLPixelFormat(uint32_t mtlPixelFormat);
