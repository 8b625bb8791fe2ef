// Immediate and streamed state contexts against the renderer's resource context and command
// list (fake device at slot 0) and a test effect: dirty bits, pipeline requests, upload
// memory, resource-list building, commands, and streams replaying what the setters do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/krx/KrxStateFixture.h"
#include "krx/services/StretchyArray.h"

namespace {

// Counts how often each semantic callback runs, so a test can tell a rebuilt binding from a reused
// one. The uid 999 differs on purpose from the 101 the layout gives the texture: a test that reads
// 101 back knows the callback's own uid was replaced.
struct KrxSemanticCalls {
    int tint = 0;
    int texture = 0;
    uint64_t writtenUid = 999;
};
KrxSemanticCalls krxCalls;

// Writes provider 0 ("Tint") as four floats.
void krxTint(uint64_t, uint32_t totalSize, void* data, uint64_t tint, uint64_t, uint64_t, uint64_t)
{
    // The provider values arrive in the order their names were given to declareConstantSemantic,
    // so the first one is "Tint" and the unnamed one after it is "Scale". With provider 0 at 3,
    // the first float written is 3.0.
    ++krxCalls.tint;
    krxFillFloats(data, totalSize, float(tint));
}

// Binds the texture named by provider 2 ("Texture") with sampler 77, under a uid of its own.
void krxTexture(uint64_t, const KRXResourceWriter* writer, uint64_t texture, uint64_t, uint64_t, uint64_t)
{
    ++krxCalls.texture;
    // The view values 9 and the access value 5 are markers. The resource list test expects the 9
    // to pass through unchanged, and the access to come out as 0 and the uid as 101.
    const KRXTextureBinding binding{krxCalls.writtenUid, 0, uint32_t(texture), {9, 9, 9, 9, 9, 9, 9}, 5};
    const KRXSamplerBinding sampler{krxCalls.writtenUid, 0, 77};
    writer->writeTextureSampler(writer->context, &binding, &sampler);
}

// Operation slots of the immediate context.
enum : uint32_t {
    // These numbers index the operation table of an immediate context. A stream has a table of its
    // own whose later slots lie one lower, for example 11 here against 10 there for BindBuffer, 19
    // against 18 for SetRenderState and 21 against 20 for SetConstants, so the names must not be
    // used on streams.
    SetEffect = 0, AddShaderOption = 1, CombineShaderConfig = 2, SetPassKey = 3, SetVertexBuffer = 5,
    AllocateConstants = 10, BindBuffer = 11, BindTexture = 12, BindTextureView = 13, BindTextureSampler = 15,
    SetResourceList = 18, SetRenderState = 19, SetDataProvider = 20, SetConstants = 21, Reset = 22,
    GetDrawHeader = 24, Draw = 25, DrawIndexed = 26, Dispatch = 27
};

// Builds a small effect by hand: two stages, two resource lists, one constant buffer and one push
// constant range. The description holds raw pointers into the vectors below, so these are members
// that live as long as the effect is used, and a test that assigns a new vector has to store its
// data pointer again.
class KrxStateContextTest : public KrxStateTest {
protected:
    void SetUp() override
    {
        KrxStateTest::SetUp();
        // The counters are global and would carry over from the test before.
        krxCalls = {};
        // The tests name the providers by number in this order of declaration: 0 is "Tint", 1 is
        // "Scale" and 2 is "Texture".
        pipelines->declareDataProvider("Tint", 0);
        pipelines->declareDataProvider("Scale", 0);
        pipelines->declareDataProvider("Texture", 0);
        pipelines->declareConstantSemantic("auto_tint", krxTint, "Tint", "Scale", nullptr, nullptr);
        pipelines->declareResourceSemantic("auto_texture", krxTexture, "Texture", nullptr, nullptr, nullptr);
        // A layout refers to a semantic by the hash of its name, so the string has to match the
        // declared one exactly.
        members = {{1, hasher->hashString64("auto_tint"), 0, 16, 0}};
        // Set 0 has the constant buffer at binding 0, the semantic's texture and sampler at
        // binding 1 and a plain sampler at binding 2. The first field is the uid that the resource
        // list updates are later checked for.
        set0 = {{100, 0, 0, 6, 1, 0, 0x11}, {101, hasher->hashString64("auto_texture"), 0, 1, 1, 1, 0x10},
                {102, 0, 0, 0, 1, 2, 0x10}};
        // One storage buffer binding with three elements. The tests fill elements 0 and 2, which
        // leaves a gap in the middle.
        set1 = {{200, 0, 0, 7, 3, 0, 0x1}};
        // Takes pointers and counts from both sets, so they have to be filled first and must not
        // be resized afterwards.
        lists = {{0, uint32_t(set0.size()), set0.data()}, {1, uint32_t(set1.size()), set1.data()}};
        buffers = {{100, 0, 0, 64, 0, 1, members.data()}};
        // Sixteen bytes, the size of the four floats the tests push. The mask 0x11 joins the masks
        // 0x1 and 0x10 of the two stages below.
        ranges = {{0, 0, 16, 0, 0x11}};
        stages = {{0x1, 0, 0, nullptr}, {0x10, 0, 0, nullptr}};
        KRXRenderPipelineDesc& desc = effect.desc;
        desc.stageCount = 2;
        desc.stages = stages.data();
        desc.resourceListCount = 2;
        desc.resourceLists = lists.data();
        desc.constantBufferCount = 1;
        desc.constantBuffers = buffers.data();
        desc.pushConstantRangeCount = 1;
        desc.pushConstantRanges = ranges.data();
        context = states->createImmediate(resources, commands);
    }
    void TearDown() override
    {
        // The destroy operation sits in slot 28 of an immediate context and in slot 7 of a
        // streamed one, so the kind of context picks the slot. A test that creates no second
        // context leaves the pointer null and it is skipped. Both go before the base fixture is
        // torn down.
        for (KRXStateContextRecord* each : {context, second})
            if (each)
                op<void (*)(KRXStateContextRecord*)>(each, each == context ? 28 : 7)(each);
        KrxStateTest::TearDown();
    }
    // Calls immediate operation `slot`.
    template <typename... A>
    void call(uint32_t slot, A... arguments)
    {
        // The function type is built from the argument types as they are deduced, with no
        // conversion to the real parameter types. Callers therefore spell out each width, such as
        // uint64_t(0), 3u or a cast to const void*; a plain 0 would call the operation through a
        // wrong signature.
        op<void (*)(KRXStateContextRecord*, A...)>(context, slot)(context, arguments...);
    }
    // Sort key 0, three vertices, one instance. Drawing is also what commits the pending settings,
    // so tests call this to make changes take effect.
    void draw() { call(Draw, uint64_t(0), 3u, 1u, 0u, 0u); }
    // Effect, providers and the storage buffers of set 1 at elements 0 and 2.
    void prepare()
    {
        // Pass key, render states and push constants stay untouched, so a test can set them before
        // or after this call.
        call(SetEffect, effect.address());
        call(SetDataProvider, 0u, uint64_t(3));
        call(SetDataProvider, 1u, uint64_t(4));
        call(SetDataProvider, 2u, uint64_t(31));
        // Buffer 50 starts at offset 0 and buffer 52 at offset 64. The different offsets let a
        // test see that each view stays with its own element.
        call(BindBuffer, 1u, 0u, 0u, 50u, uint64_t(0), uint64_t(64));
        call(BindBuffer, 1u, 0u, 2u, 52u, uint64_t(64), uint64_t(64));
    }
    // The resource-list updates recorded for list `handle`, newest last.
    std::vector<const KRXResourceListUpdate*> updatesOf(uint32_t handle) const
    {
        std::vector<const KRXResourceListUpdate*> found;
        // A rebuilt resource list gets a new handle, so filtering by handle separates the updates
        // of the current list from those of the list it replaced.
        for (const Item& item : items(KRX_LIST_UPDATE_RESOURCE_LIST))
            if (item.handle == handle)
                found.push_back(static_cast<const KRXResourceListUpdate*>(item.item));
        return found;
    }
    const char* payload(size_t index, KRXCommandList* list = nullptr) const
    {
        // The bounds-checked at() turns a missing command into a failed test instead of a read
        // past the end.
        return static_cast<const char*>(recorded(list).at(index).payload);
    }

