// The render pipeline module: data providers and semantics, pipeline creation on a resource
// context with the shared resource-list layout records, push-constant merging and pipeline
// kinds, refusals, reset and device unregistration.
#include <gtest/gtest.h>

#include <vector>

#include "tests/krx/KrxStateFixture.h"

namespace {

void krxNoConstant(uint64_t, uint32_t, void*, uint64_t, uint64_t, uint64_t, uint64_t) {}
void krxNoResource(uint64_t, const KRXResourceWriter*, uint64_t, uint64_t, uint64_t, uint64_t) {}

class KrxRenderPipelineTest : public KrxStateTest {
protected:
    uint64_t hash(const char* name) const { return hasher->hashString64(name); }
    KRXRenderPipeline* create(std::vector<KRXPipelineResourceListDesc> lists,
                              std::vector<KRXConstantBufferDesc> buffers = {},
                              std::vector<KRXPushConstantDesc> ranges = {}, std::vector<uint32_t> stageFlags = {0x1})
    {
        std::vector<KRXPipelineStageShort> stages;
        for (uint32_t flag : stageFlags)
            stages.push_back({flag, 0, 0, nullptr});
        KRXRenderPipelineDesc desc{};
        desc.stageCount = uint32_t(stages.size());
        desc.stages = stages.data();
        desc.resourceListCount = uint32_t(lists.size());
        desc.resourceLists = lists.data();
        desc.constantBufferCount = uint32_t(buffers.size());
        desc.constantBuffers = buffers.data();
        desc.pushConstantRangeCount = uint32_t(ranges.size());
        desc.pushConstantRanges = ranges.data();
        KRXRenderPipeline* pipeline = pipelines->createRenderPipeline(&desc, resources);
        created.push_back(pipeline);
        return pipeline;
    }
    const KRXPipelineDesc& lastPipelineItem() const
    {
        return *static_cast<const KRXPipelineDesc*>(items(KRX_LIST_CREATE_PIPELINE).back().item);
    }
    void TearDown() override
    {
        for (KRXRenderPipeline* pipeline : created)
            pipelines->destroyRenderPipeline(pipeline);
        KrxStateTest::TearDown();
    }
    std::vector<KRXRenderPipeline*> created;
};

TEST_F(KrxRenderPipelineTest, ProvidersAndSemanticsKeepTheirFirstDeclaration)
{
    EXPECT_EQ(pipelines->declareDataProvider("ModelView", 8), 0u);
    EXPECT_EQ(pipelines->declareDataProvider("Camera", 8), 1u);
    EXPECT_EQ(pipelines->declareDataProvider("ModelView", 8), 0u);
    EXPECT_EQ(pipelines->declareDataProvider("ModelView", 16), 0xFFFFFFFFu);
    EXPECT_EQ(messages("Data provider ModelView is already declared with different parameters"), 1);

    pipelines->declareConstantSemantic("auto_modelViewMatrix", krxNoConstant, "ModelView", "Camera", nullptr, nullptr);
    pipelines->declareConstantSemantic("auto_time", krxNoConstant, nullptr, nullptr, nullptr, nullptr);
    pipelines->declareResourceSemantic("auto_modelViewMatrix", krxNoResource, "Camera", nullptr, nullptr, nullptr);
    EXPECT_EQ(messages("Semantic auto_modelViewMatrix already exists"), 1);

    // The semantics as a pipeline copies them: constants of one buffer, and a resource naming
    // the constant semantic, which therefore has no resource callback.
    const std::vector<KRXConstantDesc> members = {{1, hash("auto_modelViewMatrix"), 0, 64, 0},
                                                  {2, hash("auto_time"), 64, 4, 0}};
    const std::vector<KRXResourceDesc> listResources = {{10, 0, 0, 6, 1, 0, 1},
                                                        {11, hash("auto_modelViewMatrix"), 0, 2, 1, 1, 1}};
    KRXRenderPipeline* pipeline = create({{0, 2, listResources.data()}},
                                          {{10, 0, 0, 80, 0, 2, const_cast<KRXConstantDesc*>(members.data())}});
    ASSERT_NE(pipeline, nullptr);
    const KRXResourceListLayoutRecord* layout = pipeline->layouts[0];
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(messages("Resource semantic callback is NULL"), 1);
    EXPECT_EQ(layout->resourceBindingCount, 0u);
    ASSERT_EQ(layout->constantBufferCount, 1u);
    const KRXConstantBufferRecord& buffer = layout->constantBuffers[0];
    ASSERT_EQ(buffer.bindingCount, 2u);
    EXPECT_EQ(buffer.bindings[0].providerCount, 2u);
    EXPECT_EQ(buffer.bindings[0].providers[0], 0u);
    EXPECT_EQ(buffer.bindings[0].providers[1], 1u);
    EXPECT_EQ(buffer.bindings[1].providerCount, 0u);
    EXPECT_EQ(buffer.providerMask, 0b11u);
    EXPECT_EQ(layout->providerMask, 0b11u);

    // A 65th provider has no index; after a reset indices and names start again.
    for (int i = 2; i < 64; ++i)
        EXPECT_EQ(pipelines->declareDataProvider(("P" + std::to_string(i)).c_str(), 0), uint32_t(i));
    EXPECT_EQ(pipelines->declareDataProvider("P64", 0), 0xFFFFFFFFu);
    EXPECT_EQ(messages("Data provider P64 cannot be declared: all 64 provider indices are in use"), 1);
    for (KRXRenderPipeline* each : created)
        pipelines->destroyRenderPipeline(each);
    created.clear();
    pipelines->reset();
    EXPECT_EQ(pipelines->declareDataProvider("Camera", 3), 0u);
    pipelines->declareResourceSemantic("auto_modelViewMatrix", krxNoResource, "Camera", nullptr, nullptr, nullptr);
    EXPECT_EQ(messages("Semantic auto_modelViewMatrix already exists"), 1);
}

TEST_F(KrxRenderPipelineTest, ListsOfOneContentShareOneLayoutRecord)
{
    pipelines->declareDataProvider("Camera", 0);
    pipelines->declareResourceSemantic("auto_shadowMap", krxNoResource, "Camera", nullptr, nullptr, nullptr);
    pipelines->declareResourceSemantic("auto_cbuffer", krxNoResource, nullptr, nullptr, nullptr, nullptr);
    const std::vector<KRXConstantDesc> members = {{1, hash("auto_shadowMap"), 0, 20, 3},
                                                  {2, 0, 96, 20, 1},
                                                  {3, 0, 116, 20, 0}};
    const std::vector<KRXResourceDesc> list = {{5, hash("auto_shadowMap"), 0, 1, 1, 0, 0x10},
                                               {6, hash("auto_cbuffer"), 77, 6, 1, 1, 0x10}};
    const std::vector<KRXResourceDesc> other = {{7, 0, 0, 7, 4, 2, 0x1}};
    auto* constants = const_cast<KRXConstantDesc*>(members.data());
    const std::vector<KRXConstantBufferDesc> buffers = {{6, 0, 1, 136, 0, 3, constants},
                                                        {9, 5, 0, 16, 0, 3, constants}}; // no list has uid 5

    KRXRenderPipeline* first = create({{0, 2, list.data()}, {3, 1, other.data()}}, buffers);
    KRXRenderPipeline* second = create({{0, 2, list.data()}}, buffers);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->layouts[0], second->layouts[0]);
    EXPECT_EQ(first->resourceListCount, 2u);
    EXPECT_EQ(first->resourceListCount2, 2u);
    EXPECT_EQ(second->layouts[1], nullptr);
    EXPECT_EQ(count(KRX_LIST_CREATE_RESOURCE_LIST_LAYOUT), 2u); // one per distinct list
    EXPECT_EQ(count(KRX_LIST_CREATE_PIPELINE), 2u);
    // The constant semantic's name on a resource: reported while the record is built, once.
    EXPECT_EQ(messages("Constant semantic callback is NULL"), 1);

