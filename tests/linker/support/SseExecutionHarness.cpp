/*
 * Runs freshly compiled x86-64 code inside the test process and reports whether it kept its
 * calling convention. SseExecutable resolves the code's references to byte offsets and copies it
 * into executable pages, while SseRunMemory owns the two records, slots, image items and constant
 * pool that the code reads and writes. A call relinks the pointers between those blocks, then
 * enters through an assembly trampoline that fills the registers with known values and stores what
 * it finds afterwards. The trampoline reaches its check record through one global pointer, so
 * calls must not overlap. runInChild forks a process for the work, so a crash or endless loop
 * becomes a result instead of ending the tests.
 */
#include "tests/linker/support/SseExecutionHarness.h"

#include <quelm/QuelmBuiltinConstants.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// The trampoline: a System V function that loads canaries into the callee-saved registers,
// pins MXCSR, calls the compiled function with the arguments of its calling convention and
// records what it finds afterwards. The check record is reached through a global so that
// a function that breaks RSP cannot hide it.
extern "C" {
// The assembly addresses these fields by literal byte offsets, so a change of order or size here
// has to be repeated there.
struct SseTrampolineCheck {
    uint64_t gprIn[6];       // RBX, RBP, R12, R13, R14, R15
    uint8_t xmmIn[10][16];   // XMM6-15
    uint64_t gprOut[6];
    uint8_t xmmOut[10][16];
    uint64_t rspBefore;
    uint64_t rspAfter;
    uint32_t mxcsrIn;
    uint32_t mxcsrOut;
    uint32_t callerMxcsr;
    uint32_t padding;
};
// Needs external C linkage because the assembly refers to it by this exact symbol name.
SseTrampolineCheck* vornikSseTrampolineCheck = nullptr;
void vornikSseTrampoline(const void* function, void* recordA, void* recordB, uint32_t mode);
}

// The offsets follow from the field sizes: 6 * 8 = 48, then 48 + 10 * 16 = 208, 208 + 48 = 256 and
// 256 + 160 = 416.
static_assert(offsetof(SseTrampolineCheck, xmmIn) == 48);
static_assert(offsetof(SseTrampolineCheck, gprOut) == 208);
static_assert(offsetof(SseTrampolineCheck, xmmOut) == 256);
static_assert(offsetof(SseTrampolineCheck, rspBefore) == 416);
static_assert(offsetof(SseTrampolineCheck, rspAfter) == 424);
static_assert(offsetof(SseTrampolineCheck, mxcsrIn) == 432);
static_assert(offsetof(SseTrampolineCheck, mxcsrOut) == 436);
static_assert(offsetof(SseTrampolineCheck, callerMxcsr) == 440);

// RSP is 8 off a 16-byte boundary on entry; six pushes (48 bytes) keep that and the 56 bytes
// correct it, as both conventions need at a call. Those 56 bytes also cover the 32-byte shadow
// space of the Microsoft convention. Mode 3 passes the records in RCX and RDX, other modes in RDI
// and RSI. The mode is compared before RCX is overwritten. Registers that carry no argument are
// set to all ones, so code that expects zeros in them misbehaves visibly. R11 is reloaded after
// the call because the callee may change it, and RSP comes back from the record before the pops.
asm(R"(
    .text
    .globl vornikSseTrampoline
    .type vornikSseTrampoline, @function
vornikSseTrampoline:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $56, %rsp
    movq vornikSseTrampolineCheck(%rip), %r11
    stmxcsr 440(%r11)
    ldmxcsr 432(%r11)
    movq %rdi, %rax
    movq 0(%r11), %rbx
    movq 8(%r11), %rbp
    movq 16(%r11), %r12
    movq 24(%r11), %r13
    movq 32(%r11), %r14
    movq 40(%r11), %r15
    movdqu 48(%r11), %xmm6
    movdqu 64(%r11), %xmm7
    movdqu 80(%r11), %xmm8
    movdqu 96(%r11), %xmm9
    movdqu 112(%r11), %xmm10
    movdqu 128(%r11), %xmm11
    movdqu 144(%r11), %xmm12
    movdqu 160(%r11), %xmm13
    movdqu 176(%r11), %xmm14
    movdqu 192(%r11), %xmm15
    pcmpeqd %xmm0, %xmm0
    pcmpeqd %xmm1, %xmm1
    pcmpeqd %xmm2, %xmm2
    pcmpeqd %xmm3, %xmm3
    pcmpeqd %xmm4, %xmm4
    pcmpeqd %xmm5, %xmm5
    movq %rsp, 416(%r11)
    cmpl $3, %ecx
    je 1f
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq $-1, %rcx
    movq $-1, %r8
    movq $-1, %r9
    movq $-1, %r10
    movq $-1, %r11
    call *%rax
    jmp 2f
1:
    movq %rsi, %rcx
    movq $-1, %rsi
    movq $-1, %rdi
    movq $-1, %r8
    movq $-1, %r9
    movq $-1, %r10
    movq $-1, %r11
    call *%rax
2:
    movq vornikSseTrampolineCheck(%rip), %r11
    movq %rsp, 424(%r11)
    movq %rbx, 208(%r11)
    movq %rbp, 216(%r11)
    movq %r12, 224(%r11)
    movq %r13, 232(%r11)
    movq %r14, 240(%r11)
    movq %r15, 248(%r11)
    movdqu %xmm6, 256(%r11)
    movdqu %xmm7, 272(%r11)
    movdqu %xmm8, 288(%r11)
    movdqu %xmm9, 304(%r11)
    movdqu %xmm10, 320(%r11)
    movdqu %xmm11, 336(%r11)
    movdqu %xmm12, 352(%r11)
    movdqu %xmm13, 368(%r11)
    movdqu %xmm14, 384(%r11)
    movdqu %xmm15, 400(%r11)
    stmxcsr 436(%r11)
    ldmxcsr 440(%r11)
    movq 416(%r11), %rsp
    addq $56, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size vornikSseTrampoline, .-vornikSseTrampoline
)");

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Round to nearest, every exception masked, no flush-to-zero, no denormals-are-zero.
constexpr uint32_t harnessMxcsr = 0x1F80;
// Items take 64 bytes each in m_items, so valid item numbers are 0 to 7.
constexpr std::size_t harnessItemCount = 8;
// Separates progress lines from the final result, since both travel through the same pipe.
constexpr const char* harnessResultMarker = "\n=== result ===\n";

