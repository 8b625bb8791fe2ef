#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxRenderer.h"
#include "krx/renderer/CommandList.h"
#include "krx/renderer/Readback.h"

namespace {

// What a device delivers and what the caller's callback and the release function saw.
struct KrxReadbackProbe {
    static inline std::vector<std::string> events;
    static void release(void* scratch) { events.push_back("release " + std::string(static_cast<char*>(scratch))); }
    static void keepNothing(void* userData, const void* info, uint32_t* keep)
    {
        events.push_back(std::string(static_cast<const char*>(userData)) + " got " + static_cast<const char*>(info));
        *keep = 0;
    }
    static void keepAll(void* userData, const void* info, uint32_t* keep)
    {
        keepNothing(userData, info, keep);
        *keep = 1;
    }
};

class KrxReadbackTest : public KrxRendererTest {
protected:
    void SetUp() override
    {
        KrxRendererTest::SetUp();
        krxRequest(manager, "IKRXReadbackDeviceInterface", sizeof(IKRXReadbackDeviceInterface), &devices);
        KrxReadbackProbe::events.clear();
    }
    // A device's delivery: it names itself in its scratch area and in the information record.
    void deliver(KRXReadbackHandle handle, uint32_t device, const char* text)
    {
        auto* scratch = static_cast<char*>(devices->getReadbackScratch(handle, 128, device));
        ASSERT_NE(scratch, nullptr);
        std::strcpy(scratch, text);
        char info[32] = {};
        std::strcpy(info, text);
        devices->completeReadback(handle, info, KrxReadbackProbe::release, device);
    }
    std::string result(KRXReadbackHandle handle, uint32_t device, bool* delivered = nullptr)
    {
        char out[32];
        std::memset(out, 'x', sizeof out);
        const bool done = renderer->getReadbackResult(handle, device, out);
        if (delivered)
            *delivered = done;
        return std::string(out, strnlen(out, sizeof out));
    }
    int invalidMessages() const
    {
        int count = 0;
        for (const auto& message : sink.messages)
            count += message.category == "IKRXReadbackManager" && message.text.rfind("Readback handle", 0) == 0;
        return count;
    }
    bool loggedReadback(const std::string& text) const
    {
        for (const auto& message : sink.messages) {
            if (message.category == "IKRXReadbackManager" && message.level == KRX_LOG_ERROR && message.text == text)
                return true;
        }
        return false;
    }

