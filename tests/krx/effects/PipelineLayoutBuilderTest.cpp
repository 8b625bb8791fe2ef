// The merge of reflected stages into one pipeline layout: visibilities, members, semantics,
// push constants, declared resource-list layouts and the constant buffer hashes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "tests/krx/ReflectionFixtures.h"
#include "krx/effects/PipelineLayoutBuilder.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderReflection.h"

namespace {

using Zelk::KRX::PipelineLayoutArrays;
using Zelk::KRX::PipelineLayoutBuilder;


// A stage's reflection written by hand: only the fields the merge reads.
struct KrxStage {
    // The vectors own the arrays that data() hands out, and a member's bufferIndex counts into
    // this list.
    std::vector<KRXShaderUniformBufferInfo2> buffers;
    std::vector<KRXShaderMemberInfo2> members;
    std::vector<KRXShaderResourceInfo2> resources;
    std::vector<KRXShaderMemberInfo2> pushConstants;
    // Returns a view, not a copy: the pointers lead into the vectors, so the stage must outlive
    // the result and its vectors must not grow while it is in use. Fields not set here stay zero.
    KRXShaderReflectionData2 data()
    {
        KRXShaderReflectionData2 d{};
        d.uniformBufferCount = static_cast<uint32_t>(buffers.size());
        d.uniformBuffers = buffers.data();
        d.uniformMemberCount = static_cast<uint32_t>(members.size());
        d.uniformMembers = members.data();
        d.resourceCount = static_cast<uint32_t>(resources.size());
        d.resources = resources.data();
        d.pushConstantMemberCount = static_cast<uint32_t>(pushConstants.size());
        d.pushConstantMembers = pushConstants.data();
        return d;
    }
};

// The name is kept as a bare pointer, so callers pass string literals. A block is identified by
// its set and binding together.
KRXShaderUniformBufferInfo2 krxBuffer(const char* name, uint32_t set, uint32_t binding, uint32_t size)
{
    KRXShaderUniformBufferInfo2 buffer{};
    buffer.name = name;
    buffer.set = set;
    buffer.binding = binding;
    buffer.size = size;
    return buffer;
}

// The buffer argument is a position in the stage's own buffers, not a binding; push constants pass
// 0xFF since they belong to no block. The size covers the whole array, an arrayCount of 0 stands
// for a runtime array, and flags 1 marks a member the shader never reads.
KRXShaderMemberInfo2 krxMember(const char* name, uint8_t buffer, uint16_t offset, uint16_t size,
                               uint32_t arrayCount = 1, uint32_t flags = 0)
{
    KRXShaderMemberInfo2 member{};
    member.name = name;
    member.bufferIndex = buffer;
    member.offset = offset;
    member.size = size;
    member.arrayCount = arrayCount;
    member.flags = flags;
    return member;
}

KRXShaderResourceInfo2 krxResource(const char* name, uint32_t type, uint32_t set, uint32_t binding,
                                   uint32_t arrayCount = 1)
{
    KRXShaderResourceInfo2 resource{};
    resource.name = name;
    resource.type = type;
    resource.set = set;
    resource.binding = binding;
    resource.arrayCount = arrayCount;
    return resource;
}

class KrxPipelineLayoutTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // The manager comes from the base fixture, so its setup has to run before the hasher is
        // requested.
        KrxServicesTest::SetUp();
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    }
    uint64_t uid(const char* name) const { return hasher->hashString64(name); }
    // Searches by set number, because a list's position in the array need not equal its set: a
    // layout may use sets 0 and 3 only. Gives null when the set has no list.
    const KRXPipelineResourceListDesc* list(const PipelineLayoutArrays& arrays, uint32_t set) const
    {
        for (uint32_t i = 0; i < arrays.resourceListCount; ++i)
            if (arrays.resourceLists[i].set == set)
                return &arrays.resourceLists[i];
        return nullptr;
    }
    // Matches on the hashed name within one set. A missing set gives a null list, which ends the
    // loop at once, so a missing set and a missing name both return null.
    const KRXResourceDesc* declaration(const PipelineLayoutArrays& arrays, uint32_t set, const char* name) const
    {
        const KRXPipelineResourceListDesc* resources = list(arrays, set);
        for (uint32_t i = 0; resources && i < resources->count; ++i)
            if (resources->resources[i].uid == uid(name))
                return &resources->resources[i];
        return nullptr;
    }

    IKRXHasher* hasher = nullptr;
    // Empty unless a test fills it, in which case finalize takes the lists of named layouts from
    // here.
    Zelk::KRX::DeclaredLayoutMap declared;
};