// Copies bytes because a position inside machine code need not be a multiple of four.
uint32_t harnessReadWord(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void harnessWriteWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

} // namespace

SseRunMemory::AlignedBlock::AlignedBlock(std::size_t bytes) : words((bytes + 64) / 8 + 16, 0)
{
    const auto address = reinterpret_cast<uintptr_t>(words.data());
    // Distance to the next 64-byte boundary: an address 16 past one gives 48. The outer remainder
    // turns 64 into 0 for an address that is already aligned.
    offset = (64 - address % 64) % 64;
}

// Record B holds the pool pointer at byte 0, the slot pointer at 8, the four seed words at 16 and
// the output words from 32 on.
SseRunMemory::SseRunMemory()
    : m_recordA(QUELM_RECORD_A_SIZE + 64), m_recordB(32 + 4 * outputWords + 64), m_slots(4 * slotWords + 64),
      m_items(64 * harnessItemCount), m_pool(64)
{
    quelmFillConstantRecord(m_recordA.data());
    linkPointers();
}

// Has to run again whenever a block is replaced or slot words 14 and 15 are written, because the
// item array pointer occupies slot bytes 56 to 63.
void SseRunMemory::linkPointers()
{
    const uint64_t pool = reinterpret_cast<uint64_t>(m_pool.data());
    const uint64_t slots = reinterpret_cast<uint64_t>(m_slots.data());
    const uint64_t items = reinterpret_cast<uint64_t>(m_items.data());
    std::memcpy(m_recordB.data(), &pool, 8);
    std::memcpy(m_recordB.data() + 8, &slots, 8);
    std::memcpy(m_slots.data() + 56, &items, 8);
}

void SseRunMemory::setSlotFloat(uint32_t word, float value)
{
    std::memcpy(slots() + word, &value, 4);
}

uint32_t SseRunMemory::outputWord(uint32_t i) const
{
    uint32_t v = 0;
    std::memcpy(&v, m_recordB.data() + 32 + 4 * i, 4);
    return v;
}

float SseRunMemory::outputFloat(uint32_t i) const
{
    float v = 0;
    std::memcpy(&v, m_recordB.data() + 32 + 4 * i, 4);
    return v;
}

void SseRunMemory::setOutputWord(uint32_t i, uint32_t value)
{
    std::memcpy(m_recordB.data() + 32 + 4 * i, &value, 4);
}

std::array<uint32_t, 4> SseRunMemory::seed() const
{
    std::array<uint32_t, 4> s{};
    std::memcpy(s.data(), m_recordB.data() + 16, 16);
    return s;
}

void SseRunMemory::setSeed(const std::array<uint32_t, 4>& seed)
{
    std::memcpy(m_recordB.data() + 16, seed.data(), 16);
}

