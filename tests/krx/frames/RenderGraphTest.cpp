// Render graphs against the recording fake device: declarations and keyed data, attachments and
// render passes, pass order, merged state transitions, imported resources, handle resolution,
// the resource pool's reuse and ageing, and histories of versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxFrameFixture.h"

namespace {

// Holds one pool and at most one current graph. A null graph member means there is nothing left to
// destroy, so a test that destroys the graph itself must also clear the member.
class KrxRenderGraphTest : public KrxFrameTest {
protected:
    void SetUp() override
    {
        KrxFrameTest::SetUp();
        // With a lifetime of 1, a transient texture is destroyed in the same execution that
        // created it, so nothing carries over between graphs unless a test brings its own pool.
        pool = rg->createResourcePool(1);
    }
    void TearDown() override
    {
        // The graph goes before the pool it was created on. After run() the member is already null
        // and this step is skipped.
        if (graph)
            rg->destroyGraph(graph);
        rg->destroyResourcePool(pool, resources);
        KrxFrameTest::TearDown();
    }
    KRXRenderGraph* newGraph(KRXResourcePool* on = nullptr)
    {
        // A graph that was declared but not run is dropped here, so a test can call newGraph in a
        // loop without leaking the previous one.
        if (graph)
            rg->destroyGraph(graph);
        graph = rg->createGraph(on ? on : pool);
        return graph;
    }
    // Executes and destroys the current graph.
    KRXPushContext* run()
    {
        // The push context outlives the graph, which is why tests can destroy the graph first and
        // read the recorded commands, lists and barriers afterwards.
        KRXPushContext* push = execute(graph);
        rg->destroyGraph(graph);
        graph = nullptr;
        return push;
    }
    // Counts exact matches of both category and text. The text must not be null, since a
    // std::string cannot be made from a null pointer; callers with an optional message test it
    // first.
    int logged(const std::string& category, const std::string& text) const
    {
        int n = 0;
        for (const auto& message : sink.messages)
            n += message.category == category && message.text == text;
        return n;
    }

    KRXResourcePool* pool = nullptr;
    KRXRenderGraph* graph = nullptr;
};

constexpr uint64_t stateSample = 0x20;
constexpr uint64_t stateCopy = 0x400;

// Records the order in which pass callbacks run and what they resolve.
struct PassProbe {
    std::vector<int>* order;
    int id;
    static void run(void* data, KRXPassContext* context)
    {
        auto* probe = static_cast<PassProbe*>(data);
        // The order vector belongs to the test and is reached by pointer, so several probes append
        // to one sequence.
        probe->order->push_back(probe->id);
        probe->keys.push_back(context->sortKey);
    }
    // Shared by all probes and not tied to a test, so it must be cleared before each graph whose
    // keys are to be checked.
    static inline std::vector<uint64_t> keys;
};

TEST_F(KrxRenderGraphTest, DeclarationsAreNumberedFromOneAndSizedTexturesFollowTheGraph)
{
    newGraph();
    // Odd sizes are chosen so that rounding shows: half of 1023 is 511.5 and half of 767 is 383.5,
    // and the textures come out as 512 by 384, not cut down.
    rg->setSize(graph, 1023, 767);
    KRXGraphTextureDesc half = sized(0, 0);
    half.sizeMode = 1;
    half.scaleX = half.scaleY = 0.5f;
    KRXGraphTextureDesc computed = sized(0, 0);
    computed.sizeMode = 2;
    // The callback gets the graph size and writes the texture size: 1023 / 3 = 341 and 767 + 1 =
    // 768.
    computed.sizeCallback = [](uint32_t w, uint32_t h, uint32_t* width, uint32_t* height) {
        *width = w / 3;
        *height = h + 1;
    };
    EXPECT_EQ(rg->createSizedTexture(graph, &half), 1u);
    EXPECT_EQ(rg->createSizedTexture(graph, &computed), 2u);
    const KRXGraphBufferDesc bufferDesc{256, 4};
    // Buffers are numbered apart from textures, so the first buffer is 1 although two textures
    // exist.
    EXPECT_EQ(rg->createBuffer(graph, &bufferDesc), 1u);
    KRXTextureDesc chained{};
    KRXChainRecord link{};
    chained.chain = &link;
    chained.dimension = 1;
    chained.width = chained.height = chained.layers = chained.mipCount = 1;
    // A description with a chain is reported, yet the call still hands out the next number, 3.
    // Numbering therefore does not shift for textures declared after it.
    EXPECT_EQ(rg->createTexture(graph, &chained), 3u);
    EXPECT_EQ(logged("RenderGraph", "KRXTextureDesc::next must be NULL when creating a texture on the render graph"), 1);
    KRXPassHandle* pass = rg->addPass(graph);
    // The uses make the declared resources part of the execution; the chained texture is given
    // none.
    rg->useTexture(pass, 1, stateSample);
    rg->useTexture(pass, 2, stateSample);
    rg->useBuffer(pass, 1, stateCopy);
    KRXPushContext* push = run();

    const auto created = itemsOf(push, KRX_LIST_CREATE_TEXTURE);
    ASSERT_GE(created.size(), 2u);
    const auto* first = static_cast<const KRXTextureDesc*>(created[0].item);
    const auto* second = static_cast<const KRXTextureDesc*>(created[1].item);
    EXPECT_EQ(first->width, 512u);
    EXPECT_EQ(first->height, 384u);
    EXPECT_EQ(first->dimension, 1u);
    EXPECT_EQ(first->depth, 1u);
    EXPECT_EQ(second->width, 341u);
    EXPECT_EQ(second->height, 768u);
    // The refused chain never reaches the resource context: it may be gone by execution.
    for (const auto& item : created)
        EXPECT_EQ(static_cast<const KRXTextureDesc*>(item.item)->chain, nullptr);
    const auto buffers = itemsOf(push, KRX_LIST_CREATE_BUFFER);
    ASSERT_EQ(buffers.size(), 1u);
    const auto* buffer = static_cast<const KRXBufferDesc*>(buffers[0].item);
    EXPECT_EQ(buffer->usage, 4u);
    EXPECT_EQ(buffer->size, 256u);
    // A transient buffer's first use starts from state 0.
    const auto barriers = bufferBarriers(push);
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].oldState, 0u);
    EXPECT_EQ(barriers[0].newState, stateCopy);
    EXPECT_EQ(barriers[0].size, ~0ull);
}

