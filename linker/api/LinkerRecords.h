#pragma once
// The plain records that cross the linker's C interface: inputs, versions, statistics, results.

#include <cstddef>
#include <cstdint>

namespace Dyx::Linker::Api {

// Plain records that cross the linker's C interface (natural alignment, fields in order).

enum InputKind : uint32_t { InputMemory = 0, InputNarrowPath = 1, InputWidePath = 2 };

struct Input
{
    uint32_t kind;
    // The data (memory), a zero-terminated char path, or a zero-terminated UTF-16 path.
    const void* pointer;
    uint64_t size;
    // Nonzero: the graphs of this input are listed in the output map under this tag.
    uint32_t tag;
};

struct VersionInfo
{
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    const char* extra;
    const char* buildDate;
    uint32_t build;
};

struct PlatformInfo
{
    uint32_t id;
    const char* shortName;
    const char* label;
    uint32_t formatVersion;
};

// Counters of the last link, filled by node record translation.
struct LinkStatistics
{
    int32_t counters[8];
};

// Where one channel of a composed output comes from: a channel of an output (uid 0: none),
// with the range [low, high] it is mapped to when the descriptor asks for ranges.
struct ChannelSource
{
    uint32_t uid;
    uint32_t channel;
    float low;
    float high;
};

// An output composed from channels of other outputs: 24 words.
struct ComposedOutputDesc
{
    // Format word parts of the new output: high part (bits 4 and up) and low part (bits 0-3,
    // above 15 counts as 15); negative: taken from the whole source output.
    int32_t formatHigh;
    int32_t formatLow;
    // Resize mode, at most 3.
    int32_t mode;
    // New size in pixels; below 1 keeps the source's size. Both of the same sign.
    int32_t width;
    int32_t height;
    // Nonzero: the four channel sources are given; 0: channel i is channel i of wholeSource.
    uint32_t explicitChannels;
    uint32_t wholeSource;
    ChannelSource channels[4];
    // Nonzero: the low and high values of the channel sources apply.
    uint32_t useRanges;
};
static_assert(sizeof(ComposedOutputDesc) == 24 * 4);

// Result codes of every entry point that returns one.
enum Result : int {
    Success = 0,
    InvalidArgument = 3,
    ApiVersionTooNew = 6,
    FileNotOpened = 8,
    InputRefused = 9,
    NothingToLink = 10,
    // Ours: the link wrote no linked buffer; its messages tell why.
    LinkFailed = 11,
    NeedsLinker = 12,
    ArchiveFailed = 15,
    ArchiveWithoutAssembly = 16,
    SameGraph = 17,
    GraphCycle = 18,
    InputAlreadyBound = 19,
    InputTypesDiffer = 20,
    InputTakesNoValue = 21,
    NoLinkedBuffer = 22,
    NoOutputDescription = 23,
    InvalidPreviousMap = 24,
    NoWholeSource = 25,
};

} // namespace Dyx::Linker::Api