// An item is the texel pointer in bytes 0 to 7 and the twelve field words in bytes 16 to 63; bytes
// 8 to 15 are left alone.
void SseRunMemory::setItem(uint32_t n, const std::vector<uint8_t>& pixels, const std::array<uint32_t, 12>& fields)
{
    if (n >= harnessItemCount) {
        throw std::out_of_range("image item number");
    }
    if (m_pixels.size() <= n) {
        // With room for all eight blocks reserved up front, adding a block does not reallocate
        // m_pixels, so blocks that earlier items point into are not relocated.
        m_pixels.reserve(harnessItemCount);
        while (m_pixels.size() <= n) {
            m_pixels.emplace_back(16);
        }
    }
    // 16 spare bytes: a 16-byte gather of the last element stays inside the block.
    m_pixels[n] = AlignedBlock(pixels.size() + 16);
    std::memcpy(m_pixels[n].data(), pixels.data(), pixels.size());
    uint8_t* item = m_items.data() + 64 * n;
    // Read only after the block was replaced, because the new block has its own address.
    const uint64_t table = reinterpret_cast<uint64_t>(m_pixels[n].data());
    std::memcpy(item, &table, 8);
    std::memcpy(item + 16, fields.data(), 48);
}

void SseRunMemory::setPool(const std::vector<uint32_t>& words)
{
    m_pool = AlignedBlock(4 * words.size() + 16);
    std::memcpy(m_pool.data(), words.data(), 4 * words.size());
    // The new pool block lies at a different address, so record B must be pointed at it.
    linkPointers();
}

SseExecutable::SseExecutable(const X86Code& code, std::vector<ConstantEntry> constants, const SseSlotLayout& layout)
    : m_bytes(code.bytes())
{
    std::vector<uint32_t> work;
    // The pool is laid out before the loop below, whose kind 11 case reads load from these same
    // entries.
    if (!constants.empty()) {
        layoutConstantPool(constants, m_pool, work);
    }
    for (const X86CodeReference& ref : code.references()) {
        const uint32_t own = harnessReadWord(m_bytes, ref.position);
        const auto v = static_cast<uint32_t>(ref.value);
        uint32_t value = 0;
        switch (ref.kind) {
        // The low two bits of the word already in the code select the lane. An input at slot word
        // 8 with lane 2 gives (8 + 2) * 4 = byte 40; an input missing from the layout counts as
        // slot 0.
        case 7: {
            const auto slot = layout.inputSlots.find(v);
            value = ((slot == layout.inputSlots.end() ? 0 : slot->second) + (own & 3)) * 4;
            break;
        }
        // Kinds 8 to 10 ignore the word in the code: the reference value plus the region's base is
        // a word index, scaled to bytes.
        case 8: value = (v + layout.base1) * 4; break;
        case 9: value = (v + layout.base2) * 4; break;
        case 10: value = (v + layout.base3) * 4; break;
        case 11:
            if (v >= constants.size()) {
                throw std::out_of_range("code refers to a constant entry that does not exist");
            }
            value = constants[v].load * 4;
            break;
        default: throw std::invalid_argument("code carries a reference of kind " + std::to_string(ref.kind));
        }
        harnessWriteWord(m_bytes, ref.position, value);
    }
    const long page = sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take 8192. Empty code would give
    // 0, which mmap rejects, hence the minimum of one page below.
    m_pageBytes = ((m_bytes.size() + static_cast<std::size_t>(page) - 1) / page) * page;
    if (m_pageBytes == 0) {
        m_pageBytes = static_cast<std::size_t>(page);
    }
    void* p = mmap(nullptr, m_pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::runtime_error(std::string("mmap: ") + std::strerror(errno));
    }
    // Fill with INT3 so that a jump past the code traps.
    std::memset(p, 0xCC, m_pageBytes);
    std::memcpy(p, m_bytes.data(), m_bytes.size());
    // The pages lose write access as they become executable, so every reference must have been
    // patched into m_bytes before the copy.
    if (mprotect(p, m_pageBytes, PROT_READ | PROT_EXEC) != 0) {
        // The destructor does not run for a constructor that throws, so the mapping is released
        // here.
        munmap(p, m_pageBytes);
        throw std::runtime_error(std::string("mprotect: ") + std::strerror(errno));
    }
    m_page = p;
}

SseExecutable::~SseExecutable()
{
    if (m_page) {
        munmap(m_page, m_pageBytes);
    }
}

