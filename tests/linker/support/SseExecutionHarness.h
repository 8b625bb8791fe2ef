#pragma once
// Runs code the dynamic compiler made for SSE in a child process, with the memory the engine would
// hand it.

#include "linker/dyncl/ConstantPool.h"
#include "linker/dyncl/CpuTarget.h"
#include "linker/dyncl/sse/X86Encoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// Where the link puts what compiled code reads through references: the slot of every
// input uid (kind 7) and the first slot word of the slot tables of classes 1, 2 and 3
// (kinds 8, 9, 10). Slot words are 32-bit indices into the slot block.
struct SseSlotLayout {
    std::map<uint32_t, uint32_t> inputSlots;
    uint32_t base1 = 64;
    uint32_t base2 = 128;
    uint32_t base3 = 192;
};

// Everything the engine hands a compiled function, in memory the harness owns: record A
// (built-in and generator constants), record B (pool and slot pointers, seed, outputs),
// the slot block (with the item array pointer at byte 56), the image items and their
// pixel tables. All blocks are 64-byte aligned.
class SseRunMemory
{
public:
    static constexpr std::size_t slotWords = 512;
    static constexpr std::size_t outputWords = 64;

    SseRunMemory();

    // 32-bit words of the slot block (the words 14 and 15 hold the item array pointer).
    uint32_t* slots() { return reinterpret_cast<uint32_t*>(m_slots.data()); }
    void setSlotFloat(uint32_t word, float value);
    // Output word i (record B byte 32 + 4 i).
    uint32_t outputWord(uint32_t i) const;
    float outputFloat(uint32_t i) const;
    void setOutputWord(uint32_t i, uint32_t value);
    std::array<uint32_t, 4> seed() const;
    void setSeed(const std::array<uint32_t, 4>& seed);
    // Item n (64 bytes, its first pointer the pixel table) with the given pixel bytes and
    // fields (bytes 16-63: size, masks, shifts as the sampling code reads them).
    void setItem(uint32_t n, const std::vector<uint8_t>& pixels, const std::array<uint32_t, 12>& fields);
    // The pool words the function reads through record B's first pointer.
    void setPool(const std::vector<uint32_t>& words);

    uint8_t* recordA() { return m_recordA.data(); }
    uint8_t* recordB() { return m_recordB.data(); }
    // Writes the pool and slot pointers of record B and the item array pointer of the slot
    // block (done before every call).
    void linkPointers();

private:
    struct AlignedBlock {
        explicit AlignedBlock(std::size_t bytes);
        uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()) + offset; }
        const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()) + offset; }
        std::vector<uint64_t> words;
        std::size_t offset = 0;
    };

    AlignedBlock m_recordA;
    AlignedBlock m_recordB;
    AlignedBlock m_slots;
    AlignedBlock m_items;
    AlignedBlock m_pool;
    std::vector<AlignedBlock> m_pixels;
};

// What the assembly trampoline observed around one call.
struct SseCallReport {
    bool calleeSavedIntact = true;  // RBX, RBP, R12-R15 (and XMM6-15 in mode 3)
    bool stackBalanced = true;      // RSP after the return equals RSP before the call
    bool mxcsrIntact = true;
    std::string problems;           // one line per broken promise
};

// A compiled function copied into an executable page with its references resolved as the
// main emission pass resolves them (kinds 7-10 from the slot layout, kind 11 the pool word
// index of the entry x 4). The pool is laid out from the constant entries given.
class SseExecutable
{
public:
    SseExecutable(const X86Code& code, std::vector<ConstantEntry> constants, const SseSlotLayout& layout);
    ~SseExecutable();
    SseExecutable(const SseExecutable&) = delete;
    SseExecutable& operator=(const SseExecutable&) = delete;

    // Only 64-bit code (modes 1 and 3) runs in this process.
    static bool runsHere(uint32_t mode) { return mode == 1 || mode == 3; }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::vector<uint32_t>& pool() const { return m_pool; }

    // Calls the function through the checking trampoline with the calling convention of
    // mode 1 (System V) or 3 (Windows x64), MXCSR pinned to round-to-nearest without
    // flush-to-zero or denormals-are-zero. The pool is copied into memory first.
    SseCallReport call(uint32_t mode, SseRunMemory& memory) const;
    // Calls a mode-3 function as the engine does, through an ms_abi function pointer.
    void callMsAbi(SseRunMemory& memory) const;
    // The entry of a mode-3 function for a loop of calls as the engine makes them (over the
    // pixels of an image): the pool is copied and the pointers linked once, here; each call
    // then takes records A and B and runs only the code.
    using MsAbiEntry = void(__attribute__((ms_abi)) *)(void* recordA, void* recordB);
    MsAbiEntry prepareMsAbi(SseRunMemory& memory) const;

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_pool;
    void* m_page = nullptr;
    std::size_t m_pageBytes = 0;
};

// Runs body in a forked child; what it returns comes back as text. A child that dies by a
// signal (or exits without answering) is reported with the signal and the text it had
// written so far through progress (for instance the seed of the case it was running).
struct SseChildResult {
    bool completed = false;
    int signal = 0;
    std::string text;
};
SseChildResult runInChild(const std::function<std::string(const std::function<void(const std::string&)>& progress)>& body);

} // namespace Dyx::Linker::Detail::DynCl
