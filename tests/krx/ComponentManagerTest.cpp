/*
 * Checks the component manager, which keeps named interface blocks and named lists of listener
 * records, both handled as raw bytes with a size. A block exists from its first request or
 * registration, and its address stays the same while registrations overwrite its contents. The
 * tests reach the manager through cm() and its contents outlast each call, so they use separate
 * names and remove what they add.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "krx/ComponentManager.h"

namespace {

using KrxBlock24 = std::array<char, 24>;

const IKRXComponentManager* cm()
{
    return KRXGetComponentManager();
}

TEST(KrxComponentManager, RequestBeforeRegistrationFillsInPlace)
{
    void* early = nullptr;
    // Requesting an unregistered name yields a zeroed block, but the name does not count as
    // present until something is registered.
    cm()->getInterface("CmTest.A", 24, &early);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(KrxBlock24{}, *static_cast<KrxBlock24*>(early));
    EXPECT_EQ(cm()->hasInterface("CmTest.A"), 0);

    const std::array<uint64_t, 3> table{1, 2, 3};
    cm()->registerInterface("CmTest.A", 24, table.data());
    EXPECT_NE(cm()->hasInterface("CmTest.A"), 0);
    EXPECT_EQ(0, std::memcmp(early, table.data(), 24));

    // A second registration overwrites in place; a second request returns the same block.
    const std::array<uint64_t, 3> second{7, 8, 9};
    cm()->registerInterface("CmTest.A", 24, second.data());
    void* again = nullptr;
    // The block already exists, so the smaller size asked for here neither shrinks nor moves it.
    cm()->getInterface("CmTest.A", 8, &again);
    EXPECT_EQ(again, early);
    EXPECT_EQ(0, std::memcmp(early, second.data(), 24));

    cm()->unregisterInterface("CmTest.A", 24);
    EXPECT_EQ(cm()->hasInterface("CmTest.A"), 0);
    void* fresh = nullptr;
    cm()->getInterface("CmTest.A", 24, &fresh);
    EXPECT_EQ(KrxBlock24{}, *static_cast<KrxBlock24*>(fresh));
    cm()->unregisterInterface("CmTest.A", 24);
}

TEST(KrxComponentManager, NamesAreCaseSensitiveAndUnknownNamesAreHarmless)
{
    const uint32_t value = 5;
    cm()->registerInterface("CmTest.Case", 4, &value);
    EXPECT_NE(cm()->hasInterface("CmTest.Case"), 0);
    EXPECT_EQ(cm()->hasInterface("cmtest.case"), 0);
    cm()->unregisterInterface("CmTest.Case", 4);

    cm()->unregisterInterface("CmTest.Never", 8);
    cm()->removeListener("CmTest.Never", 8, &value);
    // Filled with non-null pointers so that the check below proves the unused slots were
    // overwritten with null.
    std::array<void*, 4> out{&out, &out, &out, &out};
    EXPECT_EQ(cm()->getListeners("CmTest.Never", 4, out.data()), 0u);
    EXPECT_EQ(out, (std::array<void*, 4>{}));
}

TEST(KrxComponentManager, RegistrationLargerThanRequestedBlockIsCut)
{
    void* block = nullptr;
    cm()->getInterface("CmTest.Small", 8, &block);
    const std::array<uint64_t, 4> table{11, 12, 13, 14};
    // Only the first 8 of the 32 bytes fit, so just the 11 is stored.
    cm()->registerInterface("CmTest.Small", 32, table.data());
    EXPECT_EQ(*static_cast<uint64_t*>(block), 11u);
    cm()->unregisterInterface("CmTest.Small", 32); // zero-fills only what the block has
}

TEST(KrxComponentManager, ListenerCountsAndNullPadding)
{
    struct Case {
        uint32_t records;
        uint32_t max;
    };
    // The cases are fewer records than slots, more records than slots, and none. The returned
    // count is the full number: 300 even when only 256 pointers fit.
    for (const Case c : {Case{3, 8}, Case{300, 256}, Case{0, 2}}) {
        SCOPED_TRACE(c.records);
        // Every call passes the address of the same loop variable, so the expected values hold
        // only if the record's bytes are copied.
        for (uint64_t i = 0; i < c.records; ++i)
            cm()->addListener("CmTest.List", 8, &i);
        std::vector<void*> out(c.max, &out);
        EXPECT_EQ(cm()->getListeners("CmTest.List", c.max, out.data()), c.records);
        EXPECT_EQ(cm()->getListeners("CmTest.List", c.max, nullptr), c.records);
        for (uint32_t i = 0; i < c.max; ++i) {
            if (i < c.records)
                EXPECT_EQ(*static_cast<uint64_t*>(out[i]), i);
            else
                EXPECT_EQ(out[i], nullptr);
        }
        for (uint64_t i = 0; i < c.records; ++i)
            cm()->removeListener("CmTest.List", 8, &i);
        EXPECT_EQ(cm()->getListeners("CmTest.List", 0, nullptr), 0u);
    }
}

TEST(KrxComponentManager, RemovingEqualRecordsTakesTheEarliest)
{
    struct Record {
        uint64_t key;
        uint64_t tag;
    };
    const Record a{1, 10}, b{2, 20}, a2{1, 10};
    cm()->addListener("CmTest.Dup", 16, &a);
    cm()->addListener("CmTest.Dup", 16, &b);
    cm()->addListener("CmTest.Dup", 16, &a2);
    // a and a2 have equal bytes. Taking the earlier one leaves b, then a2, hence keys 2 and 1;
    // taking the later one would leave 1 and 2.
    cm()->removeListener("CmTest.Dup", 16, &a);
    std::array<void*, 4> out{};
    ASSERT_EQ(cm()->getListeners("CmTest.Dup", 4, out.data()), 2u);
    EXPECT_EQ(static_cast<Record*>(out[0])->key, 2u);
    EXPECT_EQ(static_cast<Record*>(out[1])->key, 1u);
    // A shorter stored record is never compared past its end.
    const uint64_t shortRecord = 1;
    cm()->addListener("CmTest.Dup", 8, &shortRecord);
    const Record probe{1, 99};
    // Nothing matches: a2 has the same key but tag 10, not 99, and the 8-byte record equals the
    // probe only in its first half. All three records stay.
    cm()->removeListener("CmTest.Dup", 16, &probe);
    EXPECT_EQ(cm()->getListeners("CmTest.Dup", 0, nullptr), 3u);
    cm()->removeListener("CmTest.Dup", 16, &b);
    cm()->removeListener("CmTest.Dup", 16, &a);
    cm()->removeListener("CmTest.Dup", 8, &shortRecord);
    EXPECT_EQ(cm()->getListeners("CmTest.Dup", 0, nullptr), 0u);
}

} // namespace
