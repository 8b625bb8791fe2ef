/*
 * Wraps the numbered operation tables of resource contexts and command lists in short typed calls,
 * so a test reads as create, record, submit, check. Resources are made on what context() returns
 * and work is recorded on what list() returns; both are remembered until submit() hands them over
 * together and waits. Readback handles are taken while recording and are passed to result() only
 * after submit(). Shader code compiled on the way to a pipeline is kept by the fixture until
 * TearDown.
 */
#pragma once
// Real work on Mesa's software device through the renderer: resource contexts and command lists
// per frame, buffer and texture creation, readbacks, render passes, pipelines from shader files
// and draws, for the lavapipe test files that record and submit work.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "krx/renderer/BatchDestroy.h"
#include "krx/renderer/CommandList.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/Renderer.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/states/StateContext.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "krx/vulkan/VulkanBackend.h"
#include "tests/krx/KrxTestEffect.h"
#include "tests/krx/vulkan/LavapipeFixture.h"

// getReadbackResult fills this through its address, so the order and width of the fields must
// match what the renderer writes. result() takes values[0] as the byte count.
struct ReadbackInfo {
    void* mapped;
    uint64_t values[2];
    uint32_t deviceIndex;
};

// Table slots are plain numbers paired by hand with a function type, so a change to either table
// has to be carried into these helpers.
class DeviceWorkLavapipeTest : public LavapipeDeviceTest {
protected:
    void SetUp() override
    {
        // The base goes first because the compiler module registers with the manager, and the
        // interface can be requested only after module entry has run with 0.
        LavapipeDeviceTest::SetUp();
        krxShaderCompilerModuleEntry(manager, 0);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
        createRegisteredDevice();
    }
    void TearDown() override
    {
        // Blobs came from memory->heap through compile, so they go back to it before the base
        // class is torn down. The rest undoes SetUp in reverse: device, compiler module, base.
        for (KRXShaderBlob& blob : blobs)
            memory->heap->release(memory->heap->userData, blob.data);
        releaseDevice();
        krxShaderCompilerModuleEntry(manager, 1);
        LavapipeDeviceTest::TearDown();
    }

