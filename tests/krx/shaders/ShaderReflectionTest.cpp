// Both SPIR-V reflection services on shaders compiled by the engine's compiler: records,
// members read and never read, built-ins, execution modes, change detection, patching, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "tests/krx/ReflectionFixtures.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"

namespace {

// Two compute entry points (assembled from shaders/reflection/two_entries.spvasm).
const uint32_t twoEntryPoints[] = {
    0x07230203, 0x00010600, 0x00070000, 0x00000007, 0x00000000, 0x00020011, 0x00000001, 0x0003000e,
    0x00000000, 0x00000001, 0x0005000f, 0x00000005, 0x00000001, 0x6e69616d, 0x00000000, 0x0005000f,
    0x00000005, 0x00000002, 0x6f636573, 0x0000646e, 0x00060010, 0x00000001, 0x00000011, 0x00000001,
    0x00000001, 0x00000001, 0x00060010, 0x00000002, 0x00000011, 0x00000004, 0x00000002, 0x00000001,
    0x00020013, 0x00000003, 0x00030021, 0x00000004, 0x00000003, 0x00050036, 0x00000003, 0x00000001,
    0x00000000, 0x00000004, 0x000200f8, 0x00000005, 0x000100fd, 0x00010038, 0x00050036, 0x00000003,
    0x00000002, 0x00000000, 0x00000004, 0x000200f8, 0x00000006, 0x000100fd, 0x00010038};

// A std::string must not be built from a null pointer, so a missing name becomes "". Null and
// empty names therefore compare equal in these tests.
std::string krxText(const char* name)
{
    return name ? name : "";
}

// Runs shaders through the real compiler and hands the blobs to both reflection services. compile,
// reflect and reflect2 record what they create and TearDown releases it, so tests only hold
// references. The sink collects what the services log, and most tests expect it to stay empty.
class KrxShaderReflectionTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        // The modules have to be entered before their interfaces can be requested below.
        krxShaderCompilerModuleEntry(manager, 0);
        krxShaderReflectionModuleEntry(manager, 0);
        krxShaderReflection2ModuleEntry(manager, 0);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
        krxRequest(manager, "IKRXShaderReflection", sizeof(IKRXShaderReflection), &reflection);
        krxRequest(manager, "IKRXShaderReflection2", sizeof(IKRXShaderReflection2), &reflection2);
    }
    void TearDown() override
    {
        // Handles go first, while both services are still loaded and the code they were created
        // from is still allocated; then the blobs, then the modules in reverse order of loading.
        for (KRXShaderReflectionHandle handle : handles)
            reflection->destroy(handle);
        for (KRXShaderReflection2Handle handle : handles2)
            reflection2->destroy(nullptr, handle);
        for (const KRXShaderBlob& blob : blobs)
            memory->heap->release(memory->heap->userData, blob.data);
        krxShaderReflection2ModuleEntry(manager, 1);
        krxShaderReflectionModuleEntry(manager, 1);
        krxShaderCompilerModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }

    // The reference points into the vector, so the next compile may invalidate it. Tests finish
    // with one blob before they compile another.
    const KRXShaderBlob& compile(const std::string& file, uint32_t stage)
    {
        blobs.push_back(krxCompileReflectionFixture(compiler, memory->heap, file, stage));
        // Doesn't stop the test; an empty blob is still returned and passed on to the reflection
        // calls.
        EXPECT_NE(blobs.back().size, 0u) << file;
        return blobs.back();
    }
    // The reference belongs to the handle's record. When the code has been patched, the next
    // getReflection may replace that record, and the old reference must not be read any more.
    const KRXShaderReflectionData& reflect(const KRXShaderBlob& blob)
    {
        handles.push_back(reflection->create(KRXShaderCode_Blob, blob.data, blob.size));
        return *reflection->getReflection(handles.back());
    }
    // Same as reflect for the second service, with a handle list of its own because the two handle
    // types are destroyed by different services.
    const KRXShaderReflectionData2& reflect2(const KRXShaderBlob& blob)
    {
        handles2.push_back(reflection2->create(nullptr, KRXShaderCode_Blob, blob.data, blob.size));
        return *reflection2->getReflection(nullptr, handles2.back());
    }
    // The level is left out; tests that care about it read sink.messages directly.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            texts.push_back(message.category + ": " + message.text);
        return texts;
    }

    IKRXShaderCompiler2* compiler = nullptr;
    IKRXShaderReflection* reflection = nullptr;
    IKRXShaderReflection2* reflection2 = nullptr;
    KrxRecordingSink sink;
    std::vector<KRXShaderBlob> blobs;
    std::vector<KRXShaderReflectionHandle> handles;
    std::vector<KRXShaderReflection2Handle> handles2;
};