TEST_F(KrxRenderGraphTest, AGraphNeedsAPool)
{
    // A null pool gives a null graph and one message. The two destroy calls below must accept null
    // without doing anything.
    EXPECT_EQ(rg->createGraph(nullptr), nullptr);
    EXPECT_EQ(logged("RenderGraph", "createGraph: a graph needs a resource pool"), 1);
    rg->destroyGraph(nullptr);
    rg->destroyResourcePool(nullptr, resources);
}

TEST_F(KrxRenderGraphTest, KeyedDataKeepsItsFirstSizeAndReportsMisuse)
{
    newGraph();
    const uint64_t a = 0x1111222233334444ull, b = 7;
    uint8_t sixteen[16] = {1, 2, 3};
    rg->setData(graph, 5, 8, &a);
    // The same key with the same size replaces the value, so b is read back. The 16-byte write
    // that follows does not match the stored 8 bytes and leaves b in place.
    rg->setData(graph, 5, 8, &b);
    rg->setData(graph, 5, 16, sixteen);
    EXPECT_EQ(logged("RenderGraph", "SetData size mismatch"), 1);
    uint64_t out = 0;
    EXPECT_EQ(rg->getData(graph, 5, 8, &out), 0);
    EXPECT_EQ(out, b);

    // The two lookups differ in one point: for a missing key getData reports and findData stays
    // silent. On a size mismatch both report, each with its own text. The result is -3 in all four
    // cases.
    struct Case {
        uint64_t key, size;
        int32_t getResult, findResult;
        const char* getMessage;
        const char* findMessage;
    };
    const Case cases[] = {
        {6, 8, -3, -3, "GetData invalid key", nullptr},
        {5, 4, -3, -3, "GetData size mismatch", "GetDataPtr size mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key * 100 + c.size);
        sink.messages.clear();
        uint8_t bytes[8] = {};
        void* pointer = nullptr;
        EXPECT_EQ(rg->getData(graph, c.key, c.size, bytes), c.getResult);
        EXPECT_EQ(logged("RenderGraph", c.getMessage), 1);
        sink.messages.clear();
        EXPECT_EQ(rg->findData(graph, c.key, c.size, &pointer), c.findResult);
        // The total number of messages is checked as well, so that a silent lookup cannot pass by
        // logging some other text.
        EXPECT_EQ(sink.messages.size(), c.findMessage ? 1u : 0u);
        if (c.findMessage) {
            EXPECT_EQ(logged("RenderGraph", c.findMessage), 1);
        }
    }
    void* pointer = nullptr;
    ASSERT_EQ(rg->findData(graph, 5, 8, &pointer), 0);
    EXPECT_EQ(*static_cast<uint64_t*>(pointer), b);
    // The pointer leads to storage aligned to 16 bytes, more than the 8-byte value needs by
    // itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % 16, 0u);

    // A pass's table has the same rules; null tables give null.
    KRXPassHandle* pass = rg->addPass(graph);
    // Stores the first four bytes of a. Read back as a 32-bit value on a little-endian machine
    // they are 0x33334444, the same as uint32_t(a).
    rg->setPassData(pass, 9, 4, &a);
    EXPECT_EQ(rg->getDataPtr(nullptr, 9, 4), nullptr);
    EXPECT_EQ(rg->getTableDataPtr(nullptr, 5, 8), nullptr);
    // The execute callback captures nothing, so this struct brings it the interface and carries
    // the results out. Both results start at 0 and stay there if a lookup gives null.
    struct Seen {
        const IKRXRenderGraph* rg;
        uint32_t pass;
        uint64_t graph;
    } seen{rg, 0, 0};
    // With a size of 0 and a last argument of 0 the callback receives the address of seen itself,
    // not a copy. Its writes are visible here, and seen must live until run() returns.
    rg->setPassExecute(
        pass,
        [](void* data, KRXPassContext* context) {
            auto& out = *static_cast<Seen*>(data);
            if (auto* value = static_cast<uint32_t*>(out.rg->getDataPtr(context->pass, 9, 4)))
                out.pass = *value;
            if (auto* value = static_cast<uint64_t*>(out.rg->getTableDataPtr(context->graphData, 5, 8)))
                out.graph = *value;
        },
        0, &seen, 0);
    run();
    EXPECT_EQ(seen.pass, uint32_t(a));
    EXPECT_EQ(seen.graph, b);
}

TEST_F(KrxRenderGraphTest, AttachmentsBecomeOneRenderPassWithTheirClearsAndViews)
{
    newGraph();
    const KRXGraphTextureDesc colour = sized(8, 8);
    const uint32_t t0 = rg->createSizedTexture(graph, &colour);
    const uint32_t t2 = rg->createSizedTexture(graph, &colour);
    const uint32_t depth = rg->createSizedTexture(graph, &colour);
    KRXPassHandle* pass = rg->addPass(graph);
    // The order matters. On slot 0 the attachment comes after the clear and wipes it out; on slot
    // 2 the clear comes after the attachment and is kept. Slot 1 is left empty on purpose.
    rg->setClearColor(pass, 0, 1, 2, 3, 4);
    rg->setColorAttachment(pass, t0, 0, 0x40); // replaces the clear
    rg->setColorAttachment(pass, t2, 2, 0);
    rg->setClearColor(pass, 2, 0.5f, 0.25f, 0, 1);
    // Slots run from 0 to 7. Slot 8 is refused once as a clear and once as an attachment, which
    // makes the two messages counted below.
    rg->setClearColor(pass, 8, 1, 1, 1, 1);
    rg->setColorAttachment(pass, t0, 8, 0);
    EXPECT_EQ(logged("RenderGraph", "iSlot is out of bound"), 2);
    rg->setDepthAttachment(pass, depth, 0);
    rg->setClearDepthStencil(pass, 0.25f, 7);
    KRXPassHandle* readOnly = rg->addPass(graph);
    rg->setDepthAttachment(readOnly, depth, KRX_ATTACHMENT_READ_ONLY_DEPTH);
    KRXPushContext* push = run();

    std::vector<const KRXRenderPassBegin*> begins;
    std::vector<uint64_t> endKeys;
    for (const Command& command : commandsOf(push)) {
        if (command.type == 21) {
            begins.push_back(static_cast<const KRXRenderPassBegin*>(command.payload));
            // A sort key holds the pass position from bit 54 up and the phase from bit 51. Begin
            // is phase 1 and end is phase 5. Both passes have attachments, so the number of begins
            // so far also gives the position.
            EXPECT_EQ(command.key, (uint64_t(begins.size() - 1) << 54) | 1ull << 51);
        }
        if (command.type == 22)
            endKeys.push_back(command.key);
    }
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(endKeys, (std::vector<uint64_t>{5ull << 51, 1ull << 54 | 5ull << 51}));
    const KRXRenderPassBegin& first = *begins[0];
    // The count reaches up to the highest slot in use, so slots 0 and 2 give 3, and the gap at
    // slot 1 appears as texture 0.
    EXPECT_EQ(first.colourCount, 3u);
    EXPECT_EQ(first.colour[0].flags, 0x40u);
    float clear[4];
    std::memcpy(clear, first.colour[0].clear, sizeof clear);
    // The clear set before the attachment was 1, 2, 3, 4. None of it is left: the slot holds 0, 0,
    // 0, 1 and just the flags passed with the attachment.
    EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(first.colour[1].texture, 0u);
    EXPECT_EQ(first.colour[2].flags, KRX_ATTACHMENT_CLEAR);
    std::memcpy(clear, first.colour[2].clear, sizeof clear);
    EXPECT_EQ(clear[0], 0.5f);
    EXPECT_EQ(first.colour[2].view.words[1], 1u);
    EXPECT_EQ(first.colour[2].view.words[4], 1u);
    EXPECT_EQ(first.depthStencil.flags, 9u);
    float depthClear;
    uint32_t stencil;
    // The clear bytes of the depth attachment hold the depth as a float in the first four and the
    // stencil value in the next four.
    std::memcpy(&depthClear, first.depthStencil.clear, 4);
    std::memcpy(&stencil, first.depthStencil.clear + 4, 4);
    EXPECT_EQ(depthClear, 0.25f);
    EXPECT_EQ(stencil, 7u);
    // A pass with a depth attachment alone still opens a render pass, with no colour slots.
    EXPECT_EQ(begins[1]->colourCount, 0u);
    EXPECT_NE(begins[1]->depthStencil.texture, 0u);

    // Colour slots go to the attachment state; the read-only depth to its sampled form.
    const auto barriers = textureBarriers(push);
    // Three barriers belong to the first pass, in the order slot 0, slot 2, depth. The fourth is
    // the move of the depth texture from writing to reading for the second pass.
    ASSERT_EQ(barriers.size(), 4u);
    EXPECT_EQ(barriers[0].newState, KRX_GRAPH_STATE_COLOR_ATTACHMENT);
    EXPECT_EQ(barriers[1].newState, KRX_GRAPH_STATE_COLOR_ATTACHMENT);
    EXPECT_EQ(barriers[2].newState, KRX_GRAPH_STATE_DEPTH_WRITE);
    EXPECT_EQ(barriers[3].oldState, KRX_GRAPH_STATE_DEPTH_WRITE);
    EXPECT_EQ(barriers[3].newState, KRX_GRAPH_STATE_DEPTH_READ);
}

TEST_F(KrxRenderGraphTest, GroupsSitAtTheirPositionsInTheMainOrder)
{
    struct Case {
        const char* name;
        // Build steps: 'A'.. main passes; '0'..'9' a group pass at group key n; 'i'/'j' mark
        // group 1 / group 2 at the current position.
        const char* steps;
        std::vector<int> expected;
    };
    // In the third case both groups are marked after A. Group 2 was made first, so its passes come
    // first, and the passes added to each group after B still run ahead of B.
    const Case cases[] = {
        // Groups at 0 and 2 around A, B, C: group at 0, A, B, group at 2, C.
        {"zero and two", "1iAB2jC", {1, 'A', 'B', 2, 'C'}},
        // A group never marked sits before every main pass.
        {"unmarked", "AB5", {5, 'A', 'B'}},
        // Groups of one position keep the order in which they were made.
        {"equal positions", "A2j1iB21", {'A', 2, 2, 1, 1, 'B'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newGraph();
        std::vector<int> order;
        std::vector<PassProbe> probes;
        // Each pass keeps the address of its probe. The space is reserved up front because a
        // vector that grew would move the probes and leave those addresses dangling.
        probes.reserve(32);
        PassProbe::keys.clear();
        for (const char* s = c.steps; *s; ++s) {
            KRXPassHandle* pass = nullptr;
            // A mark adds no pass. It places the group after the main passes added so far, so
            // "AB2j" puts group 2 behind two main passes.
            if (*s == 'i' || *s == 'j') {
                rg->insertPassGroup(graph, *s == 'i' ? 1 : 2);
                continue;
            }
            if (*s >= 'A' && *s <= 'Z')
                pass = rg->addPass(graph);
            else
                pass = rg->addGroupPass(graph, uint64_t(*s - '0'));
            // The probe's id is the letter's character code for a main pass and the digit's value
            // for a group pass, matching the mixed lists in the table.
            probes.push_back({&order, *s >= 'A' ? *s : *s - '0'});
            rg->setPassExecute(pass, PassProbe::run, 0, &probes.back(), 0);
        }
        // In this table group 1 has to exist exactly when a step added a pass to it. Key 9 is used
        // by no case and must be unknown.
        EXPECT_EQ(rg->hasPassGroup(graph, 1), std::string(c.steps).find('1') != std::string::npos);
        EXPECT_FALSE(rg->hasPassGroup(graph, 9));
        KRXPushContext* push = run();
        EXPECT_EQ(order, c.expected);
        // Callbacks see their place in the final order, not the order of creation: position p from
        // bit 54 up, phase 3 from bit 51.
        for (size_t p = 0; p < PassProbe::keys.size(); ++p)
            EXPECT_EQ(PassProbe::keys[p], uint64_t(p) << 54 | 3ull << 51);
        // The graph's own scope opens at key 0 and closes at the last key.
        const auto commands = commandsOf(push);
        // Even the empty graph records two commands. Type 29 opens a scope and type 30 closes it,
        // and they are recorded first, ahead of the commands of the passes.
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[0].type, 29u);
        EXPECT_EQ(commands[0].key, 0u);
        EXPECT_STREQ(static_cast<const KRXDebugMarker*>(commands[0].payload)->name, "RenderGraph");
        EXPECT_EQ(static_cast<const KRXDebugMarker*>(commands[0].payload)->line, 1760u);
        EXPECT_EQ(commands[1].type, 30u);
        EXPECT_EQ(commands[1].key, ~0ull);
    }
}

TEST_F(KrxRenderGraphTest, SetupCallbacksRunInCreationOrderAndMayAddUses)
{
    newGraph();
    const KRXGraphTextureDesc desc = sized(4, 4);
    struct Setup {
        const IKRXRenderGraph* rg;
        std::vector<uint32_t>* order;
        uint32_t texture;
    };
    std::vector<uint32_t> order;
    // One Setup is shared by both passes through its address, since the size passed with it is 0.
    // It has to stay alive until the graph has run.
    Setup setup{rg, &order, rg->createSizedTexture(graph, &desc)};
    auto run = [](void* data, KRXPassHandle* pass) {
        auto* s = static_cast<Setup*>(data);
        // The pass index counts from 1 in order of creation, so the order 1, 2 means that the
        // group pass was set up second although it executes first.
        s->order->push_back(pass->index);
        s->rg->useTexture(pass, s->texture, stateSample);
    };
    rg->setPassSetup(rg->addPass(graph), run, 0, &setup, 0);
    rg->setPassSetup(rg->addGroupPass(graph, 3), run, 0, &setup, 0); // executes first
    // The local lambda hides the fixture's run(), so the method needs the explicit this.
    const auto barriers = textureBarriers(this->run());
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(barriers.size(), 2u);
    // The uses added during setup count like any others. The second pass samples a texture already
    // in that state, and a barrier from the state to itself is still recorded.
    EXPECT_EQ(barriers[0].oldState, KRX_GRAPH_STATE_UNDEFINED);
    EXPECT_EQ(barriers[1].oldState, stateSample);
}

TEST_F(KrxRenderGraphTest, TransitionsMergeCellsThatShareTheirOldState)
{
    newGraph();
    // The name given here replaces "RenderGraph" on the marker that opens the graph's scope.
    rg->setName(graph, "Frame");
    // Three mips and two layers give six cells, each with a state of its own.
    const KRXGraphTextureDesc mips = sized(16, 16, 3, 2);
    const uint32_t texture = rg->createSizedTexture(graph, &mips);
    const uint32_t target = rg->createSizedTexture(graph, &mips);
    // Pass 1 moves mip 1 alone; pass 2 reads the whole texture: one barrier per mip row.
    KRXPassHandle* first = rg->addPass(graph);
    // The last four words are base mip, mip count, base layer and layer count. A layer count of
    // all ones reaches to the last layer, so with two layers the barrier covers layers 0 and 1 of
    // mip 1.
    const KRXTextureView mip1{{0, 5, 0, 1, 1, 0, 0xFFFFFFFF}};
    rg->useTextureView(first, texture, &mip1, stateCopy);
    rg->setPassMarker(first, "First", "file.cpp", 12, "function");
    KRXPassHandle* second = rg->addPass(graph);
    // By now mip 1 is in the copy state while mips 0 and 2 are still undefined. Layers with equal
    // old states merge within a mip, which gives three barriers for this one use.
    rg->useTexture(second, texture, stateSample);
    // Two passes writing one target: the second records attachment to attachment.
    rg->setColorAttachment(second, target, 0, 0);
    KRXPassHandle* third = rg->addPass(graph);
    rg->setColorAttachment(third, target, 0, 0);
    KRXPushContext* push = run();

    const auto barriers = textureBarriers(push);
    ASSERT_EQ(barriers.size(), 6u);
    struct Expected {
        uint32_t baseMip, mipCount, baseLayer, layerCount;
        uint64_t oldState, newState;
    };
    // The rows follow execution order: one barrier for the first pass, then four for the second,
    // its texture use ahead of its attachment, then one for the third.
    const Expected expected[] = {
        {1, 1, 0, 2, KRX_GRAPH_STATE_UNDEFINED, stateCopy},
        {0, 1, 0, 2, KRX_GRAPH_STATE_UNDEFINED, stateSample},
        {1, 1, 0, 2, stateCopy, stateSample},
        {2, 1, 0, 2, KRX_GRAPH_STATE_UNDEFINED, stateSample},
        // The default attachment view covers mip 0, layer 0 only.
        {0, 1, 0, 1, KRX_GRAPH_STATE_UNDEFINED, KRX_GRAPH_STATE_COLOR_ATTACHMENT},
        {0, 1, 0, 1, KRX_GRAPH_STATE_COLOR_ATTACHMENT, KRX_GRAPH_STATE_COLOR_ATTACHMENT},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(barriers[i].baseMip, expected[i].baseMip);
        EXPECT_EQ(barriers[i].mipCount, expected[i].mipCount);
        EXPECT_EQ(barriers[i].baseLayer, expected[i].baseLayer);
        EXPECT_EQ(barriers[i].layerCount, expected[i].layerCount);
        EXPECT_EQ(barriers[i].oldState, expected[i].oldState);
        EXPECT_EQ(barriers[i].newState, expected[i].newState);
    }

    const auto commands = commandsOf(push);
    EXPECT_STREQ(static_cast<const KRXDebugMarker*>(commands[0].payload)->name, "Frame");
    // The search starts behind the first command because that one is the graph's own scope, which
    // has the same type.
    const auto marker = std::find_if(commands.begin() + 1, commands.end(), [](const Command& c) { return c.type == 29; });
    ASSERT_NE(marker, commands.end());
    const auto* scope = static_cast<const KRXDebugMarker*>(marker->payload);
    EXPECT_STREQ(scope->name, "First");
    EXPECT_STREQ(scope->file, "file.cpp");
    EXPECT_STREQ(scope->function, "function");
    EXPECT_EQ(scope->line, 12u);
    // The scope of the pass closes at position 0, phase 6, with the lowest bit set, so it sorts
    // just behind phase-6 commands whose low bits are zero.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const Command& c) { return c.type == 30 && c.key == (6ull << 51 | 1); }));
}

TEST_F(KrxRenderGraphTest, ImportedResourcesArriveAndLeaveInTheirGivenStates)
{
    newGraph();
    // The three values are the handle, the state on arrival and the final state. A final state of
    // 0 asks for no closing transition, so texture 901 appears once below and 902 twice.
    const KRXImportedTexture keep{901, stateCopy, 0};
    const KRXImportedTexture leave{902, stateCopy, 0x8};
    const KRXImportedBuffer buffer{903, 0x10, 0x40};
    const uint32_t kept = rg->importTexture(graph, &keep);
    const uint32_t left = rg->importTexture(graph, &leave);
    const uint32_t imported = rg->importBuffer(graph, &buffer);
    // A cube of two mips: range (mip 1, faces 0-2) has its own states; the rest the defaults.
    KRXImportedTextureStates cube{};
    cube.texture = 904;
    // One cube layer stands for six faces. With two mips the graph tracks twelve cells, and
    // barriers address the faces as layers 0 to 5.
    cube.desc.dimension = 3;
    cube.desc.layers = 1;
    cube.desc.mipCount = 2;
    cube.defaultInitialState = 0x2;
    cube.defaultFinalState = 0x4;
    // Covers mip 1, faces 0 to 2, arriving in 0x100. Its final state of 0 means that no barrier is
    // recorded for these cells at the end.
    const KRXSubresourceRangeStates range{1, 1, 0, 3, 0x100, 0};
    cube.ranges = &range;
    cube.rangeCount = 1;
    const uint32_t faces = rg->importTextureStates(graph, &cube);
    KRXPassHandle* pass = rg->addPass(graph);
    rg->useTexture(pass, kept, stateSample);
    rg->useTexture(pass, left, stateSample);
    rg->useBuffer(pass, imported, 0x20);
    // Selects mip 0 and face 0, a single cell, so the pass moves one twelfth of the cube and
    // leaves the rest as it arrived.
    const KRXTextureView face0{{0, 6, 0, 0, 1, 0, 1}};
    rg->useTextureView(pass, faces, &face0, stateSample);
    KRXPushContext* push = run();

    const auto barriers = textureBarriers(push);
    std::vector<std::vector<uint64_t>> seen;
    // Each barrier becomes a row of numbers, so one comparison checks content, count and order
    // together.
    for (const KRXTextureBarrier& b : barriers)
        seen.push_back({b.texture, b.baseMip, b.mipCount, b.baseLayer, b.layerCount, b.oldState, b.newState});
    // For the cube, face 0 of mip 0 leaves from the sampled state. Faces 1 to 5 were never used
    // and leave from the default 0x2, so they cannot share its barrier. On mip 1 just faces 3 to 5
    // lie outside the range.
    const std::vector<std::vector<uint64_t>> expected = {
        {901, 0, 1, 0, 1, stateCopy, stateSample},
        {902, 0, 1, 0, 1, stateCopy, stateSample},
        {904, 0, 1, 0, 1, 0x2, stateSample},
        // Final transitions: the imported texture with a final state, then the cube's cells
        // outside its range go to the default final state; the range keeps what it had.
        {902, 0, 1, 0, 1, stateSample, 0x8},
        {904, 0, 1, 0, 1, stateSample, 0x4},
        {904, 0, 1, 1, 5, 0x2, 0x4},
        {904, 1, 1, 3, 3, 0x2, 0x4},
    };
    EXPECT_EQ(seen, expected);
    const auto buffers = bufferBarriers(push);
    // The buffer moves twice: from its arrival state 0x10 to the 0x20 the pass uses, then on to
    // its final state 0x40.
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].oldState, 0x10u);
    EXPECT_EQ(buffers[1].buffer, 903u);
    EXPECT_EQ(buffers[1].oldState, 0x20u);
    EXPECT_EQ(buffers[1].newState, 0x40u);
    // Final transitions of a graph with one pass sit at position 0, phase 6.
    for (const Command& command : commandsOf(push))
        if (command.type == 20 && static_cast<const KRXTextureBarrier*>(command.payload)->newState == 0x4) {
            EXPECT_EQ(command.key, 6ull << 51);
        }
}

