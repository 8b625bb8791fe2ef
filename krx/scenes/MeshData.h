#pragma once
// "IKRXMeshData": meshes that keep a CPU copy of up to 16 vertex streams and of their indices,
// filled from data sources, and upload them once into GPU buffers and an input assembly through a
// resource context, for state contexts to draw with.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/DataSource.h"
#include "krx/resources/ResourceContext.h"

// Component types of vertex attributes; each has a byte size and four pixel formats (1-4 components).
enum KRXComponentType : uint32_t {
    KRX_COMPONENT_SINT8 = 0, KRX_COMPONENT_SNORM8 = 1, KRX_COMPONENT_SINT16 = 2, KRX_COMPONENT_SNORM16 = 3,
    KRX_COMPONENT_SINT32 = 4, KRX_COMPONENT_UINT8 = 5, KRX_COMPONENT_UNORM8 = 6, KRX_COMPONENT_UINT16 = 7,
    KRX_COMPONENT_UNORM16 = 8, KRX_COMPONENT_UINT32 = 9, KRX_COMPONENT_FLOAT16 = 10, KRX_COMPONENT_FLOAT32 = 11,
    KRX_COMPONENT_FLOAT64 = 12,
};

// An attribute's semantic (below 16) is its shader location, except that the k-th attribute of
// semantic 3 takes location 3 + k. The first attribute of a stream fixes the stream's stride.
struct KRXVertexAttribute {
    uint32_t semantic;
    uint32_t componentType;
    uint32_t componentCount; // 1 to 4
    uint32_t stream;         // 0 to 15
    uint32_t offset;         // within a vertex of the stream
    uint32_t stride;         // of one vertex of the stream
};
static_assert(sizeof(KRXVertexAttribute) == 24);

constexpr uint32_t KRX_MESH_MAX_STREAMS = 16;
constexpr uint32_t KRX_MESH_MAX_ATTRIBUTES = 32;

struct KRXMesh;

namespace KRXMeshOps {
using SetStreamData = void (*)(KRXMesh*, uint32_t stream, uint32_t first, uint32_t count, KRXDataSource* source,
                               uint64_t offset);                                                     // 0
using SetIndexData = void (*)(KRXMesh*, uint32_t indexSize, uint32_t first, uint32_t count, KRXDataSource* source,
                              uint64_t offset);                                                      // 1
using SetAttributeData = void (*)(KRXMesh*, uint32_t semantic, uint32_t semanticIndex, uint32_t first,
                                  uint32_t count, KRXDataSource* source, uint64_t offset, uint64_t sourceStride,
                                  uint32_t componentType, uint32_t componentCount);                  // 2
using Upload = void (*)(KRXMesh*, KRXResourceContext* context);                                      // 3
using GetInputAssembly = uint32_t (*)(KRXMesh*);                                                     // 4
using GetInputAssemblyDesc = void (*)(KRXMesh*, KRXInputAssemblyDesc* out);                          // 5
using ReleaseGpu = void (*)(KRXMesh*, KRXResourceContext* context);                                  // 6
using Destroy = void (*)(KRXMesh*);                                                                  // 7
} // namespace KRXMeshOps

// From the engine heap, alignment 16. Every operation takes the mesh as its release record's
// owner names it.
struct KRXMesh {
    void* operations[8];
    KRXReleaseRecord reference; // one reference at creation; the last one destroys the mesh
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t indexSize;          // 2 or 4, else 0
    uint32_t requestedIndexSize; // as given to createMesh
    uint32_t inputAssembly;      // 0 until uploaded
    void* indexData;
    uint32_t indexBuffer;
    uint32_t streamCount; // highest stream used + 1
    void* streamData[KRX_MESH_MAX_STREAMS];
    uint32_t streamBuffers[KRX_MESH_MAX_STREAMS];
    uint32_t streamStrides[KRX_MESH_MAX_STREAMS];
    uint32_t attributeCount;
    KRXVertexAttribute attributes[KRX_MESH_MAX_ATTRIBUTES];
};

struct IKRXMeshData {
    // Null after one error line for more than 32 attributes, a stream above 15, a semantic above
    // 15, an unknown component type or count, or memory that could not be had.
    KRXMesh* (*createMesh)(uint32_t attributeCount, const KRXVertexAttribute* attributes, uint32_t vertexCount,
                           uint32_t indexCount, uint32_t indexSize);
};
static_assert(sizeof(IKRXMeshData) == 8);

// The byte size of a component type (0 above 12) and its pixel format for 1-4 components
// (KRX_FORMAT_UNDEFINED otherwise).
uint32_t krxComponentSize(uint32_t componentType);
uint32_t krxVertexFormat(uint32_t componentType, uint32_t componentCount);

void krxMeshDataModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
