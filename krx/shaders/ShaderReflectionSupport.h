#pragma once
// What the two SPIR-V reflection services share: the code a handle reflects with the hash of
// its last reflection and in-place patching, the names a handle owns, and the reading of
// SPIRV-Cross types (scalar kinds, array counts). SPIRV-Cross's own headers stay in the .cpp
// files; its types are only named here.
#include <cstdint>
#include <string_view>
#include <vector>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"

namespace spirv_cross {
struct SPIRType;
struct Resource;
struct ShaderResources;
class Compiler;
} // namespace spirv_cross

struct IKRXComponentManager;

namespace Zelk::KRX {

// The services a reflection module works with, asked for when the module loads.
struct ReflectionServices {
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXLogger* logger = nullptr;

    void request(const IKRXComponentManager* manager);
    const KRXAllocator* heap() const { return memory->heap; }
};

struct ReflectionCode {
    const void* code;
    uint64_t size;
    KRXHash128 hash; // of the code at the last reflection; zero before the first
    char** names;    // growable array of the texts the handle allocated
};

// Kind 0: a compiled-shader blob (code from byte 16, size from its code-size field); kind 1:
// the code as given; anything else, or a blob shorter than its header: no code.
void setReflectionCode(ReflectionCode& source, uint32_t codeKind, const void* code, uint64_t size);
// True (and the new hash stored) when the code differs from the last reflection's.
bool reflectionCodeChanged(ReflectionCode& source, const IKRXHasher* hasher);
void patchReflectionCode(ReflectionCode& source, uint32_t wordIndex, uint32_t value);
// A copy the handle owns until `releaseReflectionNames`; null for an empty text.
const char* keepReflectionName(ReflectionCode& source, const KRXAllocator* allocator, std::string_view text);
void releaseReflectionNames(ReflectionCode& source, const KRXAllocator* allocator);

// Zero-filled storage from the heap allocator.
void* allocateZeroed(const KRXAllocator* allocator, uint64_t size);

// Appends to a growable array of T, keeping the array when the allocator fails.
template <class T>
void appendRecord(const KRXAllocator* allocator, T*& array, const T& record)
{
    if (void* grown = stretchyAppend(allocator, array, sizeof(T), &record))
        array = static_cast<T*>(grown);
}
template <class T>
void releaseRecords(const KRXAllocator* allocator, T*& array)
{
    stretchyFree(allocator, array, sizeof(T));
    array = nullptr;
}

// The handle parts both services share, on a handle type with members `source` (the
// ReflectionCode) and `data` (its reflection record with the six arrays).
template <class Data>
void releaseReflectionRecords(const KRXAllocator* allocator, Data& data)
{
    releaseRecords(allocator, data.resources);
    releaseRecords(allocator, data.uniformBuffers);
    releaseRecords(allocator, data.uniformMembers);
    releaseRecords(allocator, data.pushConstantMembers);
    releaseRecords(allocator, data.inputs);
    releaseRecords(allocator, data.outputs);
}
template <class Data>
void countReflectionRecords(Data& data)
{
    data.resourceCount = stretchyCount(data.resources);
    data.uniformBufferCount = stretchyCount(data.uniformBuffers);
    data.uniformMemberCount = stretchyCount(data.uniformMembers);
    data.pushConstantMemberCount = stretchyCount(data.pushConstantMembers);
    data.inputCount = stretchyCount(data.inputs);
    data.outputCount = stretchyCount(data.outputs);
}
template <class Handle>
Handle* createReflectionHandle(const KRXAllocator* allocator, uint32_t codeKind, const void* code, uint64_t size)
{
    auto* handle = static_cast<Handle*>(allocateZeroed(allocator, sizeof(Handle)));
    if (handle)
        setReflectionCode(handle->source, codeKind, code, size);
    return handle;
}
template <class Handle, class Patch>
void patchReflectionHandle(Handle* handle, uint64_t count, const Patch* patches)
{
    if (!handle)
        return;
    for (uint64_t i = 0; i < count; ++i)
        patchReflectionCode(handle->source, patches[i].wordIndex, patches[i].value);
}

// 0 boolean, 1 integer of any width, 2 float; anything else logs "Unexpected type" and is 2.
// With `only32BitFloat`, half and double floats count as unexpected too.
uint32_t reflectedScalarKind(const spirv_cross::SPIRType& type, bool only32BitFloat, const IKRXLogger* logger);
// Product of the array dimensions; a runtime-sized one multiplies by `runtimeFactor`, one sized
// by a specialisation constant by `specConstantFactor`.
uint32_t reflectedArrayCount(const spirv_cross::SPIRType& type, uint32_t runtimeFactor, uint32_t specConstantFactor);

// The descriptor resources other than uniform buffers, list by list (storage buffers, storage
// images, combined image samplers, acceleration structures, samplers, images), each with its
// type code; images of dimension buffer become texel buffers.
struct ReflectedResource {
    const spirv_cross::Resource* resource;
    uint32_t type;
};
std::vector<ReflectedResource> reflectedResources(const spirv_cross::Compiler& compiler,
                                                  const spirv_cross::ShaderResources& resources);

} // namespace Zelk::KRX
