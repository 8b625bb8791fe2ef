#pragma once
// The engine's two SPIR-V reflection services, both over SPIRV-Cross:
// "IKRXShaderReflection" (module 14) reports the resources an entry point uses with only the
// members it reads; "IKRXShaderReflection2" (module 15) reports every member with a flag for
// those never accessed, the built-ins, interpolation and the tessellation modes. A handle
// reflects again only when the 128-bit hash of its code changed. SPIRV-Cross stays inside
// the .cpp files.
#include <cstdint>

#include "krx/ComponentManager.h"

// Code kinds of `create`.
enum KRXShaderCodeKind : uint32_t { KRXShaderCode_Blob = 0, KRXShaderCode_SPIRV = 1 };

// Resource type codes (the binding types of the back end).
enum KRXShaderResourceType : uint32_t {
    KRXShaderResource_Sampler = 0,
    KRXShaderResource_CombinedImageSampler = 1,
    KRXShaderResource_SampledImage = 2,
    KRXShaderResource_StorageImage = 3,
    KRXShaderResource_UniformTexelBuffer = 4,
    KRXShaderResource_StorageTexelBuffer = 5,
    KRXShaderResource_UniformBuffer = 6,
    KRXShaderResource_StorageBuffer = 7,
    KRXShaderResource_AccelerationStructure = 8,
};

enum KRXShaderScalarKind : uint32_t { KRXScalar_Bool = 0, KRXScalar_Int = 1, KRXScalar_Float = 2 };

// What a runtime-sized array dimension counts as.
constexpr uint32_t KRX_REFLECTION_RUNTIME_ARRAY = 65536;
constexpr uint8_t KRX_REFLECTION_PUSH_CONSTANT_BUFFER = 0xFF;

struct KRXShaderCodePatch {
    uint32_t wordIndex;
    uint32_t value;
};

// ---- IKRXShaderReflection (module 14) ----

struct KRXShaderUniformBufferInfo {
    const char* name; // block type name
    uint32_t size;    // declared size rounded up to 16 bytes
    uint32_t set;
    uint32_t binding;
    uint32_t setWordOffset;
    uint32_t bindingWordOffset;
};

struct KRXShaderResourceInfo {
    const char* name; // variable name; a storage buffer's block type name
    uint32_t type;
    uint32_t arrayCount;
    uint32_t set;
    uint32_t binding;
    uint32_t setWordOffset;
    uint32_t bindingWordOffset;
};

struct KRXShaderMemberInfo {
    const char* name; // dotted below the top-level member: light.color
    uint32_t scalarKind;
    uint32_t arrayCount;
    uint8_t rows;
    uint8_t columns;
    uint8_t matrixStride;
    uint8_t bufferIndex;
    uint16_t offset; // from the buffer's start; a push constant's own offset in its block
    uint16_t size;
};

struct KRXShaderVariableInfo {
    const char* name;
    uint32_t scalarKind;
    uint32_t arrayCount;
    uint32_t location;
    uint32_t locationWordOffset;
    uint8_t rows;
    uint8_t columns;
    uint8_t matrixStride;
};

// The arrays are growable arrays ({u32 capacity, u32 count} in front); null when empty.
struct KRXShaderReflectionData {
    uint32_t resourceCount;
    uint32_t uniformBufferCount;
    uint32_t uniformMemberCount;
    uint32_t inputCount;
    uint32_t outputCount;
    uint32_t pushConstantMemberCount;
    KRXShaderResourceInfo* resources;
    KRXShaderUniformBufferInfo* uniformBuffers;
    KRXShaderMemberInfo* uniformMembers;
    KRXShaderMemberInfo* pushConstantMembers;
    KRXShaderVariableInfo* inputs;
    KRXShaderVariableInfo* outputs;
    uint32_t localSizeX, localSizeY, localSizeZ;
};

struct KRXShaderReflection;
using KRXShaderReflectionHandle = KRXShaderReflection*;

struct IKRXShaderReflection {
    KRXShaderReflectionHandle (*create)(uint32_t codeKind, const void* code, uint64_t size);
    const KRXShaderReflectionData* (*getReflection)(KRXShaderReflectionHandle handle);
    void (*patchCode)(KRXShaderReflectionHandle handle, uint64_t count, const KRXShaderCodePatch* patches);
    void (*destroy)(KRXShaderReflectionHandle handle);
};
static_assert(sizeof(IKRXShaderReflection) == 32);