TEST_F(KrxRenderGraphTest, AGraphOfMoreThan1024PassesIsRefused)
{
    // The position has the ten bits above bit 54 of the sort key, which hold 0 to 1023. Pass
    // number 1025 would have no position of its own.
    for (uint32_t passes : {1024u, 1025u}) {
        SCOPED_TRACE(passes);
        sink.messages.clear();
        newGraph();
        for (uint32_t p = 0; p < passes; ++p)
            rg->addPass(graph);
        const auto commands = commandsOf(run());
        // The refused graph leaves the command list completely empty, without even the scope that
        // a graph with no passes records.
        EXPECT_EQ(commands.empty(), passes > 1024);
        EXPECT_EQ(logged("RenderGraph", "execute: a graph has at most 1024 passes; nothing was recorded"),
                  passes > 1024 ? 1 : 0);
    }
}

TEST_F(KrxRenderGraphTest, AGraphWithoutPassesRecordsItsScopeAndFinalStatesAtTheLastPosition)
{
    newGraph();
    const KRXImportedTexture leave{902, stateCopy, 0x8};
    rg->importTexture(graph, &leave);
    KRXPushContext* push = run();
    const auto commands = commandsOf(push);
    // The opening and closing scope commands come first in recording order, so the final
    // transition is at index 2 although its key sorts ahead of the closing one.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2].type, 20u);
    // With no pass to attach to, final transitions take position 1023. A graph with one pass puts
    // them at that pass's position, 0.
    EXPECT_EQ(commands[2].key, 1023ull << 54 | 6ull << 51);
}