    std::vector<KRXConstantDesc> members;
    std::vector<KRXResourceDesc> set0, set1;
    std::vector<KRXPipelineResourceListDesc> lists;
    std::vector<KRXConstantBufferDesc> buffers;
    std::vector<KRXPushConstantDesc> ranges;
    std::vector<KRXPipelineStageShort> stages;
    KRXStateContextRecord* context = nullptr;
    KRXStateContextRecord* second = nullptr;
};

TEST_F(KrxStateContextTest, NothingIsRecordedUntilAPipelineRequestSucceeds)
{
    // No effect is set yet, so the draw neither asks for a pipeline nor records a command.
    draw();
    EXPECT_TRUE(effect.requests.empty());
    EXPECT_TRUE(recorded().empty());

    prepare();
    effect.refuse = true;
    draw();
    // The effect counts a refused request too, which is why the accepted one below is number two,
    // at index 1.
    EXPECT_EQ(effect.requests.size(), 1u);
    EXPECT_TRUE(recorded().empty());

    effect.refuse = false;
    call(SetPassKey, uint64_t(5));
    draw();
    ASSERT_EQ(effect.requests.size(), 2u);
    const KRXEffectVariantKey& key = effect.requests[1];
    EXPECT_EQ(key.techniqueHash, 5u);
    EXPECT_EQ(key.stateKey, Zelk::KRX::defaultStateKey());
    EXPECT_EQ(key.shaderConfig, 0u);
    EXPECT_EQ(key.shaderConfig2, 0u);
    EXPECT_EQ(recorded().size(), 1u);

    // A refused request never leaves the previous pipeline in use.
    effect.refuse = true;
    // The pipeline for pass key 5 exists at this point. Drawing with it would raise the count to
    // 2, so a count of 1 shows the command was dropped.
    call(SetPassKey, uint64_t(6));
    draw();
    EXPECT_EQ(recorded().size(), 1u);
    effect.refuse = false;
    call(SetPassKey, uint64_t(7));
    draw();
    EXPECT_EQ(recorded().size(), 2u);
    // Taking the effect away leaves no pipeline either.
    call(SetEffect, uint64_t(0));
    draw();
    EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(KrxStateContextTest, CallsBeyondTheLimitsAreIgnored)
{
    // The constants block holds 128 bytes. The first call is 130 bytes long and the second starts
    // at offset 128, so both run past the end. Because the first byte is 1, a copy cut to the
    // block's size would show up in constants[0].
    const uint8_t bytes[130] = {1};
    call(SetConstants, uint64_t(0), uint64_t(sizeof bytes), static_cast<const void*>(bytes));
    call(SetConstants, uint64_t(128), uint64_t(1), static_cast<const void*>(bytes));
    // Set 8, provider 64 and vertex buffer 16 are out of range. The calls are dropped whole: the
    // list mask stays 0 and no dirty bit is set, so a later draw would not redo work for them.
    call(BindBuffer, 8u, 0u, 0u, 1u, uint64_t(0), uint64_t(4));
    call(SetResourceList, 8u, 5u);
    call(SetDataProvider, 64u, uint64_t(1));
    call(SetVertexBuffer, 16u, 1u, uint64_t(0), 4u);
    EXPECT_EQ(context->constants[0], 0u);
    EXPECT_EQ(context->userListMask, 0u);
    EXPECT_EQ(context->dirty, 0u);
}

TEST_F(KrxStateContextTest, CommitsRedoOnlyWhatChanged)
{
    prepare();
    draw();
    draw();
    EXPECT_EQ(effect.requests.size(), 1u);
    // Two draws, but one list for each of the two sets. The destroy commands are recorded along
    // with the create commands, which is why they are already counted here.
    EXPECT_EQ(count(KRX_LIST_CREATE_RESOURCE_LIST), 2u);
    EXPECT_EQ(count(KRX_LIST_UPDATE_RESOURCE_LIST), 2u);
    EXPECT_EQ(count(KRX_LIST_DESTROY_RESOURCE_LIST), 2u);
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 0u); // the vertex input never changed
    EXPECT_EQ(recorded().size(), 2u);

    // A first setting reports a change even for the value the block held.
    call(SetRenderState, KRXRenderState{4, 0});
    draw();
    ASSERT_EQ(effect.requests.size(), 2u);
    const uint64_t cullNone = effect.requests[1].stateKey;
    EXPECT_NE(cullNone, Zelk::KRX::defaultStateKey());
    // The commit decodes the block and registers the result under the block's key, so whoever
    // receives the key in a pipeline request can look up the states behind it.
    EXPECT_EQ(registry->hasState(cullNone), 1u);
    uint32_t stateCount = 0;
    const KRXRenderState* decoded = nullptr;
    registry->getState(cullNone, &stateCount, &decoded);
    ASSERT_EQ(stateCount, 1u);
    EXPECT_EQ(decoded[0].uid, 4u);

    // The same value again, or a change undone before the commit: no request.
    call(SetRenderState, KRXRenderState{4, 0});
    draw();
    // Each of these two calls changes the block, but it ends with the bytes it had, and so with
    // the same key. No request follows, because the outcome at the commit counts and not the
    // number of changes.
    call(SetRenderState, KRXRenderState{4, 2});
    call(SetRenderState, KRXRenderState{4, 0});
    draw();
    EXPECT_EQ(effect.requests.size(), 2u);

    // Options become a configuration at the commit; combining the one held changes nothing.
    const uint32_t option = configs->getOptionId("USE_TINT");
    call(AddShaderOption, option, int32_t(1));
    draw();
    ASSERT_EQ(effect.requests.size(), 3u);
    const uint32_t configuration = effect.requests[2].shaderConfig;
    EXPECT_NE(configuration, 0u);
    call(CombineShaderConfig, configuration);
    draw();
    EXPECT_EQ(effect.requests.size(), 3u);

    // Vertex input: one input assembly per change, created and destroyed with the work.
    call(SetVertexBuffer, 0u, 60u, uint64_t(0), 16u);
    // A vertex buffer change asks for no new pipeline and rebuilds no resource list: the counts
    // below stay at 3 requests and 2 lists. Setting the same buffer again does not create a second
    // input assembly.
    draw();
    call(SetVertexBuffer, 0u, 60u, uint64_t(0), 16u);
    draw();
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 1u);
    EXPECT_EQ(count(KRX_LIST_DESTROY_INPUT_ASSEMBLY), 1u);
    EXPECT_EQ(effect.requests.size(), 3u);
    EXPECT_EQ(count(KRX_LIST_CREATE_RESOURCE_LIST), 2u);