    KRXResourceContext* context()
    {
        KRXResourceContext* c = nullptr;
        renderer->acquireResourceContexts(1, &c);
        // Remembered so that submit() passes it on without the test listing it; contexts are
        // submitted in the order they were acquired.
        contexts.push_back(c);
        return c;
    }
    KRXCommandList* list()
    {
        KRXCommandList* l = nullptr;
        renderer->acquireCommandLists(1, &l);
        lists.push_back(l);
        return l;
    }
    // The cast checks nothing: Fn must be the signature stored at that slot, as with CreateBuffer
    // at 5 or CreateTexture at 8.
    template <typename Fn>
    static Fn op(KRXResourceContext* c, uint32_t slot)
    {
        return reinterpret_cast<Fn>(c->operations[slot]);
    }
    static KRXResourceContextState* state(KRXResourceContext* c)
    {
        return static_cast<KRXResourceContextState*>(c->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    static KRXCommandListContext* recording(KRXCommandList* l)
    {
        return static_cast<KRXCommandListContext*>(l->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    }
    // Appends a fixed-size command and returns its payload for the caller to fill. The payload is
    // zeroed first, so a test sets just the fields it cares about; Payload must be the type that
    // the slot expects, since its size decides how much is cleared.
    template <typename Payload>
    static Payload* record(KRXCommandList* l, uint32_t slot, uint64_t key = 0)
    {
        auto* payload = static_cast<Payload*>(reinterpret_cast<KRXCommandRecordFn>(l->operations[slot])(recording(l), key));
        std::memset(static_cast<void*>(payload), 0, sizeof(Payload));
        return payload;
    }

    uint32_t createBuffer(KRXResourceContext* c, uint32_t usage, uint64_t size, const void* data = nullptr)
    {
        // Lives on the stack and is linked into the description by address, so it has to stay in
        // scope across the create call. Without data the link is null, and the buffer is created
        // with no initial contents.
        KRXVkInitialData initial{{0, nullptr}, data, size, 0x20000};
        KRXBufferDesc desc{usage, 0, size, data ? &initial.header : nullptr};
        uint32_t handle = 0;
        op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &desc, &handle);
        return handle;
    }
    // The description is taken by value because its chain is overwritten here: a chain set by the
    // caller is dropped, even when there is no data. Size and after count only when data is given.
    uint32_t createTexture(KRXResourceContext* c, KRXTextureDesc desc, const void* data = nullptr, uint64_t size = 0,
                           uint64_t after = 0x20000)
    {
        KRXVkInitialData initial{{0, nullptr}, data, size, after};
        desc.chain = data ? &initial.header : nullptr;
        uint32_t handle = 0;
        op<KRXResourceContextOps::CreateTexture>(c, 8)(state(c), &desc, &handle);
        return handle;
    }
    uint32_t readbackBuffer(KRXCommandList* l, uint32_t buffer, uint64_t offset, uint64_t size, uint64_t before)
    {
        // Local mirror of the command's argument block. The 4-byte handle is padded to 8, four
        // 64-bit fields bring it to 40, and the callback's 16 make the asserted 56.
        struct {
            // Passing before twice returns the buffer to the state it was in ahead of the copy, so
            // later commands can go on using that state.
            uint32_t buffer;
            uint64_t offset, size, before, after;
            KRXReadbackCallback callback;
        } desc{buffer, offset, size, before, before, {}};
        static_assert(sizeof desc == 56);
        return reinterpret_cast<KRXCommandReadbackFn>(l->operations[36])(recording(l), 100, &desc);
    }
    uint32_t readbackTexture(KRXCommandList* l, uint32_t texture, uint32_t width, uint32_t height, uint32_t layer,
                             uint32_t mip, uint64_t before)
    {
        // Nine 32-bit fields take 36 bytes, padded to 40; two states make 56 and the callback 72.
        // The region starts at the origin with depth 1, so one layer of one mip is read.
        struct {
            uint32_t texture, x, y, z, width, height, depth, layer, mip;
            uint64_t before, after;
            KRXReadbackCallback callback;
        } desc{texture, 0, 0, 0, width, height, 1, layer, mip, before, before, {}};
        static_assert(sizeof desc == 72);
        return reinterpret_cast<KRXCommandReadbackFn>(l->operations[37])(recording(l), 100, &desc);
    }
    void submit()
    {
        const KRXSubmissionTicket ticket = renderer->submit(uint32_t(contexts.size()), contexts.data(),
                                                            uint32_t(lists.size()), lists.data());
        // Waiting for completion here lets result() be called straight afterwards.
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
        // Pointers from context() and list() belong to the finished submission from here on;
        // acquire new ones for further work.
        contexts.clear();
        lists.clear();
    }
    // Gives an empty vector when there is no result, leaving second untouched and the handle
    // undisposed. On success the handle is used up, so call it once per readback.
    std::vector<uint8_t> result(uint32_t handle, uint64_t* second = nullptr)
    {
        ReadbackInfo info{};
        if (!renderer->getReadbackResult(handle, 0, &info))
            return {};
        // If the size is known but nothing is mapped, the vector keeps that size and holds zeros.
        std::vector<uint8_t> bytes(info.values[0]);
        if (info.mapped && !bytes.empty())
            std::memcpy(bytes.data(), info.mapped, bytes.size());
        if (second)
            *second = info.values[1];
        // Comes after the copy, because the mapped pointer belongs to the readback.
        renderer->disposeReadback(handle, 0);
        return bytes;
    }
    // Counts exact matches of the whole text, not substrings; each comparison adds 0 or 1.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.text == text;
        return n;
    }
    // Compiles a GLSL file with entry point main and returns code owned by the fixture, valid
    // until TearDown. VORNIK_TEST_DATA_DIR must be set, as the path is built directly from it.
    const void* shader(const std::string& file, uint32_t stage, uint64_t* size)
    {
        std::ifstream in(std::string(std::getenv("VORNIK_TEST_DATA_DIR")) + "/krx/shaders/" + file);
        std::stringstream text;
        text << in.rdbuf();
        sources.push_back(text.str());
        const std::string& source = sources.back();
        KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", file.c_str(), stage,
                                      KRXShaderSource_GLSL, 0, nullptr, nullptr};
        KRXShaderBlob blob{};
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void;
        // after a failure the helper carries on with whatever the blob holds.
        EXPECT_EQ(compiler->compile(&request, 0, memory->heap, &blob), 0u) << file;
        blobs.push_back(blob);
        *size = blob.size;
        return blob.data;
    }

