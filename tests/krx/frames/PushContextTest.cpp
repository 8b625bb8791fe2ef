// Push contexts against the recording fake device: declared views, upload reservations, and
// full-screen draws and dispatches whose resource lists are rebuilt only when their layout or a
// provider they read changes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "tests/krx/KrxFrameFixture.h"
#include "krx/effects/Material.h"

namespace {

// The semantic callbacks are plain function pointers and the tests give them no object of their
// own, so they report through this one global record. SetUp resets it, which keeps counts from
// leaking from one test into the next.
struct KrxPushProbe {
    int texture = 0;
    int tint = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> buffers;
    std::vector<uint32_t> reservations; // sizes the next texture callback reserves
    // Sticky: once one reservation has come back null, this stays true until the next reset.
    bool reservedNull = false;
    uint64_t lastTextureArgument = 0;
};
KrxPushProbe krxProbe;

void krxPushTint(uint64_t, uint32_t totalSize, void* data, uint64_t tint, uint64_t, uint64_t, uint64_t)
{
    ++krxProbe.tint;
    // The provider value arrives as an integer and is written as a float, so a tint of 5 reads
    // back from upload memory as 5.0f.
    krxFillFloats(data, totalSize, float(tint));
}

// Binds the texture named by its provider and makes the reservations the test asks for.
void krxPushTexture(uint64_t uid, const KRXResourceWriter* writer, uint64_t texture, uint64_t, uint64_t, uint64_t)
{
    ++krxProbe.texture;
    krxProbe.lastTextureArgument = texture;
    const KRXTextureBinding binding{uid, 0, uint32_t(texture), {}, 0};
    const KRXSamplerBinding sampler{uid, 0, 77};
    writer->writeTextureSampler(writer->context, &binding, &sampler);
    // Results are stored in request order, so a test can compare them by index. The zero start
    // values are what gets recorded if a refused request writes neither output.
    for (uint32_t size : krxProbe.reservations) {
        uint32_t buffer = 0, offset = 0;
        void* data = writer->allocateConstants(writer->context, size, &buffer, &offset);
        krxProbe.reservedNull = krxProbe.reservedNull || !data;
        krxProbe.offsets.push_back(offset);
        krxProbe.buffers.push_back(buffer);
    }
    // Reservations are good for one callback run. A later rebuild in the same test reserves
    // nothing unless the test fills the list again.
    krxProbe.reservations.clear();
}

// The test effect has two resource lists. Set 0 holds a constant buffer fed by the tint provider
// and a texture fed by the texture provider; set 1 reads no provider. A provider change can
// therefore be seen to rebuild one list and leave the other alone.
class KrxPushContextTest : public KrxFrameTest {
protected:
    void SetUp() override
    {
        KrxFrameTest::SetUp();
        krxProbe = {};
        // The returned numbers identify the providers in draw updates, while the semantics
        // declared below refer to the same providers by name.
        tint = pipelines->declareDataProvider("PushTint", 0);
        textureProvider = pipelines->declareDataProvider("PushTexture", 0);
        pipelines->declareConstantSemantic("push_tint", krxPushTint, "PushTint", nullptr, nullptr, nullptr);
        pipelines->declareResourceSemantic("push_texture", krxPushTexture, "PushTexture", nullptr, nullptr, nullptr);
        members = {{1, hasher->hashString64("push_tint"), 0, 16, 0}};
        set0 = {{100, 0, 0, 6, 1, 0, 0x10}, {101, hasher->hashString64("push_texture"), 0, 1, 1, 1, 0x10}};
        set1 = {{200, 0, 0, 7, 1, 0, 0x10}};
        // Each list entry keeps a raw pointer into set0 or set1. A test that grows a set must
        // write the entry again, because the vector may have moved its storage.
        lists = {{0, uint32_t(set0.size()), set0.data()}, {1, uint32_t(set1.size()), set1.data()}};
        buffers = {{100, 0, 0, 64, 0x10, 1, members.data()}};
        stages = {{0x10, 0, 0, nullptr}};
        KRXRenderPipelineDesc& desc = effect.desc;
        desc.stageCount = 1;
        desc.stages = stages.data();
        desc.resourceListCount = 2;
        desc.resourceLists = lists.data();
        desc.constantBufferCount = 1;
        desc.constantBuffers = buffers.data();
        effect.effect.getPipeline = [](KRXEffect* owner, uint32_t config, KRXResourceContext* device, uint32_t* count,
                                       KRXRenderPipeline*** out) {
            owner->getPipelineVariant(owner, config, 0, 0, 0, device, count, out);
        };
        // The owner pointer is the address of the first member of FakeMaterial, so the cast
        // reaches the enclosing object. A member placed before it would break this.
        material.getEffect = [](KRXMaterial* owner) { return reinterpret_cast<FakeMaterial*>(owner)->effect; };
        material.getShaderConfig = [](KRXMaterial*) { return 0u; };
        material.reference.owner = &material;
        fake.effect = &effect.effect;
        push = pushes->createPushContext();
    }
    void TearDown() override
    {
        executed.push_back(push); // submitted and destroyed by the fixture
        KrxFrameTest::TearDown();
    }
    std::vector<Command> commands() const { return commandsOf(push); }
    // The resource-list handles a draw or dispatch command carries.
    static std::vector<uint32_t> entriesOf(const Command& command, uint32_t headerBytes)
    {
        const auto* bytes = static_cast<const uint8_t*>(command.payload);
        uint32_t count = 0;
        // The entry count is the last word of the header: at byte 28 of a 32-byte draw header, at
        // byte 16 of a 20-byte dispatch header.
        std::memcpy(&count, bytes + headerBytes - 4, 4);
        std::vector<uint32_t> handles;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t handle = 0;
            // Entries lie 12 bytes apart and start with the handle, so the second handle of a draw
            // is read at byte 32 + 12 = 44.
            std::memcpy(&handle, bytes + headerBytes + 12 * i, 4);
            handles.push_back(handle);
        }
        return handles;
    }
    // The pointers lead into the records of the push context and are not copies, so they are of
    // use only while that context lives.
    std::vector<const KRXResourceListFromLists*> listUpdates() const
    {
        std::vector<const KRXResourceListFromLists*> found;
        for (const Item& item : itemsOf(push, KRX_LIST_UPDATE_RESOURCE_LIST_FROM_LISTS))
            found.push_back(static_cast<const KRXResourceListFromLists*>(item.item));
        return found;
    }
    // With no updates the providers keep the values they had from earlier draws in the same test.
    void draw(std::vector<KRXProviderUpdate> updates = {})
    {
        push->drawFullscreen(push, &material, uint32_t(updates.size()), updates.data(), 0x77);
    }

