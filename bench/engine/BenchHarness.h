#pragma once

// Shared harness of the engine benchmarks: every kernel runs by storage format, image side
// and worker count inside a tbb::task_arena of that size, and reports megapixels and bytes
// per second plus its throughput against a memcpy of the same bytes measured in the same run.
// Images of the largest side do not fit any cache: those cases also report "vs_stream", their
// bytes in + out per second against a copy of 256 MiB with the same workers (the machine's
// out-of-cache limit), and the label a family gives for what bounds it below that limit.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu::Bench {

// Gray16, GrayF32, RGBA8, RGBAF32.
const std::vector<StorageFormat>& allFormats();
// 512, 2048, 4096.
const std::vector<uint32_t>& allSides();
// 1, 2 and the cores the process may run on (duplicates removed).
std::vector<unsigned> threadCounts();
const char* formatName(StorageFormat format);

// Deterministic pseudo-random texels in [0, 1].
NodeImage randomImage(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed);

// One kernel run: reads `input`, writes `output` (same size; its format is outputFormat of
// the input's, the input's own when not given).
using KernelBody = std::function<void(const NodeImage& input, NodeImage& output)>;

struct KernelBench
{
    // Shown as "<family>/<format>/<side>/threads:<n>".
    std::string family;
    KernelBody body;
    std::vector<StorageFormat> formats = allFormats();
    std::vector<uint32_t> sides = allSides();
    std::function<StorageFormat(StorageFormat)> outputFormat;
    // When set (one of `sides`, the smallest), the other sides also report "time_vs_<side>":
    // their time per run over that side's in the same run and worker count.
    uint32_t timeReferenceSide = 0;
    // Where the kernel stays below half the streaming copy at the largest side: the operation
    // that bounds it (shown as the label of those cases).
    std::string bound;
};

// Queues a kernel; families call it from a static initialiser of their bench file. The
// benchmarks are created by registerAll, memcpy first, so the baseline of every case is
// measured before the kernels that compare with it.
bool addKernel(KernelBench bench);
void registerAll();

} // namespace Vornik::QuelmCpu::Bench
