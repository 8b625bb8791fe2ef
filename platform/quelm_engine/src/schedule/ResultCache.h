#pragma once
// A handle's node results kept between computations within the budget, evicted least-recent first.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace Vornik::QuelmCpu {

// Where evicted results go when the program keeps them for the engine (the Cache callback):
// evict hands a block over, fetch reads it back, release forgets it. False from evict or
// fetch means the block is not kept (the result is dropped and computed again).
class BlockStore {
public:
    virtual ~BlockStore() = default;
    [[nodiscard]] virtual bool evict(uint32_t blockId, const void* data, uint64_t size) = 0;
    [[nodiscard]] virtual bool fetch(uint32_t blockId, void* data, uint64_t size) = 0;
    virtual void release(uint32_t blockId) = 0;
};

// The results of a handle's nodes, kept between computations: images (counted against the
// memory budget by the bytes they hold: one row for a uniform image) and values (four words,
// not counted). Over the budget, least-recently-used
// images that are not pinned leave memory, those no pending consumer of the running
// computation needs first: handed to the block store when there is one (and fetched back on
// demand), else dropped. Images that no pending consumer needs (idle) are kept up to the idle
// limit in all; past it the least recently used are dropped before the next image is
// allocated, so that its pixels reuse their blocks: keeping every result of a large graph
// made each image fresh memory, whose first touches cost more than the kernels. Used by the
// thread that computes; not synchronised.
class ResultCache {
public:
    using Words = std::array<uint32_t, 4>;

    static constexpr uint64_t defaultIdleLimit = uint64_t(64) << 20;

    explicit ResultCache(std::size_t nodes, uint64_t idleLimit = defaultIdleLimit);

    // 0 = no limit.
    void setBudget(uint64_t bytes) { budget_ = bytes; }
    uint64_t budget() const { return budget_; }
    uint64_t residentBytes() const { return residentBytes_; }
    uint64_t idleLimit() const { return idleLimit_; }
    void setIdleLimit(uint64_t bytes) { idleLimit_ = bytes; }

    // A result in memory or evicted to the block store.
    bool hasResult(uint32_t node) const;
    bool isEvicted(uint32_t node) const { return entries_[node].evicted; }
    // In memory only; null otherwise.
    const NodeImage* image(uint32_t node) const { return entries_[node].image.get(); }
    NodeImage* image(uint32_t node) { return entries_[node].image.get(); }
    const Words* value(uint32_t node) const;

    // Drops idle images over the idle limit, then frees memory until `bytes` more fit in the
    // budget, evicting through store (may be null). False when pinned results alone leave
    // too little room.
    bool makeRoom(uint64_t bytes, BlockStore* store);
    // Drops the images no reader and no pin holds while they exceed the idle limit.
    void dropIdleOverLimit();
    // Takes the node's image (replacing any result) and counts it; the pointer stays valid
    // while the node is pinned.
    NodeImage* storeImage(uint32_t node, NodeImage&& image);
    void storeValue(uint32_t node, const Words& words);
    // Gives node `to` the image of node `from` (which then has no result), counted as before:
    // for a node that writes its result over its input's pixels.
    NodeImage* moveImage(uint32_t from, uint32_t to);
    // Brings an evicted image back into memory; false (and the result is gone) when it
    // cannot be had.
    bool restore(uint32_t node, BlockStore* store);

    // Forgets the node's result. The blocks of evicted results are released by the next
    // releaseForgotten, on the thread that may call the store.
    void forget(uint32_t node);
    void releaseForgotten(BlockStore* store);
    // Drops in-memory images (never pinned ones) until at most `bytes` remain; no store.
    void trim(uint64_t bytes);

    void pin(uint32_t node);
    void unpin(uint32_t node);
    uint32_t pins(uint32_t node) const { return entries_[node].pins; }
    void touch(uint32_t node);
    // Consumers of the running computation that still need the result (eviction order).
    void setPendingUses(uint32_t node, uint32_t uses);
    void consumeUse(uint32_t node);
    uint32_t pendingUses(uint32_t node) const { return entries_[node].pendingUses; }

private:
    struct Entry {
        std::unique_ptr<NodeImage> image;
        std::optional<Words> value;
        bool evicted = false;
        uint32_t blockId = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        StorageFormat format = StorageFormat::RGBA8;
        bool uniform = false;
        uint64_t bytes = 0;
        uint64_t lastUse = 0;
        uint32_t pins = 0;
        uint32_t pendingUses = 0;
    };

    // The in-memory, unpinned images in the order they are given up: those no one in this
    // computation still reads first, then the least recently used. Kept as each changes, so that
    // a graph's every completion costs the few entries it changes, not a walk of all of them.
    using Rank = std::tuple<bool, uint64_t, uint32_t>; // pending uses, last use, node
    Rank rank(uint32_t node) const;
    bool ranked(uint32_t node) const { return entries_[node].image && entries_[node].pins == 0; }
    bool idle(uint32_t node) const { return ranked(node) && entries_[node].pendingUses == 0; }
    // Around every change of an entry's image, pins, pending uses or last use.
    void leaveRanks(uint32_t node);
    void enterRanks(uint32_t node);

    // The in-memory, unpinned image to give up first; nullopt when there is none.
    std::optional<uint32_t> victim() const;
    void evictOne(uint32_t node, BlockStore* store);
    void dropImage(uint32_t node);

    std::vector<Entry> entries_;
    std::set<Rank> ranks_;
    uint64_t idleBytes_ = 0; // of the idle images: in memory, unpinned, with no pending use
    std::vector<uint32_t> forgottenBlocks_;
    uint64_t budget_ = 0;
    uint64_t idleLimit_;
    uint64_t residentBytes_ = 0;
    uint64_t clock_ = 0;
    uint32_t nextBlockId_ = 1;
};

} // namespace Vornik::QuelmCpu
