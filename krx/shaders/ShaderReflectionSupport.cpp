/*
 * Locates the SPIR-V in what a caller passed in, detects changes to it, patches its words, keeps
 * name copies and translates SPIRV-Cross types into the engine's codes. The first group of
 * functions shares a ReflectionCode: setReflectionCode gives it a pointer and size, which hashing
 * and patching then use. Names kept through it stay in its list until releaseReflectionNames frees
 * them. The translation functions keep no state and depend just on their arguments.
 */
#include "krx/shaders/ShaderReflectionSupport.h"

#include <spirv_cross/spirv_cross.hpp>

#include <cstring>

#include "krx/ComponentManager.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"

namespace Zelk::KRX {

void ReflectionServices::request(const IKRXComponentManager* manager)
{
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
}

void setReflectionCode(ReflectionCode& source, uint32_t codeKind, const void* code, uint64_t size)
{
    // Cleared first, so an unknown kind or a blob too short for its header leaves a source with no
    // code.
    source.code = nullptr;
    source.size = 0;
    if (codeKind == 0 && code && size >= sizeof(KRXShaderBlobHeader)) {
        KRXShaderBlobHeader header;
        // Copied out because the caller's pointer need not be aligned for the header type. The
        // SPIR-V starts right after the header, and its length is the header's codeSize, not the
        // size argument.
        std::memcpy(&header, code, sizeof header);
        source.code = static_cast<const char*>(code) + sizeof header;
        source.size = header.codeSize;
    } else if (codeKind == 1) {
        source.code = code;
        source.size = size;
    }
}

// Hashes the whole code on each call and stores a new hash at once, so a second call without edits
// returns false. Patches are noticed too, since they alter the hashed bytes.
bool reflectionCodeChanged(ReflectionCode& source, const IKRXHasher* hasher)
{
    // Gives the hasher a valid address when there is no code; the size is then 0.
    static const char nothing = 0;
    const KRXHash128 hash = hasher->hash128(source.code ? source.code : &nothing, source.size);
    if (hash.low == source.hash.low && hash.high == source.hash.high)
        return false;
    source.hash = hash;
    return true;
}

// The index counts from the start of the SPIR-V, after any blob header: word 57 is byte 228. It
// must lie inside the code, and the source must have code.
void patchReflectionCode(ReflectionCode& source, uint32_t wordIndex, uint32_t value)
{
    // The caller's memory: the handle never copies the code it reflects.
    std::memcpy(const_cast<char*>(static_cast<const char*>(source.code)) + uint64_t(wordIndex) * 4, &value, 4);
}

// Returns null for empty text as well as for a failed allocation, so readers of a record must
// accept a null name.
const char* keepReflectionName(ReflectionCode& source, const KRXAllocator* allocator, std::string_view text)
{
    if (text.empty())
        return nullptr;
    auto* copy = static_cast<char*>(allocator->allocate(allocator->userData, text.size() + 1, 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    // The list is what releaseReflectionNames walks; a copy missing from it would leak.
    appendRecord(allocator, source.names, copy);
    return copy;
}

void releaseReflectionNames(ReflectionCode& source, const KRXAllocator* allocator)
{
    for (uint32_t i = 0; i < stretchyCount(source.names); ++i)
        allocator->release(allocator->userData, source.names[i]);
    releaseRecords(allocator, source.names);
}

void* allocateZeroed(const KRXAllocator* allocator, uint64_t size)
{
    void* block = allocator->allocate(allocator->userData, size, 16);
    if (block)
        std::memset(block, 0, size);
    return block;
}

// Signedness and width are dropped: an 8-bit unsigned and a 64-bit signed integer both give
// KRXScalar_Int. With only32BitFloat set, half and double are logged as unexpected but still
// returned as float, like other unhandled types.
uint32_t reflectedScalarKind(const spirv_cross::SPIRType& type, bool only32BitFloat, const IKRXLogger* logger)
{
    using Base = spirv_cross::SPIRType::BaseType;
    switch (type.basetype) {
    case Base::Boolean:
        return KRXScalar_Bool;
    case Base::SByte:
    case Base::UByte:
    case Base::Short:
    case Base::UShort:
    case Base::Int:
    case Base::UInt:
    case Base::Int64:
    case Base::UInt64:
        return KRXScalar_Int;
    case Base::Float:
        return KRXScalar_Float;
    case Base::Half:
    case Base::Double:
        if (!only32BitFloat)
            return KRXScalar_Float;
        break;
    default:
        break;
    }
    logger->log(KRX_LOG_ERROR, "SPIRV reflect", "Unexpected type");
    return KRXScalar_Float;
}

uint32_t reflectedArrayCount(const spirv_cross::SPIRType& type, uint32_t runtimeFactor, uint32_t specConstantFactor)
{
    uint32_t count = 1;
    for (size_t i = 0; i < type.array.size(); ++i) {
        // For a size set by a specialization constant, array[i] holds the constant's ID, not a
        // length, so this test comes first. A literal 0 means runtime-sized: [4][] with a runtime
        // factor of 65536 gives 262144, and with a factor of 0 gives 0.
        if (!type.array_size_literal[i])
            count *= specConstantFactor;
        else
            count *= type.array[i] ? type.array[i] : runtimeFactor;
    }
    return count;
}

// Resources come out grouped in the order of the lists below. The results point into the resources
// argument, which must outlive them.
std::vector<ReflectedResource> reflectedResources(const spirv_cross::Compiler& compiler,
                                                  const spirv_cross::ShaderResources& resources)
{
    const std::pair<const spirv_cross::SmallVector<spirv_cross::Resource>*, uint32_t> lists[] = {
        {&resources.storage_buffers, KRXShaderResource_StorageBuffer},
        {&resources.storage_images, KRXShaderResource_StorageImage},
        {&resources.sampled_images, KRXShaderResource_CombinedImageSampler},
        {&resources.acceleration_structures, KRXShaderResource_AccelerationStructure},
        {&resources.separate_samplers, KRXShaderResource_Sampler},
        {&resources.separate_images, KRXShaderResource_SampledImage}};
    std::vector<ReflectedResource> found;
    for (const auto& [list, listType] : lists) {
        for (const spirv_cross::Resource& resource : *list) {
            const spirv_cross::SPIRType& type = compiler.get_type(resource.type_id);
            const bool image = type.basetype == spirv_cross::SPIRType::Image ||
                               type.basetype == spirv_cross::SPIRType::SampledImage;
            uint32_t code = listType;
            // Texel buffers arrive in the same lists as ordinary images, so the image type
            // decides. In SPIR-V, sampled 1 means read through sampling and 2 means storage: a
            // buffer image from separate_images with sampled 1 changes from code 2 to 4.
            if (image && type.image.dim == spv::DimBuffer && type.image.sampled == 1)
                code = KRXShaderResource_UniformTexelBuffer;
            else if (image && type.image.dim == spv::DimBuffer && type.image.sampled == 2)
                code = KRXShaderResource_StorageTexelBuffer;
            found.push_back({&resource, code});
        }
    }
    return found;
}

} // namespace Zelk::KRX