    const KRXResourceListLayoutRecord& record = *first->layouts[0];
    EXPECT_EQ(record.uid, 0u);
    EXPECT_EQ(record.resourceCount, 2u);
    EXPECT_EQ(record.resources[1].uid, 6u);
    EXPECT_EQ(record.resources[1].bindingPoint, 1u);
    ASSERT_EQ(record.resourceBindingCount, 2u);
    EXPECT_EQ(record.resourceBindings[0].resourceIndex, 0u);
    EXPECT_EQ(record.resourceBindings[0].providerMask, 1u);
    ASSERT_EQ(record.constantBufferCount, 1u); // the uid-5 buffer belongs to no record
    const KRXConstantBufferRecord& buffer = record.constantBuffers[0];
    EXPECT_EQ(buffer.identity, 6u);
    EXPECT_EQ(buffer.bindingCount, 0u);
    EXPECT_EQ(buffer.constantsHash, hasher->hash64(members.data(), 3 * sizeof(KRXConstantDesc)));
    // Arrays of more than one element stride by 16-byte multiples.
    EXPECT_EQ(buffer.constants[0].totalSize, 96u);
    EXPECT_EQ(buffer.constants[1].totalSize, 20u);
    EXPECT_EQ(buffer.constants[2].totalSize, 20u);