    uint32_t listLayout(KRXResourceContext* c, std::initializer_list<KRXResourceLayoutParam> params)
    {
        const std::vector<KRXResourceLayoutParam> copy(params);
        const KRXResourceListLayoutDesc desc{copy.data(), uint32_t(copy.size())};
        uint32_t layout = 0;
        op<KRXResourceContextOps::CreateResourceListLayout>(c, 15)(state(c), &desc, &layout);
        return layout;
    }
    // A resource list of the layout; with a buffer, bound at key 0x51 over the range.
    uint32_t resourceList(KRXResourceContext* c, uint32_t layout, uint32_t buffer = 0, uint64_t offset = 0,
                          uint64_t size = 0)
    {
        const KRXResourceListDesc desc{layout, nullptr};
        uint32_t handle = 0;
        op<KRXResourceContextOps::CreateResourceList>(c, 13)(state(c), &desc, &handle);
        if (buffer) {
            const KRXBufferBinding binding{0x51, 0, buffer, {offset, size, 0, 0}};
            const KRXResourceListUpdate update{1, 0, 0, 0, &binding, nullptr, nullptr, nullptr};
            op<KRXResourceContextOps::UpdateResourceList>(c, 28)(state(c), handle, &update);
        }
        return handle;
    }
    // The layout of one storage buffer at binding 0 under key 0x51, for the compute stage.
    uint32_t storageLayout(KRXResourceContext* c) { return listLayout(c, {{0x51, 7, 1, 0, 0x20}}); }
    uint32_t computePipeline(KRXResourceContext* c, const std::string& file, std::vector<KRXShaderInput> inputs,
                             std::vector<KRXPipelineEntry16> pushRanges = {}, uint64_t specializationMask = 0,
                             uint64_t specializationValues = 0)
    {
        uint64_t size = 0;
        const void* code = shader(file, 0x20, &size);
        // Stage 0x20 is the value given to shader() and used in storageLayout, so the three have
        // to agree.
        const KRXPipelineStage stage{0x20, 0, size, code, specializationMask, specializationValues, {}};
        const KRXPipelineDesc desc{2, 1, &stage, 0, nullptr, uint32_t(pushRanges.size()), pushRanges.data(),
                                   uint32_t(inputs.size()), inputs.data(), nullptr};
        uint32_t pipeline = 0;
        op<KRXResourceContextOps::CreatePipelineWithChain>(c, 45)(state(c), &desc, &pipeline);
        return pipeline;
    }
    // A zero-filled header of a draw or dispatch (slot 5 draw, 6 indexed draw, 7 dispatch) with
    // its bindings and constants.
    static uint32_t* pipelineCommand(KRXCommandList* l, uint32_t slot, uint64_t key,
                                     const std::vector<uint32_t>& bindings = {}, const void* constants = nullptr,
                                     uint32_t constantBytes = 0)
    {
        // Any slot other than 5 or 6 is given the 20-byte dispatch header.
        const size_t header = slot == 5 ? 32 : slot == 6 ? 36 : 20;
        void* entries = nullptr;
        void* constantArea = nullptr;
        const uint32_t count = uint32_t(bindings.size() / 3);
        auto* payload = static_cast<uint32_t*>(reinterpret_cast<KRXCommandRecordVariableFn>(l->operations[slot])(
            recording(l), key, count, constantBytes, &entries, &constantArea));
        // The last word of the header is left as the record call returned it. For a dispatch this
        // clears 16 of 20 bytes, words 0 to 3, which are the ones dispatch() then fills.
        std::memset(payload, 0, header - 4);
        if (count)
            std::memcpy(entries, bindings.data(), 12ull * count);
        if (constantBytes)
            std::memcpy(constantArea, constants, constantBytes);
        return payload;
    }
    static void dispatch(KRXCommandList* l, uint64_t key, uint32_t pipeline, uint32_t groups,
                         const std::vector<uint32_t>& bindings, const void* constants = nullptr,
                         uint32_t constantBytes = 0)
    {
        uint32_t* header = pipelineCommand(l, 7, key, bindings, constants, constantBytes);
        header[0] = pipeline;
        header[1] = groups;
        // Groups spread along the first dimension only, so 4 means 4 x 1 x 1.
        header[2] = header[3] = 1;
    }
    static void draw(KRXCommandList* l, uint64_t key, uint32_t pipeline, uint32_t vertices, uint32_t renderStates = 0)
    {
        uint32_t* header = pipelineCommand(l, 5, key);
        header[0] = pipeline;
        header[1] = renderStates;
        // Words 2, 5 and 6 are not set here and keep the zeros from pipelineCommand.
        header[3] = vertices;
        header[4] = 1;
    }
    void expectNoErrors() const
    {
        // Lower levels are more severe, so errors and anything graver fail while warnings pass. It
        // sees only messages logged so far, so call it after the work it should cover.
        for (const auto& message : sink.messages)
            EXPECT_GT(message.level, KRX_LOG_ERROR) << message.text;
    }

