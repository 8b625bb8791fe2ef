#pragma once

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
    NoLinkedBuffer = 22,
    NoOutputDescription = 23,
    InvalidPreviousMap = 24,
};

} // namespace Dyx::Linker::Api