// The callback works on a copy of its data, so results written there would not reach the test;
// globals carry them out. The value 99 shows that the callback did not run.
uint32_t krxResolvedTexture = 99;
uint32_t krxResolvedAttachment = 99;
uint32_t krxResolvedForeign = 99;
uint32_t krxResolvedBuffer = 99;
const IKRXRenderGraph* krxResolver = nullptr;

TEST_F(KrxRenderGraphTest, PassesResolveOnlyTheResourcesTheyUse)
{
    newGraph();
    const KRXGraphTextureDesc desc = sized(4, 4);
    const uint32_t used = rg->createSizedTexture(graph, &desc);
    const uint32_t attached = rg->createSizedTexture(graph, &desc);
    const KRXGraphBufferDesc bufferDesc{64, 1};
    const uint32_t buffer = rg->createBuffer(graph, &bufferDesc);
    KRXPassHandle* pass = rg->addPass(graph);
    rg->useTexture(pass, used, stateSample);
    rg->useBuffer(pass, buffer, stateCopy);
    // An attachment does not count as a use for handle lookup: asking for this texture inside the
    // pass gives 0 and a message, although the texture is created.
    rg->setColorAttachment(pass, attached, 0, 0);
    struct Handles {
        uint32_t used, attached, foreign, buffer;
    };
    // A handle of another graph: the fourth texture of a graph that has only two.
    Handles handles{used, attached, 4, buffer};
    krxResolver = rg;
    rg->setPassExecute(
        pass,
        [](void* data, KRXPassContext* context) {
            const auto& h = *static_cast<Handles*>(data);
            krxResolvedTexture = krxResolver->checkTextureHandle(context->pass, h.used);
            krxResolvedAttachment = krxResolver->checkTextureHandle(context->pass, h.attached);
            krxResolvedForeign = krxResolver->checkTextureHandle(context->pass, h.foreign);
            krxResolvedBuffer = krxResolver->checkBufferHandle(context->pass, h.buffer);
            // The number after the only buffer names nothing. The result is ignored here, as the
            // call is made for the message it logs.
            krxResolver->checkBufferHandle(context->pass, h.buffer + 1);
        },
        sizeof handles, &handles, 1);
    handles = {}; // the copy made at set time is what the callback reads
    KRXPushContext* push = run();
    // Both textures are created, the sampled one first. The handle resolved in the callback must
    // be that created handle, not the graph's own number.
    const auto created = handlesOf(push, KRX_LIST_CREATE_TEXTURE);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(krxResolvedTexture, created[0]);
    EXPECT_NE(krxResolvedBuffer, 0u);
    EXPECT_EQ(krxResolvedAttachment, 0u);
    EXPECT_EQ(krxResolvedForeign, 0u);
    // The attached and the foreign texture each cause one message. These lookups log under "Render
    // graph" with a space, unlike the declaration messages, so the category has to match exactly.
    EXPECT_EQ(logged("Render graph", "Try to access an invalid texture handle"), 2);
    EXPECT_EQ(logged("Render graph", "Try to access an invalid buffer handle"), 1);
}

