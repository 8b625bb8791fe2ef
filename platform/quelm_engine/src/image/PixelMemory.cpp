#include "platform/quelm_engine/src/image/PixelMemory.h"

#include "core/memory/HugePages.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

constexpr std::size_t cacheLine = 64;
constexpr std::size_t hugePage = hugePixelBlock;

// The large blocks handed out (address to rounded size) and those released for reuse.
class RecycledBlocks {
public:
    // Never destroyed: the blocks kept at exit stay reachable instead of being lost with the
    // lists (a leak check at exit would count them), and a block freed by a later static's
    // destructor still finds the lists.
    static RecycledBlocks& instance()
    {
        static RecycledBlocks& blocks = *new RecycledBlocks;
        return blocks;
    }

    uint8_t* take(std::size_t rounded)
    {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->second != rounded)
                continue;
            uint8_t* memory = it->first;
            keptBytes_ -= rounded;
            kept_.erase(it);
            live_.emplace(memory, rounded);
            return memory;
        }
        return nullptr;
    }

    void track(uint8_t* memory, std::size_t rounded)
    {
        std::lock_guard lock(mutex_);
        live_.emplace(memory, rounded);
    }

    // True when the block is large and now kept; false for blocks freed by the caller.
    bool keep(void* memory)
    {
        std::lock_guard lock(mutex_);
        const auto live = live_.find(static_cast<uint8_t*>(memory));
        if (live == live_.end())
            return false;
        const std::size_t rounded = live->second;
        live_.erase(live);
        if (rounded > recycledPixelLimit)
            return false;
        // The oldest kept blocks go first to make room.
        while (keptBytes_ + rounded > recycledPixelLimit && !kept_.empty()) {
            std::free(kept_.front().first);
            keptBytes_ -= kept_.front().second;
            kept_.erase(kept_.begin());
        }
        kept_.emplace_back(static_cast<uint8_t*>(memory), rounded);
        keptBytes_ += rounded;
        return true;
    }

    void releaseAll()
    {
        std::lock_guard lock(mutex_);
        for (const auto& [memory, rounded] : kept_)
            std::free(memory);
        kept_.clear();
        keptBytes_ = 0;
    }

    std::size_t keptBytes()
    {
        std::lock_guard lock(mutex_);
        return keptBytes_;
    }

private:
    std::mutex mutex_;
    std::unordered_map<uint8_t*, std::size_t> live_;
    std::vector<std::pair<uint8_t*, std::size_t>> kept_;
    std::size_t keptBytes_ = 0;
};

} // namespace

uint8_t* allocatePixels(std::size_t bytes)
{
    const std::size_t alignment = bytes >= hugePage ? hugePage : cacheLine;
    const std::size_t rounded = bytes == 0 ? alignment : (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes)
        return nullptr;
    if (alignment != hugePage)
        return static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    RecycledBlocks& blocks = RecycledBlocks::instance();
    if (uint8_t* reused = blocks.take(rounded))
        return reused;
    // None of the kept blocks has this size: they would stay resident beside the fresh one
    // (a blur's float plane beside an image block at 8192 x 8192), so they go first.
    blocks.releaseAll();
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (!memory)
        return nullptr;
    Zelk::Core::adviseHugePages(memory, rounded);
    blocks.track(memory, rounded);
    return memory;
}

void freePixels(void* memory)
{
    if (memory && !RecycledBlocks::instance().keep(memory))
        std::free(memory);
}

void releaseRecycledPixels()
{
    RecycledBlocks::instance().releaseAll();
}

std::size_t recycledPixelBytes()
{
    return RecycledBlocks::instance().keptBytes();
}

} // namespace Vornik::QuelmCpu
