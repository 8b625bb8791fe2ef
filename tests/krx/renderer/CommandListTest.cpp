#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/krx/KrxRenderer.h"
#include "krx/renderer/CommandList.h"

namespace {

class KrxCommandListTest : public KrxRendererTest {
protected:
    KRXCommandList* acquire()
    {
        KRXCommandList* list = nullptr;
        renderer->acquireCommandLists(1, &list);
        return list;
    }
    template <typename Fn>
    static Fn op(KRXCommandList* list, uint32_t slot)
    {
        return reinterpret_cast<Fn>(list->operations[slot]);
    }
    static KRXCommandListContext* ctx(KRXCommandList* list)
    {
        return static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    }
    static std::vector<KRXCommandRecord> records(KRXCommandList* list)
    {
        std::vector<KRXCommandRecord> all;
        const KRXCommandListContext* storage = op<KRXCommandStorageFn>(list, 38)(ctx(list));
        for (uint32_t c = 0; c < storage->chunkCount; ++c)
            all.insert(all.end(), storage->chunks[c].records, storage->chunks[c].records + storage->chunks[c].count);
        return all;
    }
    IKRXCommandSorter* sorter()
    {
        IKRXCommandSorter* table = nullptr;
        krxRequest(manager, "IKRXCommandSorter", sizeof(IKRXCommandSorter), &table);
        return table;
    }
    // Returns the recorded lists to the pool at the end of a test.
    void retire(std::vector<KRXCommandList*> lists)
    {
        renderer->submit(0, nullptr, uint32_t(lists.size()), lists.data());
        renderer->waitIdle();
    }
};

TEST_F(KrxCommandListTest, ChunksDoubleAndKeepEarlierPayloads)
{
    KRXCommandList* list = acquire();
    auto copyBuffer = op<KRXCommandRecordFn>(list, 14);
    auto* first = static_cast<uint64_t*>(copyBuffer(ctx(list), 7));
    *first = 0x1234;
    for (uint64_t key = 1; key < 129; ++key)
        copyBuffer(ctx(list), key);
    const KRXCommandListContext& storage = *ctx(list);
    ASSERT_EQ(storage.chunkCount, 2u);
    EXPECT_EQ(storage.chunks[0].capacity, 128u);
    EXPECT_EQ(storage.chunks[0].count, 128u);
    EXPECT_EQ(storage.chunks[1].capacity, 256u);
    EXPECT_EQ(storage.chunks[1].count, 1u);
    EXPECT_EQ(*first, 0x1234u);
    EXPECT_EQ(storage.chunks[0].records[0].payload, first);
    retire({list});
}

TEST_F(KrxCommandListTest, RecordsCarryTypeTargetAndPayloadLayout)
{
    renderer->registerDevice(0, &device.device);
    renderer->registerDevice(2, &second.device);
    KRXCommandList* list = acquire();
    EXPECT_EQ(op<KRXCommandSetTargetFn>(list, 2)(ctx(list), 0x7, 5, 6), 0x5u); // device 1 is absent
    EXPECT_EQ(ctx(list)->target, 0x060505u);

    void* entries = nullptr;
    void* constants = nullptr;
    auto* draw = static_cast<char*>(op<KRXCommandRecordVariableFn>(list, 5)(ctx(list), 1, 2, 16, &entries, &constants));
    auto* semaphore = static_cast<char*>(op<KRXCommandSemaphoreFn>(list, 4)(ctx(list), 2, 9, 0xABCDull));
    void* untouched = &entries;
    auto* dispatch = static_cast<char*>(
        op<KRXCommandRecordVariableFn>(list, 7)(ctx(list), 3, 0, 0, reinterpret_cast<void**>(&untouched), nullptr));
    op<KRXCommandRecordFn>(list, 44)(ctx(list), 4);

    uint32_t drawLists = 0;
    std::memcpy(&drawLists, draw + 28, 4);
    EXPECT_EQ(drawLists, 2u);
    EXPECT_EQ(entries, draw + 32);
    EXPECT_EQ(constants, draw + 32 + 24);
    uint64_t value = 0;
    std::memcpy(&value, semaphore + 8, 8);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(untouched, &entries); // no lists: the out pointer is not written
    uint32_t dispatchLists = 1;
    std::memcpy(&dispatchLists, dispatch + 16, 4);
    EXPECT_EQ(dispatchLists, 0u);

    struct Expected {
        uint64_t key;
        uint32_t type;
    };
    const Expected expected[] = {{1, 1}, {2, 36}, {3, 3}, {4, 37}};
    const std::vector<KRXCommandRecord> recorded = records(list);
    ASSERT_EQ(recorded.size(), 4u);
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].sortKey, expected[i].key);
        EXPECT_EQ(recorded[i].type, expected[i].type) << i;
        EXPECT_EQ(recorded[i].target, 0x060505u);
    }
    retire({list});
}