TEST_F(KrxRenderGraphTest, HeldObjectsAndDestroyCallbacksEndWithTheGraph)
{
    struct Held {
        KRXHeldObject header;
        std::vector<std::string>* log;
        const char* name;
    };
    std::vector<std::string> log;
    auto release = [](KRXHeldObject* object) {
        // The header is the first member, so a pointer to it is also a pointer to the whole
        // object. Moving it would break this cast.
        auto* held = reinterpret_cast<Held*>(object);
        held->log->push_back(held->name);
    };
    Held last{{release, 1}, &log, "last"};
    Held shared{{release, 2}, &log, "shared"};
    newGraph();
    // The graph takes over one reference and does not add its own. Destroying it brings last from
    // 1 to 0 and runs its release, while shared goes from 2 to 1 and stays alive.
    rg->holdObject(graph, &last.header);
    rg->holdObject(graph, &shared.header);
    rg->addDestroyCallback(graph, [](void* argument) { static_cast<std::vector<std::string>*>(argument)->push_back("callback"); },
                           &log);
    EXPECT_NE(rg->createCamera(graph), nullptr);
    rg->destroyGraph(graph);
    // Cleared by hand because the graph was destroyed without run(); otherwise TearDown would
    // destroy it a second time.
    graph = nullptr;
    // Held objects are released before the destroy callbacks run.
    EXPECT_EQ(log, (std::vector<std::string>{"last", "callback"}));
    EXPECT_EQ(shared.header.refCount, 1);
}