    // Only 256 options wait for a commit.
    for (uint32_t i = 0; i < 257; ++i)
        call(AddShaderOption, configs->getOptionId(("OPTION" + std::to_string(i)).c_str()), int32_t(1));
    // The loop adds 257 options to an empty queue. OPTION0 to OPTION255 fill it and OPTION256 is
    // dropped without disturbing the others, as the two lookups after the draw show.
    EXPECT_EQ(context->pendingCount, 256u);
    draw();
    int32_t value = 0;
    EXPECT_EQ(configs->getOptionValue(context->shaderConfig, configs->getOptionId("OPTION255"), &value), 1u);
    EXPECT_EQ(configs->getOptionValue(context->shaderConfig, configs->getOptionId("OPTION256"), &value), 0u);
}

TEST_F(KrxStateContextTest, UploadMemoryIsCarvedFrom64KiBBuffersAt256ByteSteps)
{
    struct Case {
        uint32_t size;
        uint32_t offset;
        bool newBuffer;
    };
    // The first two take offsets 0 and 256. The next free step is 512, and 512 + 65100 = 65612
    // exceeds 65536, so the third starts a new buffer. 100000 bytes do not fit a 64 KiB buffer and
    // get one of 131072. The 16 bytes after it start a fresh 64 KiB buffer although the large one
    // has room left, and the last allocation follows at 256.
    const std::vector<Case> cases = {{40, 0, true},  {40, 256, false}, {65100, 0, true},
                                     {100000, 0, true}, {16, 0, true},  {16, 256, false}};
    uint32_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        uint32_t buffer = 0, offset = 0;
        // Called directly because call() discards the return value, and the returned pointer is
        // part of the check.
        auto* pointer = op<void* (*)(KRXStateContextRecord*, uint32_t, uint32_t*, uint32_t*)>(context, AllocateConstants)(
            context, c.size, &buffer, &offset);
        EXPECT_NE(pointer, nullptr);
        EXPECT_EQ(offset, c.offset);
        EXPECT_NE(buffer, 0u);
        // Handles are never 0 here, so starting from 0 makes the first buffer count as new.
        EXPECT_EQ(buffer != previous, c.newBuffer);
        previous = buffer;
    }
    // Six allocations lead to four buffers, each sized as traced above.
    EXPECT_EQ(device.uploadSizes, (std::vector<uint64_t>{65536, 65536, 131072, 65536}));
    const auto created = items(KRX_LIST_CREATE_BUFFER);
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(static_cast<const KRXBufferDesc*>(created[2].item)->size, 131072u);
    EXPECT_EQ(static_cast<const KRXBufferDesc*>(created[0].item)->usage, 12u);
    EXPECT_EQ(count(KRX_LIST_DESTROY_BUFFER), 4u);
}