SseCallReport SseExecutable::call(uint32_t mode, SseRunMemory& memory) const
{
    if (!runsHere(mode)) {
        throw std::invalid_argument("only 64-bit code runs here");
    }
    // The pool is copied in on each call, so one SseRunMemory can serve several executables in
    // turn.
    if (!m_pool.empty()) {
        memory.setPool(m_pool);
    }
    // The pointers (pool, slots, item array at slot byte 56) are set again: slot words
    // written by the caller may have covered the item array pointer.
    memory.linkPointers();
    SseTrampolineCheck check{};
    for (int i = 0; i < 6; ++i) {
        // Every register gets its own value, from 0x5A5A000000001111 for RBX to 0x5A5A000000006666
        // for R15, so two swapped registers are noticed as well.
        check.gprIn[i] = 0x5A5A000000000000ull + 0x1111 * static_cast<uint64_t>(i + 1);
    }
    for (int j = 0; j < 10; ++j) {
        for (int b = 0; b < 16; ++b) {
            // XMM6 holds bytes 0xA0 to 0xAF and XMM7 starts at 0xA3; the largest value, 0xA0 + 27
            // + 15 = 0xCA, still fits a byte.
            check.xmmIn[j][b] = static_cast<uint8_t>(0xA0 + 3 * j + b);
        }
    }
    check.mxcsrIn = harnessMxcsr;
    vornikSseTrampolineCheck = &check;
    vornikSseTrampoline(m_page, memory.recordA(), memory.recordB(), mode);
    vornikSseTrampolineCheck = nullptr;

    SseCallReport report;
    static const char* const names[6] = {"RBX", "RBP", "R12", "R13", "R14", "R15"};
    for (int i = 0; i < 6; ++i) {
        if (check.gprOut[i] != check.gprIn[i]) {
            report.calleeSavedIntact = false;
            report.problems += std::string(names[i]) + " not preserved\n";
        }
    }
    // Only the Microsoft convention, mode 3, makes the callee preserve XMM6 to XMM15; under System
    // V they may change freely.
    if (mode == 3) {
        for (int j = 0; j < 10; ++j) {
            if (std::memcmp(check.xmmOut[j], check.xmmIn[j], 16) != 0) {
                report.calleeSavedIntact = false;
                report.problems += "XMM" + std::to_string(6 + j) + " not preserved\n";
            }
        }
    }
    // The signed difference shows the direction: one push left on the stack reads as -8.
    if (check.rspAfter != check.rspBefore) {
        report.stackBalanced = false;
        report.problems += "RSP moved by " + std::to_string(static_cast<int64_t>(check.rspAfter - check.rspBefore)) + "\n";
    }
    // The mask drops the low six bits, the sticky exception flags that ordinary arithmetic sets.
    // Rounding mode, exception masks and the two denormal bits are compared.
    if ((check.mxcsrOut & 0xFFC0) != (harnessMxcsr & 0xFFC0)) {
        report.mxcsrIntact = false;
        report.problems += "MXCSR control bits changed\n";
    }
    return report;
}

// Calls the code directly, without the trampoline: no register checks are made and the caller's
// current MXCSR applies.
void SseExecutable::callMsAbi(SseRunMemory& memory) const
{
    prepareMsAbi(memory)(memory.recordA(), memory.recordB());
}

// The returned pointer is usable only while this executable lives. Preparing the same memory for
// another executable with constants replaces the pool this code reads.
SseExecutable::MsAbiEntry SseExecutable::prepareMsAbi(SseRunMemory& memory) const
{
    if (!m_pool.empty()) {
        memory.setPool(m_pool);
    }
    memory.linkPointers();
    return reinterpret_cast<MsAbiEntry>(m_page);
}

// The body works on the child's copy of memory, so nothing it changes reaches the parent except
// the text sent through the pipe.
SseChildResult runInChild(const std::function<std::string(const std::function<void(const std::string&)>& progress)>& body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        close(fds[0]);
        // A function that never returns ends as a failing case too.
        alarm(120);
        // Repeats after partial writes, as a pipe may accept less than offered, and gives up on an
        // error.
        auto writeAll = [&](const std::string& text) {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
        };
        std::string result;
        try {
            result = body([&](const std::string& line) { writeAll("progress " + line + "\n"); });
        } catch (const std::exception& e) {
            // A std::exception still counts as a completed run; callers recognise it by the prefix
            // in the text.
            result = std::string("exception: ") + e.what();
        }
        writeAll(std::string(harnessResultMarker) + result);
        close(fds[1]);
        // Leaves without exit handlers or stdio flushing, which would otherwise repeat the
        // parent's buffered output and cleanup.
        _exit(0);
    }
    // The parent must close its copy of the write end, or read would never report end of file.
    close(fds[1]);
    std::string all;
    char buffer[4096];
    // Drains the pipe before waiting: a child with more output than the pipe holds would block in
    // write while the parent blocked in waitpid.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        all.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SseChildResult out;
    const std::size_t marker = all.find(harnessResultMarker);
    // Success needs a normal exit, status 0 and the marker, so code that ends the process early
    // does not pass as completed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && marker != std::string::npos) {
        out.completed = true;
        out.text = all.substr(marker + std::strlen(harnessResultMarker));
    } else {
        // Keeps the terminating signal, SIGALRM for a run that hit the time limit, or 0 if the
        // child exited. The text then holds the progress lines, the last of which shows how far it
        // got.
        out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        out.text = all;
    }
    return out;
}

} // namespace Dyx::Linker::Detail::DynCl