// One expected row for both the uniform and the push constant table; the latter doesn't compare
// flags and scalarKind.
struct KrxMemberCase {
    const char* name;
    uint32_t flags, scalarKind, arrayCount, rows, columns, stride, offset, size;
};

// Reads one fragment shader with a used and an unused block, nested members, push constants and
// several kinds of resource, and compares each list the second service returns.
TEST_F(KrxShaderReflectionTest, SecondServiceReportsEveryMemberAndResource)
{
    const KRXShaderReflectionData2& data = reflect2(compile("material.frag", 0x10));
    EXPECT_TRUE(sink.messages.empty()) << ::testing::PrintToString(messages());
    EXPECT_EQ(data.kind, 0u);

    // The block that no entry point uses is absent.
    ASSERT_EQ(data.uniformBufferCount, 1u);
    EXPECT_EQ(krxText(data.uniformBuffers[0].name), "Material");
    // The records carry a kind number of their own: in this test 0 for the whole reflection, 2 for
    // members, 3 for buffers and 4 for resources.
    EXPECT_EQ(data.uniformBuffers[0].kind, 3u);
    // The end of the last member, 176 + 4, without padding.
    EXPECT_EQ(data.uniformBuffers[0].size, 180u);
    EXPECT_EQ(data.uniformBuffers[0].set, 0u);
    EXPECT_EQ(data.uniformBuffers[0].binding, 0u);

    // Offsets follow std140: b, three floats, is aligned to 16; c takes 4 columns of 16 bytes from
    // 32 to 96; s.y starts at 112 and its 4 elements of 16 bytes end at 176. Members of a nested
    // struct get a dotted name. Flag 1 marks a member that the shader never reads.
    const KrxMemberCase members[] = {{"a", 0, 2, 1, 1, 1, 0, 0, 4},       {"b", 0, 2, 1, 3, 1, 0, 16, 12},
                                     {"c", 0, 2, 1, 4, 4, 16, 32, 64},    {"s.x", 0, 2, 1, 1, 1, 0, 96, 4},
                                     {"s.y", 0, 2, 4, 1, 1, 16, 112, 64}, {"never", 1, 2, 1, 1, 1, 0, 176, 4}};
    // Ends the test on a wrong count, since the loop indexes the service's array by the size of
    // the table.
    ASSERT_EQ(data.uniformMemberCount, std::size(members));
    for (size_t i = 0; i < std::size(members); ++i) {
        const KrxMemberCase& want = members[i];
        const KRXShaderMemberInfo2& got = data.uniformMembers[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(krxText(got.name), want.name);
        EXPECT_EQ(got.kind, 2u);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.scalarKind, want.scalarKind);
        EXPECT_EQ(got.arrayCount, want.arrayCount);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(got.columns, want.columns);
        // Bytes between matrix columns or array elements; 0 for a member that is neither.
        EXPECT_EQ(got.stride, want.stride);
        // Index into uniformBuffers, which has a single entry here.
        EXPECT_EQ(got.bufferIndex, 0u);
        EXPECT_EQ(got.offset, want.offset);
        EXPECT_EQ(got.size, want.size);
    }

    // m keeps its matrix stride; f has its array stride (the push constants' std430 layout).
    const KrxMemberCase push[] = {{"m", 0, 2, 1, 4, 4, 16, 0, 64}, {"f", 0, 2, 3, 1, 1, 4, 64, 12}};
    // f shows the difference from std140: 3 floats lie 4 bytes apart and take 12 bytes, where the
    // elements of s.y in the uniform block lie 16 apart.
    ASSERT_EQ(data.pushConstantMemberCount, 2u);
    for (size_t i = 0; i < 2; ++i) {
        const KRXShaderMemberInfo2& got = data.pushConstantMembers[i];
        SCOPED_TRACE(push[i].name);
        EXPECT_EQ(krxText(got.name), push[i].name);
        EXPECT_EQ(got.arrayCount, push[i].arrayCount);
        EXPECT_EQ(got.rows, push[i].rows);
        EXPECT_EQ(got.columns, push[i].columns);
        EXPECT_EQ(got.stride, push[i].stride);
        // Push constants belong to no uniform buffer, and 0xFF stands in place of an index.
        EXPECT_EQ(got.bufferIndex, 0xFFu);
        EXPECT_EQ(got.offset, push[i].offset);
        EXPECT_EQ(got.size, push[i].size);
    }

    // Lists in their fixed order; image buffers become texel buffers.
    struct Resource {
        const char* name;
        uint32_t type, arrayCount, set, binding;
    };
    // glslang declares a samplerBuffer as an image with its sampler: it comes with the
    // combined image samplers.
    const Resource resources[] = {{"Items", 7, 65536, 2, 0}, {"storageTexels", 5, 1, 0, 6}, {"combined", 1, 1, 0, 4},
                                  {"texels", 4, 1, 0, 5},    {"linearSampler", 0, 1, 0, 3}, {"layers", 2, 8, 0, 1}};
    ASSERT_EQ(data.resourceCount, std::size(resources));
    // Each resource is turned into one line of text, so a single comparison covers order and
    // fields, and a failure prints both lists whole.
    std::vector<std::string> got, want;
    for (uint32_t i = 0; i < data.resourceCount; ++i) {
        const KRXShaderResourceInfo2& r = data.resources[i];
        EXPECT_EQ(r.kind, 4u);
        got.push_back(krxText(r.name) + " " + std::to_string(r.type) + " " + std::to_string(r.arrayCount) + " " +
                      std::to_string(r.set) + " " + std::to_string(r.binding));
        const Resource& w = resources[i];
        want.push_back(std::string(w.name) + " " + std::to_string(w.type) + " " + std::to_string(w.arrayCount) + " " +
                       std::to_string(w.set) + " " + std::to_string(w.binding));
    }
    EXPECT_EQ(got, want);

    // Stage variables come in the module's order, which follows first use.
    ASSERT_EQ(data.inputCount, 2u);
    // The order of the two inputs isn't fixed by the test; it looks at the first name and picks
    // the indexes from it.
    const bool idFirst = krxText(data.inputs[0].name) == "id";
    const KRXShaderVariableInfo2& uv = data.inputs[idFirst ? 1 : 0];
    const KRXShaderVariableInfo2& id = data.inputs[idFirst ? 0 : 1];
    EXPECT_EQ(krxText(uv.name), "uv");
    EXPECT_EQ(uv.rows, 2u);
    EXPECT_EQ(uv.interpolation, 0u);
    // The value of a variable that is not a built-in.
    EXPECT_EQ(uv.builtIn, 0x7FFFFFFFu);
    EXPECT_EQ(krxText(id.name), "id");
    EXPECT_EQ(id.location, 1u);
    EXPECT_EQ(id.scalarKind, 1u);
    EXPECT_EQ(id.interpolation, 2u);
    ASSERT_EQ(data.outputCount, 1u);
    EXPECT_EQ(krxText(data.outputs[0].name), "color");
    EXPECT_EQ(data.outputs[0].rows, 4u);
}

