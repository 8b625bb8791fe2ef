// Meshes: their CPU copies filled from data sources, the GPU objects of one upload and the
// input-assembly description, against the recording fake device.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "tests/krx/KrxStateFixture.h"
#include "krx/scenes/MeshData.h"
#include "krx/formats/PixelFormat.h"

namespace {

// A data source over bytes the test owns.
struct Bytes {
    // Both callbacks cast their argument to KRXDataSource, so they must be called with the address
    // of the source itself. The source points into the data member: resizing that vector, or using
    // a copy after the Bytes it was copied from is gone, would leave the pointer dangling.
    explicit Bytes(std::vector<uint8_t> values) : data(std::move(values))
    {
        source.getSize = [](void* user) { return static_cast<KRXDataSource*>(user)->size; };
        source.getData = [](void* user) { return static_cast<KRXDataSource*>(user)->data; };
        source.data = data.data();
        source.size = data.size();
    }
    template <typename T>
    static Bytes of(const std::vector<T>& values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(T));
        std::memcpy(bytes.data(), values.data(), bytes.size());
        // Returned as a temporary that is built directly in the caller's variable, so the pointer
        // inside the source stays valid.
        return Bytes(std::move(bytes));
    }
    std::vector<uint8_t> data;
    KRXDataSource source{};
};

// Counts upward from first and wraps after 255. Starting at 1 keeps short runs free of zeros, so
// copied bytes stand out from zeroed memory.
std::vector<uint8_t> sequence(size_t size, uint8_t first = 1)
{
    std::vector<uint8_t> values(size);
    std::iota(values.begin(), values.end(), first);
    return values;
}

class KrxMeshDataTest : public KrxStateTest {
protected:
    // Added in the constructor so that the module is in the list before the base SetUp runs.
    KrxMeshDataTest() { stateModules.push_back(krxMeshDataModuleEntry); }
    void SetUp() override
    {
        KrxStateTest::SetUp();
        krxRequest(manager, "IKRXMeshData", sizeof(IKRXMeshData), &meshes);
    }

    // The operations table holds untyped entries, so nothing checks that Fn belongs to the slot: a
    // wrong pair compiles and calls the function with the wrong signature. The mesh is passed
    // first, as each operation expects.
    template <typename Fn, typename... Args>
    static auto call(KRXMesh* mesh, uint32_t slot, Args... args)
    {
        return reinterpret_cast<Fn>(mesh->operations[slot])(mesh, args...);
    }
    static void setStream(KRXMesh* mesh, uint32_t stream, uint32_t first, uint32_t count, Bytes& bytes)
    {
        call<KRXMeshOps::SetStreamData>(mesh, 0, stream, first, count, &bytes.source, uint64_t(0));
    }
    // The size is the bytes per index for this copy alone and may differ from the one the mesh was
    // created with.
    static void setIndices(KRXMesh* mesh, uint32_t size, uint32_t first, uint32_t count, Bytes& bytes)
    {
        call<KRXMeshOps::SetIndexData>(mesh, 1, size, first, count, &bytes.source, uint64_t(0));
    }
    // The stride is the step between elements in the source, not the stride of the mesh's stream.
    // The type and component count describe the source, too.
    static void setAttribute(KRXMesh* mesh, uint32_t semantic, uint32_t index, uint32_t first, uint32_t count,
                             Bytes& bytes, uint64_t stride, uint32_t type, uint32_t components)
    {
        call<KRXMeshOps::SetAttributeData>(mesh, 2, semantic, index, first, count, &bytes.source, uint64_t(0), stride,
                                           type, components);
    }
    void upload(KRXMesh* mesh) { call<KRXMeshOps::Upload>(mesh, 3, resources); }
    // Copies the description into a struct with named fields so that tests can read it.
    static KRXInputAssemblyFields fields(KRXMesh* mesh)
    {
        KRXInputAssemblyDesc desc;
        call<KRXMeshOps::GetInputAssemblyDesc>(mesh, 5, &desc);
        KRXInputAssemblyFields out;
        std::memcpy(&out, &desc, sizeof out);
        return out;
    }
    // The bytes uploaded into the n-th buffer created in the resource context.
    std::vector<uint8_t> uploaded(size_t n) const
    {
        // Counts every buffer created since the test began, released ones included. After two
        // uploads of a mesh with three buffers, n = 4 is the second buffer of the second upload.
        const auto created = items(KRX_LIST_CREATE_BUFFER);
        const auto* desc = static_cast<const KRXBufferDesc*>(created.at(n).item);
        const auto* record = reinterpret_cast<const KRXUploadRecord*>(desc->chain);
        // Allocation numbers start at 1, hence the subtraction. The at() calls throw on a bad
        // number, which fails the test instead of reading stray memory.
        const std::vector<char>& memory = device.uploadMemory.at(record->allocation - 1);
        // Cut to the buffer's size, since the upload memory may be longer than that.
        return {memory.begin(), memory.begin() + std::ptrdiff_t(desc->size)};
    }
    static std::vector<uint8_t> cpu(const KRXMesh* mesh, uint32_t stream)
    {
        const auto* bytes = static_cast<const uint8_t*>(mesh->streamData[stream]);
        // Widened to 64 bits before multiplying, so the product cannot overflow 32 bits.
        return {bytes, bytes + uint64_t(mesh->streamStrides[stream]) * mesh->vertexCount};
    }