    uint32_t tint = 0;
    uint32_t textureProvider = 0;
    // These vectors are the storage behind the raw pointers in the effect description, so they
    // have to outlive its use and must not be resized carelessly.
    std::vector<KRXConstantDesc> members;
    std::vector<KRXResourceDesc> set0, set1;
    std::vector<KRXPipelineResourceListDesc> lists;
    std::vector<KRXConstantBufferDesc> buffers;
    std::vector<KRXPipelineStageShort> stages;
    // A material that answers the test effect and the empty configuration.
    struct FakeMaterial {
        KRXMaterial material{};
        KRXEffect* effect = nullptr;
    } fake;
    KRXMaterial& material = fake.material;
    KRXPushContext* push = nullptr;
};

TEST_F(KrxPushContextTest, ViewsAreCopiedWithTheirUserDataAndAZeroCache)
{
    // The list starts with junk in each field, so the zero and null results prove that getViews
    // writes all three even when no view was added.
    KRXPushViewList list{7, reinterpret_cast<KRXPushView*>(1), reinterpret_cast<void**>(1)};
    push->getViews(push, &list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.views, nullptr);
    EXPECT_EQ(list.userData, nullptr);
    KRXPushView view{};
    view.requiredMask = 1;
    view.anyMask = 2;
    view.excludeMask = 4;
    view.extra[71] = 9;
    int user[2];
    for (int i = 0; i < 2; ++i) {
        // The index is stored in the view itself, which lets the check below tell the second copy
        // from the first.
        view.reserved = uint32_t(i);
        KRXBindingCache* cache = push->addView(push, &view, &user[i]);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->layouts[0], nullptr);
        EXPECT_EQ(cache->providers[63], 0u);
    }
    view.anyMask = 99; // the push context holds copies
    push->getViews(push, &list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.views[1].reserved, 1u);
    EXPECT_EQ(list.views[1].anyMask, 2u);
    EXPECT_EQ(list.views[1].extra[71], 9u);
    EXPECT_EQ(list.userData[0], &user[0]);
    EXPECT_EQ(list.userData[1], &user[1]);
}