TEST_F(KrxPipelineLayoutTest, StagesMergeBlocksMembersResourcesAndPushConstants)
{
    KrxStage vertex, fragment;
    vertex.buffers = {krxBuffer("Camera", 0, 0, 80), krxBuffer("Other", 1, 0, 16)};
    vertex.members = {krxMember("view", 0, 0, 64), krxMember("weights", 0, 64, 64, 4),
                      krxMember("unread", 0, 128, 4, 1, 1), krxMember("other", 1, 0, 4, 1, 1)};
    vertex.resources = {krxResource("albedo", 1, 0, 1), krxResource("shared", 2, 0, 2)};
    vertex.pushConstants = {krxMember("tint", 0xFF, 0, 16)};
    // The fragment stage names the block at (0, 0) differently and moves a member; one name
    // sits at two bindings and two names at one binding.
    fragment.buffers = {krxBuffer("Lights", 0, 0, 96)};
    // view moves from offset 16 bytes lower in the vertex stage, and runtime has an array count of
    // 0.
    fragment.members = {krxMember("view", 0, 16, 64), krxMember("runtime", 0, 80, 12, 0)};
    fragment.resources = {krxResource("albedo", 3, 0, 5, 2), krxResource("normals", 2, 0, 2)};
    fragment.pushConstants = {krxMember("tint", 0xFF, 32, 4), krxMember("scale", 0xFF, 48, 4)};

    // view appears twice to show which entry wins. Camera is bound to 9 although it names a block,
    // and the checks below expect that entry to have no effect on the block's declaration.
    const KRXSemanticBinding bindings[] = {
        {uid("view"), 1}, {uid("albedo"), 2}, {uid("view"), 3}, {uid("tint"), 4}, {uid("Camera"), 9}};
    PipelineLayoutBuilder builder(hasher);
    KRXShaderReflectionData2 v = vertex.data(), f = fragment.data();
    // The order of the two merges matters: the vertex stage sets the block's name and size and the
    // values kept for albedo and tint, while the fragment stage overrides view's offset.
    builder.mergeReflection2(v, 0x1, bindings, 5);
    builder.mergeReflection2(f, 0x10, bindings, 5);
    const PipelineLayoutArrays arrays = builder.finalize(declared);

    // Blocks are merged by set and binding: Camera and Lights share (0, 0) and become one, Other
    // at (1, 0) stays apart.
    ASSERT_EQ(arrays.constantBufferCount, 2u);
    const KRXConstantBufferDesc& camera = arrays.constantBuffers[0];
    EXPECT_EQ(camera.uid, uid("Camera")); // the first stage names the binding
    // Lights reports 96 bytes for the same binding, but the first stage's size stays.
    EXPECT_EQ(camera.size, 80u);
    // Visibility is the union of the stage bits: 0x1 | 0x10 = 0x11.
    EXPECT_EQ(camera.visibility, 0x11u);
    struct Member {
        const char* name;
        uint64_t semantic;
        uint32_t offset, elementSize, arraySize;
    };
    // view: the last merged stage's offset, the last binding's semantic; weights 64 bytes in
    // 4 elements; a runtime count (0) is one element; the unread member is left out.
    const Member members[] = {{"view", 3, 16, 64, 1}, {"weights", 0, 64, 16, 4}, {"runtime", 0, 80, 12, 1}};
    // Must hold before the loop, which indexes both arrays with the same counter. The order is
    // that of first appearance, so runtime from the second stage comes last.
    ASSERT_EQ(camera.memberCount, std::size(members));
    for (size_t i = 0; i < std::size(members); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(camera.members[i].uid, uid(members[i].name));
        EXPECT_EQ(camera.members[i].semanticHash, members[i].semantic);
        EXPECT_EQ(camera.members[i].offset, members[i].offset);
        // The element size is the member's size divided by its count: 64 / 4 = 16 for weights.
        EXPECT_EQ(camera.members[i].elementSize, members[i].elementSize);
        EXPECT_EQ(camera.members[i].arraySize, members[i].arraySize);
    }
    // A block none of whose members is accessed: no members, the hash of no bytes.
    const KRXConstantBufferDesc& other = arrays.constantBuffers[1];
    EXPECT_EQ(other.memberCount, 0u);
    EXPECT_EQ(other.members, nullptr);
    const KRXResourceDesc* otherDeclaration = declaration(arrays, 1, "Other");
    ASSERT_NE(otherDeclaration, nullptr);
    // Gives the hasher a real address to go with a length of 0.
    static const char none = 0;
    EXPECT_EQ(otherDeclaration->constantBufferHash, hasher->hash64(&none, 0));

    // Set 0: both block names at binding 0 (each its own semantic, both bits on the first),
    // albedo kept at its first binding with both bits, two names at binding 2.
    const KRXPipelineResourceListDesc* set0 = list(arrays, 0);
    ASSERT_NE(set0, nullptr);
    // Camera, Lights, albedo, shared and normals. Entries are kept per name, so sharing a binding
    // does not fold them together.
    EXPECT_EQ(set0->count, 5u);
    const KRXResourceDesc* cameraDeclaration = declaration(arrays, 0, "Camera");
    ASSERT_NE(cameraDeclaration, nullptr);
    EXPECT_EQ(cameraDeclaration->type, 6);
    // A block's semantic is its own hashed name, not the 9 from the bindings table.
    EXPECT_EQ(cameraDeclaration->semanticHash, uid("Camera"));
    // The declaration carries only the bits of stages using this name: 0x1 here and 0x10 for
    // Lights, whereas the merged buffer above has 0x11.
    EXPECT_EQ(cameraDeclaration->visibility, 0x1u);
    EXPECT_EQ(cameraDeclaration->bindingPoint, 0u);
    // The hash runs over the raw bytes of the merged members, so a change in their order, offsets
    // or semantics changes it.
    EXPECT_EQ(cameraDeclaration->constantBufferHash,
              hasher->hash64(camera.members, camera.memberCount * sizeof(KRXConstantDesc)));
    const KRXResourceDesc* lights = declaration(arrays, 0, "Lights");
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->bindingPoint, 0u);
    EXPECT_EQ(lights->visibility, 0x10u);
    // Both names lead to the same merged block, hence the same hash.
    EXPECT_EQ(lights->constantBufferHash, cameraDeclaration->constantBufferHash);
    const KRXResourceDesc* albedo = declaration(arrays, 0, "albedo");
    ASSERT_NE(albedo, nullptr);
    // Type, binding and array size all come from the vertex stage; the fragment's 3, 5 and 2 are
    // dropped and only its visibility bit is added.
    EXPECT_EQ(albedo->type, 1);
    EXPECT_EQ(albedo->bindingPoint, 1u);
    EXPECT_EQ(albedo->arraySize, 1u);
    EXPECT_EQ(albedo->visibility, 0x11u);
    EXPECT_EQ(albedo->semanticHash, 2u);
    EXPECT_EQ(albedo->constantBufferHash, 0u);
    ASSERT_NE(declaration(arrays, 0, "shared"), nullptr);
    ASSERT_NE(declaration(arrays, 0, "normals"), nullptr);
    EXPECT_EQ(declaration(arrays, 0, "normals")->bindingPoint, 2u);
    // A name absent from the bindings table gets semantic 0.
    EXPECT_EQ(declaration(arrays, 0, "normals")->semanticHash, 0u);

    // tint once with both bits and the first stage's size and offset.
    ASSERT_EQ(arrays.pushConstantCount, 2u);
    EXPECT_EQ(arrays.pushConstants[0].uid, uid("tint"));
    // Unlike block members, where the later offset wins, a push constant keeps its first size and
    // offset: the fragment's 4 and 32 are ignored.
    EXPECT_EQ(arrays.pushConstants[0].size, 16u);
    EXPECT_EQ(arrays.pushConstants[0].offset, 0u);
    EXPECT_EQ(arrays.pushConstants[0].visibility, 0x11u);
    EXPECT_EQ(arrays.pushConstants[0].semanticHash, 4u);
    EXPECT_EQ(arrays.pushConstants[1].visibility, 0x10u);
}

