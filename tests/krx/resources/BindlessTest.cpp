// The bindless resource list against a recording resource context: indices per kind, sampler
// creation at flush, the one update per flush, limits, the layout declaration and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/resources/Bindless.h"
#include "krx/effects/EffectPipelineDescHelper.h"

namespace {

// What the module asked of the resource context.
struct KrxContextLog {
    // One line per recorded operation in call order, so a test can compare a whole sequence and
    // thereby also prove that no other logged call came between.
    std::vector<std::string> calls;
    // The structs are kept as passed, so their pointers are good only for null checks after the
    // call; elements are read from the two vectors of copies below.
    std::vector<KRXResourceListUpdate> updates;
    std::vector<std::vector<KRXSamplerBinding>> updateSamplers;
    std::vector<std::vector<KRXBufferBinding>> updateBuffers;
    // One counter serves layouts, lists and samplers alike. In a fresh fixture the layout
    // therefore gets 100, the list 101 and the first two samplers 102 and 103.
    uint32_t nextHandle = 100;
};

// The recording operations are stored as plain function pointers, so their lambdas cannot capture
// the fixture and reach its log through this global instead. SetUp points it at the log and
// TearDown clears it.
KrxContextLog* krxContextLog = nullptr;

// Both outlive a single test, because the helper's callback cannot capture either. A test that
// expects no declaration has to clear the vector itself first.
std::vector<KRXResourceDesc> krxDeclared;
uint64_t krxDeclaredUid = 0;

// Stands in for a real resource context with a table that holds just the slots filled in SetUp,
// plus a zeroed state. What the module does is then visible as log lines, handles and copied
// bindings.
class KrxBindlessTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        krxContextLog = &log;
        state.recording = {};
        context.operations[KRX_RESOURCE_CONTEXT_STATE_SLOT] = &state;
        using namespace KRXResourceContextOps;
        // Only the first byte of the description is logged, so tests mark their sampler
        // descriptions with different values in byte 0.
        context.operations[11] = reinterpret_cast<void*>(+[](S*, const KRXSamplerDesc* desc, uint32_t* out) {
            *out = krxContextLog->nextHandle++;
            krxContextLog->calls.push_back("createSampler " + std::to_string(desc->bytes[0]));
        });
        // The logged number is the layout handle the module passed in, so "createResourceList 100"
        // shows that the list was built from the layout created just before it.
        context.operations[13] = reinterpret_cast<void*>(+[](S*, const KRXResourceListDesc* desc, uint32_t* out) {
            *out = krxContextLog->nextHandle++;
            krxContextLog->calls.push_back("createResourceList " + std::to_string(desc->layout));
        });
        context.operations[14] = reinterpret_cast<void*>(+[](S*, uint32_t handle) {
            krxContextLog->calls.push_back("destroyResourceList " + std::to_string(handle));
        });
        context.operations[15] =
            reinterpret_cast<void*>(+[](S*, const KRXResourceListLayoutDesc* desc, uint32_t* out) {
                *out = krxContextLog->nextHandle++;
                krxContextLog->calls.push_back("createResourceListLayout " + std::to_string(desc->paramCount));
            });
        context.operations[16] = reinterpret_cast<void*>(+[](S*, uint32_t handle) {
            krxContextLog->calls.push_back("destroyResourceListLayout " + std::to_string(handle));
        });
        // The bindings are copied while the call runs, since nothing here says that the module's
        // arrays stay in place once the flush has ended.
        context.operations[28] = reinterpret_cast<void*>(+[](S*, uint32_t list, const KRXResourceListUpdate* update) {
            krxContextLog->calls.push_back("updateResourceList " + std::to_string(list));
            krxContextLog->updates.push_back(*update);
            krxContextLog->updateSamplers.emplace_back(update->samplers, update->samplers + update->samplerCount);
            krxContextLog->updateBuffers.emplace_back(update->buffers, update->buffers + update->bufferCount);
        });
        helper.declareResourceListLayout = [](uint64_t uid, uint32_t count, const KRXResourceDesc* resources) {
            krxDeclaredUid = uid;
            krxDeclared.assign(resources, resources + count);
        };
        // The callback is filled in before registration, and the helper is registered before the
        // module is loaded, so the module can find a complete table from its first declaration on.
        manager->registerInterface("IKRXEffectPipelineDescHelper", sizeof helper, &helper);
        krxBindlessModuleEntry(manager, 0);
        krxRequest(manager, "KRXBindless", sizeof(KRXBindless), &bindless);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    }
    void TearDown() override
    {
        // The reset comes first because it calls the destroy operations, which write through
        // krxContextLog. Clearing that pointer before the reset or the unload would make them
        // follow a null pointer.
        bindless->reset(&context);
        krxBindlessModuleEntry(manager, 1);
        manager->unregisterInterface("IKRXEffectPipelineDescHelper", sizeof helper);
        logger->removeSink(&sink.sink);
        krxContextLog = nullptr;
        KrxServicesTest::TearDown();
    }
    void declare(std::vector<KRXResourceLayoutParam> params)
    {
        bindless->declareLayout(static_cast<uint32_t>(params.size()), params.data(), &context);
    }

    KRXResourceContext context{};
    KRXResourceContextState state{};
    KrxContextLog log;
    KrxRecordingSink sink;
    IKRXEffectPipelineDescHelper helper{};
    KRXBindless* bindless = nullptr;
    IKRXHasher* hasher = nullptr;
};