// ---- IKRXShaderReflection2 (module 15) ----

enum KRXReflectionRecordKind : uint32_t {
    KRXReflectionRecord_Data = 0,
    KRXReflectionRecord_Variable = 1,
    KRXReflectionRecord_Member = 2,
    KRXReflectionRecord_UniformBuffer = 3,
    KRXReflectionRecord_Resource = 4,
};

constexpr uint32_t KRX_REFLECTION_FLAG_UNUSED = 0x1;  // member never accessed, built-in not active
constexpr uint32_t KRX_REFLECTION_FLAT = 0x2;         // interpolation bit of a flat variable
constexpr uint32_t KRX_REFLECTION_NO_LOCATION = 0xFFFFFFFF;
constexpr uint32_t KRX_REFLECTION_NOT_BUILTIN = 0x7FFFFFFF;
constexpr uint32_t KRX_REFLECTION_NO_DOMAIN = 0x7FFFFFFF;

struct KRXShaderUniformBufferInfo2 {
    uint32_t kind;
    const void* next;
    uint64_t reserved;
    const char* name;
    uint32_t size;
    uint32_t set;
    uint32_t binding;
    uint32_t setWordOffset;
    uint32_t bindingWordOffset;
};

struct KRXShaderResourceInfo2 {
    uint32_t kind;
    const void* next;
    uint64_t reserved;
    const char* name;
    uint32_t type;
    uint32_t arrayCount;
    uint32_t set;
    uint32_t binding;
    uint32_t setWordOffset;
    uint32_t bindingWordOffset;
};

struct KRXShaderMemberInfo2 {
    uint32_t kind;
    const void* next;
    uint32_t flags;
    const char* name;
    uint32_t scalarKind;
    uint32_t arrayCount;
    uint8_t rows;
    uint8_t columns;
    uint8_t stride; // array stride of an array, else matrix stride of a matrix, else 0
    uint8_t bufferIndex;
    uint16_t offset;
    uint16_t size;
};

struct KRXShaderVariableInfo2 {
    uint32_t kind;
    const void* next;
    uint32_t flags;
    const char* name;
    uint32_t scalarKind;
    uint32_t arrayCount;
    uint32_t location;
    uint32_t locationWordOffset;
    uint8_t rows;
    uint8_t columns;
    uint8_t stride;
    uint32_t interpolation;
    uint32_t builtIn;
};

struct KRXShaderReflectionData2 {
    uint32_t kind;
    const void* next;
    uint32_t resourceCount;
    uint32_t uniformBufferCount;
    uint32_t uniformMemberCount;
    uint32_t inputCount;
    uint32_t outputCount;
    uint32_t pushConstantMemberCount;
    KRXShaderResourceInfo2* resources;
    KRXShaderUniformBufferInfo2* uniformBuffers;
    KRXShaderMemberInfo2* uniformMembers;
    KRXShaderMemberInfo2* pushConstantMembers;
    KRXShaderVariableInfo2* inputs;  // stage inputs, then built-in inputs
    KRXShaderVariableInfo2* outputs; // stage outputs, then built-in outputs
    uint32_t localSizeX, localSizeY, localSizeZ;
    uint32_t winding; // 0 clockwise, 1 counter-clockwise
    uint32_t spacing; // 0 equal, 1 fractional even, 2 fractional odd
    uint32_t domain;  // 2 isolines, 3 triangles, 4 quads
    uint32_t outputVertices;
};

struct KRXShaderCodePatch2 {
    uint32_t kind;
    const void* next;
    uint32_t wordIndex;
    uint32_t value;
    uint64_t reserved;
};

struct KRXShaderReflection2;
using KRXShaderReflection2Handle = KRXShaderReflection2*;

// Every operation takes `context` first and ignores it; a zero-filled table (service not
// registered) is recognised by a null `create`.
struct IKRXShaderReflection2 {
    void* context;
    KRXShaderReflection2Handle (*create)(void* context, uint32_t codeKind, const void* code, uint64_t size);
    const KRXShaderReflectionData2* (*getReflection)(void* context, KRXShaderReflection2Handle handle);
    void (*patchCode)(void* context, KRXShaderReflection2Handle handle, uint64_t count,
                      const KRXShaderCodePatch2* patches);
    void (*destroy)(void* context, KRXShaderReflection2Handle handle);
};
static_assert(sizeof(IKRXShaderReflection2) == 40);

void krxShaderReflectionModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
void krxShaderReflection2ModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