    IKRXReadbackDeviceInterface* devices = nullptr;
};

TEST_F(KrxReadbackTest, DisposedRecordsComeBackWithTheNextGeneration)
{
    const KRXReadbackHandle first = Zelk::KRX::createReadback(nullptr, 1);
    EXPECT_EQ(first, 1u);
    deliver(first, 0, "device 0");
    bool delivered = false;
    EXPECT_EQ(result(first, 0, &delivered), "device 0"); // kept until disposed: no callback
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(KrxReadbackProbe::events.empty());

    renderer->disposeReadback(first, 0);
    EXPECT_EQ(KrxReadbackProbe::events, std::vector<std::string>{"release device 0"});
    EXPECT_EQ(invalidMessages(), 0);
    result(first, 0);
    EXPECT_TRUE(loggedReadback("Readback handle 1 is invalid"));

    const KRXReadbackHandle second = Zelk::KRX::createReadback(nullptr, 1);
    EXPECT_EQ(second, 0x01000001u);
    EXPECT_EQ(result(second, 0, &delivered), ""); // a reused record starts zeroed
    EXPECT_FALSE(delivered);
    EXPECT_EQ(Zelk::KRX::createReadback(nullptr, 1), 2u);
}

TEST_F(KrxReadbackTest, RecordIsRecycledOnlyWhenEveryExpectedDeviceIsDisposed)
{
    const KRXReadbackHandle handle = Zelk::KRX::createReadback(nullptr, 0b11);
    deliver(handle, 0, "zero");
    deliver(handle, 1, "one");
    renderer->disposeReadback(handle, 1);
    EXPECT_EQ(result(handle, 0), "zero"); // still valid: device 0 is not disposed
    EXPECT_EQ(invalidMessages(), 0);
    EXPECT_NE(Zelk::KRX::createReadback(nullptr, 1), 0x01000001u);
    renderer->disposeReadback(handle, 0);
    EXPECT_EQ(KrxReadbackProbe::events, (std::vector<std::string>{"release one", "release zero"}));
    EXPECT_EQ(Zelk::KRX::createReadback(nullptr, 1), 0x01000001u);
}

TEST_F(KrxReadbackTest, CallbackDecidesWhetherTheDataIsKept)
{
    static char dropper[] = "dropper", keeper[] = "keeper";
    const KRXReadbackCallback drops{KrxReadbackProbe::keepNothing, dropper};
    const KRXReadbackCallback keeps{KrxReadbackProbe::keepAll, keeper};
    const KRXReadbackHandle dropped = Zelk::KRX::createReadback(&drops, 1);
    const KRXReadbackHandle kept = Zelk::KRX::createReadback(&keeps, 1);
    deliver(dropped, 0, "a");
    deliver(kept, 0, "b");
    EXPECT_EQ(KrxReadbackProbe::events, (std::vector<std::string>{"dropper got a", "release a", "keeper got b"}));
    EXPECT_EQ(result(kept, 0), "b");
    EXPECT_EQ(invalidMessages(), 0);
    result(dropped, 0); // recycled right after its callback
    EXPECT_EQ(invalidMessages(), 1);
}

TEST_F(KrxReadbackTest, RefusalsLeaveTheRequestIntact)
{
    const KRXReadbackHandle handle = Zelk::KRX::createReadback(nullptr, 1);
    const size_t before = sink.messages.size();
    EXPECT_EQ(devices->getReadbackScratch(handle, 129, 0), nullptr);
    EXPECT_EQ(devices->getReadbackScratch(handle, 16, 8), nullptr);
    EXPECT_EQ(sink.messages.size(), before); // no message for these two

    renderer->disposeReadback(handle, 0);
    EXPECT_TRUE(loggedReadback("Trying to dispose a readback request that has not completed yet"));
    EXPECT_EQ(invalidMessages(), 0);
    deliver(handle, 0, "late");
    EXPECT_EQ(result(handle, 0), "late");

    const KRXReadbackHandle invented[] = {0, 0x00000077u, 0x05000001u};
    for (KRXReadbackHandle bad : invented)
        EXPECT_EQ(devices->getReadbackScratch(bad, 16, 0), nullptr) << bad;
    EXPECT_EQ(invalidMessages(), 3);
}

TEST_F(KrxReadbackTest, CommandListReadbacksRecordTheirRequest)
{
    KRXCommandList* list = nullptr;
    renderer->acquireCommandLists(1, &list);
    auto* context = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    static char tag[] = "buffer";
    struct {
        unsigned char bytes[40];
        KRXReadbackCallback callback;
    } bufferDesc{};
    std::memset(bufferDesc.bytes, 0xAB, sizeof bufferDesc.bytes);
    bufferDesc.callback = {KrxReadbackProbe::keepNothing, tag};
    unsigned char textureDesc[72] = {};
    textureDesc[0] = 0xCD; // no callback in its last 16 bytes

    struct Case {
        uint32_t slot;
        const void* description;
        uint32_t bytes;
        uint32_t kind;
    };
    const Case cases[] = {{36, &bufferDesc, 56, 0}, {37, textureDesc, 72, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const uint32_t handle =
            reinterpret_cast<KRXCommandReadbackFn>(list->operations[c.slot])(context, 42, c.description);
        ASSERT_NE(handle, 0u);
        const KRXCommandRecord& record = context->currentChunk->records[context->currentChunk->count - 1];
        EXPECT_EQ(record.type, 34u);
        EXPECT_EQ(record.sortKey, 42u);
        const auto* payload = static_cast<const unsigned char*>(record.payload);
        uint32_t words[2];
        std::memcpy(words, payload, sizeof words);
        EXPECT_EQ(words[0], handle);
        EXPECT_EQ(words[1], c.kind);
        EXPECT_EQ(std::memcmp(payload + 8, c.description, c.bytes), 0);
    }
    // The request expects the list's target devices (device 0) and calls the description's
    // callback on delivery.
    deliver(1, 0, "done");
    EXPECT_EQ(KrxReadbackProbe::events, (std::vector<std::string>{"buffer got done", "release done"}));
    renderer->submit(0, nullptr, 1, &list);
    renderer->waitIdle();
}

} // namespace