TEST_F(KrxBindlessTest, IndicesAreStablePerKindAndFlushedInOneUpdate)
{
    // Each row reads uid, type, element count, binding point, visibility. Points 0 and 3 are used
    // for buffers, point 1 for textures and point 2 for samplers.
    declare({{11, 7, 4, 0, 0x10}, {12, 2, 4, 1, 0x10}, {13, 0, 8, 2, 0x10}, {14, 7, 4, 3, 0x10}});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"createResourceListLayout 4", "createResourceList 100"}));
    EXPECT_EQ(bindless->getResourceList(), 101u);
    EXPECT_EQ(krxDeclaredUid, hasher->hashString64("KRXBindless_Layout_0"));
    ASSERT_EQ(krxDeclared.size(), 4u);
    EXPECT_EQ(krxDeclared[1].uid, 12u);
    EXPECT_EQ(krxDeclared[1].type, 2);
    EXPECT_EQ(krxDeclared[1].bindingPoint, 1u);
    EXPECT_EQ(krxDeclared[1].visibility, 0x10u);
    EXPECT_EQ(krxDeclared[1].semanticHash, 0u);

    const KRXBufferView whole{0, 256, 0, 0}, half{0, 128, 0, 0};
    // Buffers share one counter across their two parameters; a different view is a new entry.
    EXPECT_EQ(bindless->getBufferIndex(0, 5, &whole), 0u);
    EXPECT_EQ(bindless->getBufferIndex(0, 5, &half), 1u);
    // Index 2 comes from the counter shared with binding point 0, where 0 and 1 are already taken.
    // A counter per parameter would answer 0 here.
    EXPECT_EQ(bindless->getBufferIndex(3, 5, &whole), 2u);
    EXPECT_EQ(bindless->getBufferIndex(0, 5, &whole), 0u);
    const KRXTextureView view{{1, 2, 3, 4, 5, 6, 7}};
    EXPECT_EQ(bindless->getTextureIndex(1, 9, &view), 0u);
    EXPECT_EQ(bindless->getTextureIndex(1, 9, &view), 0u);
    // Samplers by handle and by description draw from one array, in request order.
    KRXSamplerDesc linear{}, nearest{};
    linear.bytes[0] = 1;
    nearest.bytes[0] = 2;
    // An index is promised at once although the sampler does not exist yet. Its creation waits for
    // the flush, which is the first point where the module gets a context for it.
    EXPECT_EQ(bindless->getSamplerIndexFromDesc(2, &linear), 0u);
    EXPECT_EQ(bindless->getSamplerIndex(2, 40), 1u);
    EXPECT_EQ(bindless->getSamplerIndexFromDesc(2, &nearest), 2u);
    EXPECT_EQ(bindless->getSamplerIndexFromDesc(1, &linear), 0u); // the binding point is no part of the key

    log.calls.clear();
    bindless->flushUpdates(&context);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"createSampler 1", "createSampler 2", "updateResourceList 101"}));
    ASSERT_EQ(log.updates.size(), 1u);
    const KRXResourceListUpdate& update = log.updates[0];
    EXPECT_EQ(update.bufferCount, 3u);
    EXPECT_EQ(update.textureCount, 1u);
    EXPECT_EQ(update.samplerCount, 3u);
    EXPECT_EQ(update.accelerationStructureCount, 0u);
    EXPECT_EQ(update.accelerationStructures, nullptr);
    // The third buffer was requested at binding point 3, so it is written under that parameter's
    // uid 14, but at element 2 of the shared numbering.
    EXPECT_EQ(log.updateBuffers[0][2].uid, 14u);
    EXPECT_EQ(log.updateBuffers[0][2].element, 2u);
    // The sampler requested by handle first, then the ones this flush created.
    std::vector<std::pair<uint32_t, uint32_t>> samplers;
    for (const KRXSamplerBinding& s : log.updateSamplers[0])
        samplers.emplace_back(s.element, s.sampler);
    // Position in this array does not matter, the element number does: linear was promised 0 and
    // nearest 2, and they must land there although handle 40 with element 1 comes first.
    EXPECT_EQ(samplers, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 40}, {0, 102}, {2, 103}}));

    // Nothing pending: no update. A repeated request stays quiet; a new one is flushed alone.
    log.calls.clear();
    bindless->flushUpdates(&context);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(bindless->getBufferIndex(0, 5, &whole), 0u);
    // Numbering goes on across flushes: 0 to 2 are taken, so buffer 6 gets 3.
    EXPECT_EQ(bindless->getBufferIndex(0, 6, &whole), 3u);
    bindless->flushUpdates(&context);
    ASSERT_EQ(log.updates.size(), 2u);
    EXPECT_EQ(log.updates[1].bufferCount, 1u);
    EXPECT_EQ(log.updates[1].samplerCount, 0u);
    EXPECT_TRUE(sink.messages.empty());

    // Reset destroys the list and layout and numbers again from 0.
    log.calls.clear();
    bindless->reset(&context);
    // The list goes before the layout it was made from, the reverse of their creation.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"destroyResourceList 101", "destroyResourceListLayout 100"}));
    EXPECT_EQ(bindless->getResourceList(), 0u);
    EXPECT_EQ(bindless->getBufferIndex(0, 5, &whole), 0u);
}