// The same shader as above seen by the first service: unread members are dropped instead of
// flagged, and sizes, strides and order follow other rules.
TEST_F(KrxShaderReflectionTest, FirstServiceReportsOnlyWhatIsRead)
{
    const KRXShaderReflectionData& data = reflect(compile("material.frag", 0x10));
    EXPECT_TRUE(sink.messages.empty()) << ::testing::PrintToString(messages());
    ASSERT_EQ(data.uniformBufferCount, 1u);
    EXPECT_EQ(krxText(data.uniformBuffers[0].name), "Material");
    // The second service reports 180 for this block; the next multiple of 16 is 192.
    EXPECT_EQ(data.uniformBuffers[0].size, 192u); // padded to 16 bytes
    struct Member {
        const char* name;
        uint32_t arrayCount, rows, columns, matrixStride, offset, size;
    };
    // "never" is missing. s.y has 0 in the stride column although its elements lie 16 bytes apart,
    // because this service's field covers matrices only.
    const Member members[] = {{"a", 1, 1, 1, 0, 0, 4},      {"b", 1, 3, 1, 0, 16, 12}, {"c", 1, 4, 4, 16, 32, 64},
                              {"s.x", 1, 1, 1, 0, 96, 4},   {"s.y", 4, 1, 1, 0, 112, 64}};
    ASSERT_EQ(data.uniformMemberCount, std::size(members));
    for (size_t i = 0; i < std::size(members); ++i) {
        const KRXShaderMemberInfo& got = data.uniformMembers[i];
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(krxText(got.name), members[i].name);
        EXPECT_EQ(got.arrayCount, members[i].arrayCount);
        EXPECT_EQ(got.rows, members[i].rows);
        EXPECT_EQ(got.columns, members[i].columns);
        EXPECT_EQ(got.matrixStride, members[i].matrixStride);
        EXPECT_EQ(got.offset, members[i].offset);
        EXPECT_EQ(got.size, members[i].size);
        EXPECT_EQ(got.bufferIndex, 0u);
    }
    // Declaration order of the module's bindings.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < data.resourceCount; ++i)
        names.push_back(krxText(data.resources[i].name) + ":" + std::to_string(data.resources[i].arrayCount));
    // The second service returns the same six names in a different order.
    EXPECT_EQ(names, (std::vector<std::string>{"layers:8", "linearSampler:1", "combined:1", "texels:1",
                                               "storageTexels:1", "Items:65536"}));
    ASSERT_EQ(data.pushConstantMemberCount, 2u);
    EXPECT_EQ(data.pushConstantMembers[1].offset, 64u);
    // Marked in the same way as in the second service.
    EXPECT_EQ(data.pushConstantMembers[1].bufferIndex, 0xFFu);
    EXPECT_EQ(data.inputCount, 2u);
    EXPECT_EQ(data.outputCount, 1u);
    // A fragment shader has no workgroup, so the size stays 0.
    EXPECT_EQ(data.localSizeX, 0u);
}