TEST_F(KrxStateContextTest, ResourceListsFollowTheBindingsAndTheSemantics)
{
    prepare();
    call(BindTexture, 0u, 2u, 0u, 40u); // set 0 declares a sampler there
    draw();
    EXPECT_EQ(messages("Unexpected resource type while updating resource list"), 1);
    EXPECT_TRUE(logged("StateContext", "Unexpected resource type while updating resource list"));
    // Kept now, because the draws below may replace the handles in the context.
    const uint32_t list0 = context->resourceLists[0], list1 = context->resourceLists[1];
    ASSERT_EQ(updatesOf(list1).size(), 1u);
    const KRXResourceListUpdate& storage = *updatesOf(list1)[0];
    // Element 1 has no buffer and gets no entry, so the position in the update and the element
    // number differ: entry 1 describes element 2.
    ASSERT_EQ(storage.bufferCount, 2u);
    EXPECT_EQ(storage.buffers[0].element, 0u);
    EXPECT_EQ(storage.buffers[0].buffer, 50u);
    EXPECT_EQ(storage.buffers[1].element, 2u);
    EXPECT_EQ(storage.buffers[1].buffer, 52u);
    EXPECT_EQ(storage.buffers[1].uid, 200u);
    EXPECT_EQ(storage.buffers[1].view.offset, 64u);

    ASSERT_EQ(updatesOf(list0).size(), 1u);
    const KRXResourceListUpdate& first = *updatesOf(list0)[0];
    // The semantic's texture and sampler under the layout's uid, with access flags 0; no entry for
    // the mismatched sampler binding; the constant buffer in upload memory.
    ASSERT_EQ(first.textureCount, 1u);
    EXPECT_EQ(first.textures[0].uid, 101u);
    EXPECT_EQ(first.textures[0].texture, 31u);
    EXPECT_EQ(first.textures[0].access, 0u);
    EXPECT_EQ(first.textures[0].view[0], 9u);
    ASSERT_EQ(first.samplerCount, 1u);
    EXPECT_EQ(first.samplers[0].uid, 101u);
    EXPECT_EQ(first.samplers[0].sampler, 77u);
    ASSERT_EQ(first.bufferCount, 1u);
    EXPECT_EQ(first.buffers[0].uid, 100u);
    // Constants are written into the context's upload buffer, and the entry covers the 64 bytes
    // declared for the constant buffer.
    EXPECT_EQ(first.buffers[0].buffer, context->uploadBuffer);
    EXPECT_EQ(first.buffers[0].view.size, 64u);
    float tint = 0;
    // The constant buffer is the first thing placed in upload memory, so the pointer leads to its
    // first float, which krxTint filled from provider 0.
    std::memcpy(&tint, context->uploadPointer, 4);
    EXPECT_EQ(tint, 3.0f);
    EXPECT_EQ(krxCalls.tint, 1);
    EXPECT_EQ(krxCalls.texture, 1);

    // Unchanged binds and swapped provider values of one constant buffer rebuild nothing.
    call(BindBuffer, 1u, 0u, 0u, 50u, uint64_t(0), uint64_t(64));
    const KRXTextureView other{{1, 1, 1, 1, 1, 1, 1}};
    call(BindTextureView, 0u, 2u, 0u, 40u, &other);
    // The pair (3, 4) becomes (4, 3). The change check does not tell the two orders apart, so
    // krxTint is not called again and the uploaded tint stays 3.
    call(SetDataProvider, 0u, uint64_t(4));
    call(SetDataProvider, 1u, uint64_t(3));
    draw();
    EXPECT_EQ(count(KRX_LIST_UPDATE_RESOURCE_LIST), 2u);
    EXPECT_EQ(krxCalls.tint, 1);

    // An explicit bind on the semantic's slot makes the semantic write it again.
    call(BindTextureSampler, 0u, 1u, 0u, 55u, 56u);
    // Texture 55 is bound on the slot the semantic owns. The commit rebuilds set 0 and runs the
    // semantic, which puts texture 31 back. The rebuilt list has a new handle, hence a single
    // update for it while the total rises from 2 to 3.
    draw();
    EXPECT_EQ(krxCalls.texture, 2);
    ASSERT_EQ(updatesOf(context->resourceLists[0]).size(), 1u);
    EXPECT_EQ(updatesOf(context->resourceLists[0])[0]->textures[0].texture, 31u);
    EXPECT_EQ(count(KRX_LIST_UPDATE_RESOURCE_LIST), 3u); // set 1 kept its list
    EXPECT_EQ(context->resourceLists[1], list1);

    // A new provider value refreshes the constants.
    call(SetDataProvider, 0u, uint64_t(8));
    // The pair is now (8, 3) instead of (4, 3), which the change check does notice.
    draw();
    EXPECT_EQ(krxCalls.tint, 2);

    // The sixth binding of a new set grows its table from 8 to 16 entries.
    for (uint32_t binding = 0; binding < 6; ++binding) {
        call(BindBuffer, 2u, binding, 0u, 90u, uint64_t(0), uint64_t(16));
        EXPECT_EQ(context->tables[2].capacity, binding < 5 ? 8u : 16u);
    }
    // The slots array holds one entry for each binding, so it has 6 entries while the table's
    // capacity is 16.
    EXPECT_EQ(Zelk::KRX::stretchyCount(context->tables[2].slots), 6u);
}

