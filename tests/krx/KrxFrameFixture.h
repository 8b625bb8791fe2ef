/*
 * Runs render graphs through the real graph module and turns what they recorded back into values a
 * test can compare. Executing fills a new push context and leaves it unsubmitted, so the readers
 * can walk its command list and its resource context during the test body. TearDown submits each
 * stored push context, waits for the renderer and unloads the modules, and only then lets the base
 * fixture take down the services beneath them.
 */
#pragma once
// The state fixture plus the render camera, push context and render graph modules, with helpers
// that execute a graph into a fresh push context and decode the commands it recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KrxStateFixture.h"
#include "krx/frames/PushContext.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderGraph.h"

class KrxFrameTest : public KrxStateTest {
protected:
    void SetUp() override
    {
        KrxStateTest::SetUp();
        const KRXLayerParam textures[] = {{KRX_LAYERED_TEXTURE, 16}};
        layered->registerLayer(1, 1, textures);
        for (KRXModuleEntry entry : frameModules)
            entry(manager, 0);
        krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &rg);
        krxRequest(manager, "IKRXPushContext", sizeof(IKRXPushContext), &pushes);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
    }
    void TearDown() override
    {
        // The context and the list are reached through the push context, so both are fetched and
        // submitted before it is destroyed. A test that submits or destroys an executed push
        // context itself must also remove it from this vector, or the loop does so a second time.
        for (KRXPushContext* push : executed) {
            KRXResourceContext* context = push->getResourceContext(push);
            KRXCommandList* list = push->getCommandList(push);
            renderer->submit(1, &context, 1, &list);
            pushes->destroyPushContext(push);
        }
        renderer->waitIdle();
        for (auto it = frameModules.rbegin(); it != frameModules.rend(); ++it)
            (*it)(manager, 1);
        layered->unregisterLayer(1);
        KrxStateTest::TearDown();
    }

    // Executes into a new push context, kept until the test ends.
    KRXPushContext* execute(KRXRenderGraph* graph)
    {
        KRXPushContext* push = pushes->createPushContext();
        rg->execute(graph, push);
        executed.push_back(push);
        return push;
    }
    // The payload pointer is borrowed from the command list, so a Command is good only while that
    // list keeps its records.
    struct Command {
        uint64_t key;
        uint32_t type;
        const void* payload;
    };
    static std::vector<Command> commandsOf(KRXPushContext* push)
    {
        const KRXCommandListContext& context = push->getCommandList(push)->context;
        std::vector<Command> all;
        // Commands come out in storage order, not sorted by key. With chunk counts 3 and 2 the
        // result has five entries, and index 3 is the first record of the second chunk.
        for (uint32_t c = 0; c < context.chunkCount; ++c)
            for (uint32_t i = 0; i < context.chunks[c].count; ++i) {
                const KRXCommandRecord& record = context.chunks[c].records[i];
                all.push_back({record.sortKey, record.type, record.payload});
            }
        return all;
    }
    // Payload must be the struct that commands of this type carry, because the cast is unchecked.
    // The structs are copied out, and a type that was not recorded gives an empty vector.
    template <typename Payload>
    static std::vector<Payload> payloadsOf(KRXPushContext* push, uint32_t type)
    {
        std::vector<Payload> payloads;
        for (const Command& command : commandsOf(push))
            if (command.type == type)
                payloads.push_back(*static_cast<const Payload*>(command.payload));
        return payloads;
    }
    static std::vector<KRXTextureBarrier> textureBarriers(KRXPushContext* push)
    {
        return payloadsOf<KRXTextureBarrier>(push, 20);
    }
    static std::vector<KRXBufferBarrier> bufferBarriers(KRXPushContext* push)
    {
        return payloadsOf<KRXBufferBarrier>(push, 19);
    }
    std::vector<Item> itemsOf(KRXPushContext* push, uint32_t list) const
    {
        std::vector<Item> seen;
        KRXResourceContext* context = push->getResourceContext(push);
        helper->forEachListItem(1, &context, list, ~0u, &seen, [](void* user, const void* item, uint32_t handle, uint32_t) {
            static_cast<std::vector<Item>*>(user)->push_back({item, handle});
        });
        return seen;
    }
    std::vector<uint32_t> handlesOf(KRXPushContext* push, uint32_t list) const
    {
        std::vector<uint32_t> handles;
        for (const Item& item : itemsOf(push, list))
            handles.push_back(item.handle);
        return handles;
    }
    // Mips come before layers: sized(64, 32, 3) describes three mips and one layer. Fields not set
    // here stay zero.
    static KRXGraphTextureDesc sized(uint32_t width, uint32_t height, uint32_t mips = 1, uint32_t layers = 1)
    {
        KRXGraphTextureDesc desc{};
        desc.width = width;
        desc.height = height;
        desc.arraySize = layers;
        desc.mipCount = mips;
        desc.sampleCount = 1;
        desc.format = 2;
        return desc;
    }

    // Loaded front to back and unloaded back to front, so a module added here must follow the ones
    // it depends on.
    std::vector<KRXModuleEntry> frameModules = {krxRenderCameraModuleEntry, krxPushContextModuleEntry,
                                                krxRenderGraphModuleEntry};
    IKRXRenderGraph* rg = nullptr;
    IKRXPushContext* pushes = nullptr;
    IKRXRenderCamera* cameras = nullptr;
    std::vector<KRXPushContext*> executed;
};