TEST_F(KrxRenderGraphTest, TheCameraBlockIsTheMainCullingView)
{
    newGraph();
    KRXRenderCamera* camera = rg->createCamera(graph);
    const double eye[3] = {1, 2, 3}, center[3] = {1, 2, 0}, up[3] = {0, 1, 0};
    camera->setLookAt(camera->instance, eye, center, up, 0);
    camera->setPerspective(camera->instance, 1.0f, 4, 3, 0.5f, 100, 0, 1);
    // Creating a camera does not make it the graph's camera; that takes setCamera.
    EXPECT_EQ(rg->getCamera(graph), nullptr);
    rg->setCamera(graph, camera, 1, 2, 4);
    EXPECT_EQ(rg->getCamera(graph), camera);
    // This pointer is read again after the later changes, so the block has to be updated in place
    // and not replaced.
    const KRXCullingView* view = rg->getCameraData(graph);
    double matrix[16];
    float planes[24];
    camera->getMatrixD(camera->instance, KRX_CAMERA_VIEW, matrix);
    camera->getFrustumPlanes(camera->instance, planes);
    // The matrix and the planes must match the camera's own answers bit for bit. The eye is
    // compared with a small tolerance instead.
    EXPECT_EQ(std::memcmp(view->viewMatrix, matrix, sizeof matrix), 0);
    EXPECT_EQ(std::memcmp(view->planes, planes, sizeof planes), 0);
    EXPECT_NEAR(view->eye[0], 1, 1e-12);
    EXPECT_NEAR(view->eye[1], 2, 1e-12);
    EXPECT_NEAR(view->eye[2], 3, 1e-12);
    EXPECT_EQ(view->requiredMask, 1u);
    EXPECT_EQ(view->anyMask, 2u);
    EXPECT_EQ(view->excludeMask, 4u);
    // The values alone change with `setCameraParams`; `updateCamera` reads the camera again.
    rg->setCameraParams(graph, 8, 16, 32);
    const double moved[3] = {5, 2, 3};
    camera->setLookAt(camera->instance, moved, center, up, 0);
    // The camera has moved, but the block holds values taken earlier and still shows x = 1. After
    // updateCamera it shows 5, and the masks set in between survive that refresh.
    EXPECT_NEAR(view->eye[0], 1, 1e-12);
    rg->updateCamera(graph);
    EXPECT_NEAR(view->eye[0], 5, 1e-12);
    EXPECT_EQ(view->anyMask, 16u);
}

