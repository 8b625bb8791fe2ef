/*
 * Tests two helpers built on the renderer: one creates pipelines in batches, the other collects
 * resource destructions until a flush. Both put their work into resource contexts and submit them,
 * and a hook on the fake device in slot 0 inspects those contexts as they execute. For pipelines,
 * the hook also appends jobs, which createPipelines then runs before it returns. For destructions,
 * the handles are checked once the renderer is idle, by which time they have been released. A
 * probe stands in for the parallel-for service, so the tests can tell whether jobs went through
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/krx/KrxRenderer.h"
#include "krx/renderer/BatchDestroy.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/resources/ResourceContext.h"

namespace {

// Counts the calls of the parallel-for service by standing in for it.
struct KrxParallelProbe {
    // Holds the real service, to which the probe forwards each call. It is static because an
    // interface table takes a plain function pointer.
    static inline IKRXParallel original{};
    static inline std::vector<uint64_t> counts;
    static void parallelFor(const KRXParallelJob* job)
    {
        counts.push_back(job->count);
        original.parallelFor(job);
    }
};

class KrxRendererUtilsTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        KrxRendererTest::SetUp();
        IKRXParallel* parallel = nullptr;
        krxRequest(manager, "IKRXParallel", sizeof(IKRXParallel), &parallel);
        // Copied by value before the probe takes over the name, so that the real function stays
        // reachable for forwarding and for TearDown.
        KrxParallelProbe::original = *parallel;
        KrxParallelProbe::counts.clear();
        const IKRXParallel probe{KrxParallelProbe::parallelFor};
        // In place before the two modules are loaded, so whenever they request the service they
        // get the probe.
        manager->registerInterface("IKRXParallel", sizeof probe, &probe);
        krxRendererUtilsModuleEntry(manager, 0);
        krxBatchDestroyModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRendererUtils", sizeof(IKRXRendererUtils), &utils);
        krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &batch);
        krxRequest(manager, "IKRXResourceContextHelper", sizeof(IKRXResourceContextHelper), &helper);
        renderer->registerDevice(0, &device.device);
    }
    void TearDown() override
    {
        // The modules go in the reverse order of loading, and the real service is put back only
        // after both of them are gone.
        krxBatchDestroyModuleEntry(manager, 1);
        krxRendererUtilsModuleEntry(manager, 1);
        manager->registerInterface("IKRXParallel", sizeof(IKRXParallel), &KrxParallelProbe::original);
        KrxRendererTest::TearDown();
    }
    int executions() const
    {
        int count = 0;
        for (const std::string& call : device.calls())
            count += call.rfind("execute", 0) == 0;
        return count;
    }

    IKRXRendererUtils* utils = nullptr;
    IKRXBatchDestroy* batch = nullptr;
    IKRXResourceContextHelper* helper = nullptr;
};

// What the jobs report, in the order they run.
std::vector<std::string> krxJobOrder;

void krxRunJob(void* argument)
{
    krxJobOrder.push_back(static_cast<const char*>(argument));
}

TEST_F(KrxRendererUtilsTest, PipelineBatchesRunParallelJobsBeforeSerialOnes)
{
    // The header comes first, so a pointer to it can stand for the whole record in a chain.
    struct Extension {
        KRXChainRecord header;
        uint64_t words[2];
    };
    static Extension extension{{6, nullptr}, {1, 2}};
    // The device appends jobs through each creation's deferred-job record, and checks that the
    // description's own chain follows the record.
    std::vector<uint32_t> chainedTypes;
    device.onExecuteContexts = [&](uint32_t count, KRXResourceContext* const* contexts) {
        helper->forEachListItem(count, contexts, KRX_LIST_CREATE_PIPELINE, 1, &chainedTypes,
                                [](void* user, const void* item, uint32_t, uint32_t) {
                                    auto* types = static_cast<std::vector<uint32_t>*>(user);
                                    auto* record = reinterpret_cast<const KRXDeferredJobRecord*>(
                                        static_cast<const KRXPipelineDesc*>(item)->chain);
                                    types->push_back(record->type);
                                    types->push_back(record->next ? record->next->type : 0);
                                    // The labels are static because the jobs run after this
                                    // callback has returned and still read them then.
                                    static char p1[] = "parallel 1", p2[] = "parallel 2", s1[] = "serial 1";
                                    const KRXJob serial[] = {{s1, krxRunJob}};
                                    record->appendSerialJobs(record->jobLists, 1, serial);
                                    const KRXJob parallel[] = {{p1, krxRunJob}, {p2, krxRunJob}};
                                    record->appendParallelJobs(record->jobLists, 2, parallel);
                                    // Each creation adds two parallel jobs to a list shared by the
                                    // batch, so the count is 2 after the first and 4 after the
                                    // second.
                                    EXPECT_EQ(record->getParallelJobs(record->jobLists)->count % 2, 0u);
                                });
    };

    struct Case {
        uint32_t parallelFlag;
        std::vector<uint64_t> parallelForCalls;
    };
    // With the flag set, two pipelines with two parallel jobs each make a single parallel-for call
    // over 4 jobs. Without it the service is not called at all, yet the jobs run in the same
    // order.
    for (const Case& c : {Case{1, {4}}, Case{0, {}}}) {
        SCOPED_TRACE(c.parallelFlag);
        krxJobOrder.clear();
        chainedTypes.clear();
        KrxParallelProbe::counts.clear();
        KRXPipelineDesc descriptions[2] = {};
        // Only the second description has a chain of its own. The device should therefore see the
        // job record followed by nothing for the first, and by type 6 for the second.
        descriptions[1].chain = &extension.header;
        uint32_t handles[2] = {};
        EXPECT_EQ(utils->createPipelines(2, descriptions, c.parallelFlag, handles), 0);
        EXPECT_NE(handles[0], 0u);
        EXPECT_NE(handles[1], 0u);
        EXPECT_NE(handles[0], handles[1]);
        EXPECT_EQ(chainedTypes, (std::vector<uint32_t>{KRX_CHAIN_DEFERRED_JOBS, 0, KRX_CHAIN_DEFERRED_JOBS, 6}));
        // The parallel jobs of the whole batch come before its first serial job; they are not
        // grouped by pipeline.
        EXPECT_EQ(krxJobOrder, (std::vector<std::string>{"parallel 1", "parallel 2", "parallel 1", "parallel 2",
                                                         "serial 1", "serial 1"}));
        EXPECT_EQ(KrxParallelProbe::counts, c.parallelForCalls);
    }
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    device.onExecuteContexts = nullptr;
}

TEST_F(KrxRendererUtilsTest, EmptyPipelineBatchStillSubmitsAContext)
{
    EXPECT_EQ(utils->createPipelines(0, nullptr, 1, nullptr), 0);
    ASSERT_EQ(executions(), 1);
    for (const std::string& call : device.calls()) {
        if (call.rfind("execute", 0) == 0) {
            EXPECT_NE(call.find("lists 0 contexts 1"), std::string::npos) << call;
        }
    }
}

TEST_F(KrxRendererUtilsTest, PipelineBatchWithoutRoomCreatesNothingAndSaysSo)
{
    struct Case {
        const char* what;
        uint32_t count;
        bool withoutContexts;
        const char* message;
    };
    const Case cases[] = {
        {"no resource context", 3, true, "Unable to create 3 pipelines: no resource context"},
    };
    const IKRXRenderer original = *renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withoutContexts) {
            // Just one function of the table is replaced, so the failure can come from nothing but
            // the missing contexts.
            IKRXRenderer empty = original;
            empty.acquireResourceContexts = [](uint32_t count, KRXResourceContext** out) {
                std::fill(out, out + count, nullptr);
            };
            manager->registerInterface("IKRXRenderer", sizeof empty, &empty);
        }
        std::vector<KRXPipelineDesc> descriptions(c.count);
        // Filled with a non-zero value, so the zeros counted below must have been written by the
        // failed call.
        std::vector<uint32_t> handles(c.count, 0xFFFFFFFFu);
        sink.messages.clear();
        EXPECT_EQ(utils->createPipelines(c.count, descriptions.data(), 0, handles.data()), -3);
        // The real table is put back at once, because the batch after the loop needs it.
        manager->registerInterface("IKRXRenderer", sizeof original, &original);
        EXPECT_EQ(std::count(handles.begin(), handles.end(), 0u), static_cast<long>(c.count));
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].category, "Renderer");
        EXPECT_EQ(sink.messages[0].level, 1u);
        EXPECT_EQ(sink.messages[0].text, c.message);
    }
    // The context of the failed batch went back: a later batch still works.
    uint32_t handle = 0;
    KRXPipelineDesc description{};
    EXPECT_EQ(utils->createPipelines(1, &description, 0, &handle), 0);
    EXPECT_NE(handle, 0u);
}

TEST_F(KrxRendererUtilsTest, BatchDestroyCollectsInOnePendingContext)
{
    IKRXLayeredResourceTable* layered = nullptr;
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layered);
    layered->registerLayer(0, 0, nullptr); // handles of no layer are never released
    const uint32_t texture = layered->allocateHandle(KRX_LAYERED_TEXTURE, 1);
    const uint32_t buffer = layered->allocateHandle(KRX_LAYERED_BUFFER, 1);
    const uint32_t sampler = layered->allocateHandle(KRX_LAYERED_SAMPLER, 1);

    std::vector<std::vector<uint32_t>> submitted; // per execution: contexts, then buffer, texture, sampler counts
    device.onExecuteContexts = [&](uint32_t count, KRXResourceContext* const* contexts) {
        submitted.push_back({count, helper->countListItems(count, contexts, KRX_LIST_DESTROY_BUFFER),
                             helper->countListItems(count, contexts, KRX_LIST_DESTROY_TEXTURE),
                             helper->countListItems(count, contexts, KRX_LIST_DESTROY_SAMPLER)});
    };
    batch->destroyTexture(texture);
    batch->destroyBuffer(buffer);
    // Recording two destructions submits nothing; the work starts with the flush.
    EXPECT_EQ(executions(), 0);
    batch->flush();
    batch->destroyBuffer(0); // names nothing: takes no context
    batch->flush(); // nothing pending: no submission
    batch->destroySampler(sampler);
    batch->flush();
    device.onExecuteContexts = nullptr;

    // The first flush sends one context with a buffer and a texture, the second one context with a
    // sampler. The zero handle and the empty flush between them leave no entry.
    EXPECT_EQ(submitted, (std::vector<std::vector<uint32_t>>{{1, 1, 1, 0}, {1, 0, 0, 1}}));
    // Execution alone is not enough for the checks below: the handles are released only once their
    // submission has finished.
    renderer->waitIdle();
    EXPECT_FALSE(layered->isHandleValid(texture, KRX_LAYERED_TEXTURE, 0));
    EXPECT_EQ(layered->getLastAccessTime(buffer, KRX_LAYERED_BUFFER), ~0ull); // released
}

TEST_F(KrxRendererUtilsTest, EveryBatchDestroyEntryRecordsInItsOwnList)
{
    IKRXLayeredResourceTable* layered = nullptr;
    krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layered);
    layered->registerLayer(0, 0, nullptr);
    struct Case {
        void (*destroy)(uint32_t handle);
        uint32_t type;
        uint32_t list;
    };
    const Case cases[] = {
        {batch->destroyBuffer, KRX_LAYERED_BUFFER, KRX_LIST_DESTROY_BUFFER},
        {batch->destroyTexture, KRX_LAYERED_TEXTURE, KRX_LIST_DESTROY_TEXTURE},
        {batch->destroySampler, KRX_LAYERED_SAMPLER, KRX_LIST_DESTROY_SAMPLER},
        {batch->destroyResourceListLayout, KRX_LAYERED_RESOURCE_LIST_LAYOUT, KRX_LIST_DESTROY_RESOURCE_LIST_LAYOUT},
        {batch->destroyResourceList, KRX_LAYERED_RESOURCE_LIST, KRX_LIST_DESTROY_RESOURCE_LIST},
        {batch->destroyPipeline, KRX_LAYERED_PIPELINE, KRX_LIST_DESTROY_PIPELINE},
        {batch->destroySemaphore, KRX_LAYERED_SEMAPHORE, KRX_LIST_DESTROY_SEMAPHORE},
        {batch->destroyInputAssembly, KRX_LAYERED_INPUT_ASSEMBLY, KRX_LIST_DESTROY_INPUT_ASSEMBLY},
        {batch->destroyAccelerationStructure, KRX_LAYERED_ACCELERATION_STRUCTURE,
         KRX_LIST_DESTROY_ACCELERATION_STRUCTURE},
        {batch->destroyShaderBindingTable, KRX_LAYERED_SHADER_BINDING_TABLE, KRX_LIST_DESTROY_SHADER_BINDING_TABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const uint32_t handle = layered->allocateHandle(c.type, 1);
        std::vector<uint32_t> destroyed; // the handles of every destruction list, list by list
        device.onExecuteContexts = [&](uint32_t count, KRXResourceContext* const* contexts) {
            // Walks the list numbers from the buffer list to the shader binding table list, so
            // each list recorded here must lie in that range. One count is stored for each.
            for (uint32_t list = KRX_LIST_DESTROY_BUFFER; list <= KRX_LIST_DESTROY_SHADER_BINDING_TABLE; ++list)
                destroyed.push_back(helper->countListItems(count, contexts, list));
        };
        c.destroy(handle);
        batch->flush();
        device.onExecuteContexts = nullptr;
        std::vector<uint32_t> expected(KRX_LIST_DESTROY_SHADER_BINDING_TABLE - KRX_LIST_DESTROY_BUFFER + 1, 0);
        // The position is the distance from the buffer list, so the buffer case expects its 1 at
        // index 0. All other counts must stay 0, which catches an entry that records in a
        // neighbour's list.
        expected[c.list - KRX_LIST_DESTROY_BUFFER] = 1;
        EXPECT_EQ(destroyed, expected);
        renderer->waitIdle();
        EXPECT_EQ(layered->getLastAccessTime(handle, c.type), ~0ull); // released
    }
}

} // namespace