TEST_F(KrxCommandListTest, SortIsStableAcrossLists)
{
    KRXCommandList* a = acquire();
    KRXCommandList* b = acquire();
    struct Command {
        KRXCommandList* list;
        uint64_t key;
    };
    const Command commands[] = {
        {a, 0x0300000000000000}, {a, 5}, {a, 0x0100000000000000}, {a, 5}, {b, 5}, {b, 0}, {b, 0x0100000000000001},
    };
    std::vector<void*> payloads;
    for (const Command& command : commands)
        payloads.push_back(op<KRXCommandRecordFn>(command.list, 24)(ctx(command.list), command.key));

    KRXCommandList* lists[] = {a, b};
    KRXSortCount count{};
    const uint32_t bytes = sorter()->getSortScratchSize(2, lists, &count);
    EXPECT_EQ(count.commandCount, 7u);
    EXPECT_EQ(bytes, 7u * 48);
    std::vector<char> scratch(bytes);
    const KRXCommandRecord* sorted = sorter()->sortCommands(2, lists, bytes, scratch.data());
    ASSERT_NE(sorted, nullptr);
    // Equal keys keep recording order, lists in the order given.
    const size_t order[] = {5, 1, 3, 4, 2, 6, 0};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(sorted[i].payload, payloads[order[i]]) << i;
    retire({a, b});
}

TEST_F(KrxCommandListTest, SortFailures)
{
    KRXCommandList* empty = acquire();
    KRXCommandList* full = acquire();
    op<KRXCommandRecordFn>(full, 24)(ctx(full), 2);
    op<KRXCommandRecordFn>(full, 24)(ctx(full), 1);
    std::vector<char> scratch(96);
    struct Case {
        KRXCommandList* list;
        uint32_t scratchBytes;
        bool logged;
    };
    const Case cases[] = {{empty, 96, false}, {full, 95, true}};
    for (const Case& c : cases) {
        sink.messages.clear();
        EXPECT_EQ(sorter()->sortCommands(1, &c.list, c.scratchBytes, scratch.data()), nullptr);
        EXPECT_EQ(logged("Sort failed, not enough scratch memory"), c.logged) << c.scratchBytes;
    }
    const KRXCommandRecord* sorted = sorter()->sortCommands(1, &full, 96, scratch.data());
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted[0].sortKey, 1u);
    retire({empty, full});
}

TEST_F(KrxCommandListTest, CheckpointsReportNameIdsAndCallStack)
{
    KRXCommandList* list = acquire();
    const std::string longName(70, 'n');
    auto checkpoint = op<KRXCommandCheckpointFn>(list, 45);
    auto* plain = static_cast<KRXCheckpoint**>(checkpoint(ctx(list), 255, longName.c_str(), 1, 2, 0));
    auto* traced = static_cast<KRXCheckpoint**>(checkpoint(ctx(list), 3, "traced", 0, 0, 1));
    ASSERT_TRUE(plain && traced);
    EXPECT_EQ(std::string((*plain)->name), longName.substr(0, 63));
    EXPECT_EQ((*plain)->self, *plain);

    sink.messages.clear();
    (*plain)->report(*plain, logger, "top");
    (*plain)->report(nullptr, logger, "top");
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].category, "Aftermath");
    EXPECT_EQ(sink.messages[0].text, "Checkpoint \"" + longName.substr(0, 63) +
                                         "\" stage top\n    sortKey: 255 (hex: 0xff)\n    id0: 1\n    id1: 2\n"
                                         "    Callstack: \nN/A");
    (*traced)->report(*traced, logger, "bottom");
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_NE((*traced)->backtraceId, 0u);
    EXPECT_EQ(sink.messages[1].text.find("N/A"), std::string::npos) << sink.messages[1].text;
    retire({list});
}

TEST_F(KrxCommandListTest, CallbacksAddedThroughTheListRunAtTheirMoment)
{
    KRXCommandList* list = acquire();
    std::vector<std::string> order;
    auto noteExecuted = [](void* user, uint32_t) { static_cast<std::vector<std::string>*>(user)->push_back("executed"); };
    auto noteRetired = [](void* user, uint32_t) { static_cast<std::vector<std::string>*>(user)->push_back("retired"); };
    const KRXCallbackNode retired{&order, noteRetired, nullptr};
    const KRXCallbackNode executed{&order, noteExecuted, nullptr};
    auto add = op<KRXCommandAddCallbackFn>(list, 43);
    ASSERT_NE(add(ctx(list), 1, &retired), nullptr);
    ASSERT_NE(add(ctx(list), 0, &executed), nullptr);
    const KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 1, &list);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    renderer->waitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"executed", "retired"}));
}

} // namespace
