/*
 * Keeps node results between computations and picks which images leave memory. Unpinned images in
 * memory stand in an ordered set keyed on fields of their own entries, beside a running byte total
 * of the idle ones. A change to such a field therefore takes the node out of the set first and
 * puts it back afterwards; otherwise erase would look for a key that is not there. Room is made
 * from the front of the set, through the store in makeRoom, by plain dropping for trim and the
 * idle limit.
 */
#include "platform/quelm_engine/src/schedule/ResultCache.h"

#include <tuple>
#include <utility>

namespace Vornik::QuelmCpu {

ResultCache::ResultCache(std::size_t nodes, uint64_t idleLimit) : entries_(nodes), idleLimit_(idleLimit) {}

bool ResultCache::hasResult(uint32_t node) const
{
    const Entry& entry = entries_[node];
    return entry.image || entry.value || entry.evicted;
}

const ResultCache::Words* ResultCache::value(uint32_t node) const
{
    const Entry& entry = entries_[node];
    return entry.value ? &*entry.value : nullptr;
}

ResultCache::Rank ResultCache::rank(uint32_t node) const
{
    const Entry& entry = entries_[node];
    // False sorts before true, so {false, 9, 4} is given up before {true, 2, 1} although it was
    // used later; the node number keeps keys unique.
    return {entry.pendingUses != 0, entry.lastUse, node};
}

void ResultCache::leaveRanks(uint32_t node)
{
    if (!ranked(node))
        return;
    ranks_.erase(rank(node));
    if (idle(node))
        idleBytes_ -= entries_[node].bytes;
}

void ResultCache::enterRanks(uint32_t node)
{
    if (!ranked(node))
        return;
    ranks_.insert(rank(node));
    if (idle(node))
        idleBytes_ += entries_[node].bytes;
}

void ResultCache::pin(uint32_t node)
{
    leaveRanks(node);
    ++entries_[node].pins;
    enterRanks(node);
}

void ResultCache::unpin(uint32_t node)
{
    // Each unpin must match an earlier pin: the count is unsigned and is not checked for zero.
    leaveRanks(node);
    --entries_[node].pins;
    enterRanks(node);
}

void ResultCache::touch(uint32_t node)
{
    leaveRanks(node);
    entries_[node].lastUse = ++clock_;
    enterRanks(node);
}

void ResultCache::setPendingUses(uint32_t node, uint32_t uses)
{
    leaveRanks(node);
    entries_[node].pendingUses = uses;
    enterRanks(node);
}

void ResultCache::consumeUse(uint32_t node)
{
    leaveRanks(node);
    Entry& entry = entries_[node];
    // A count at zero stays there; wrapping round would rank an idle image as one still needed.
    if (entry.pendingUses != 0)
        --entry.pendingUses;
    enterRanks(node);
}

std::optional<uint32_t> ResultCache::victim() const
{
    if (ranks_.empty())
        return std::nullopt;
    return std::get<2>(*ranks_.begin());
}

void ResultCache::dropImage(uint32_t node)
{
    // Must run while the image and its bytes are still set, since both decide what is taken off
    // the idle total. No enterRanks follows, as a node without an image has no rank.
    leaveRanks(node);
    Entry& entry = entries_[node];
    residentBytes_ -= entry.bytes;
    entry.image.reset();
    entry.bytes = 0;
}

void ResultCache::evictOne(uint32_t node, BlockStore* store)
{
    Entry& entry = entries_[node];
    const NodeImage& image = *entry.image;
    const uint32_t blockId = nextBlockId_++;
    // The size and format are noted only once the store has the block, because restore rebuilds
    // the image from them after dropImage has freed it.
    if (store && store->evict(blockId, image.row(0), entry.bytes)) {
        entry.evicted = true;
        entry.blockId = blockId;
        entry.width = image.width();
        entry.height = image.height();
        entry.format = image.format();
        entry.uniform = image.isUniform();
    }
    dropImage(node);
}

void ResultCache::dropIdleOverLimit()
{
    // A total above the limit means at least one idle image is ranked, so victim() has a value
    // here. With a limit of 64 and idle images of 30 (older) and 40, the 30 goes and 40 stays.
    while (idleBytes_ > idleLimit_)
        dropImage(*victim()); // idle ones rank first
}

bool ResultCache::makeRoom(uint64_t bytes, BlockStore* store)
{
    dropIdleOverLimit();
    if (budget_ == 0)
        return true;
    while (residentBytes_ + bytes > budget_) {
        const auto node = victim();
        if (!node)
            return false;
        evictOne(*node, store);
    }
    return true;
}

NodeImage* ResultCache::storeImage(uint32_t node, NodeImage&& image)
{
    forget(node);
    Entry& entry = entries_[node];
    entry.bytes = image.heldBytes();
    entry.image = std::make_unique<NodeImage>(std::move(image));
    residentBytes_ += entry.bytes;
    // Has to come before touch, whose leaveRanks would otherwise subtract idle bytes that were
    // never added.
    enterRanks(node);
    touch(node);
    return entry.image.get();
}

NodeImage* ResultCache::moveImage(uint32_t from, uint32_t to)
{
    forget(to);
    leaveRanks(from);
    Entry& source = entries_[from];
    Entry& target = entries_[to];
    target.image = std::move(source.image);
    // The bytes only change owner, so residentBytes_ stays as it is; zeroing the source keeps them
    // from being counted twice.
    target.bytes = std::exchange(source.bytes, 0);
    enterRanks(to);
    touch(to);
    return target.image.get();
}

void ResultCache::storeValue(uint32_t node, const Words& words)
{
    forget(node);
    entries_[node].value = words;
    touch(node);
}

bool ResultCache::restore(uint32_t node, BlockStore* store)
{
    Entry& entry = entries_[node];
    if (!entry.evicted)
        return entry.image || entry.value;
    const uint32_t blockId = entry.blockId;
    // Cleared before storeImage calls forget, which would otherwise queue this block for a second
    // release.
    entry.evicted = false;
    std::optional<NodeImage> image;
    if (store) {
        const uint64_t bytes = NodeImage::byteSize(entry.width, entry.uniform ? 1 : entry.height, entry.format).value_or(0);
        makeRoom(bytes, store);
        image = entry.uniform ? NodeImage::uniform(entry.width, entry.height, entry.format)
                              : NodeImage::create(entry.width, entry.height, entry.format);
    }
    const bool fetched = image && store->fetch(blockId, image->row(0), image->heldBytes());
    if (store)
        store->release(blockId);
    if (!fetched)
        return false;
    storeImage(node, std::move(*image));
    return true;
}

void ResultCache::forget(uint32_t node)
{
    Entry& entry = entries_[node];
    if (entry.image)
        dropImage(node);
    if (entry.evicted)
        forgottenBlocks_.push_back(entry.blockId);
    entry.evicted = false;
    entry.value.reset();
}

void ResultCache::releaseForgotten(BlockStore* store)
{
    if (store)
        for (uint32_t blockId : forgottenBlocks_)
            store->release(blockId);
    forgottenBlocks_.clear();
}

void ResultCache::trim(uint64_t bytes)
{
    // Pinned images count as resident but are never victims, so the loop can end above the target.
    while (residentBytes_ > bytes) {
        const auto node = victim();
        if (!node)
            return;
        dropImage(*node);
    }
}

} // namespace Vornik::QuelmCpu
