/*
 * Keeps a mesh as CPU copies of its vertex streams and indices, and creates GPU buffers and an
 * input assembly from them on demand. `createMesh` checks the attributes, allocates the copies and
 * fills a table of operations; the set operations write into the copies, and upload turns them
 * into GPU objects. The copies stay after an upload, so the GPU side can be released and built
 * again. Data set while GPU objects exist does not reach them, because a repeated upload returns
 * early. The memory, logging and batch-destroy services must be there for as long as meshes live.
 */
#include "krx/scenes/MeshData.h"

#include <algorithm>
#include <cstring>

#include "krx/renderer/BatchDestroy.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/formats/PixelFormat.h"

namespace {

IKRXLogger* meshLogger = nullptr;
IKRXMemory* meshMemory = nullptr;
IKRXHasher* meshHasher = nullptr;
IKRXBatchDestroy* meshBatchDestroy = nullptr;

constexpr const char* category = "MeshData";

// One row per component type: the bytes of a single component, and the vertex formats for one to
// four components, at index count - 1.
struct ComponentType {
    uint32_t size;
    uint32_t formats[4];
};
// Indexed by KRXComponentType.
constexpr ComponentType componentTypes[] = {
    {1, {KRX_FORMAT_R8_SINT, KRX_FORMAT_R8G8_SINT, KRX_FORMAT_R8G8B8_SINT, KRX_FORMAT_R8G8B8A8_SINT}},
    {1, {KRX_FORMAT_R8_SNORM, KRX_FORMAT_R8G8_SNORM, KRX_FORMAT_R8G8B8_SNORM, KRX_FORMAT_R8G8B8A8_SNORM}},
    {2, {KRX_FORMAT_R16_SINT, KRX_FORMAT_R16G16_SINT, KRX_FORMAT_R16G16B16_SINT, KRX_FORMAT_R16G16B16A16_SINT}},
    {2, {KRX_FORMAT_R16_SNORM, KRX_FORMAT_R16G16_SNORM, KRX_FORMAT_R16G16B16_SNORM, KRX_FORMAT_R16G16B16A16_SNORM}},
    {4, {KRX_FORMAT_R32_SINT, KRX_FORMAT_R32G32_SINT, KRX_FORMAT_R32G32B32_SINT, KRX_FORMAT_R32G32B32A32_SINT}},
    {1, {KRX_FORMAT_R8_UINT, KRX_FORMAT_R8G8_UINT, KRX_FORMAT_R8G8B8_UINT, KRX_FORMAT_R8G8B8A8_UINT}},
    {1, {KRX_FORMAT_R8_UNORM, KRX_FORMAT_R8G8_UNORM, KRX_FORMAT_R8G8B8_UNORM, KRX_FORMAT_R8G8B8A8_UNORM}},
    {2, {KRX_FORMAT_R16_UINT, KRX_FORMAT_R16G16_UINT, KRX_FORMAT_R16G16B16_UINT, KRX_FORMAT_R16G16B16A16_UINT}},
    {2, {KRX_FORMAT_R16_UNORM, KRX_FORMAT_R16G16_UNORM, KRX_FORMAT_R16G16B16_UNORM, KRX_FORMAT_R16G16B16A16_UNORM}},
    {4, {KRX_FORMAT_R32_UINT, KRX_FORMAT_R32G32_UINT, KRX_FORMAT_R32G32B32_UINT, KRX_FORMAT_R32G32B32A32_UINT}},
    {2, {KRX_FORMAT_R16_SFLOAT, KRX_FORMAT_R16G16_SFLOAT, KRX_FORMAT_R16G16B16_SFLOAT, KRX_FORMAT_R16G16B16A16_SFLOAT}},
    {4, {KRX_FORMAT_R32_SFLOAT, KRX_FORMAT_R32G32_SFLOAT, KRX_FORMAT_R32G32B32_SFLOAT, KRX_FORMAT_R32G32B32A32_SFLOAT}},
    {8, {KRX_FORMAT_R64_SFLOAT, KRX_FORMAT_R64G64_SFLOAT, KRX_FORMAT_R64G64B64_SFLOAT, KRX_FORMAT_R64G64B64A64_SFLOAT}},
};
constexpr uint32_t componentTypeCount = sizeof componentTypes / sizeof componentTypes[0];

void* heapAllocate(uint64_t size)
{
    const KRXAllocator* heap = meshMemory->heap;
    return heap->allocate(heap->userData, size, 16);
}

// Accepts null, which lets `meshDestroy` run over streams that hold no data and over a mesh whose
// allocation stopped halfway.
void heapRelease(void* pointer)
{
    if (pointer) {
        const KRXAllocator* heap = meshMemory->heap;
        heap->release(heap->userData, pointer);
    }
}

// Finds the block `createMesh` allocated through the owner pointer in the reference record. The
// operations go through it before touching any state, and the result is also the address that gets
// freed.
KRXMesh* self(KRXMesh* mesh)
{
    return static_cast<KRXMesh*>(mesh->reference.owner);
}

// The source's bytes [offset, offset + size), or null (after one error line) when the source is
// shorter: copies never read past a source or write past the mesh's own data.
const uint8_t* sourceBytes(KRXDataSource* source, uint64_t offset, uint64_t size, const char* operation)
{
    const uint64_t available = source ? source->getSize(source) : 0;
    const auto* data = source ? static_cast<const uint8_t*>(source->getData(source)) : nullptr;
    // The offset is compared first so that the subtraction cannot wrap. With 100 bytes and offset
    // 40, a size of 60 passes and 61 is refused. A missing source counts as holding 0 bytes.
    if (!data || offset > available || size > available - offset) {
        meshLogger->log(KRX_LOG_ERROR, category, "%s: the data source holds %llu bytes, %llu needed from offset %llu",
                        operation, static_cast<unsigned long long>(available), static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(offset));
        return nullptr;
    }
    return data + offset;
}

bool withinCount(uint32_t first, uint32_t count, uint32_t total, const char* operation)
{
    // The sum is taken in 64 bits: in 32 bits, first 4294967295 with count 2 would wrap to 1 and
    // pass.
    if (uint64_t(first) + count <= total)
        return true;
    meshLogger->log(KRX_LOG_ERROR, category, "%s: elements %u to %u are outside the mesh's %u", operation, first,
                    first + count - 1, total);
    return false;
}

// The shader location is the semantic number, except that semantic 3 may repeat and its later uses
// take the following locations. Semantics 0, 3, 3 give locations 0, 3 and 4.
uint32_t attributeLocation(const KRXMesh& mesh, uint32_t index)
{
    const KRXVertexAttribute& attribute = mesh.attributes[index];
    if (attribute.semantic != 3)
        return attribute.semantic;
    uint32_t earlier = 0;
    for (uint32_t i = 0; i < index; ++i)
        earlier += mesh.attributes[i].semantic == 3;
    return 3 + earlier;
}

// Describes the mesh as it stands now: buffer handles are 0 until an upload has created them. The
// fields start zeroed, so unused attribute slots have fixed contents.
void fillInputAssemblyDesc(const KRXMesh& mesh, KRXInputAssemblyDesc* out)
{
    KRXInputAssemblyFields fields{};
    // The index size as the caller gave it, not the one the CPU copy uses, which is 0 for sizes
    // other than 2 and 4.
    fields.indexSize = mesh.requestedIndexSize;
    fields.indexBuffer = mesh.indexBuffer;
    fields.vertexBufferCount = mesh.streamCount;
    std::copy_n(mesh.streamBuffers, KRX_MESH_MAX_STREAMS, fields.vertexBuffers);
    std::copy_n(mesh.streamStrides, KRX_MESH_MAX_STREAMS, fields.strides);
    fields.attributeCount = mesh.attributeCount;
    for (uint32_t i = 0; i < mesh.attributeCount; ++i) {
        const KRXVertexAttribute& attribute = mesh.attributes[i];
        fields.attributes[i] = {attributeLocation(mesh, i), attribute.stream,
                                krxVertexFormat(attribute.componentType, attribute.componentCount), attribute.offset, 0};
    }
    std::memcpy(out, &fields, sizeof fields);
}

void meshSetStreamData(KRXMesh* mesh, uint32_t stream, uint32_t first, uint32_t count, KRXDataSource* source,
                       uint64_t offset)
{
    mesh = self(mesh);
    // A zero count, an unknown stream or a stream without data is ignored without a message; a
    // range past the vertex count is logged.
    if (count == 0 || stream >= KRX_MESH_MAX_STREAMS || !mesh->streamData[stream] ||
        !withinCount(first, count, mesh->vertexCount, "setStreamData"))
        return;
    // Both `first` and `count` are in vertices, and the source must have the stream's own layout,
    // since whole strides are copied.
    const uint32_t stride = mesh->streamStrides[stream];
    if (const uint8_t* bytes = sourceBytes(source, offset, uint64_t(count) * stride, "setStreamData"))
        std::memcpy(static_cast<uint8_t*>(mesh->streamData[stream]) + uint64_t(first) * stride, bytes,
                    uint64_t(count) * stride);
}

void meshSetIndexData(KRXMesh* mesh, uint32_t indexSize, uint32_t first, uint32_t count, KRXDataSource* source,
                      uint64_t offset)
{
    mesh = self(mesh);
    if (count == 0)
        return;
    // Sizes other than 4 are treated as 2. `first` and `count` are both in this unit, and indices
    // are stored as they come, with no conversion to the size given at creation.
    const uint32_t unit = indexSize == 4 ? 4 : 2;
    // The CPU copy holds indexCount indices of the size given at creation.
    const uint64_t capacity = uint64_t(mesh->indexCount) * mesh->indexSize;
    // The limit is in bytes, not indices. A mesh created with ten 4-byte indices holds 40 bytes,
    // so twenty 2-byte indices fit and twenty-one do not.
    if (!mesh->indexData || uint64_t(first + uint64_t(count)) * unit > capacity) {
        meshLogger->log(KRX_LOG_ERROR, category, "setIndexData: indices %u to %u of %u bytes are outside the mesh's %llu bytes",
                        first, first + count - 1, unit, static_cast<unsigned long long>(capacity));
        return;
    }
    if (const uint8_t* bytes = sourceBytes(source, offset, uint64_t(count) * unit, "setIndexData"))
        std::memcpy(static_cast<uint8_t*>(mesh->indexData) + uint64_t(first) * unit, bytes, uint64_t(count) * unit);
}

void meshSetAttributeData(KRXMesh* mesh, uint32_t semantic, uint32_t semanticIndex, uint32_t first, uint32_t count,
                          KRXDataSource* source, uint64_t offset, uint64_t sourceStride, uint32_t componentType,
                          uint32_t componentCount)
{
    mesh = self(mesh);
    const KRXVertexAttribute* attribute = nullptr;
    // Picks the attribute with the given semantic whose place among its equals is `semanticIndex`,
    // counted from 0 in creation order. `seen` advances only on a matching semantic, because the
    // right side of && is skipped otherwise.
    for (uint32_t i = 0, seen = 0; i < mesh->attributeCount && !attribute; ++i)
        if (mesh->attributes[i].semantic == semantic && seen++ == semanticIndex)
            attribute = &mesh->attributes[i];
    // Type and component count must equal those of the attribute: values are copied byte for byte
    // and never converted.
    if (!attribute || attribute->componentType != componentType || attribute->componentCount != componentCount ||
        !withinCount(first, count, mesh->vertexCount, "setAttributeData") || count == 0)
        return;
    const uint32_t element = componentCount * krxComponentSize(componentType);
    const uint32_t stride = mesh->streamStrides[attribute->stream];
    uint8_t* target = static_cast<uint8_t*>(mesh->streamData[attribute->stream]) + attribute->offset +
                      uint64_t(first) * stride;
    if (element == stride) {
        // A stream holding only this attribute: one copy.
        if (const uint8_t* bytes = sourceBytes(source, offset, uint64_t(count) * element, "setAttributeData"))
            std::memcpy(target, bytes, uint64_t(count) * element);
        return;
    }
    // Each element has to end within its own vertex, or the copy would spill into the next one.
    // Offset 12 with a 12-byte element ends at 24, which fits a stride of 32.
    if (uint64_t(attribute->offset) + element > stride)
        return;
    // The last element needs only its own bytes, not a full stride: three elements of 12 bytes at
    // a source stride of 32 need 2 × 32 + 12 = 76 bytes.
    const uint8_t* bytes = sourceBytes(source, offset, (count - 1) * sourceStride + element, "setAttributeData");
    if (!bytes)
        return;
    for (uint32_t v = 0; v < count; ++v, target += stride, bytes += sourceStride)
        std::memcpy(target, bytes, element);
}

void meshUpload(KRXMesh* mesh, KRXResourceContext* context)
{
    mesh = self(mesh);
    // The input assembly is created last and so marks a finished upload. Callers can upload before
    // every draw and pay for it once.
    if (mesh->inputAssembly)
        return;
    using namespace KRXResourceContextOps;
    KRXResourceContextState* state = &context->state;
    const auto createUploadBuffer = reinterpret_cast<CreateUploadBuffer>(context->operations[6]);
    if (mesh->indexData) {
        const uint64_t bytes = uint64_t(mesh->indexSize) * mesh->indexCount;
        const KRXBufferDesc desc{16, 0, bytes, nullptr};
        // The call returns the memory to fill and stores the buffer's handle in the mesh. When it
        // returns null the copy is skipped and the upload goes on.
        if (void* pointer = createUploadBuffer(state, &desc, reinterpret_cast<void*>(uintptr_t(0x880000)), &mesh->indexBuffer))
            std::memcpy(pointer, mesh->indexData, bytes);
    }
    for (uint32_t s = 0; s < mesh->streamCount; ++s) {
        // Stream numbers may have gaps. Attributes on streams 0 and 2 make the count 3, and stream
        // 1 has no data.
        if (!mesh->streamData[s])
            continue;
        const uint64_t bytes = uint64_t(mesh->streamStrides[s]) * mesh->vertexCount;
        const KRXBufferDesc desc{32, 0, bytes, nullptr};
        if (void* pointer = createUploadBuffer(state, &desc, reinterpret_cast<void*>(uintptr_t(0x900000)), &mesh->streamBuffers[s]))
            std::memcpy(pointer, mesh->streamData[s], bytes);
    }
    // The description carries the buffer handles, so it can only be filled after the buffers
    // exist.
    KRXInputAssemblyDesc desc;
    fillInputAssemblyDesc(*mesh, &desc);
    reinterpret_cast<CreateInputAssembly>(context->operations[17])(state, &desc, &mesh->inputAssembly);
}

uint32_t meshGetInputAssembly(KRXMesh* mesh)
{
    return self(mesh)->inputAssembly;
}

void meshGetInputAssemblyDesc(KRXMesh* mesh, KRXInputAssemblyDesc* out)
{
    fillInputAssemblyDesc(*self(mesh), out);
}

// Gives the GPU objects back through the context itself rather than the batch-destroy service, so
// the caller has to know that the GPU is done with them. Clearing the handles is what allows the
// next upload to create them again.
void meshReleaseGpu(KRXMesh* mesh, KRXResourceContext* context)
{
    mesh = self(mesh);
    using namespace KRXResourceContextOps;
    KRXResourceContextState* state = &context->state;
    reinterpret_cast<Destroy>(context->operations[18])(state, mesh->inputAssembly);
    mesh->inputAssembly = 0;
    const auto destroyBuffer = reinterpret_cast<Destroy>(context->operations[7]);
    destroyBuffer(state, mesh->indexBuffer);
    mesh->indexBuffer = 0;
    for (uint32_t& buffer : mesh->streamBuffers) {
        destroyBuffer(state, buffer);
        buffer = 0;
    }
}

// Frees the mesh whatever its reference count is, so the pointer is dead afterwards for every
// holder. `createMesh` also calls it on a partly allocated mesh, where the handles are still 0.
void meshDestroy(KRXMesh* mesh)
{
    mesh = self(mesh);
    // The GPU may still use the objects: the batch-destroy service frees them later.
    meshBatchDestroy->destroyBuffer(mesh->indexBuffer);
    meshBatchDestroy->destroyInputAssembly(mesh->inputAssembly);
    for (uint32_t s = 0; s < mesh->streamCount; ++s)
        meshBatchDestroy->destroyBuffer(mesh->streamBuffers[s]);
    for (uint32_t s = 0; s < mesh->streamCount; ++s)
        heapRelease(mesh->streamData[s]);
    heapRelease(mesh->indexData);
    heapRelease(mesh);
}

// Runs when the last reference is dropped; the record's owner is the mesh itself.
void meshReleaseReference(KRXReleaseRecord* record)
{
    meshDestroy(static_cast<KRXMesh*>(record->owner));
}

bool validAttributes(uint32_t count, const KRXVertexAttribute* attributes)
{
    // Checked before anything is allocated, because stream and attribute numbers later index fixed
    // arrays in the mesh.
    if (count > KRX_MESH_MAX_ATTRIBUTES) {
        meshLogger->log(KRX_LOG_ERROR, category, "createMesh: %u attributes, at most %u", count, KRX_MESH_MAX_ATTRIBUTES);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const KRXVertexAttribute& a = attributes[i];
        // An undefined format is zero, so this also refuses unknown component types and component
        // counts outside 1 to 4.
        if (a.stream >= KRX_MESH_MAX_STREAMS || a.semantic >= 16 || !krxVertexFormat(a.componentType, a.componentCount)) {
            meshLogger->log(KRX_LOG_ERROR, category,
                            "createMesh: attribute %u (semantic %u, stream %u, component type %u, count %u) is invalid",
                            i, a.semantic, a.stream, a.componentType, a.componentCount);
            return false;
        }
    }
    return true;
}

KRXMesh* createMesh(uint32_t attributeCount, const KRXVertexAttribute* attributes, uint32_t vertexCount,
                    uint32_t indexCount, uint32_t indexSize)
{
    if (!validAttributes(attributeCount, attributes))
        return nullptr;
    auto* mesh = static_cast<KRXMesh*>(heapAllocate(sizeof(KRXMesh)));
    if (!mesh) {
        meshLogger->log(KRX_LOG_ERROR, category, "createMesh: out of memory");
        return nullptr;
    }
    // Zeroed streams, strides and handles mean "not there yet"; the loop below and `meshDestroy`
    // both depend on it.
    std::memset(mesh, 0, sizeof *mesh);
    // Callers reach these by number and cast them to a signature, so the order is part of the
    // interface: a new operation must not shift the existing ones.
    void* const operations[8] = {
        reinterpret_cast<void*>(meshSetStreamData),    reinterpret_cast<void*>(meshSetIndexData),
        reinterpret_cast<void*>(meshSetAttributeData), reinterpret_cast<void*>(meshUpload),
        reinterpret_cast<void*>(meshGetInputAssembly), reinterpret_cast<void*>(meshGetInputAssemblyDesc),
        reinterpret_cast<void*>(meshReleaseGpu),       reinterpret_cast<void*>(meshDestroy)};
    std::copy_n(operations, 8, mesh->operations);
    // The caller receives the first reference.
    mesh->reference = {meshReleaseReference, 1, mesh};
    mesh->vertexCount = vertexCount;
    mesh->indexCount = indexCount;
    mesh->requestedIndexSize = indexSize;
    // Any size but 2 or 4 gives 0, so the mesh then has no room for indices and `meshSetIndexData`
    // refuses them.
    mesh->indexSize = indexSize == 2 || indexSize == 4 ? indexSize : 0;
    bool allocated = true;
    for (uint32_t i = 0; i < attributeCount; ++i) {
        const KRXVertexAttribute& attribute = attributes[i];
        // The first attribute on a stream fixes its stride and allocates it; later ones share the
        // block. A position and a normal of 12 bytes each with stride 24 and 100 vertices share
        // one block of 2400 bytes.
        if (!mesh->streamStrides[attribute.stream]) {
            mesh->streamData[attribute.stream] = heapAllocate(uint64_t(vertexCount) * attribute.stride);
            // A null block counts as failure only when bytes were asked for. The loop carries on
            // after a failure, and one cleanup below frees whatever was allocated.
            allocated &= mesh->streamData[attribute.stream] != nullptr || uint64_t(vertexCount) * attribute.stride == 0;
            mesh->streamStrides[attribute.stream] = attribute.stride;
        }
        mesh->attributes[mesh->attributeCount++] = attribute;
        mesh->streamCount = std::max(mesh->streamCount, attribute.stream + 1);
    }
    if (indexCount) {
        mesh->indexData = heapAllocate(uint64_t(indexCount) * mesh->indexSize);
        allocated &= mesh->indexData != nullptr || mesh->indexSize == 0;
    }
    if (!allocated) {
        meshLogger->log(KRX_LOG_ERROR, category, "createMesh: out of memory for %u vertices and %u indices", vertexCount,
                        indexCount);
        meshDestroy(mesh);
        return nullptr;
    }
    return mesh;
}

const IKRXMeshData meshDataTable{createMesh};

} // namespace

// Returns 0 for an unknown type, so sizes computed from it become 0 too.
uint32_t krxComponentSize(uint32_t componentType)
{
    return componentType < componentTypeCount ? componentTypes[componentType].size : 0;
}

// Row 11 with three components gives KRX_FORMAT_R32G32B32_SFLOAT. The range checks come before the
// lookup because callers pass numbers that have not been checked yet.
uint32_t krxVertexFormat(uint32_t componentType, uint32_t componentCount)
{
    if (componentType >= componentTypeCount || componentCount < 1 || componentCount > 4)
        return KRX_FORMAT_UNDEFINED;
    return componentTypes[componentType].formats[componentCount - 1];
}

void krxMeshDataModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &meshLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &meshMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &meshHasher);
        krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &meshBatchDestroy);
        // Registered after the requests, so that whoever finds the table can create meshes at
        // once. Unloading goes the other way and withdraws the table before the pointers are
        // cleared.
        manager->registerInterface("IKRXMeshData", sizeof(IKRXMeshData), &meshDataTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXMeshData", sizeof(IKRXMeshData));
        meshLogger = nullptr;
        meshMemory = nullptr;
        meshHasher = nullptr;
    }
}