// The fields both services report agree on every fixture.
TEST_F(KrxShaderReflectionTest, BothServicesAgreeOnTheFieldsTheyShare)
{
    const std::pair<const char*, uint32_t> shaders[] = {
        {"material.frag", 0x10}, {"position.vert", 0x1}, {"uniforms.vert", 0x1}, {"tile.comp", 0x20}};
    for (const auto& [file, stage] : shaders) {
        SCOPED_TRACE(file);
        // Both handles are created from this one blob, so differences can only come from the
        // services.
        const KRXShaderBlob& blob = compile(file, stage);
        const KRXShaderReflectionData& one = reflect(blob);
        const KRXShaderReflectionData2& two = reflect2(blob);
        // The counts are asserted, not just expected, because the loop indexes both arrays with
        // one limit.
        ASSERT_EQ(one.uniformBufferCount, two.uniformBufferCount);
        for (uint32_t i = 0; i < one.uniformBufferCount; ++i) {
            EXPECT_EQ(krxText(one.uniformBuffers[i].name), krxText(two.uniformBuffers[i].name));
            EXPECT_EQ(one.uniformBuffers[i].set, two.uniformBuffers[i].set);
            EXPECT_EQ(one.uniformBuffers[i].binding, two.uniformBuffers[i].binding);
            // Positions of the decoration values in the code. They are what patchCode takes, so a
            // disagreement here would make the two services patch different words.
            EXPECT_EQ(one.uniformBuffers[i].setWordOffset, two.uniformBuffers[i].setWordOffset);
            EXPECT_EQ(one.uniformBuffers[i].bindingWordOffset, two.uniformBuffers[i].bindingWordOffset);
        }
        // Leaving out the members flagged as never read gives the list the first service should
        // report. The vectors also compare the order.
        std::vector<std::string> read;
        for (uint32_t i = 0; i < two.uniformMemberCount; ++i) {
            const KRXShaderMemberInfo2& m = two.uniformMembers[i];
            if (!(m.flags & 1))
                read.push_back(krxText(m.name) + " " + std::to_string(m.offset) + " " + std::to_string(m.size) +
                               " " + std::to_string(m.arrayCount) + " " + std::to_string(m.rows));
        }
        std::vector<std::string> reported;
        for (uint32_t i = 0; i < one.uniformMemberCount; ++i) {
            const KRXShaderMemberInfo& m = one.uniformMembers[i];
            reported.push_back(krxText(m.name) + " " + std::to_string(m.offset) + " " + std::to_string(m.size) +
                               " " + std::to_string(m.arrayCount) + " " + std::to_string(m.rows));
        }
        EXPECT_EQ(reported, read);
        // The services order resources differently, so the lists are compared as multisets. Unlike
        // a set, a multiset still notices a resource that one side reports twice.
        std::multiset<std::string> resources1, resources2;
        for (uint32_t i = 0; i < one.resourceCount; ++i) {
            const KRXShaderResourceInfo& r = one.resources[i];
            resources1.insert(krxText(r.name) + " " + std::to_string(r.type) + " " + std::to_string(r.arrayCount) +
                              " " + std::to_string(r.set) + " " + std::to_string(r.binding) + " " +
                              std::to_string(r.setWordOffset) + " " + std::to_string(r.bindingWordOffset));
        }
        for (uint32_t i = 0; i < two.resourceCount; ++i) {
            const KRXShaderResourceInfo2& r = two.resources[i];
            resources2.insert(krxText(r.name) + " " + std::to_string(r.type) + " " + std::to_string(r.arrayCount) +
                              " " + std::to_string(r.set) + " " + std::to_string(r.binding) + " " +
                              std::to_string(r.setWordOffset) + " " + std::to_string(r.bindingWordOffset));
        }
        EXPECT_EQ(resources1, resources2);
        ASSERT_EQ(one.pushConstantMemberCount, two.pushConstantMemberCount);
        for (uint32_t i = 0; i < one.pushConstantMemberCount; ++i) {
            EXPECT_EQ(krxText(one.pushConstantMembers[i].name), krxText(two.pushConstantMembers[i].name));
            EXPECT_EQ(one.pushConstantMembers[i].offset, two.pushConstantMembers[i].offset);
            EXPECT_EQ(one.pushConstantMembers[i].size, two.pushConstantMembers[i].size);
        }
        // The second service appends built-ins after the stage variables the first one lists.
        ASSERT_LE(one.inputCount, two.inputCount);
        ASSERT_LE(one.outputCount, two.outputCount);
        // The first service's inputs must be the leading entries of the second one's list, so
        // equal indexes are compared.
        for (uint32_t i = 0; i < one.inputCount; ++i) {
            EXPECT_EQ(krxText(one.inputs[i].name), krxText(two.inputs[i].name));
            EXPECT_EQ(one.inputs[i].location, two.inputs[i].location);
            EXPECT_EQ(one.inputs[i].locationWordOffset, two.inputs[i].locationWordOffset);
        }
        // Whatever the second service adds at the end must be a built-in, that is, have a code
        // other than the marker for none.
        for (uint32_t i = one.outputCount; i < two.outputCount; ++i)
            EXPECT_NE(two.outputs[i].builtIn, 0x7FFFFFFFu);
        EXPECT_EQ(one.localSizeX, two.localSizeX);
        EXPECT_EQ(one.localSizeY, two.localSizeY);
        EXPECT_EQ(one.localSizeZ, two.localSizeZ);
    }
    // Checked once after the loop: neither service may log for any of the four shaders.
    EXPECT_TRUE(sink.messages.empty()) << ::testing::PrintToString(messages());
}

