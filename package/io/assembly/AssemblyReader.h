#pragma once
// The reader of compiled assemblies: header, sections, input and output descriptions, definitions.

#include "package/io/assembly/MessageList.h"
#include "package/io/assembly/UserAllocator.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Dyx::Vuv {

// Message codes of the reader, all of severity 2.
enum AssemblyMessage : int32_t {
    TruncatedAssembly = 1001,
    NotAnAssembly = 1002,
    UnsupportedAssemblyVersion = 1003,
    // A size, count or offset that points outside the buffer or the unpacked data.
    CorruptAssembly = 1004,
    NoDefinition = 2001,
};

// The 28-byte header and its optional words, checked on construction.
struct Header
{
    static constexpr uint32_t Size = 28;

    Header(MessageList& messages, const uint8_t* data, uint64_t size);

    MessageList* messages;
    bool valid = false;
    uint64_t size;
    const uint8_t* data;
    uint32_t optionalWord0 = 0;
    uint32_t optionalWord1 = 0xFFFFFFFF;
    std::vector<uint32_t> optionalWords;
    const uint8_t* block = nullptr;
    uint32_t blockLength = 0;
    uint32_t version = 0;
    // Bytes that may be read: the stated size, else the declared total size.
    uint64_t bound = 0;
    uint32_t headerSize = 0;
};

// Fills the header's fields; the first failing check adds its message.
void checkHeader(Header& header);

struct SectionEntry
{
    uint32_t kind = 0;
    uint32_t info = 0;
    uint32_t offset = 0;
    uint64_t size = 0;
};

// The assembly's data chunks put together; node tables and values point into it.
struct UnpackedData
{
    // Chunks are placed at multiples of this.
    static constexpr uint64_t ChunkSpan = 524288;
    // Refuses chunk layouts that would need more memory than this.
    static constexpr uint64_t MaxSize = uint64_t(256) << 20;

    const uint8_t* data = nullptr;
    uint64_t size = 0;
    // The chunks' copy (`size` bytes) when they do not lie in the buffer as chunk 0 alone.
    Zelk::UserBlock storage;

    // Byte ranges that chunks filled, merged where they touch; the rest of `size` is zeros
    // between chunks, which no table may count on.
    std::vector<std::pair<uint64_t, uint64_t>> stored;

    const uint8_t* pointerAt(uint32_t offset) const { return data + offset; }
    bool contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    // Whether the range lies within the bytes of one stored run of chunks.
    bool holds(uint64_t offset, uint64_t length) const;
};

struct InputDesc
{
    uint32_t type = 0;
    uint32_t uid = 0;
};

struct OutputDesc
{
    uint32_t kind = 0;
    bool flag = false;
    uint32_t format = 0xFFFFFFFF;
    uint32_t node = 0;
};

struct DefinitionVariant
{
    uint32_t key = 0;
    int32_t value = -1;
    std::vector<const uint8_t*> nodes;
    std::vector<OutputDesc> outputs;
    const uint8_t* inputValues = nullptr;
};

struct AssemblyDefinition
{
    std::vector<uint32_t> outputs;
    std::vector<InputDesc> inputs;
    std::vector<DefinitionVariant> variants;
    std::map<uint32_t, uint32_t> inputRenames;

    void renameOutput(uint64_t index, uint32_t uid);
    // The first rename of an old uid stays recorded.
    void renameInput(InputDesc& input, uint32_t uid);
};

struct LoadedDefinition
{
    std::shared_ptr<UnpackedData> unpacked;
    AssemblyDefinition definition;
    uint32_t contentId = 0;
    uint64_t index = 0;
    uint32_t tag = 0;
    uint32_t formatVersion = 0;
};

struct DefinitionList
{
    std::list<std::unique_ptr<LoadedDefinition>> definitions;
    uint32_t formatVersion = 0;
};

uint32_t inputComponentCount(uint32_t type);
bool inputTypeHasValue(uint32_t type);

// Appends one LoadedDefinition per definition entry of the assembly. Size 0 stands for a
// buffer of unstated length, which is then bounded by the assembly's declared total size.
// Every size, count and offset is checked before use; a bad one fails the whole read and
// appends nothing.
bool readAssembly(DefinitionList& list, MessageList& messages, const uint8_t* data, uint64_t size, uint32_t tag);

} // namespace Dyx::Vuv