TEST_F(KrxPipelineLayoutTest, DeclaredLayoutsReplaceTheReflectedSets)
{
    KrxStage stage;
    // Set 3 reflects two resources, the other sets one each.
    stage.resources = {krxResource("a", 2, 0, 0), krxResource("b", 2, 3, 0), krxResource("c", 2, 3, 1),
                       krxResource("d", 2, 5, 0), krxResource("e", 2, 8, 0)};
    KRXResourceDesc first{}, second{};
    first.uid = 11;
    second.uid = 12;
    // Two entries, the same number set 3 reflects, so the count alone could not tell the declared
    // list from the reflected one; the pointer check below does.
    declared.layouts[77] = {first, second};
    declared.layouts[0] = {second};
    struct Case {
        uint32_t set;
        uint64_t layoutUid;
        bool declared;
        const char* scene;
    };
    const Case cases[] = {
        {3, 77, true, "a declared layout replaces what the shaders reflect"},
        {5, 99, false, "a layout never declared falls back to the reflected resources"},
        {0, 0, true, "uid 0 counts as any other uid once it is declared"},
        {8, 77, false, "sets from 8 on cannot name a layout"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // A layout uid and merged stages stay with their builder, so each case starts with a new
        // one.
        PipelineLayoutBuilder builder(hasher);
        builder.setLayoutUid(c.set, c.layoutUid);
        KRXShaderReflectionData2 data = stage.data();
        builder.mergeReflection2(data, 0x20, nullptr, 0);
        const PipelineLayoutArrays arrays = builder.finalize(declared);
        const KRXPipelineResourceListDesc* resources = list(arrays, c.set);
        ASSERT_NE(resources, nullptr);
        if (c.declared) {
            // Reached only for uids 77 and 0, which are in the map; operator[] on a missing uid
            // would insert an empty layout.
            const std::vector<KRXResourceDesc>& layout = declared.layouts[c.layoutUid];
            // The list points straight at the declared vector rather than a copy, so that vector
            // must stay unchanged while the arrays are in use.
            EXPECT_EQ(resources->resources, layout.data());
            EXPECT_EQ(resources->count, layout.size());
        } else {
            // d is alone in set 5 and e in set 8, so each falls back to a list of one.
            EXPECT_EQ(resources->count, c.set == 8 || c.set == 5 ? 1u : 2u);
            // The bit passed to the merge shows that the entry came from reflection, since the
            // declared entries have visibility 0.
            EXPECT_EQ(resources->resources[0].visibility, 0x20u);
        }
    }
}

TEST_F(KrxPipelineLayoutTest, NoStagesGiveEmptyArrays)
{
    PipelineLayoutBuilder builder(hasher);
    // All counts are zero and all pointers null, so the merge must not read through them.
    KRXShaderReflectionData2 empty{};
    builder.mergeReflection2(empty, 0x1, nullptr, 0);
    const PipelineLayoutArrays arrays = builder.finalize(declared);
    EXPECT_EQ(arrays.constantBufferCount + arrays.pushConstantCount + arrays.resourceListCount, 0u);
    // Empty arrays come back as null pointers, not as addresses with a count of 0.
    EXPECT_EQ(arrays.constantBuffers, nullptr);
    EXPECT_EQ(arrays.pushConstants, nullptr);
    EXPECT_EQ(arrays.resourceLists, nullptr);
}

// Compiled stages through either reflection service give the same merged members.
TEST_F(KrxPipelineLayoutTest, ReflectedStagesOfBothServicesMergeAlike)
{
    // Argument 0 loads a module and 1 unloads it. The three must be loaded before their interfaces
    // are requested.
    krxShaderCompilerModuleEntry(manager, 0);
    krxShaderReflectionModuleEntry(manager, 0);
    krxShaderReflection2ModuleEntry(manager, 0);
    IKRXShaderCompiler2* compiler = nullptr;
    IKRXShaderReflection* reflection = nullptr;
    IKRXShaderReflection2* reflection2 = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    krxRequest(manager, "IKRXShaderReflection", sizeof(IKRXShaderReflection), &reflection);
    krxRequest(manager, "IKRXShaderReflection2", sizeof(IKRXShaderReflection2), &reflection2);

    // One builder per reflection service, both fed the same stages in the same order so that the
    // results can be compared byte for byte.
    PipelineLayoutBuilder first(hasher), second(hasher);
    std::vector<KRXShaderBlob> blobs;
    for (const auto& [file, stage] : {std::pair{"uniforms.vert", 0x1u}, std::pair{"material.frag", 0x10u}}) {
        const KRXShaderBlob blob = krxCompileReflectionFixture(compiler, memory->heap, file, stage);
        ASSERT_NE(blob.size, 0u) << file;
        blobs.push_back(blob);
        KRXShaderReflectionHandle one = reflection->create(0, blob.data, blob.size);
        KRXShaderReflection2Handle two = reflection2->create(nullptr, 0, blob.data, blob.size);
        first.mergeReflection(*reflection->getReflection(one), stage, nullptr, 0);
        second.mergeReflection2(*reflection2->getReflection(nullptr, two), stage, nullptr, 0);
        // Both reflections are destroyed before finalize runs, so the builders must have taken
        // what they need during the merge.
        reflection->destroy(one);
        reflection2->destroy(nullptr, two);
    }
    const PipelineLayoutArrays a = first.finalize(declared), b = second.finalize(declared);
    ASSERT_EQ(a.constantBufferCount, 1u);
    ASSERT_EQ(b.constantBufferCount, 1u);
    EXPECT_EQ(b.constantBuffers[0].uid, uid("Material"));
    EXPECT_EQ(b.constantBuffers[0].visibility, 0x11u);
    // "never" is read by neither stage.
    ASSERT_EQ(b.constantBuffers[0].memberCount, 5u);
    // Both counts have to be 5 before the comparison below reads 5 entries from each side.
    ASSERT_EQ(a.constantBuffers[0].memberCount, 5u);
    // Compares whole descriptors in order, so uid, semantic, offset, element size and array size
    // must all agree.
    EXPECT_EQ(std::memcmp(a.constantBuffers[0].members, b.constantBuffers[0].members, 5 * sizeof(KRXConstantDesc)), 0);
    ASSERT_EQ(b.pushConstantCount, 2u);
    EXPECT_EQ(b.pushConstants[0].visibility, 0x11u);
    EXPECT_EQ(a.resourceListCount, b.resourceListCount);
    const KRXResourceDesc* material = declaration(b, 0, "Material");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->visibility, 0x11u);
    // Equal member bytes must give equal hashes whichever service reflected the stage.
    EXPECT_EQ(declaration(a, 0, "Material")->constantBufferHash, material->constantBufferHash);
    // 65536 is one more than 16 bits can hold, so the array size has to pass through the merge at
    // full width.
    EXPECT_EQ(declaration(b, 2, "Items")->arraySize, 65536u);

    // The blobs were compiled with this heap and go back to it once the checks are done.
    for (const KRXShaderBlob& blob : blobs)
        memory->heap->release(memory->heap->userData, blob.data);
    // Modules are unloaded in the reverse of their loading order.
    krxShaderReflection2ModuleEntry(manager, 1);
    krxShaderReflectionModuleEntry(manager, 1);
    krxShaderCompilerModuleEntry(manager, 1);
}

} // namespace