TEST_F(KrxShaderReflectionTest, BuiltInsFollowTheStageVariables)
{
    const KRXShaderBlob& blob = compile("position.vert", 0x1);
    const KRXShaderReflectionData2& data = reflect2(blob);
    // Guards the fixed indexes below; the loop then covers however many built-ins there are.
    ASSERT_GE(data.outputCount, 2u);
    EXPECT_EQ(krxText(data.outputs[0].name), "instance");
    EXPECT_EQ(data.outputs[0].interpolation, 2u);
    EXPECT_EQ(data.outputs[0].scalarKind, 1u);
    // gl_PerVertex: the position (code 0) is written, the point size (1) and the clip and
    // cull distances (2, 3) are not.
    std::vector<std::pair<uint32_t, uint32_t>> builtIns;
    // Starts at 1 to pass over "instance", the shader's own output. Each pair holds the built-in
    // code and the flags, where 1 means unused.
    for (uint32_t i = 1; i < data.outputCount; ++i) {
        EXPECT_EQ(data.outputs[i].location, 0u);
        builtIns.emplace_back(data.outputs[i].builtIn, data.outputs[i].flags);
    }
    // The codes are not SPIR-V's own numbers: clip distance is 2 here and 3 in SPIR-V.
    EXPECT_EQ(builtIns, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}}));
    ASSERT_EQ(data.inputCount, 2u);
    EXPECT_EQ(krxText(data.inputs[0].name), "position");
    EXPECT_EQ(data.inputs[1].builtIn, 40u); // the instance index, SPIR-V built-in 43
    EXPECT_EQ(data.inputs[1].flags, 0u);

    // The first service skips the built-ins and the gl_PerVertex block.
    const KRXShaderReflectionData& first = reflect(blob);
    // Of the outputs only "instance" is left, and of the inputs only "position".
    ASSERT_EQ(first.outputCount, 1u);
    EXPECT_EQ(krxText(first.outputs[0].name), "instance");
    ASSERT_EQ(first.inputCount, 1u);
    EXPECT_EQ(krxText(first.inputs[0].name), "position");
}