TEST_F(KrxPushContextTest, ListsAreBuiltOnceAndRebuiltOnlyForTheProvidersTheyRead)
{
    // The first draw sets the texture provider to 31. The second passes no update and must find
    // both lists still valid.
    draw({{textureProvider, 31}});
    draw();
    auto recorded = commands();
    ASSERT_EQ(recorded.size(), 2u);
    for (const Command& command : recorded) {
        EXPECT_EQ(command.type, 1u);
        EXPECT_EQ(command.key, 0x77u);
        uint32_t header[7];
        std::memcpy(header, command.payload, sizeof header);
        EXPECT_NE(header[0], 0u);
        EXPECT_EQ(std::vector<uint32_t>(header + 1, header + 7), (std::vector<uint32_t>{0, 0, 3, 1, 0, 0}));
    }
    const std::vector<uint32_t> firstLists = entriesOf(recorded[0], 32);
    ASSERT_EQ(firstLists.size(), 2u);
    // Equal handles on both draws, with two creations in total, show that the second draw reused
    // the lists.
    EXPECT_EQ(entriesOf(recorded[1], 32), firstLists);
    EXPECT_EQ(handlesOf(push, KRX_LIST_CREATE_RESOURCE_LIST).size(), 2u);
    // Each list is destroyed as soon as it is made: it lives for the submission.
    EXPECT_EQ(handlesOf(push, KRX_LIST_DESTROY_RESOURCE_LIST), handlesOf(push, KRX_LIST_CREATE_RESOURCE_LIST));
    EXPECT_EQ(krxProbe.texture, 1);
    EXPECT_EQ(krxProbe.lastTextureArgument, 31u);

    // Set 0's bindings: the semantic's texture and sampler, then the constant buffer in upload
    // memory; nodes run from the last added to the first.
    const auto updates = listUpdates();
    ASSERT_EQ(updates.size(), 2u);
    // The update begins with one chain head per binding kind: index 0 for textures, 1 for buffers
    // and 2 for samplers.
    void* heads[4];
    std::memcpy(heads, updates[0], sizeof heads);
    ASSERT_NE(heads[0], nullptr);
    const auto* texture = static_cast<const KRXTextureBinding*>(heads[0]);
    EXPECT_EQ(texture->uid, 101u);
    EXPECT_EQ(texture->texture, 31u);
    const auto* sampler = static_cast<const KRXSamplerBinding*>(heads[2]);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->sampler, 77u);
    const auto* buffer = static_cast<const KRXBufferBinding*>(heads[1]);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->uid, 100u);
    EXPECT_EQ(buffer->buffer, push->uploadBuffer);
    EXPECT_EQ(buffer->view.size, 64u);
    void* next = nullptr;
    // The link to the next node is stored 40 bytes after the start of the buffer binding. It is
    // null because set 0 has a single constant buffer.
    std::memcpy(&next, reinterpret_cast<const uint8_t*>(buffer) + 40, sizeof next);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(krxProbe.tint, 1);

    // The same value again changes nothing; a new tint rebuilds set 0 alone.
    draw({{textureProvider, 31}});
    EXPECT_EQ(listUpdates().size(), 2u);
    draw({{tint, 5}});
    recorded = commands();
    ASSERT_EQ(recorded.size(), 4u);
    // Index 3 is the tinted draw. Set 0 got a new handle, while set 1 keeps its first one because
    // it reads no provider.
    const std::vector<uint32_t> rebuilt = entriesOf(recorded[3], 32);
    EXPECT_NE(rebuilt[0], firstLists[0]);
    EXPECT_EQ(rebuilt[1], firstLists[1]);
    EXPECT_EQ(listUpdates().size(), 3u);
    EXPECT_EQ(krxProbe.tint, 2);
    float written = 0;
    // The first constant buffer took 64 bytes at offset 0, and reservations start on 256-byte
    // steps, so the rebuilt one lies at 256.
    std::memcpy(&written, push->uploadData + 256, 4);
    EXPECT_EQ(written, 5.0f);
}

