/*
 * Tests resource contexts by calling operations from their slot table with the context's state,
 * then looking at what was recorded. Creations, destructions and updates go into per-kind lists,
 * which the helper walks and which the renderer hands to fake devices on submission. Recorded
 * items are emptied out by that submission, so tests read them before it or from inside a device's
 * execute hook. Many tests change the caller's data after the call to prove that the recording
 * holds its own copy. The last test turns to the renderer's layout cache, which involves no
 * context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxRenderer.h"
#include "krx/resources/LayeredResourceTable.h"
#include "krx/formats/PixelFormat.h"
#include "krx/resources/ResourceContext.h"
#include "krx/services/StretchyArray.h"

namespace {

namespace KrxContextOps = KRXResourceContextOps;

// Adds the helper interfaces and keeps track of acquired contexts, so that a test may stop at any
// point without leaving one behind.
class KrxResourceContextTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        KrxRendererTest::SetUp();
        krxRequest(manager, "IKRXResourceContextHelper", sizeof(IKRXResourceContextHelper), &helper);
        krxRequest(manager, "IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layered);
        krxRequest(manager, "IKRXChainUtils", sizeof(IKRXChainUtils), &chains);
    }
    // Each context acquired here has to be submitted exactly once, either through submitAndWait or
    // by TearDown, which is why it is remembered.
    KRXResourceContext* acquire()
    {
        KRXResourceContext* context = nullptr;
        renderer->acquireResourceContexts(1, &context);
        acquired.push_back(context);
        return context;
    }
    template <typename Fn>
    static Fn op(KRXResourceContext* context, uint32_t slot)
    {
        // The cast is unchecked, so slot number and function type must be changed together; a
        // mismatched pair still compiles.
        return reinterpret_cast<Fn>(context->operations[slot]);
    }
    static KRXResourceContextState* state(KRXResourceContext* context)
    {
        return static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    // One visited request. The item points into the context's recording and must not be used after
    // that context was submitted.
    struct Item {
        const void* item;
        uint32_t handle;
        uint32_t mask;
    };
    // Requests are visited when their own mask shares a bit with the one given. Even the default
    // of all bits therefore misses a request recorded with mask 0.
    std::vector<Item> items(KRXResourceContext* context, uint32_t list, uint32_t mask = ~0u)
    {
        std::vector<Item> seen;
        helper->forEachListItem(1, &context, list, mask, &seen,
                                [](void* user, const void* item, uint32_t handle, uint32_t itemMask) {
                                    static_cast<std::vector<Item>*>(user)->push_back({item, handle, itemMask});
                                });
        return seen;
    }
    void submitAndWait(KRXResourceContext* context)
    {
        renderer->submitAndWait(1, &context, 0, nullptr);
        // Forgets the context, so that TearDown does not submit it a second time.
        std::erase(acquired, context);
    }
    void TearDown() override
    {
        // Contexts a test leaves unsubmitted go back to their pool through one submission.
        if (!acquired.empty())
            renderer->submit(uint32_t(acquired.size()), acquired.data(), 0, nullptr);
        // A test may have switched completion off, so it is turned on for all three devices before
        // waiting for the renderer to become idle.
        for (KrxFakeDevice* each : {&device, &second, &silent})
            each->completeAll(true);
        renderer->waitIdle();
        KrxRendererTest::TearDown();
    }
    bool loggedAt(uint32_t level, const std::string& category, const std::string& text) const
    {
        for (const auto& message : sink.messages) {
            if (message.level == level && message.category == category && message.text == text)
                return true;
        }
        return false;
    }
    // Tests use the size as a mark by which they recognise the request later in the list.
    uint32_t createBuffer(KRXResourceContext* context, uint64_t size, KRXChainRecord* chain = nullptr)
    {
        const KRXBufferDesc desc{1, 2, size, chain};
        uint32_t handle = 0;
        op<KrxContextOps::CreateBuffer>(context, 5)(state(context), &desc, &handle);
        return handle;
    }

    IKRXResourceContextHelper* helper = nullptr;
    IKRXLayeredResourceTable* layered = nullptr;
    IKRXChainUtils* chains = nullptr;
    std::vector<KRXResourceContext*> acquired;
};

TEST_F(KrxResourceContextTest, CreationsFillBatchesThatAreWalkedOldestFirst)
{
    KRXResourceContext* first = acquire();
    KRXResourceContext* second = acquire();
    std::vector<uint32_t> handles;
    // A batch holds 64 requests, so 65 is the smallest number that needs a second one.
    for (uint64_t size = 1; size <= 65; ++size)
        handles.push_back(createBuffer(first, size));
    const uint32_t other = createBuffer(second, 1000);

    // The list points at its newest batch, which holds just the last buffer; the full one hangs
    // behind it. Walking in creation order means going to the oldest batch first and coming back
    // through the newer links.
    const KRXRequestBatch* head = state(first)->recording.lists[KRX_LIST_CREATE_BUFFER];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->count, 1u); // the 65th buffer opened a second batch
    ASSERT_NE(head->older, nullptr);
    EXPECT_EQ(head->older->count, 64u);
    EXPECT_EQ(head->older->newer, head);

    const auto seen = items(first, KRX_LIST_CREATE_BUFFER);
    ASSERT_EQ(seen.size(), 65u);
    for (uint32_t i = 0; i < 65; ++i) {
        EXPECT_EQ(seen[i].handle, handles[i]);
        EXPECT_EQ(static_cast<const KRXBufferDesc*>(seen[i].item)->size, i + 1u);
        EXPECT_EQ(seen[i].mask, 15u); // a fresh context creates for devices 0 to 3
    }
    KRXResourceContext* both[] = {first, second};
    EXPECT_EQ(helper->countListItems(2, both, KRX_LIST_CREATE_BUFFER), 66u);
    std::vector<uint32_t> walked;
    // Mask 1 shares device 0 with the requests' mask 15, so all 66 are visited. Contexts are
    // walked in array order, which puts the second context's only buffer last.
    helper->forEachListItem(2, both, KRX_LIST_CREATE_BUFFER, 1, &walked,
                            [](void* user, const void*, uint32_t handle, uint32_t) {
                                static_cast<std::vector<uint32_t>*>(user)->push_back(handle);
                            });
    ASSERT_EQ(walked.size(), 66u);
    EXPECT_EQ(walked.back(), other);
    EXPECT_TRUE(items(first, KRX_LIST_CREATE_BUFFER, 1u << 4).empty()); // no shared device bit
    EXPECT_EQ(helper->countListItems(2, both, KRX_LIST_CREATE_TEXTURE), 0u);
}

TEST_F(KrxResourceContextTest, DeviceMaskKeepsOnlyRegisteredDevices)
{
    renderer->registerDevice(0, &device.device);
    // Slot 1 is left empty on purpose, to show that the mask follows the occupied slots and not
    // the number of devices.
    renderer->registerDevice(2, &second.device);
    KRXResourceContext* context = acquire();
    EXPECT_EQ(state(context)->deviceMask, 15u);
    // Of the eight bits asked for only 0 and 2 have a device, so 0b101 is returned and applied to
    // later creations. The initial mask of 15 above was not narrowed this way.
    EXPECT_EQ(op<KrxContextOps::SetDeviceMask>(context, 1)(state(context), 0xFF), 0b101u);
    createBuffer(context, 4);
    EXPECT_EQ(items(context, KRX_LIST_CREATE_BUFFER).at(0).mask, 0b101u);
}

TEST_F(KrxResourceContextTest, DestroyedHandlesAreReleasedAfterTheDevicesExecuted)
{
    const KRXLayerParam params[] = {{KRX_LAYERED_BUFFER, 16}, {KRX_LAYERED_TEXTURE, 16}};
    // Only layer 0 is registered, so handles created under the context's device mask of 15 end up
    // with layer mask 1.
    layered->registerLayer(0, 2, params);
    renderer->registerDevice(0, &device.device);

    KRXResourceContext* creating = acquire();
    const uint32_t buffer = createBuffer(creating, 64);
    const KRXTextureDesc textureDesc{1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0, nullptr};
    uint32_t texture = 0;
    op<KrxContextOps::CreateTexture>(creating, 8)(state(creating), &textureDesc, &texture);
    submitAndWait(creating);
    EXPECT_TRUE(layered->isHandleValid(buffer, KRX_LAYERED_BUFFER, 0));

    KRXResourceContext* destroying = acquire();
    op<KrxContextOps::Destroy>(destroying, 10)(state(destroying), 0); // handle 0 records nothing
    EXPECT_EQ(helper->countListItems(1, &destroying, KRX_LIST_DESTROY_TEXTURE), 0u);
    op<KrxContextOps::Destroy>(destroying, 7)(state(destroying), buffer);
    op<KrxContextOps::Destroy>(destroying, 10)(state(destroying), texture);
    const auto recorded = items(destroying, KRX_LIST_DESTROY_BUFFER);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].handle, buffer);
    EXPECT_EQ(recorded[0].mask, 1u); // the handle's layer mask
    // A destruction is fully described by its handle, so there is no item to point at. Code that
    // walks this list must not dereference it.
    EXPECT_EQ(recorded[0].item, nullptr);

    bool validWhileExecuting = false;
    // Asks from inside the device's execution, the one moment that shows the handle outliving the
    // request to destroy it. Checking after the wait alone could not tell an early release from a
    // late one.
    device.onExecute = [&](uint32_t) { validWhileExecuting = layered->isHandleValid(buffer, KRX_LAYERED_BUFFER, 0); };
    submitAndWait(destroying);
    // The hook holds references to locals of this test and would otherwise run again for the next
    // submission, after the handle has gone.
    device.onExecute = nullptr;
    EXPECT_TRUE(validWhileExecuting);
    EXPECT_FALSE(layered->isHandleValid(buffer, KRX_LAYERED_BUFFER, 0));
    EXPECT_FALSE(layered->isHandleValid(texture, KRX_LAYERED_TEXTURE, 0));

    // A stale handle is recorded with layer mask 0 and releases nothing: the entry's new
    // owner keeps its handle.
    KRXResourceContext* reusing = acquire();
    uint32_t newTexture = 0;
    op<KrxContextOps::CreateTexture>(reusing, 8)(state(reusing), &textureDesc, &newTexture);
    // The low 24 bits are the entry index, so the new texture sits in the old one's entry and
    // differs in generation only. The test needs this reuse: without it the stale handle would
    // threaten nobody.
    EXPECT_EQ(newTexture & 0xFFFFFFu, texture & 0xFFFFFFu);
    op<KrxContextOps::Destroy>(reusing, 10)(state(reusing), texture);
    // Reads the batch directly because the items helper cannot show a request whose mask is 0.
    const KRXRequestBatch* stale = state(reusing)->recording.lists[KRX_LIST_DESTROY_TEXTURE];
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->count, 1u);
    EXPECT_EQ(stale->masks[0], 0u); // no walk with any mask visits it
    EXPECT_TRUE(items(reusing, KRX_LIST_DESTROY_TEXTURE).empty());
    EXPECT_TRUE(loggedAt(KRX_LOG_ERROR, "IKRXLayeredResourceTable", "Invalid handle"));
    submitAndWait(reusing);
    // Submitting the stale destruction must leave the new texture alone. Releasing by index
    // without comparing generations would fail here.
    EXPECT_TRUE(layered->isHandleValid(newTexture, KRX_LAYERED_TEXTURE, 0));
}

TEST_F(KrxResourceContextTest, RecordingIsClearedOnceTheDevicesHaveIt)
{
    device.completeAll(false); // the context stays out of its pool while we look at it
    renderer->registerDevice(0, &device.device);
    KRXResourceContext* context = acquire();
    createBuffer(context, 8);
    // A second kind of request next to the buffer, so that clearing is observed on more than one
    // list.
    const KRXTextureRegionRequest region{7, 0, 0, 0, {}};
    op<KrxContextOps::UpdateTextureRegion>(context, 27)(state(context), &region);
    uint32_t seenByDevice = 0;
    // Counts while the device executes: one buffer and one region give 2, which shows that the
    // lists are not emptied too early.
    device.onExecute = [&](uint32_t) {
        seenByDevice = helper->countListItems(1, &context, KRX_LIST_CREATE_BUFFER) +
                       helper->countListItems(1, &context, KRX_LIST_UPDATE_TEXTURE_REGION);
    };
    submitAndWait(context);
    device.onExecute = nullptr;
    EXPECT_EQ(seenByDevice, 2u);
    // Every list is checked, not just the two that were used. A list left over would be carried
    // out again when the context is reused.
    for (const KRXRequestBatch* list : state(context)->recording.lists)
        EXPECT_EQ(list, nullptr);
}

TEST_F(KrxResourceContextTest, UploadsGoThroughDeviceZero)
{
    // Taken while no device is registered. The upload then returns null and logs an error, so
    // callers must check the pointer before writing to it.
    KRXResourceContext* without = acquire();
    const KRXBufferDesc desc{0, 0, 100, nullptr};
    uint32_t handle = 0;
    EXPECT_EQ(op<KrxContextOps::CreateUploadBuffer>(without, 6)(state(without), &desc, nullptr, &handle), nullptr);
    EXPECT_TRUE(logged("Unable to allocate 100 bytes of upload memory: no device at slot 0"));

    renderer->registerDevice(0, &device.device);
    KRXResourceContext* context = acquire();
    // The header comes first, so its address is also that of the whole record, and the payload can
    // be found behind it from a chain pointer.
    struct {
        KRXChainRecord header;
        uint64_t payload[2];
    } extension{{12, nullptr}, {0x1111, 0x2222}};
    static char caller[] = "caller";
    const KRXBufferDesc withChain{0, 0, 100, &extension.header};
    void* pointer = op<KrxContextOps::CreateUploadBuffer>(context, 6)(state(context), &withChain, caller, &handle);
    ASSERT_NE(pointer, nullptr);
    EXPECT_NE(handle, 0u);
    uint64_t allocation = 0;
    EXPECT_NE(op<KrxContextOps::AllocateUpload>(context, 3)(state(context), 16, 4, &allocation), nullptr);
    // The attempt made without a device left no trace here, so exactly these two requests reached
    // the allocator.
    EXPECT_EQ(device.uploadSizes, (std::vector<uint64_t>{100, 16}));
    EXPECT_EQ(device.count("getUploadAllocator"), 1); // cached by the context

    // The context puts an upload record of its own in front of the caller's chain. The order is
    // the upload record, then the copy of record 12.
    const auto* item = static_cast<const KRXBufferDesc*>(items(context, KRX_LIST_CREATE_BUFFER).at(0).item);
    const auto* upload = reinterpret_cast<const KRXUploadRecord*>(item->chain);
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->type, KRX_CHAIN_UPLOAD);
    EXPECT_EQ(upload->allocation, 1u);
    EXPECT_EQ(upload->size, 100u);
    // This pointer is handed through unchanged and not copied, unlike the chain, so the caller
    // must keep what it points at alive.
    EXPECT_EQ(upload->callerPointer, caller);
    ASSERT_NE(upload->next, nullptr);
    EXPECT_NE(upload->next, &extension.header); // the caller's chain was copied
    EXPECT_EQ(upload->next->type, 12u);

    // Records the release instead of carrying it out. No resource handle belongs to it, so the
    // handle is 0 and the allocation number is stored as the item.
    op<KrxContextOps::ReleaseUpload>(context, 4)(state(context), allocation);
    const auto released = items(context, KRX_LIST_RELEASE_UPLOAD);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].handle, 0u);
    EXPECT_EQ(*static_cast<const uint64_t*>(released[0].item), allocation);
}

TEST_F(KrxResourceContextTest, TextureUploadSizes)
{
    renderer->registerDevice(0, &device.device);
    struct Case {
        const char* what;
        KRXTextureDesc desc;
        uint64_t bytes;
    };
    constexpr uint32_t rgba8 = KRX_FORMAT_R8G8B8A8_UNORM;
    constexpr uint32_t bc1 = KRX_FORMAT_DXBC1_RGBA_UNORM;
    // The expected sizes add up all levels, faces and layers. Each level halves width and height,
    // and depth too for a volume: 4x4x4 at 4 bytes is 256, then 2x2x2 gives 32, 288 in all. Block
    // formats round up, so 6x6 texels need 2x2 blocks of 8 bytes, which is 32.
    const Case cases[] = {
        {"cube 4x4, one level", {3, 4, 4, 1, 1, 1, 0, 1, rgba8, 0, nullptr}, 6 * 64},
        {"8x8 with 4 levels", {1, 8, 8, 1, 1, 4, 0, 1, rgba8, 0, nullptr}, 256 + 64 + 16 + 4},
        {"single-level flag wins", {1, 8, 8, 1, 1, 4, 1, 1, rgba8, 0, nullptr}, 256},
        {"3 layers", {1, 2, 2, 1, 3, 1, 0, 1, rgba8, 0, nullptr}, 3 * 16},
        {"volume 4x4x4, 2 levels", {2, 4, 4, 4, 1, 2, 0, 1, rgba8, 0, nullptr}, 256 + 2 * 2 * 2 * 4},
        {"4x4 blocks of 8 bytes, 6x6 texels", {1, 6, 6, 1, 1, 1, 0, 1, bc1, 0, nullptr}, 2 * 2 * 8},
        {"no levels", {1, 8, 8, 1, 1, 0, 0, 1, rgba8, 0, nullptr}, 0},
    };
    KRXResourceContext* context = acquire();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one device, so the sizes of the previous row have to go before the next
        // request.
        device.uploadSizes.clear();
        uint32_t handle = 0;
        op<KrxContextOps::CreateUploadTexture>(context, 9)(state(context), &c.desc, nullptr, &handle);
        // Also holds for the row without levels, where the allocator is still asked once, for 0
        // bytes.
        ASSERT_EQ(device.uploadSizes.size(), 1u);
        EXPECT_EQ(device.uploadSizes[0], c.bytes);
    }
}

TEST_F(KrxResourceContextTest, ChainCopiesKnownRecordsInOrder)
{
    struct Record48 {
        KRXChainRecord header;
        uint64_t words[4];
    };
    Record48 last{{1, nullptr}, {1, 2, 3, 4}};
    // Sits in the middle of the chain, so the test also shows that the walk goes on past a record
    // it cannot copy and reaches the one behind it.
    KRXChainRecord unknown{9, &last.header};
    struct {
        KRXChainRecord header;
        uint64_t word;
    } firstRecord{{12, &unknown}, 0xABCD};

    const KRXAllocator* heap = memory->heap;
    KRXChainRecord* copy = chains->copyChain(heap, &firstRecord.header);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &firstRecord.header);
    // The chain 12, 9, 1 becomes 12, 1 and ends in null, so the copy has no pointers back into the
    // original.
    EXPECT_EQ(copy->type, 12u);
    EXPECT_EQ(reinterpret_cast<decltype(firstRecord)*>(copy)->word, 0xABCDu);
    KRXChainRecord* second = copy->next; // the record of unknown size is left out
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type, 1u);
    EXPECT_EQ(reinterpret_cast<Record48*>(second)->words[3], 4u);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(firstRecord.header.next, &unknown); // the original is untouched
    // Each copied record is a heap block of its own, and the caller has to release them one by
    // one. The next pointer must be read before its record is released, as was done with second
    // above.
    heap->release(heap->userData, second);
    heap->release(heap->userData, copy);
    EXPECT_EQ(chains->copyChain(heap, nullptr), nullptr);
}

TEST_F(KrxResourceContextTest, PipelineCreationsCopyWhatTheyPointAt)
{
    KRXResourceContext* context = acquire();
    char blob[] = "spirv";
    const uint64_t words[] = {5, 6, 7};
    const KRXPipelineWordArray wordArrays[] = {{words, 3}};
    // The size of the array includes the terminator, so 6 bytes are copied and the copy can be
    // compared as a string.
    const KRXPipelineStageShort shortStage{0x20, 0, sizeof blob, blob};
    const KRXPipelineDescShort shortDesc{1, 1, &shortStage, 1, wordArrays, 0, nullptr, 0, nullptr};
    uint32_t handle = 0;
    op<KrxContextOps::CreatePipeline>(context, 19)(state(context), &shortDesc, &handle);
    EXPECT_NE(handle, 0u);
    // Changes the caller's bytes after the call. A recording that only kept the pointer would now
    // read "Xpirv".
    blob[0] = 'X';

    // The request was made with the short description but is recorded in the full form, so code
    // walking this list has one type to deal with. The chain, which the short form was not given,
    // is null.
    const auto* item = static_cast<const KRXPipelineDesc*>(items(context, KRX_LIST_CREATE_PIPELINE).at(0).item);
    ASSERT_EQ(item->stageCount, 1u);
    EXPECT_EQ(item->stages[0].stage, 0x20u);
    EXPECT_EQ(item->stages[0].byteCount, sizeof blob);
    EXPECT_STREQ(static_cast<const char*>(item->stages[0].bytes), "spirv");
    ASSERT_EQ(item->wordArrayCount, 1u);
    EXPECT_NE(item->wordArrays[0].words, words);
    EXPECT_EQ(item->wordArrays[0].words[2], 7u);
    EXPECT_EQ(item->chain, nullptr);
}

TEST_F(KrxResourceContextTest, RayTracingCreationsCopyTheirArraysAndInlineData)
{
    KRXResourceContext* context = acquire();
    KRXGeometryDesc geometry{};
    geometry.primitiveCount = 12;
    KRXInstanceDesc instance{};
    instance.blas = 5;
    const KRXAccelerationStructureDesc structure{1, 2, 1, &geometry, 1, &instance, nullptr};
    uint32_t handle = 0;
    reinterpret_cast<KRXResourceContextOps::CreateAccelerationStructure>(context->operations[23])(
        state(context), &structure, &handle);
    // Both source arrays are cleared after the call; the values 12 and 5 found below can only come
    // from copies.
    geometry.primitiveCount = 0;
    instance.blas = 0;
    const auto* copied = static_cast<const KRXAccelerationStructureDesc*>(
        items(context, KRX_LIST_CREATE_ACCELERATION_STRUCTURE).at(0).item);
    EXPECT_EQ(copied->level, 1u);
    EXPECT_EQ(copied->buildFlags, 2u);
    EXPECT_EQ(copied->geometries[0].primitiveCount, 12u);
    EXPECT_EQ(copied->instances[0].blas, 5u);

    // Inline data: growable arrays {capacity, count} before their first element.
    struct Counted {
        uint32_t capacity, count;
        uint8_t bytes[8];
    } bytes{16, 3, {1, 2, 3}};
    struct CountedPatches {
        uint32_t capacity, count;
        KRXBufferAddressPatch patches[1];
    } patches{1, 1, {{0, 9, 0x40}}};
    const KRXShaderRecordData data{patches.patches, bytes.bytes};
    // One pointer per miss record. Null is allowed and means a record without inline data, which
    // is kept as such and not skipped.
    const KRXShaderRecordData* perMiss[2] = {nullptr, &data};
    const KRXShaderBindingTableValues values{3, 0, 2, 0, 0, nullptr, perMiss, nullptr, nullptr};
    reinterpret_cast<KRXResourceContextOps::CreateShaderBindingTableFromValues>(context->operations[25])(
        state(context), &values, &handle);
    bytes.bytes[0] = 0xFF;
    patches.patches[0].buffer = 0;
    const auto* table = static_cast<const KRXShaderBindingTableDesc*>(
        items(context, KRX_LIST_CREATE_SHADER_BINDING_TABLE).at(0).item);
    EXPECT_EQ(table->pipeline, 3u);
    ASSERT_EQ(table->missCount, 2u);
    // The plain values are expanded to one record for each miss index, and the group number is
    // that index: 0 for the record without data, 1 for the one with it.
    EXPECT_EQ(table->missRecords[0].group, 0u);
    EXPECT_EQ(table->missRecords[0].data, nullptr);
    EXPECT_EQ(table->missRecords[1].group, 1u);
    const KRXShaderRecordData* copy = table->missRecords[1].data;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->bytes, bytes.bytes);
    // The copy must be a growable array as well, with its count in front. A bare copy of the three
    // bytes would leave the count unreadable.
    EXPECT_EQ(Zelk::KRX::stretchyCount(copy->bytes), 3u);
    EXPECT_EQ(copy->bytes[0], 1u);
    EXPECT_EQ(Zelk::KRX::stretchyCount(copy->patches), 1u);
    EXPECT_EQ(copy->patches[0].buffer, 9u);
}

TEST_F(KrxResourceContextTest, ResourceListLayoutsCopyTheirParams)
{
    KRXResourceContext* context = acquire();
    KRXResourceLayoutParam params[] = {{77, 6, 1, 0, 0x20}, {78, 2, 4, 1, 0x10}};
    const KRXResourceListLayoutDesc desc{params, 2};
    uint32_t handle = 0;
    op<KrxContextOps::CreateResourceListLayout>(context, 15)(state(context), &desc, &handle);
    // The caller's parameter is changed after the call, so the 78 found below must come from the
    // recording.
    params[1].uid = 0;
    const auto* item =
        static_cast<const KRXResourceListLayoutDesc*>(items(context, KRX_LIST_CREATE_RESOURCE_LIST_LAYOUT).at(0).item);
    EXPECT_EQ(item->paramCount, 2u);
    EXPECT_EQ(item->params[1].uid, 78u);

    // A layout without parameters is still recorded and gets a handle. The caller learns of it
    // from a warning, not from a failed call.
    const KRXResourceListLayoutDesc empty{nullptr, 0};
    uint32_t emptyHandle = 0;
    op<KrxContextOps::CreateResourceListLayout>(context, 15)(state(context), &empty, &emptyHandle);
    EXPECT_NE(emptyHandle, 0u);
    EXPECT_TRUE(loggedAt(KRX_LOG_WARNING, "Renderer",
                         "Creating a resource layout with no params (paramCount == 0) is undefined behaviour."));
}

TEST_F(KrxResourceContextTest, StreamsAlignTheirData)
{
    KRXResourceContext* context = acquire();
    // Starts as null and is passed by address: the first append creates the stream and later ones
    // extend it.
    void* stream = nullptr;
    auto appendData = op<KrxContextOps::AppendStreamData>(context, 36);
    auto appendEntry = op<KrxContextOps::AppendStreamEntry>(context, 37);
    appendData(state(context), &stream, "abc", 3, 1);
    ASSERT_NE(stream, nullptr);
    const uint32_t value = 0xDEADBEEF;
    // "abc" takes offsets 0 to 2, and alignment 4 moves the value to 4, leaving one byte of
    // padding. It ends at 8, where the first entry can start without any.
    appendData(state(context), &stream, &value, 4, 4);
    appendEntry(state(context), &stream, 9, 0x1234);
    for (int i = 0; i < 40; ++i) // grows the arrays several times
        appendEntry(state(context), &stream, 10 + i, i);

    // Fetched only after the last append, because growing the arrays may move them and leave
    // earlier pointers dangling.
    const auto* target = static_cast<const KRXStream*>(stream);
    const char* data = static_cast<const char*>(target->data);
    EXPECT_EQ(std::string(data, 3), "abc");
    uint32_t stored = 0;
    std::memcpy(&stored, data + 4, 4); // padded to 4
    EXPECT_EQ(stored, value);
    const auto* entries = static_cast<const KRXStreamEntry*>(target->entries);
    EXPECT_EQ(entries[0].offset, 8u); // the next 8-aligned offset
    EXPECT_EQ(entries[0].key, 9u);
    EXPECT_EQ(entries[0].value, 0x1234u);
    // Every entry takes 8 bytes of data, so number 40 lies at 8 + 40 * 8 = 328. Its key is 10 + 39
    // = 49, as the loop began one entry after key 9.
    EXPECT_EQ(entries[40].offset, 8u + 40 * 8);
    EXPECT_EQ(entries[40].key, 49u);
}

TEST_F(KrxResourceContextTest, CallbacksAddedThroughTheContextRunAtTheirMoment)
{
    renderer->registerDevice(0, &device.device);
    KRXResourceContext* context = acquire();
    auto arenaOf = op<KrxContextOps::GetArenaOfKind>(context, 43);
    // Kind 0 is the execution moment and kind 1 retirement. AddCallback takes the same numbers.
    EXPECT_EQ(arenaOf(state(context), 0), &state(context)->executionArena);
    EXPECT_EQ(arenaOf(state(context), 1), &state(context)->retirementArena);

    std::vector<std::string> order;
    auto noteExecuted = [](void* user, uint32_t) { static_cast<std::vector<std::string>*>(user)->push_back("executed"); };
    auto noteRetired = [](void* user, uint32_t) { static_cast<std::vector<std::string>*>(user)->push_back("retired"); };
    const KRXCallbackNode retired{&order, noteRetired, nullptr};
    const KRXCallbackNode executed{&order, noteExecuted, nullptr};
    auto add = op<KrxContextOps::AddCallback>(context, 44);
    // The retirement callback is added first on purpose. The order found at the end then has to
    // come from the two moments and not from the order of adding.
    ASSERT_NE(add(state(context), 1, &retired), nullptr);
    ASSERT_NE(add(state(context), 0, &executed), nullptr);
    submitAndWait(context);
    // Retirement may come later than the end of submitAndWait. The wait is also needed because
    // both callbacks write to a local vector that must still exist.
    renderer->waitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"executed", "retired"}));
}

TEST_F(KrxResourceContextTest, LayoutCacheNumbersLayoutsOnce)
{
    const uint64_t a[] = {1, 2, 3};
    // Differs from the first array in its last word only, so the cache has to compare the full
    // contents.
    const uint64_t b[] = {1, 2, 4};
    const KRXResourceLayoutDesc first{3, a};
    EXPECT_EQ(renderer->getOrCreateResourceLayout(&first), 1u);
    EXPECT_EQ(renderer->getOrCreateResourceLayout(&first), 1u);
    const KRXResourceLayoutDesc other{3, b};
    EXPECT_EQ(renderer->getOrCreateResourceLayout(&other), 2u);
    // An empty layout is a layout like any other and gets its own number, 3.
    const KRXResourceLayoutDesc none{0, nullptr};
    const uint32_t emptyIndex = renderer->getOrCreateResourceLayout(&none);
    EXPECT_EQ(emptyIndex, 3u);

    struct Case {
        uint32_t index;
        uint32_t count;
        const uint64_t* words;
    };
    // Index 0 and the unknown index 99 are answered just like the empty layout, with count 0 and
    // null, so the answer alone does not tell them apart.
    const Case cases[] = {{1, 3, a}, {2, 3, b}, {emptyIndex, 0, nullptr}, {0, 0, nullptr}, {99, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Both outputs start with values that no row expects, so a call that left them untouched
        // would be noticed.
        uint32_t count = 77;
        const uint64_t* words = a;
        renderer->getResourceLayout(c.index, &count, &words);
        EXPECT_EQ(count, c.count);
        if (c.words) {
            ASSERT_NE(words, nullptr);
            EXPECT_NE(words, c.words); // a copy
            EXPECT_EQ(std::vector<uint64_t>(words, words + count), std::vector<uint64_t>(c.words, c.words + count));
        } else {
            EXPECT_EQ(words, nullptr);
        }
    }

    // Beyond 70 % of the first 128 cells the table grows; every layout keeps its index.
    std::vector<uint32_t> indices;
    // 70 % of 128 cells is about 89, so 300 further layouts force the table to grow while it holds
    // entries. The words i and i * 7 make each layout different from the others.
    for (uint64_t i = 0; i < 300; ++i) {
        const uint64_t words[] = {i, i * 7};
        const KRXResourceLayoutDesc desc{2, words};
        indices.push_back(renderer->getOrCreateResourceLayout(&desc));
    }
    // Looks everything up again after the growth. An entry lost in the move would be numbered anew
    // here and fail the comparison.
    for (uint64_t i = 0; i < 300; ++i) {
        const uint64_t words[] = {i, i * 7};
        const KRXResourceLayoutDesc desc{2, words};
        ASSERT_EQ(renderer->getOrCreateResourceLayout(&desc), indices[i]) << i;
        // Three layouts were numbered earlier in this test, so the first one from the loop is 4
        // and the last one 303.
        EXPECT_EQ(indices[i], 4 + i);
    }
}

} // namespace
