/*
 * Exercises the normal and debug memory tables through their function pointers: the scratch arena,
 * the heap and the choice between the two forms. The arena tests give init a buffer they own, read
 * the KRXScratchArena record that init places at its start, and finish with release. The heap
 * tests call the tables directly, while the last test has to reload the modules, because the form
 * is chosen from the environment at load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/krx/KrxModules.h"
#include "krx/platform/Pages.h"

namespace {

using Zelk::KRX::debugMemoryTables;
using Zelk::KRX::normalMemoryTables;

TEST(KrxScratchArena, FirstChunkThenDoublingExtraChunks)
{
    const KRXScratchArenaOps& scratch = *normalMemoryTables().scratch;
    alignas(16) char buffer[1024];
    char* first = static_cast<char*>(scratch.init(buffer, sizeof buffer));
    auto* arena = reinterpret_cast<KRXScratchArena*>(buffer);
    EXPECT_EQ(first, buffer + 32);
    // The arena record takes the first 32 bytes of the buffer, which leaves 1024 - 32 = 992.
    EXPECT_EQ(arena->remaining, 992u);

    // 1000 bytes do not fit: an extra chunk of 2048, then (first chunk still too small) 4096.
    void* a = scratch.allocate(buffer, 1000, 8);
    ASSERT_NE(arena->next, nullptr);
    // next leads to the newest extra chunk, and the first word of its 24-byte header counts the
    // bytes left: 2048 - 24 - 1000 = 1024.
    EXPECT_EQ(*static_cast<uint64_t*>(arena->next), 2048u - 24 - 1000);
    void* b = scratch.allocate(buffer, 1000, 8);
    // The previous extra chunk still has 1024 bytes, yet a new one of twice its size is expected,
    // with 4096 - 24 - 1000 = 3072 left.
    EXPECT_EQ(*static_cast<uint64_t*>(arena->next), 4096u - 24 - 1000);
    EXPECT_NE(a, b);
    EXPECT_EQ(arena->remaining, 992u); // the first chunk is untouched

    // A small request still comes from the caller's buffer.
    char* c = static_cast<char*>(scratch.allocate(buffer, 8, 8));
    EXPECT_GE(c, buffer + 32);
    EXPECT_LT(c, buffer + sizeof buffer);
    scratch.release(buffer);
}

TEST(KrxScratchArena, AlignmentSkipsToTheNextBoundary)
{
    const KRXScratchArenaOps& scratch = *normalMemoryTables().scratch;
    alignas(16) char buffer[1024];
    scratch.init(buffer, sizeof buffer);
    auto* arena = reinterpret_cast<KRXScratchArena*>(buffer);
    scratch.allocate(buffer, 8, 1); // cursor now 8 past a multiple of 16
    ASSERT_EQ(reinterpret_cast<uintptr_t>(arena->cursor) % 16, 8u);
    char* aligned = static_cast<char*>(scratch.allocate(buffer, 4, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
    // The first request took 8 bytes, the step to the 16-byte boundary 8 more and this request 4,
    // so 972 remain.
    EXPECT_EQ(arena->remaining, 992u - 8 - 8 - 4);
    scratch.release(buffer);
}

TEST(KrxScratchArena, FormatInBothForms)
{
    for (const IKRXMemory* tables : {&normalMemoryTables(), &debugMemoryTables()}) {
        alignas(16) char buffer[1024];
        tables->scratch->init(buffer, sizeof buffer);
        const char* text = tables->scratch->format(buffer, "%s.so", "vk");
        EXPECT_STREQ(text, "vk.so");
        // With its terminator this text needs 3001 bytes, more than the whole buffer.
        std::string longText(3000, 'x');
        EXPECT_EQ(std::strlen(tables->scratch->format(buffer, "%s", longText.c_str())), 3000u);
        tables->scratch->release(buffer);
    }
}

TEST(KrxHeap, NormalReallocateFamily)
{
    const KRXAllocator& heap = *normalMemoryTables().heap;
    auto* block = static_cast<char*>(heap.reallocate(nullptr, nullptr, 0, 16));
    std::memcpy(block, "0123456789abcdef", 16);
    block = static_cast<char*>(heap.reallocate(nullptr, block, 16, 4096));
    EXPECT_EQ(0, std::memcmp(block, "0123456789abcdef", 16));
    // A new size of 0 ends the block's life and answers null, so there is no release after it.
    EXPECT_EQ(heap.reallocate(nullptr, block, 4096, 0), nullptr);
    void* aligned = heap.allocate(nullptr, 100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    heap.release(nullptr, aligned);
    heap.release(nullptr, nullptr);
}

TEST(KrxHeap, GuardedBlocksEndAtTheGuardPage)
{
    const KRXAllocator& heap = *debugMemoryTables().heap;
    const uint64_t page = Zelk::KRX::Platform::pageSize();
    auto* pageBlock = static_cast<char*>(heap.allocate(nullptr, page, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pageBlock) % page, 0u); // starts at its reservation base
    heap.release(nullptr, pageBlock);

    auto* block = static_cast<char*>(heap.allocate(nullptr, 100, 16));
    // The block is pushed to the end of its page: with 4096-byte pages it starts at offset 3996,
    // and the byte after it is already on the guard page.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(block) + 100) % page, 0u);
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<char>(i);
    auto* shrunk = static_cast<char*>(heap.reallocate(nullptr, block, 100, 10));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shrunk[i], i);
    EXPECT_EQ(heap.reallocate(nullptr, shrunk, 10, 0), nullptr);
}

TEST(KrxHeapDeathTest, GuardedBlockOverrunFaults)
{
    // The threadsafe style runs the test again in a new process, so the fault happens there and
    // the parent can still release its block.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KRXAllocator& heap = *debugMemoryTables().heap;
    auto* block = static_cast<volatile char*>(heap.allocate(nullptr, 10, 16));
    block[9] = 1; // the last byte is fine
    EXPECT_DEATH(block[10] = 1, "");
    heap.release(nullptr, const_cast<char*>(block));
}

TEST_F(KrxServicesTest, DebugVariableSelectsGuardedTables)
{
    // The choice is made at load: reload the modules with the variable present (empty).
    TearDown();
    setenv("KRX_DEBUG_ALLOCATOR", "", 1);
    SetUp();
    EXPECT_EQ(memory->heap, debugMemoryTables().heap);
    EXPECT_EQ(memory->scratch, debugMemoryTables().scratch);
    EXPECT_EQ(memory->pages, normalMemoryTables().pages);
    KrxRecordingSink sink; // the logger grows its arrays in guarded blocks
    logger->addSink(&sink.sink);
    logger->log(KRX_LOG_INFO, "Test", "%s", std::string(5000, 'g').c_str());
    EXPECT_EQ(sink.messages.at(0).text.size(), 5000u);
    logger->removeSink(&sink.sink);
    // The modules go before the variable does, and are loaded once more because the fixture's own
    // TearDown still runs after the body.
    TearDown();
    unsetenv("KRX_DEBUG_ALLOCATOR");
    SetUp();
    EXPECT_EQ(memory->zones, normalMemoryTables().zones);
}

} // namespace