// Winding, spacing, domain and output vertices are compared for the second service only; the
// workgroup size is compared for both.
TEST_F(KrxShaderReflectionTest, ExecutionModes)
{
    struct Case {
        const char* file;
        uint32_t stage;
        uint32_t localSize[3], winding, spacing, domain, outputVertices;
    };
    // Only odd.tese sets the tessellation fields. The other rows share winding 1, spacing 0 and
    // domain 0x7FFFFFFF, the values a record has when the shader says nothing about them. Output
    // vertices come from the control shader, and a workgroup size only from the compute shader.
    const Case cases[] = {{"odd.tese", 0x4, {0, 0, 0}, 0, 2, 3, 0},
                          {"patch4.tesc", 0x2, {0, 0, 0}, 1, 0, 0x7FFFFFFF, 4},
                          {"tile.comp", 0x20, {8, 8, 1}, 1, 0, 0x7FFFFFFF, 0},
                          {"half.frag", 0x10, {0, 0, 0}, 1, 0, 0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const KRXShaderBlob& blob = compile(c.file, c.stage);
        const KRXShaderReflectionData2& data = reflect2(blob);
        EXPECT_EQ(data.localSizeX, c.localSize[0]);
        EXPECT_EQ(data.localSizeY, c.localSize[1]);
        EXPECT_EQ(data.localSizeZ, c.localSize[2]);
        EXPECT_EQ(data.winding, c.winding);
        EXPECT_EQ(data.spacing, c.spacing);
        EXPECT_EQ(data.domain, c.domain);
        EXPECT_EQ(data.outputVertices, c.outputVertices);
        // Reads the same blob, which stays valid until the next round compiles.
        const KRXShaderReflectionData& first = reflect(blob);
        EXPECT_EQ(first.localSizeX, c.localSize[0]);
        EXPECT_EQ(first.localSizeY, c.localSize[1]);
        EXPECT_EQ(first.localSizeZ, c.localSize[2]);
    }
}

TEST_F(KrxShaderReflectionTest, HalfFloatStageInputIsReportedWithItsMessages)
{
    const KRXShaderReflectionData2& data = reflect2(compile("half.frag", 0x10));
    ASSERT_EQ(data.inputCount, 1u);
    // The half float is reported with the same scalar kind as the 32-bit floats of material.frag.
    EXPECT_EQ(data.inputs[0].scalarKind, 2u);
    // One such input causes two messages, in this order, and the second ends with the variable's
    // name.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "SPIRV reflect: Unexpected type",
                              "SPIRV reflect: Shader interface variables are considered always standard 32 bits sized "
                              "types, this may insert bugs. Consider changing the type of: level"}));
    // Reflection goes on after this message; those of failed reflections have level 1.
    EXPECT_EQ(sink.messages[1].level, 2u);
}