TEST_F(KrxPushContextTest, DispatchesCarryTheirGroupsAndNullMaterialsRecordNothing)
{
    // Both calls pass a null material, which must be accepted and leave the command list empty.
    push->dispatchCompute(push, 4, 5, 6, nullptr, 0, nullptr, 1);
    push->drawFullscreen(push, nullptr, 0, nullptr, 1);
    EXPECT_TRUE(commands().empty());
    push->dispatchCompute(push, 4, 5, 6, &material, 0, nullptr, 9);
    const auto recorded = commands();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].type, 3u);
    EXPECT_EQ(recorded[0].key, 9u);
    uint32_t header[4];
    std::memcpy(header, recorded[0].payload, sizeof header);
    EXPECT_EQ(std::vector<uint32_t>(header + 1, header + 4), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(entriesOf(recorded[0], 20).size(), 2u);
}

TEST_F(KrxPushContextTest, ReservationsStartOn256ByteStepsOfShared64KiBBuffers)
{
    // The constant buffer takes the first 64 bytes (offset 0) after the callback's reservations.
    krxProbe.reservations = {10, 300, 1, 65000};
    draw();
    EXPECT_FALSE(krxProbe.reservedNull);
    // 10 bytes go to 0 and 300 bytes to 256. They end at 556, so the next step is 768. From 1024,
    // 65000 bytes would run past 65536, so that request opens a second buffer at 0.
    EXPECT_EQ(krxProbe.offsets, (std::vector<uint32_t>{0, 256, 768, 0}));
    EXPECT_EQ(krxProbe.buffers[0], krxProbe.buffers[2]);
    EXPECT_NE(krxProbe.buffers[3], krxProbe.buffers[0]);
    // 65000 rounds up to 65024, where the 64-byte constant buffer starts; it moves the offset on
    // by another 256, to 65280.
    EXPECT_EQ(push->uploadOffset, 65024u + 256u); // the constant buffer followed in the second buffer
    const size_t created = handlesOf(push, KRX_LIST_CREATE_BUFFER).size();
    EXPECT_EQ(created, 2u);
    // Upload buffers are released with the submission.
    EXPECT_EQ(handlesOf(push, KRX_LIST_DESTROY_BUFFER).size(), created);

    // A request larger than one upload buffer records nothing and says so once.
    sink.messages.clear();
    krxProbe.reservations = {65537};
    // The value 32 is new to the texture provider, so set 0 is rebuilt and the callback makes its
    // oversized request.
    draw({{textureProvider, 32}});
    EXPECT_TRUE(krxProbe.reservedNull);
    EXPECT_EQ(krxProbe.buffers.back(), 0u);
    // The rebuilt constant buffer still fits at 65280 in the second upload buffer, so no third one
    // appears.
    EXPECT_EQ(handlesOf(push, KRX_LIST_CREATE_BUFFER).size(), created);
    EXPECT_EQ(messages("A constant request of 65537 bytes exceeds the 65536-byte upload buffer"), 1);
}

TEST_F(KrxPushContextTest, ProviderBytesThatNameNoProviderGiveZero)
{
    // The first of this semantic's provider bytes names no provider (255).
    pipelines->declareResourceSemantic("push_unnamed", krxPushTexture, "NoSuchProvider", "PushTexture", nullptr,
                                       nullptr);
    // Adding the entry may move the storage of set0 and raises its size to three, so the list
    // entry is rewritten before the first draw.
    set0.push_back({102, hasher->hashString64("push_unnamed"), 0, 1, 1, 2, 0x10});
    lists[0] = {0, uint32_t(set0.size()), set0.data()};
    draw({{textureProvider, 31}});
    // Resources 101 and 102 share one callback, hence two runs. The last argument belongs to 102:
    // it is 0 for the unnamed provider, although PushTexture holds 31.
    EXPECT_EQ(krxProbe.texture, 2);
    EXPECT_EQ(krxProbe.lastTextureArgument, 0u);
}

TEST_F(KrxPushContextTest, StateContextsRecordIntoThePushContextsObjects)
{
    KRXStateContextRecord* immediate = push->createImmediateStateContext(push);
    ASSERT_NE(immediate, nullptr);
    EXPECT_EQ(immediate->commandList, push->getCommandList(push));
    EXPECT_EQ(immediate->resourceContext, push->getResourceContext(push));
    // The record was made for this test, so the test destroys it while the push context it refers
    // to is still alive.
    Zelk::KRX::destroyStateContext(immediate);
}

} // namespace