    // The shader inputs name each record's layout handle and set.
    const KRXPipelineDesc& queued = *static_cast<const KRXPipelineDesc*>(items(KRX_LIST_CREATE_PIPELINE)[0].item);
    ASSERT_EQ(queued.inputCount, 2u);
    EXPECT_EQ(queued.inputs[0].words[0], first->layouts[0]->layoutHandle);
    EXPECT_EQ(queued.inputs[1].words[1], 3u);
    EXPECT_EQ(queued.inputs[1].words[2], 0u);
    EXPECT_NE(first->handle, 0u);
    EXPECT_NE(first->handle, second->handle);
}

TEST_F(KrxRenderPipelineTest, PushConstantRangesMergeAndStagesGiveTheKind)
{
    struct Case {
        std::vector<KRXPushConstantDesc> ranges;
        uint32_t size, offset, stages, pushSize;
    };
    const std::vector<Case> ranges = {
        {{}, 0, 0, 0, 0},
        {{{0, 0, 16, 0, 0x1}, {0, 0, 32, 64, 0x10}}, 96, 0, 0x11, 96},
        {{{0, 0, 8, 32, 0x10}, {0, 0, 8, 16, 0x1}}, 24, 16, 0x11, 40},
    };
    for (const Case& c : ranges) {
        SCOPED_TRACE(c.pushSize);
        KRXRenderPipeline* pipeline = create({}, {}, c.ranges);
        EXPECT_EQ(pipeline->pushConstantSize, c.pushSize);
        const KRXPipelineDesc& queued = lastPipelineItem();
        if (c.ranges.empty()) {
            EXPECT_EQ(queued.entryCount, 0u);
            EXPECT_EQ(queued.entries, nullptr);
            continue;
        }
        ASSERT_EQ(queued.entryCount, 1u);
        uint32_t merged[4];
        std::memcpy(merged, &queued.entries[0], sizeof merged);
        EXPECT_EQ(merged[0], c.size);
        EXPECT_EQ(merged[1], c.offset);
        EXPECT_EQ(merged[2], c.stages);
    }
    struct Kind {
        std::vector<uint32_t> stages;
        uint32_t kind;
    };
    const std::vector<Kind> kinds = {{{0x1, 0x10}, 0}, {{0x20}, 2}, {{0x10, 0x40}, 1}, {{0x80}, 1},
                                     {{0x100, 0x20}, 3}, {{0x2000}, 3}, {{0x300}, 0}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        create({}, {}, {}, k.stages);
        EXPECT_EQ(lastPipelineItem().kind, k.kind);
    }
}

TEST_F(KrxRenderPipelineTest, RefusalsDestructionAndDeviceUnregistration)
{
    const std::vector<KRXResourceDesc> list = {{1, 0, 0, 7, 1, 0, 1}};
    const std::vector<KRXPipelineResourceListDesc> nine(9, {0, 1, list.data()});
    EXPECT_EQ(create(nine), nullptr);
    EXPECT_EQ(messages("A render pipeline description has 9 resource lists; at most 8 are supported"), 1);
    EXPECT_EQ(count(KRX_LIST_CREATE_PIPELINE), 0u);
    pipelines->destroyRenderPipeline(nullptr);

    KRXRenderPipeline* before = create({{0, 1, list.data()}});
    const uint32_t layoutHandle = before->layouts[0]->layoutHandle;
    // The layouts depend on the device: an unregistration drops them, so the next creation
    // builds its layout again.
    renderer->unregisterDevice(0);
    renderer->registerDevice(0, &device.device);
    KRXRenderPipeline* after = create({{0, 1, list.data()}});
    EXPECT_EQ(count(KRX_LIST_CREATE_RESOURCE_LIST_LAYOUT), 2u);
    EXPECT_NE(after->layouts[0]->layoutHandle, layoutHandle);
}

} // namespace