TEST_F(KrxStateContextTest, CommandsCarryThePipelineItsListsAndThePushConstants)
{
    prepare();
    const float push[4] = {1, 2, 3, 4};
    call(SetConstants, uint64_t(0), uint64_t(sizeof push), static_cast<const void*>(push));
    call(Draw, uint64_t(7), 3u, 2u, 1u, 5u);
    // A vertex offset of -1 checks that the signed value survives the trip through the payload.
    call(DrawIndexed, uint64_t(8), 6u, 1u, 2u, int32_t(-1), 0u);
    const uint32_t groups[3] = {4, 5, 6};
    call(Dispatch, uint64_t(9), groups);
    const auto commandsRecorded = recorded();
    ASSERT_EQ(commandsRecorded.size(), 3u);
    EXPECT_EQ(commandsRecorded[0].type, 1u);
    EXPECT_EQ(commandsRecorded[0].sortKey, 7u);
    EXPECT_EQ(commandsRecorded[1].type, 2u);
    EXPECT_EQ(commandsRecorded[2].type, 3u);

    const uint32_t pipeline = (*context->pipeline)->handle;
    // Eight words of header and the three words of the first list entry.
    uint32_t words[11];
    std::memcpy(words, payload(0), sizeof words);
    // pipeline, 0, input assembly, counts, then the list count and one entry per list.
    EXPECT_EQ(std::vector<uint32_t>(words, words + 8), (std::vector<uint32_t>{pipeline, 0, 0, 3, 2, 1, 5, 2}));
    EXPECT_EQ(std::vector<uint32_t>(words + 8, words + 11), (std::vector<uint32_t>{context->resourceLists[0], 0, 0}));
    float constants[4];
    // The header takes 32 bytes and the two list entries 12 bytes each, so the push constants
    // start at byte 56.
    std::memcpy(constants, payload(0) + 32 + 24, sizeof constants);
    EXPECT_EQ(std::memcmp(constants, push, sizeof push), 0);
    int32_t vertexOffset = 0;
    // Byte 24 is word 6: the pipeline, a zero, the input assembly and three counts come before it.
    std::memcpy(&vertexOffset, payload(1) + 24, 4);
    EXPECT_EQ(vertexOffset, -1);
    // A dispatch has a shorter header: the pipeline, three group counts and the list count, 20
    // bytes in all.
    std::memcpy(words, payload(2), 5 * 4);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 5), (std::vector<uint32_t>{pipeline, 4, 5, 6, 2}));

    // Four header words and three words for each of the two lists. The second entry starts at word
    // 4 + 3 = 7 with its handle.
    uint32_t header[4 + 6];
    call(GetDrawHeader, static_cast<void*>(header));
    EXPECT_EQ(std::vector<uint32_t>(header, header + 4), (std::vector<uint32_t>{pipeline, 0, 0, 2}));
    EXPECT_EQ(header[7], context->resourceLists[1]);

    // A list the caller supplies is used as it is; any reset drops it with the effect and the
    // vertex input.
    call(SetResourceList, 1u, 4242u);
    draw();
    std::memcpy(words, payload(3), sizeof words);
    uint32_t entry1 = 0;
    // The second list entry follows the 32-byte header and the 12-byte first entry.
    std::memcpy(&entry1, payload(3) + 32 + 12, 4);
    EXPECT_EQ(entry1, 4242u);
    // A reset marks nothing dirty: the next command keeps the pipeline; setting the effect
    // again asks for it again.
    call(SetVertexBuffer, 0u, 61u, uint64_t(0), 16u);
    call(Reset, 0u);
    EXPECT_EQ(context->effect, nullptr);
    EXPECT_EQ(context->userListMask, 0u);
    EXPECT_EQ(context->resourceLists[1], 0u);
    draw();
    EXPECT_EQ(recorded().size(), 5u);
    EXPECT_EQ(effect.requests.size(), 1u);
    call(SetEffect, effect.address());
    draw();
    EXPECT_EQ(recorded().size(), 6u);
    EXPECT_EQ(effect.requests.size(), 2u);
    EXPECT_EQ(count(KRX_LIST_CREATE_INPUT_ASSEMBLY), 1u); // the cleared description, once
    // With the supplied list dropped, set 1 gets a list built by the context again, so the handle
    // is neither 4242 nor 0.
    std::memcpy(&entry1, payload(5) + 32 + 12, 4);
    EXPECT_NE(entry1, 4242u);
    EXPECT_NE(entry1, 0u);
}

