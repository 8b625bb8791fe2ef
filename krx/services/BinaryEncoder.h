#pragma once
// "IKRXEncodeBinaryToString": byte buffers as C source text (hex items, 12 to a line).
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/Memory.h"

struct IKRXEncodeBinaryToString {
    char* (*encodeHex)(const void* data, uint64_t size, const KRXAllocator* allocator);
    char* (*encodeDeclaration)(const void* data, uint64_t size, const char* name, const KRXAllocator* allocator);
};

void krxEncodeBinaryModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