// Checks that a service keeps its record while the code stays the same, and renews it once a patch
// has changed a word.
TEST_F(KrxShaderReflectionTest, UnchangedCodeIsNotReflectedAgainAndPatchesAre)
{
    const KRXShaderBlob& blob = compile("uniforms.vert", 0x1);
    const KRXShaderReflectionData& first = reflect(blob);
    const KRXShaderReflectionData2& second = reflect2(blob);
    // The addresses are compared: the same record must come back, not merely an equal one.
    EXPECT_EQ(reflection->getReflection(handles.back()), &first);
    EXPECT_EQ(reflection2->getReflection(nullptr, handles2.back()), &second);
    ASSERT_EQ(first.uniformBufferCount, 1u);

    // The set decoration moves to 3; both handles see their shared code change. The new set
    // shows that the code was reflected again (the heap may hand the records the same address).
    const KRXShaderCodePatch patch{first.uniformBuffers[0].setWordOffset, 3};
    // Writes 3 over the word at the given offset. The code is changed in place in the blob, not in
    // a copy held by the handle.
    reflection->patchCode(handles.back(), 1, &patch);
    EXPECT_EQ(reflection->getReflection(handles.back())->uniformBuffers[0].set, 3u);
    // The offset is read from second before the second service is asked again; after that call the
    // old record may be gone.
    const KRXShaderCodePatch2 patch2{0, nullptr, second.uniformBuffers[0].bindingWordOffset, 5, 0};
    reflection2->patchCode(nullptr, handles2.back(), 1, &patch2);
    const KRXShaderReflectionData2* again = reflection2->getReflection(nullptr, handles2.back());
    // The set was patched through the first service, yet the second one reports 3 as well, because
    // both handles refer to the same code. Its own patch only touched the binding.
    EXPECT_EQ(again->uniformBuffers[0].set, 3u);
    EXPECT_EQ(again->uniformBuffers[0].binding, 5u);
    EXPECT_TRUE(sink.messages.empty()) << ::testing::PrintToString(messages());

    // A null handle: the empty record, and patching and destroying do nothing.
    const KRXShaderReflectionData* empty = reflection->getReflection(nullptr);
    EXPECT_EQ(empty->resourceCount + empty->uniformBufferCount + empty->inputCount, 0u);
    EXPECT_EQ(empty->resources, nullptr);
    reflection->patchCode(nullptr, 1, &patch);
    reflection->destroy(nullptr);
    // The empty record has domain 0, unlike a record that was reset for a handle, which has
    // 0x7FFFFFFF.
    EXPECT_EQ(reflection2->getReflection(nullptr, nullptr)->domain, 0u);
    reflection2->patchCode(nullptr, nullptr, 1, &patch2);
    reflection2->destroy(nullptr, nullptr);
}