TEST_F(KrxStateContextTest, PushConstantsLargerThanTheBlockComeOnlyFromStreamedCommands)
{
    ranges = {{0, 0, 256, 0, 0x11}};
    // Assigning to the vector may move its storage, so the description needs the new pointer.
    effect.desc.pushConstantRanges = ranges.data();
    prepare();
    // Both contexts record into the same command list, which lets the payload distances below show
    // how much each command wrote.
    second = states->createStreamed(resources, commands);
    KRXStateStream* stream = states->createStateStream(nullptr);
    reinterpret_cast<void (*)(KRXStateStream*, uint64_t)>(stream->operations[0])(stream, effect.address());
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    using StreamedDrawConstants = void (*)(KRXStateContextRecord*, uint64_t, uint32_t, KRXStateStream* const*,
                                           uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, const void*);
    draw(); // the 128-byte block cannot cover 256 bytes: no constants
    // The constants travel with the command itself, so the size of a context's block does not
    // limit them.
    op<StreamedDrawConstants>(second, 4)(second, 0, 1, &stream, 3, 1, 0, 0, bytes.size(), bytes.data());
    draw();
    ASSERT_EQ(recorded().size(), 3u);
    // Payloads follow one another in the list's arena: header 32, two list entries, constants.
    EXPECT_EQ(payload(1) - payload(0), 32 + 24);
    // The distance to the next payload is the size of this one. The streamed draw takes 312 bytes
    // and the immediate draw 56, which shows that the immediate one wrote no constants.
    EXPECT_EQ(payload(2) - payload(1), 32 + 24 + 256);
    EXPECT_EQ(std::memcmp(payload(1) + 56, bytes.data(), bytes.size()), 0);
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
}