TEST_F(KrxBindlessTest, RequestsOutsideTheTableAnswerNoIndex)
{
    std::vector<KRXResourceLayoutParam> many;
    // The remainder keeps every binding point below 64, so it is the number of parameters, 70,
    // that breaks the limit. The declaration is cut to 64 with a single message, and both the
    // effects and the created layout see the shortened count.
    for (uint32_t i = 0; i < 70; ++i)
        many.push_back({i + 1, 7, 2, i % 64, 0x20});
    declare(many);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].category, "Bindless");
    EXPECT_EQ(krxDeclared.size(), 64u);
    EXPECT_EQ(log.calls.front(), "createResourceListLayout 64");

    const KRXBufferView view{0, 16, 0, 0};
    struct Case {
        uint32_t bindingPoint, buffer, expected;
    };
    // Binding point 5 holds two elements: the third request is refused, every time.
    const Case cases[] = {{64, 1, KRX_BINDLESS_NO_INDEX}, {5, 1, 0}, {5, 2, 1},
                          {5, 3, KRX_BINDLESS_NO_INDEX},  {5, 3, KRX_BINDLESS_NO_INDEX}, {5, 1, 0}};
    // Drops the message about the cut layout, so that the counts below cover refused requests
    // alone.
    sink.messages.clear();
    // The rows depend on their order. Buffers 1 and 2 fill both elements of point 5, buffer 3 is
    // then refused twice, and the last row shows that a buffer already in the table is still found
    // when the parameter is full.
    for (const Case& c : cases)
        EXPECT_EQ(bindless->getBufferIndex(c.bindingPoint, c.buffer, &view), c.expected)
            << c.bindingPoint << " " << c.buffer;
    // Rows one, four and five were refused with one message each, so a repeated refusal is
    // reported again.
    EXPECT_EQ(sink.messages.size(), 3u);
    KRXSamplerDesc desc{};
    EXPECT_EQ(bindless->getSamplerIndexFromDesc(99, &desc), KRX_BINDLESS_NO_INDEX);
    EXPECT_EQ(sink.messages.size(), 4u);
    for (const auto& message : sink.messages)
        EXPECT_EQ(message.level, 1u);
}

TEST_F(KrxBindlessTest, WithoutALayoutRequestsUseUidZero)
{
    const KRXBufferView view{0, 16, 0, 0};
    // With no layout there are no element counts or binding points to check against, so points 0
    // and 9 are both served from the one buffer counter.
    EXPECT_EQ(bindless->getBufferIndex(0, 1, &view), 0u);
    EXPECT_EQ(bindless->getBufferIndex(9, 2, &view), 1u);
    bindless->flushUpdates(&context);
    ASSERT_EQ(log.updateBuffers.size(), 1u);
    EXPECT_EQ(log.updateBuffers[0][1].uid, 0u);
    // No list was created either, so the update is still sent, with list handle 0.
    EXPECT_EQ(log.calls.back(), "updateResourceList 0");
    EXPECT_TRUE(sink.messages.empty());
}

} // namespace

namespace {

// Without the effect module's helper the list is still made; the declaration is one error line.
TEST_F(KrxBindlessTest, WithoutTheEffectHelperTheLayoutIsNotDeclared)
{
    // The module is unloaded before the helper is withdrawn and loaded again afterwards, so it
    // goes through its whole life without the helper.
    krxBindlessModuleEntry(manager, 1);
    manager->unregisterInterface("IKRXEffectPipelineDescHelper", sizeof helper);
    krxBindlessModuleEntry(manager, 0);
    krxRequest(manager, "KRXBindless", sizeof(KRXBindless), &bindless); // the table was registered anew
    // Tests that ran earlier in the same process may have left their declaration here, which would
    // spoil the check for an empty vector.
    krxDeclared.clear();
    declare({{11, 7, 4, 0, 0x10}});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"createResourceListLayout 1", "createResourceList 100"}));
    EXPECT_TRUE(krxDeclared.empty());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].category, "Bindless");
    EXPECT_EQ(sink.messages[0].text, "Bindless layout not declared to the effects: no IKRXEffectPipelineDescHelper");
}

} // namespace