TEST_F(KrxRenderGraphTest, VersionsOfUnknownHistoriesAreReportedAndNameNothing)
{
    newGraph();
    const KRXGraphTextureDesc desc = sized(4, 4);
    rg->createPersistentTexture(graph, &desc, 1, 2);
    // The history under key 1 has versions 0 and 1, so version 2 does not exist. The call reports
    // this and still returns the next free texture number, 2.
    const uint32_t beyond = rg->getPersistentTexture(graph, 1, 2);
    const uint32_t unknown = rg->getPersistentTexture(graph, 404, 0);
    const uint32_t buffer = rg->getPersistentBuffer(graph, 404, 0);
    EXPECT_EQ(beyond, 2u);
    EXPECT_EQ(unknown, 3u);
    EXPECT_EQ(buffer, 1u);
    EXPECT_EQ(logged("RenderGraph", "getPersistentTexture: the key has no history or no such version"), 2);
    EXPECT_EQ(logged("RenderGraph", "getPersistentBuffer: the key has no history or no such version"), 1);
    KRXPassHandle* pass = rg->addPass(graph);
    // Using such a number must not stop the execution. The texture produces no barrier at all,
    // while the buffer produces one that carries handle 0.
    rg->useTexture(pass, unknown, stateSample);
    rg->useBuffer(pass, buffer, stateCopy);
    KRXPushContext* push = run();
    EXPECT_TRUE(textureBarriers(push).empty()); // a texture of no cells moves nothing
    ASSERT_EQ(bufferBarriers(push).size(), 1u);
    EXPECT_EQ(bufferBarriers(push)[0].buffer, 0u);
}

// ---- Pool and histories ----

struct PoolFrame {
    // The used list holds the texture of each barrier in recording order, so a texture that moves
    // twice appears twice.
    std::vector<uint32_t> created, destroyed, used;
    std::vector<KRXTextureBarrier> barriers;
};

// Histories need a lifetime of 2 to survive from one frame to the next: a history is
// collected at the end of the lifetime-th execution after its last declaration.
class KrxResourcePoolTest : public KrxRenderGraphTest {
protected:
    void SetUp() override
    {
        KrxRenderGraphTest::SetUp();
        // The base set-up has made a pool with a lifetime of 1. It is swapped for one with a
        // lifetime of 2 before any graph refers to it.
        rg->destroyResourcePool(pool, resources);
        pool = rg->createResourcePool(2);
    }
    PoolFrame finish()
    {
        KRXPushContext* push = run();
        PoolFrame out{handlesOf(push, KRX_LIST_CREATE_TEXTURE), handlesOf(push, KRX_LIST_DESTROY_TEXTURE), {},
                      textureBarriers(push)};
        for (const KRXTextureBarrier& b : out.barriers)
            out.used.push_back(b.texture);
        return out;
    }
    // A frame whose one pass samples `transients` textures of one description.
    PoolFrame transientFrame(KRXResourcePool* on, uint32_t transients, const KRXGraphTextureDesc& desc)
    {
        newGraph(on);
        KRXPassHandle* pass = rg->addPass(graph);
        // Each turn declares a new texture from the same description, so the uses, and with them
        // the barriers, follow the order of declaration.
        for (uint32_t i = 0; i < transients; ++i)
            rg->useTexture(pass, rg->createSizedTexture(graph, &desc), stateSample);
        return finish();
    }
};