    IKRXMeshData* meshes = nullptr;
};

TEST_F(KrxMeshDataTest, UploadCreatesTheBuffersAndTheInputAssemblyOnce)
{
    // Stream 0: positions alone; stream 1: a colour and two texture coordinates (semantic 3).
    const KRXVertexAttribute attributes[] = {{0, KRX_COMPONENT_FLOAT32, 3, 0, 0, 12},
                                             {3, KRX_COMPONENT_UNORM8, 4, 1, 0, 12},
                                             {3, KRX_COMPONENT_FLOAT16, 2, 1, 4, 12},
                                             {3, KRX_COMPONENT_SNORM16, 2, 1, 8, 12}};
    // Three vertices and six 2-byte indices. Four attributes spread over two streams, so the
    // stream count below must come from the attributes.
    KRXMesh* mesh = meshes->createMesh(4, attributes, 3, 6, 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->streamCount, 2u);
    // Each stream needs 3 vertices of 12 bytes, 36 in all. The second runs from 100 to 135 and
    // shares no value with the first, so swapped streams would show.
    Bytes positions(sequence(36)), rest(sequence(36, 100)), indices = Bytes::of(std::vector<uint16_t>{0, 1, 2, 2, 1, 0});
    setStream(mesh, 0, 0, 3, positions);
    setStream(mesh, 1, 0, 3, rest);
    setIndices(mesh, 2, 0, 6, indices);
    upload(mesh);
    upload(mesh); // uploaded once

    const auto created = items(KRX_LIST_CREATE_BUFFER);
    // One index buffer and one per stream; a second set would mean that the repeated upload was
    // not ignored.
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 1u);
    const auto usage = [&](size_t n) { return static_cast<const KRXBufferDesc*>(created[n].item)->usage; };
    EXPECT_EQ(usage(0), 16u); // indices first, then the streams
    EXPECT_EQ(usage(1), 32u);
    EXPECT_EQ(uploaded(0), indices.data);
    EXPECT_EQ(uploaded(1), positions.data);
    EXPECT_EQ(uploaded(2), rest.data);

    const KRXInputAssemblyFields ia = fields(mesh);
    EXPECT_EQ(ia.indexSize, 2u);
    EXPECT_EQ(ia.indexBuffer, created[0].handle);
    EXPECT_EQ(ia.vertexBufferCount, 2u);
    EXPECT_EQ(ia.vertexBuffers[0], created[1].handle);
    EXPECT_EQ(ia.vertexBuffers[1], created[2].handle);
    EXPECT_EQ(ia.strides[0], 12u);
    EXPECT_EQ(ia.strides[1], 12u);
    ASSERT_EQ(ia.attributeCount, 4u);
    // Each row is location, buffer, format and offset. The three attributes of semantic 3 take
    // locations 3, 4 and 5 in the order they were declared.
    const uint32_t expected[4][4] = {{0, 0, KRX_FORMAT_R32G32B32_SFLOAT, 0},
                                     {3, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0},
                                     {4, 1, KRX_FORMAT_R16G16_SFLOAT, 4},
                                     {5, 1, KRX_FORMAT_R16G16_SNORM, 8}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const KRXVertexInputAttribute& a = ia.attributes[i];
        EXPECT_EQ((std::vector<uint32_t>{a.location, a.bufferIndex, a.format, a.offset}),
                  (std::vector<uint32_t>(expected[i], expected[i] + 4)));
    }
    EXPECT_NE(call<KRXMeshOps::GetInputAssembly>(mesh, 4), 0u);

    // Back to the not-uploaded state, CPU data kept: a second upload makes new objects.
    call<KRXMeshOps::ReleaseGpu>(mesh, 6, resources);
    // Zero is the handle of a mesh that is not uploaded.
    EXPECT_EQ(call<KRXMeshOps::GetInputAssembly>(mesh, 4), 0u);
    EXPECT_EQ(count(KRX_LIST_DESTROY_INPUT_ASSEMBLY), 1u);
    upload(mesh);
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 2u);
    // Buffers 0 to 2 came from the first upload and 3 to 5 from the second, so 4 is stream 0
    // again. Its bytes can only come from the CPU copy, as no data was set in between.
    EXPECT_EQ(uploaded(4), positions.data);
    call<KRXMeshOps::Destroy>(mesh, 7);
}