// Feeds both services code they can't reflect and follows two requests for each handle: the first
// logs and gives the shared empty record, the second is silent.
TEST_F(KrxShaderReflectionTest, FailuresGiveTheEmptyRecordOnce)
{
    // The first word is not SPIR-V's magic number 0x07230203.
    const uint32_t garbage[2] = {0x12345678, 0};
    struct Case {
        uint32_t kind;
        const void* code;
        uint64_t size;
        const char* first;  // first service's message
        const char* second; // prefix of the second service's message
    };
    // The second row pairs valid code with an unknown kind, and the third claims a blob of 8
    // bytes, less than its 16-byte header. The last is a valid module that only the second service
    // refuses, so the first has no message there.
    const Case cases[] = {
        {KRXShaderCode_SPIRV, garbage, sizeof garbage, "SPIRV reflection failed with code 1",
         "SPIRV reflection failed with error "},
        {7, twoEntryPoints, sizeof twoEntryPoints, "SPIRV reflection failed with code 1",
         "SPIRV reflection failed with error "},
        {KRXShaderCode_Blob, garbage, 8, "SPIRV reflection failed with code 1", "SPIRV reflection failed with error "},
        {KRXShaderCode_SPIRV, twoEntryPoints, sizeof twoEntryPoints, nullptr,
         "Can not retrieve reflection from shader source with multiple entry points yet."}};
    // A null handle gives the shared empty record; its address is kept to recognise it below.
    const KRXShaderReflectionData2* empty2 = reflection2->getReflection(nullptr, nullptr);
    const KRXShaderReflectionData* empty = reflection->getReflection(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        sink.messages.clear();
        handles.push_back(reflection->create(c.kind, c.code, c.size));
        handles2.push_back(reflection2->create(nullptr, c.kind, c.code, c.size));
        // The first service is asked before the second, so messages[0] is its own and the last
        // message belongs to the second.
        const KRXShaderReflectionData* one = reflection->getReflection(handles.back());
        EXPECT_EQ(reflection2->getReflection(nullptr, handles2.back()), empty2);
        // Two messages when both services fail, one when only the second does.
        ASSERT_EQ(sink.messages.size(), c.first ? 2u : 1u) << ::testing::PrintToString(messages());
        if (c.first) {
            EXPECT_EQ(one, empty);
            EXPECT_EQ(sink.messages[0].text, c.first);
        } else {
            // The first service reflects several entry points; the last compute one sets the size.
            EXPECT_EQ(one->localSizeX, 4u);
            EXPECT_EQ(one->localSizeY, 2u);
        }
        // Only the beginning is compared, since the second service adds its own error after this
        // prefix.
        EXPECT_EQ(sink.messages.back().text.rfind(c.second, 0), 0u) << sink.messages.back().text;
        EXPECT_EQ(sink.messages.back().category, "SPIRV reflect");
        EXPECT_EQ(sink.messages.back().level, 1u);

        // Asked again for the same code: the handle's reset record, no new message.
        const KRXShaderReflectionData2* again = reflection2->getReflection(nullptr, handles2.back());
        // The failed code counts as seen, so it isn't reflected again and the handle's own record
        // comes back. Callers can't detect a lasting failure by comparing with the empty record.
        EXPECT_NE(again, empty2);
        EXPECT_EQ(again->winding, 1u);
        EXPECT_EQ(again->domain, 0x7FFFFFFFu);
        EXPECT_EQ(again->inputCount, 0u);
        // Only the message count matters here: the first service must not log the same failure
        // twice either.
        reflection->getReflection(handles.back());
        EXPECT_EQ(sink.messages.size(), c.first ? 2u : 1u);
    }
}

} // namespace