TEST_F(KrxResourcePoolTest, TransientsAreReusedInOrderWhileTheirLifetimeLasts)
{
    const KRXGraphTextureDesc desc = sized(32, 32);
    struct Case {
        int32_t lifetime;
        // Per frame: transients used, then textures created and destroyed in that frame.
        std::vector<std::array<uint32_t, 3>> frames;
    };
    // With lifetime 2, both textures serve frames 0 and 1. Frame 2 uses one, so the other, last
    // used in frame 1, is destroyed there. Frame 3 uses none and destroys the remaining one.
    const Case cases[] = {
        {1, {{2, 2, 2}, {2, 2, 2}}},
        {0, {{2, 2, 2}, {1, 1, 1}}}, // a lifetime below 1 counts as 1
        {2, {{2, 2, 0}, {2, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {3, {{1, 1, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        KRXResourcePool* local = rg->createResourcePool(c.lifetime);
        std::vector<uint32_t> first;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE(f);
            // Frames with zero transients still execute a graph, and that is what ages the
            // textures waiting in the pool.
            const PoolFrame frame = transientFrame(local, c.frames[f][0], desc);
            EXPECT_EQ(frame.created.size(), c.frames[f][1]);
            EXPECT_EQ(frame.destroyed.size(), c.frames[f][2]);
            // Two identical descriptions get two textures; a later frame hands them out again
            // in the same order.
            if (f == 0) {
                first = frame.used;
            } else if (frame.created.empty() && !frame.used.empty()) {
                // A frame that uses fewer textures gets the first ones of the original order, so
                // just that many leading entries are compared.
                EXPECT_EQ(frame.used, std::vector<uint32_t>(first.begin(), first.begin() + frame.used.size()));
            }
        }
        ASSERT_FALSE(first.empty());
        if (first.size() == 2) {
            EXPECT_NE(first[0], first[1]);
        }
        rg->destroyResourcePool(local, resources);
    }
}

TEST_F(KrxResourcePoolTest, ATwoVersionHistoryAlternatesAndKeepsThePreviousFramesStates)
{
    const KRXGraphTextureDesc desc = sized(16, 16);
    std::vector<PoolFrame> frames;
    std::vector<uint32_t> current;
    for (int f = 0; f < 4; ++f) {
        newGraph();
        // Declaring the history gives the current version, and version 1 is the one before it.
        // Each later declaration of key 77 makes the two textures change places.
        const uint32_t now = rg->createPersistentTexture(graph, &desc, 77, 2);
        const uint32_t previous = rg->getPersistentTexture(graph, 77, 1);
        KRXPassHandle* draw = rg->addPass(graph);
        rg->setColorAttachment(draw, now, 0, 0);
        KRXPassHandle* read = rg->addPass(graph);
        rg->useTexture(read, previous, stateSample);
        frames.push_back(finish());
        // The attachment pass comes first, so the first barrier names the current texture and the
        // second the previous one.
        current.push_back(frames.back().used.at(0));
    }
    EXPECT_EQ(frames[0].created.size(), 2u);
    for (int f = 1; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(frames[f].created.empty());
        EXPECT_TRUE(frames[f].destroyed.empty());
        // Version 1 is last frame's texture, in the state last frame left it in.
        const KRXTextureBarrier& read = frames[f].barriers.at(1);
        EXPECT_EQ(read.texture, current[f - 1]);
        EXPECT_EQ(read.oldState, KRX_GRAPH_STATE_COLOR_ATTACHMENT);
        // With two textures A and B the current one runs A, B, A, B over the four frames, while
        // the previous one in frame f is the current one of frame f - 1.
        EXPECT_NE(current[f], current[f - 1]);
    }
    EXPECT_EQ(current[0], current[2]);
    EXPECT_EQ(current[1], current[3]);
    // The first frame's version 1 is new: it starts undefined.
    EXPECT_EQ(frames[0].barriers.at(1).oldState, KRX_GRAPH_STATE_UNDEFINED);
}

TEST_F(KrxResourcePoolTest, AHistoryNotDeclaredAgainIsCollectedAfterItsLifetime)
{
    KRXResourcePool* local = rg->createResourcePool(2);
    const KRXGraphTextureDesc desc = sized(8, 8);
    newGraph(local);
    rg->useTexture(rg->addPass(graph), rg->createPersistentTexture(graph, &desc, 5, 1), stateSample);
    const PoolFrame declared = finish();
    ASSERT_EQ(declared.created.size(), 1u);
    EXPECT_TRUE(declared.destroyed.empty());
    // The second graph neither declares the key nor adds a pass. Its execution alone is the second
    // since the declaration, which ends a lifetime of 2.
    newGraph(local);
    const PoolFrame idle = finish();
    EXPECT_EQ(idle.destroyed, declared.created);
    rg->destroyResourcePool(local, resources);
}

TEST_F(KrxResourcePoolTest, AChangedDescriptionRecyclesTheOldTextureForOneExecution)
{
    const KRXGraphTextureDesc small = sized(8, 8);
    const KRXGraphTextureDesc large = sized(64, 64);
    // The same change of description is run twice: once with a transient that fits the outdated
    // texture, once with nothing to take it.
    for (bool takeIt : {true, false}) {
        SCOPED_TRACE(takeIt);
        KRXResourcePool* local = rg->createResourcePool(2);
        newGraph(local);
        rg->useTexture(rg->addPass(graph), rg->createPersistentTexture(graph, &small, 9, 1), stateSample);
        const PoolFrame first = finish();
        ASSERT_EQ(first.created.size(), 1u);
        newGraph(local);
        KRXPassHandle* pass = rg->addPass(graph);
        // The key is the same but the size differs, so the history cannot keep its 8 by 8 texture
        // and needs a new one.
        rg->useTexture(pass, rg->createPersistentTexture(graph, &large, 9, 1), stateSample);
        if (takeIt)
            rg->useTexture(pass, rg->createSizedTexture(graph, &small), stateSample);
        const PoolFrame second = finish();
        // One creation in both runs. If the transient had not taken the old texture, the first run
        // would show two.
        ASSERT_EQ(second.created.size(), 1u); // the history's new texture
        EXPECT_NE(second.created[0], first.created[0]);
        if (takeIt) {
            ASSERT_EQ(second.used.size(), 2u);
            EXPECT_EQ(second.used[1], first.created[0]); // the transient took the outdated texture
            EXPECT_TRUE(second.destroyed.empty());       // and renewed its age
        } else {
            EXPECT_EQ(second.destroyed, first.created); // recycled with age 1: it ends with the frame
        }
        rg->destroyResourcePool(local, resources);
    }
}

TEST_F(KrxResourcePoolTest, PersistentBuffersCarryTheirStateToTheNextFrame)
{
    const KRXGraphBufferDesc desc{128, 2};
    std::vector<std::vector<KRXBufferBarrier>> frames;
    for (int f = 0; f < 3; ++f) {
        newGraph();
        // The two versions swap as the textures of a history do. Frame 0 uses A as current and B
        // as previous; frame 1 has B as current, arriving in 0x20, and A as previous, arriving in
        // 0x80.
        const uint32_t now = rg->createPersistentBuffer(graph, &desc, 3, 2);
        const uint32_t previous = rg->getPersistentBuffer(graph, 3, 1);
        KRXPassHandle* pass = rg->addPass(graph);
        rg->useBuffer(pass, now, 0x80);
        rg->useBuffer(pass, previous, 0x20);
        // Each frame records two barriers in the order of the uses: index 0 for the current
        // buffer, index 1 for the previous one.
        frames.push_back(bufferBarriers(run()));
    }
    // Frame 1: both versions new (0x1). Later: version 1 arrives as last frame's current (0x80).
    EXPECT_EQ(frames[0][0].oldState, KRX_GRAPH_STATE_UNDEFINED);
    EXPECT_EQ(frames[0][1].oldState, KRX_GRAPH_STATE_UNDEFINED);
    for (int f = 1; f < 3; ++f) {
        EXPECT_EQ(frames[f][1].buffer, frames[f - 1][0].buffer);
        EXPECT_EQ(frames[f][1].oldState, 0x80u);
        EXPECT_EQ(frames[f][0].oldState, 0x20u); // the buffer read last frame is now current
    }
}

} // namespace