TEST_F(KrxMeshDataTest, AttributeAndIndexCopiesMoveWhatTheirTypesSay)
{
    const KRXVertexAttribute attributes[] = {{0, KRX_COMPONENT_UINT16, 2, 0, 0, 8},  // shares stream 0
                                             {1, KRX_COMPONENT_UINT8, 4, 0, 4, 8},
                                             {2, KRX_COMPONENT_FLOAT32, 1, 1, 0, 4}}; // alone in stream 1
    KRXMesh* mesh = meshes->createMesh(3, attributes, 4, 4, 4);
    ASSERT_NE(mesh, nullptr);
    // Four vertices of 8 bytes: the whole of stream 0 starts from known zeros.
    Bytes zeros(std::vector<uint8_t>(32, 0));
    setStream(mesh, 0, 0, 4, zeros);

    // Vertices 1 and 2 of semantic 1 from a source with a 6-byte stride; the other attribute of
    // the stream stays as it was.
    Bytes colours({1, 2, 3, 4, 9, 9, 5, 6, 7, 8, 9, 9});
    // Vertex 1's slot starts at 1 * 8 + 4 = 12 and vertex 2's at 20. The source is read at 0 and
    // 6, so the 9s between elements must not turn up in the stream.
    setAttribute(mesh, 1, 0, 1, 2, colours, 6, KRX_COMPONENT_UINT8, 4);
    EXPECT_EQ(cpu(mesh, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4,
                                                  0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Nothing for a type or count that differs, or a semantic index beyond the semantic's attributes.
    Bytes other(std::vector<uint8_t>(32, 0xEE));
    // Each of the three calls differs from a valid one in a single point: component count,
    // component type, then semantic index.
    setAttribute(mesh, 1, 0, 0, 4, other, 4, KRX_COMPONENT_UINT8, 3);
    setAttribute(mesh, 1, 0, 0, 4, other, 4, KRX_COMPONENT_SINT8, 4);
    setAttribute(mesh, 1, 1, 0, 4, other, 4, KRX_COMPONENT_UINT8, 4);
    // Byte 12 still holds the 1 written before, and byte 0 its zero; any of the refused copies
    // going through would have left 0xEE at byte 12.
    EXPECT_EQ(cpu(mesh, 0)[12], 1u);
    EXPECT_EQ(cpu(mesh, 0)[0], 0u);

    // A stream holding one attribute takes a contiguous run starting at the first vertex.
    Bytes floats(sequence(8));
    setStream(mesh, 1, 0, 4, zeros);
    // Starting at vertex 2 with a 4-byte stride, the eight bytes land at 8 to 15 and the first two
    // vertices stay zero.
    setAttribute(mesh, 2, 0, 2, 2, floats, 4, KRX_COMPONENT_FLOAT32, 1);
    EXPECT_EQ(cpu(mesh, 1), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Index size 4 moves four bytes per index; any other value two.
    Bytes indices(sequence(16));
    // Indices 1 and 2 at four bytes each fill bytes 4 to 11.
    setIndices(mesh, 4, 1, 2, indices);
    const auto* data = static_cast<const uint8_t*>(mesh->indexData);
    EXPECT_EQ(std::vector<uint8_t>(data + 4, data + 12), std::vector<uint8_t>(indices.data.begin(), indices.data.begin() + 8));
    // Size 3 counts as two bytes, so index 3 starts at byte 6. Only bytes 6 and 7 change, to 1 and
    // 2, and the 5 to 8 from the previous copy remain.
    setIndices(mesh, 3, 3, 1, indices);
    EXPECT_EQ(std::vector<uint8_t>(data + 6, data + 12), (std::vector<uint8_t>{1, 2, 5, 6, 7, 8}));
    call<KRXMeshOps::Destroy>(mesh, 7);
}

TEST_F(KrxMeshDataTest, AMeshWithoutIndicesHasNoIndexBuffer)
{
    const KRXVertexAttribute position{0, KRX_COMPONENT_FLOAT32, 2, 0, 0, 8};
    // Two vertices, zero indices; the index size is given but has nothing to apply to.
    KRXMesh* mesh = meshes->createMesh(1, &position, 2, 0, 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->indexData, nullptr);
    upload(mesh);
    // The only buffer is the vertex stream, and the description carries a zero handle for the
    // indices.
    EXPECT_EQ(count(KRX_LIST_CREATE_BUFFER), 1u);
    EXPECT_EQ(fields(mesh).indexBuffer, 0u);
    EXPECT_EQ(fields(mesh).vertexBufferCount, 1u);
    call<KRXMeshOps::Destroy>(mesh, 7);
}

TEST_F(KrxMeshDataTest, BadAttributesAndOutOfRangeCopiesAreRefused)
{
    // The first row fails by its number of attributes; each other row holds one attribute with one
    // value out of range.
    const std::vector<KRXVertexAttribute> refused[] = {
        std::vector<KRXVertexAttribute>(33, {0, KRX_COMPONENT_FLOAT32, 1, 0, 0, 4}),
        {{0, KRX_COMPONENT_FLOAT32, 1, 16, 0, 4}}, // stream above 15
        {{16, KRX_COMPONENT_FLOAT32, 1, 0, 0, 4}}, // semantic above 15
        {{0, 13, 1, 0, 0, 4}},                     // no such component type
        {{0, KRX_COMPONENT_FLOAT32, 5, 0, 0, 20}}, // five components
    };
    for (const auto& attributes : refused) {
        // Cleared for each row, so that every refusal must report exactly one message of its own.
        sink.messages.clear();
        EXPECT_EQ(meshes->createMesh(uint32_t(attributes.size()), attributes.data(), 4, 0, 2), nullptr);
        EXPECT_EQ(sink.messages.size(), 1u);
    }

    // Copies that would run past the mesh or the source write nothing.
    const KRXVertexAttribute position{0, KRX_COMPONENT_FLOAT32, 1, 0, 0, 4};
    // Two vertices of 4 bytes and two 2-byte indices: 8 bytes of stream and 4 of index data.
    KRXMesh* mesh = meshes->createMesh(1, &position, 2, 2, 2);
    ASSERT_NE(mesh, nullptr);
    // The long source has more than any copy here asks for, so those refusals are due to the
    // mesh's size. The short one fails the copies that fit the mesh.
    Bytes zeros(std::vector<uint8_t>(8, 0)), shortSource(sequence(4)), longSource(sequence(64));
    setStream(mesh, 0, 0, 2, zeros);
    sink.messages.clear();
    setStream(mesh, 0, 1, 2, longSource);   // vertices 1 and 2 of 2
    setStream(mesh, 0, 0, 2, shortSource);  // 8 bytes from a 4-byte source
    setIndices(mesh, 4, 0, 2, longSource);  // 8 bytes into 4
    setAttribute(mesh, 0, 0, 0, 2, shortSource, 4, KRX_COMPONENT_FLOAT32, 1);
    // One message for each of the four copies.
    EXPECT_EQ(sink.messages.size(), 4u);
    // The sources contain no zero bytes in the part a copy would use, so even a partial write to
    // the stream would show.
    EXPECT_EQ(cpu(mesh, 0), std::vector<uint8_t>(8, 0));
    call<KRXMeshOps::Destroy>(mesh, 7);
}

} // namespace
