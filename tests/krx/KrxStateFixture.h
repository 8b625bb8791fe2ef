/*
 * Prepares what a state context test records into, and takes it down in an order that keeps each
 * service loaded while something still uses it. SetUp registers the resource layer and the device
 * before it loads the modules, then fetches their interfaces and acquires the resource context and
 * command list. Tests record into those two and inspect them with the read-back helpers, which
 * only copy entries out. TearDown submits both, so inspection belongs in the test body.
 */
#pragma once
// The renderer with a recording fake device at slot 0, the batch-destroy, state and render
// pipeline modules, one resource context and one command list to record into, and a test effect
// that answers every variant with a pipeline made from one description. Helpers read back what
// the resource context and the command list received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KrxRenderer.h"
#include "KrxTestEffect.h"
#include "krx/renderer/BatchDestroy.h"
#include "krx/renderer/CommandList.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/states/StateContext.h"

// What the tests' constant semantics write: one float repeated over the constant.
inline void krxFillFloats(void* data, uint32_t totalSize, float value)
{
    // Only whole floats are written: a totalSize of 10 fills bytes 0 to 7 and leaves the last two
    // alone, and a size below 4 writes nothing. Copying bytewise means data needs no float
    // alignment.
    for (uint32_t i = 0; i + 4 <= totalSize; i += 4)
        std::memcpy(static_cast<char*>(data) + i, &value, 4);
}

class KrxStateTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        KrxRendererTest::SetUp();
        // Destructions are recorded for the layers their handles live in.
        krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layered);
        const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 16},
                                        {KRX_LAYERED_RESOURCE_LIST, 16},
                                        {KRX_LAYERED_INPUT_ASSEMBLY, 16}};
        layered->registerLayer(0, 3, params);
        renderer->registerDevice(0, &device.device);
        for (KRXModuleEntry entry : stateModules)
            entry(manager, 0);
        krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states);
        krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &pipelines);
        krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &configs);
        krxRequest(manager, "IKRXStateRegistry", sizeof(IKRXStateRegistry), &registry);
        krxRequest(manager, "IKRXResourceContextHelper", sizeof(IKRXResourceContextHelper), &helper);
        krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &batch);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        // The effect was constructed with a null table, so this must happen before a state context
        // asks it for a pipeline variant.
        effect.pipelines = pipelines;
        renderer->acquireResourceContexts(1, &resources);
        renderer->acquireCommandLists(1, &commands);
    }
    void TearDown() override
    {
        // Pipelines go first, while their module is still loaded. This also empties the effect's
        // array, so the second call from its destructor, which runs after the modules are gone,
        // finds nothing to destroy.
        effect.destroyPipelines();
        renderer->submit(1, &resources, 1, &commands);
        pipelines->reset();
        batch->flush();
        // The submission above and the flushed destructions come before this wait, so the renderer
        // works through them while the state modules are still loaded.
        renderer->waitIdle();
        for (auto it = stateModules.rbegin(); it != stateModules.rend(); ++it)
            (*it)(manager, 1);
        layered->unregisterLayer(0);
        KrxRendererTest::TearDown();
    }

    struct Item {
        const void* item;
        uint32_t handle;
    };
    std::vector<Item> items(uint32_t list) const
    {
        std::vector<Item> seen;
        KRXResourceContext* context = resources;
        // The callback is a plain function pointer and cannot capture, so the vector travels
        // through the user argument. The item pointers still refer to the context's own storage.
        helper->forEachListItem(1, &context, list, ~0u, &seen, [](void* user, const void* item, uint32_t handle, uint32_t) {
            static_cast<std::vector<Item>*>(user)->push_back({item, handle});
        });
        return seen;
    }
    size_t count(uint32_t list) const { return items(list).size(); }
    // The commands recorded so far, in order.
    std::vector<KRXCommandRecord> recorded(KRXCommandList* list = nullptr) const
    {
        // Without an argument this reads the fixture's own command list. Records are copied, but
        // their payload pointers still lead into the list.
        const KRXCommandListContext& context = (list ? list : commands)->context;
        std::vector<KRXCommandRecord> all;
        for (uint32_t c = 0; c < context.chunkCount; ++c)
            all.insert(all.end(), context.chunks[c].records, context.chunks[c].records + context.chunks[c].count);
        return all;
    }
    // Hides the one-argument overload of the renderer fixture, which a test must now call with its
    // class name. Unlike that one, it accepts a message of whatever level.
    bool logged(const std::string& category, const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.category == category && message.text == text;
        return n > 0;
    }
    // Counts exact text matches across categories and levels, for checks that a message appeared
    // once or not at all.
    int messages(const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.text == text;
        return n;
    }
    // Fn must be the exact function pointer type of the operation stored in that slot, since the
    // cast is unchecked and calling through another type is undefined.
    template <typename Fn>
    static Fn op(const KRXStateContextRecord* context, uint32_t slot)
    {
        return reinterpret_cast<Fn>(context->operations[slot]);
    }

    std::vector<KRXModuleEntry> stateModules = {krxBatchDestroyModuleEntry, krxStateModuleEntry,
                                                krxRenderPipelineModuleEntry};
    IKRXStateContext* states = nullptr;
    IKRXRenderPipeline* pipelines = nullptr;
    IKRXShaderConfig* configs = nullptr;
    IKRXStateRegistry* registry = nullptr;
    IKRXResourceContextHelper* helper = nullptr;
    IKRXBatchDestroy* batch = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXLayeredResourceTable* layered = nullptr;
    KRXResourceContext* resources = nullptr;
    KRXCommandList* commands = nullptr;
    KrxTestEffect effect{nullptr};
};