    // A graphics pipeline of two stages, cull mode none, triangle lists.
    uint32_t graphicsPipeline(KRXResourceContext* c, const std::string& vertexFile, const std::string& fragmentFile)
    {
        uint64_t vertexSize = 0, fragmentSize = 0;
        const void* vertex = shader(vertexFile, 0x1, &vertexSize);
        const void* fragment = shader(fragmentFile, 0x10, &fragmentSize);
        const KRXPipelineStage stages[2] = {{0x1, 0, vertexSize, vertex, 0, 0, {}}, {0x10, 0, fragmentSize, fragment, 0, 0, {}}};
        // Cull mode (uid 4) none, topology (uid 0) triangle list.
        const uint64_t renderStates[2] = {4, 3ull << 32};
        const KRXPipelineWordArray states{renderStates, 2};
        const KRXPipelineDesc desc{0, 2, stages, 1, &states, 0, nullptr, 0, nullptr, nullptr};
        uint32_t pipeline = 0;
        op<KRXResourceContextOps::CreatePipelineWithChain>(c, 45)(state(c), &desc, &pipeline);
        return pipeline;
    }
    // A render pass over one colour target, cleared to zero and stored, left as a copy source.
    static void beginPass(KRXCommandList* l, uint32_t target, uint64_t key)
    {
        // The clear value is never written: it is zero because record() zeroes the payload.
        auto* pass = record<KRXVkRenderPassDesc>(l, 23, key);
        pass->colourCount = 1;
        pass->slots[0].texture = target;
        pass->slots[0].view = {0, 1, 0, 0, 1, 0, 1};
        pass->slots[0].flags = 0x1 | 0x4;
        pass->slots[0].before = 0x1;
        // A readbackTexture that follows this pass should give the same 0x20000 as its before
        // state.
        pass->slots[0].after = 0x20000;
    }

    IKRXShaderCompiler2* compiler = nullptr;
    // Acquired but not yet submitted; emptied by submit(), as is lists.
    std::vector<KRXResourceContext*> contexts;
    std::vector<KRXCommandList*> lists;
    // One per shader() call, owning the code that pipelines are created from.
    std::vector<KRXShaderBlob> blobs;
    std::vector<std::string> sources;
};

// Use it directly in a test body: GTEST_SKIP returns from the enclosing function only, so inside a
// helper the test would carry on without a device. The do-while makes it a single statement that
// is fine under an unbraced if.
#define KRX_REQUIRE_DEVICE()                                                                                    \
    do {                                                                                                        \
        if (!device)                                                                                            \
            GTEST_SKIP() << skipReason();                                                                       \
    } while (0)