TEST_F(KrxStateContextTest, StreamsGrowByDoublingAndReplayInOrder)
{
    KRXStateStream* stream = states->createStateStream(nullptr);
    using SetConstantsFn = void (*)(KRXStateStream*, uint32_t, uint64_t, const void*);
    using SetPassKeyFn = void (*)(KRXStateStream*, uint64_t);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // An eight-byte header and five bytes of data make 13, padded with zeros to 16. That fills the
    // first capacity exactly, so the next record forces the doubling to 32.
    reinterpret_cast<SetConstantsFn>(stream->operations[20])(stream, 4, sizeof five, five);
    ASSERT_NE(stream->stream, nullptr);
    EXPECT_EQ(Zelk::KRX::stretchyHeader(stream->stream)->capacity, 16u);
    EXPECT_EQ(Zelk::KRX::stretchyCount(stream->stream), 16u);
    reinterpret_cast<SetPassKeyFn>(stream->operations[3])(stream, 9);
    EXPECT_EQ(Zelk::KRX::stretchyCount(stream->stream), 32u);
    EXPECT_EQ(Zelk::KRX::stretchyHeader(stream->stream)->capacity, 32u);
    // A record's first byte is its opcode, which equals the operation's slot in the stream's
    // table: 3 for the pass key and 20 for the constants.
    EXPECT_EQ(stream->stream[16], 3u); // the pass key record follows at the next multiple of 8
    EXPECT_EQ(std::vector<uint8_t>(stream->stream, stream->stream + 16),
              (std::vector<uint8_t>{20, 16, 5, 0, 4, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[21])(stream); // changes nothing
    EXPECT_EQ(Zelk::KRX::stretchyCount(stream->stream), 32u);

    // Replayed into a context: both records applied; an unknown opcode ends the replay.
    Zelk::KRX::applyStateStream(context, stream);
    EXPECT_EQ(context->passKey, 9u);
    // The data was recorded for offset 4, so its first byte lands in constants[4] and its fifth in
    // constants[8].
    EXPECT_EQ(context->constants[4], 1u);
    EXPECT_EQ(context->constants[8], 5u);
    // Byte 16 is the opcode of the second record. Turning it into 21, which the replay does not
    // know, makes it stop before the pass key. The key is set to 0 first, so that a remaining 9
    // cannot be mistaken for a replayed one.
    stream->stream[16] = 21;
    call(SetPassKey, uint64_t(0));
    Zelk::KRX::applyStateStream(context, stream);
    EXPECT_EQ(context->passKey, 0u);
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
}

TEST_F(KrxStateContextTest, ARecorderWhoseAllocatorFailsStopsWithOneLine)
{
    // Allocates records, never a stream.
    const KRXAllocator failing{
        [](void*, uint64_t size, uint32_t) { return std::malloc(size); },
        [](void*, void* pointer, uint64_t, uint64_t newSize) -> void* {
            // A new size of 0 means release, so the memory is freed and null is a proper result.
            // Any other size reports a failed allocation.
            if (newSize == 0)
                std::free(pointer);
            return nullptr;
        },
        [](void*, void* pointer) { std::free(pointer); }, nullptr};
    KRXStateStream* stream = states->createStateStream(&failing);
    ASSERT_NE(stream, nullptr);
    using SetPassKeyFn = void (*)(KRXStateStream*, uint64_t);
    // The first record fails to allocate and stops the recording. The second adds neither data nor
    // another log line, so the message count stays at 1.
    reinterpret_cast<SetPassKeyFn>(stream->operations[3])(stream, 1);
    reinterpret_cast<SetPassKeyFn>(stream->operations[3])(stream, 2);
    EXPECT_EQ(stream->stream, nullptr);
    EXPECT_EQ(messages("State stream recording stopped: out of memory"), 1);
    // A stream that holds no records can still be replayed and changes nothing, so the pass key
    // stays 0.
    Zelk::KRX::applyStateStream(context, stream);
    EXPECT_EQ(context->passKey, 0u);
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
}

TEST_F(KrxStateContextTest, StreamedContextsRecordWhatImmediateOnesRecord)
{
    // The same settings through the setters and through a stream.
    prepare();
    call(SetPassKey, uint64_t(3));
    call(SetRenderState, KRXRenderState{4, 1});
    const float push[4] = {5, 6, 7, 8};
    call(SetConstants, uint64_t(0), uint64_t(sizeof push), static_cast<const void*>(push));
    draw();

    KRXCommandList* streamedList = nullptr;
    renderer->acquireCommandLists(1, &streamedList);
    second = states->createStreamed(resources, streamedList);
    KRXStateStream* stream = states->createStateStream(nullptr);
    // Like call(), it builds the signature from the argument types, so the widths have to be exact
    // here too. The slot numbers are those of the stream's table.
    auto recordOp = [&](uint32_t slot, auto... arguments) {
        reinterpret_cast<void (*)(KRXStateStream*, decltype(arguments)...)>(stream->operations[slot])(stream, arguments...);
    };
    recordOp(0, effect.address());
    recordOp(3, uint64_t(3));
    recordOp(18, KRXRenderState{4, 2});
    recordOp(18, KRXRenderState{4, 1}); // the later setting wins
    recordOp(19, 0u, uint64_t(3));
    recordOp(19, 1u, uint64_t(4));
    recordOp(19, 2u, uint64_t(31));
    recordOp(10, 1u, 0u, 0u, 50u, uint64_t(0), uint64_t(64));
    recordOp(10, 1u, 0u, 2u, 52u, uint64_t(64), uint64_t(64));

    using StreamedDraw = void (*)(KRXStateContextRecord*, uint64_t, uint32_t, KRXStateStream* const*, uint32_t,
                                  uint32_t, uint32_t, uint32_t);
    using StreamedDrawConstants = void (*)(KRXStateContextRecord*, uint64_t, uint32_t, KRXStateStream* const*,
                                           uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, const void*);
    // Nothing before a first command with a pipeline.
    op<StreamedDraw>(second, 1)(second, 0, 0, nullptr, 3, 1, 0, 0);
    EXPECT_TRUE(recorded(streamedList).empty());
    op<StreamedDrawConstants>(second, 4)(second, 0, 1, &stream, 3, 1, 0, 0, sizeof push, push);
    ASSERT_EQ(recorded(streamedList).size(), 1u);
    ASSERT_EQ(effect.requests.size(), 2u); // the same variant as the immediate draw
    // The order in which the settings were made differs between the two ways, but the resulting
    // key has to match byte for byte.
    EXPECT_EQ(std::memcmp(&effect.requests[0], &effect.requests[1], sizeof(KRXEffectVariantKey)), 0);
    EXPECT_EQ(second->stateKey, context->stateKey);
    // The comparison covers the 32-byte header and then the constants from byte 56. The bytes
    // between hold list handles, which differ because each context builds its own lists.
    EXPECT_EQ(std::memcmp(payload(0), payload(0, streamedList), 32), 0);
    EXPECT_EQ(std::memcmp(payload(0) + 56, payload(0, streamedList) + 56, 16), 0);
    // Set 1 is compared because its buffers were bound explicitly with the same handles. The
    // constant buffer of set 0 lies in each context's own upload memory.
    const auto immediateUpdate = updatesOf(context->resourceLists[1]);
    const auto streamedUpdate = updatesOf(second->resourceLists[1]);
    ASSERT_EQ(streamedUpdate.size(), 1u);
    ASSERT_EQ(streamedUpdate[0]->bufferCount, immediateUpdate[0]->bufferCount);
    EXPECT_EQ(std::memcmp(streamedUpdate[0]->buffers, immediateUpdate[0]->buffers,
                          sizeof(KRXBufferBinding) * streamedUpdate[0]->bufferCount),
              0);

    // The same streams again: the reset cleared the effect, so the pipeline is asked for again
    // (and found in the effect's cache); no stream at all keeps the pipeline of the last command.
    op<StreamedDraw>(second, 1)(second, 0, 1, &stream, 3, 1, 0, 0);
    EXPECT_EQ(effect.requests.size(), 3u);
    op<StreamedDraw>(second, 1)(second, 0, 0, nullptr, 3, 1, 0, 0);
    EXPECT_EQ(effect.requests.size(), 3u);
    EXPECT_EQ(recorded(streamedList).size(), 3u);
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
    // This list was acquired by the test itself, so the test also submits it.
    renderer->submit(0, nullptr, 1, &streamedList);
}

} // namespace
