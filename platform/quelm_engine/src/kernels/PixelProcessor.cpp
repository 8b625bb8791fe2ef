#include "platform/quelm_engine/src/kernels/PixelProcessor.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/native/FloatEnvironment.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// $size (words 1-2) and $sizelog2 (words 3-4) follow $time (word 0).
constexpr uint32_t sizeWord = 1;
constexpr uint32_t posWord = 8;

// A boolean lane holds all one bits; everything else is a float (integers included, which
// the functions keep as whole floats).
float laneValue(uint32_t word)
{
    return word == 0xFFFFFFFFu ? 1.0f : std::bit_cast<float>(word);
}

// A 16-byte aligned copy of the master block for one row band.
class BandBlock {
public:
    // One row of slack: a 16-byte load of a 3-lane value at the end stays inside.
    explicit BandBlock(std::span<const uint32_t> master) : rows_((master.size() + 3) / 4 + 1)
    {
        std::memcpy(rows_.data(), master.data(), master.size_bytes());
    }
    uint32_t* words() { return rows_.front().words; }

private:
    struct alignas(16) Row {
        uint32_t words[4];
    };
    std::vector<Row> rows_;
};

} // namespace

EngineError renderPixelProcessor(const BoundFunction& function, const PixelProcessorSettings& settings, NodeImage& output)
{
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const bool color = output.isColor();
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const std::span<const uint32_t> master = settings.parameterBlock;
    if (master.size() < function.parameterWords())
        return engineError(QuelmStatus_Internal,
                           formatText("the pixel processor got a parameter block of %zu words, its function reads %u",
                                      master.size(), function.parameterWords()));
    const std::size_t restoreBytes = (master.size() - QUELM_CLASS0_WORDS) * sizeof(uint32_t);

    std::atomic<bool> failed{false};
    std::atomic<bool> stopped{false};
    std::mutex errorMutex;
    EngineError firstError;

    parallelRows(height, [&](uint32_t first, uint32_t last) {
        // Pinned once for the band, so that the calls find it set.
        const PinnedFloatEnvironment pinned;
        BandBlock block(master);
        uint32_t* words = block.words();
        const uint32_t size[4] = {std::bit_cast<uint32_t>(w), std::bit_cast<uint32_t>(h),
                                  std::bit_cast<uint32_t>(static_cast<float>(std::countr_zero(width))),
                                  std::bit_cast<uint32_t>(static_cast<float>(std::countr_zero(height)))};
        std::memcpy(words + sizeWord, size, sizeof size);
        std::vector<float> row(std::size_t(width) * (color ? 4 : 1));
        FunctionResult result;
        for (uint32_t y = first; y < last; ++y) {
            if (failed.load(std::memory_order_relaxed))
                return;
            if (settings.stopRequested && settings.stopRequested()) {
                stopped = true;
                return;
            }
            // (x + 0.5) / W rounded once: exact for the power-of-two sizes of nodes.
            words[posWord + 1] = std::bit_cast<uint32_t>((static_cast<float>(y) + 0.5f) / h);
            for (uint32_t x = 0; x < width; ++x) {
                // Every pixel starts from the master's classes 1 to 3: what an earlier pixel
                // of this band wrote there must not reach it, whatever the band split.
                std::memcpy(words + QUELM_CLASS0_WORDS, master.data() + QUELM_CLASS0_WORDS, restoreBytes);
                words[posWord] = std::bit_cast<uint32_t>((static_cast<float>(x) + 0.5f) / w);
                const EngineError error = function.call(words, settings.seed, result);
                if (!error.ok()) {
                    const std::lock_guard lock(errorMutex);
                    if (!failed.exchange(true))
                        firstError = error;
                    return;
                }
                if (color) {
                    for (uint32_t c = 0; c < 4; ++c)
                        row[4 * std::size_t(x) + c] = laneValue(result.outputs[c]);
                } else {
                    row[x] = laneValue(result.outputs[0]);
                }
            }
            storeRow(output, y, row.data());
        }
    });
    if (failed)
        return firstError;
    if (stopped)
        return engineError(QuelmStatus_Stopped, "the pixel processor was stopped");
    return {};
}

} // namespace Vornik::QuelmCpu
