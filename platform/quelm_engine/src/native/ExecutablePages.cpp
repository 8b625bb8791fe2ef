/*
 * Owns one anonymous memory mapping that holds machine code. load fills it while it is writable
 * and then switches it to read and execute; release unmaps it. A null pages_ means nothing is
 * mapped, which lets load, move assignment and the destructor call release in either state.
 */
#include "platform/quelm_engine/src/native/ExecutablePages.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace Vornik::QuelmCpu {

ExecutablePages::~ExecutablePages()
{
    release();
}

// The source is left null, so its destructor does not unmap the pages that now belong here.
ExecutablePages::ExecutablePages(ExecutablePages&& other) noexcept
    : pages_(std::exchange(other.pages_, nullptr)), mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      size_(std::exchange(other.size_, 0))
{
}

ExecutablePages& ExecutablePages::operator=(ExecutablePages&& other) noexcept
{
    // On self-assignment, release would unmap the very pages to be kept.
    if (this != &other) {
        release();
        pages_ = std::exchange(other.pages_, nullptr);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ExecutablePages::release()
{
    if (pages_)
        munmap(pages_, mappedBytes_);
    pages_ = nullptr;
    mappedBytes_ = 0;
    size_ = 0;
}

bool ExecutablePages::load(const uint8_t* code, std::size_t size, std::string& error)
{
    // The old code goes first, so a failed load leaves the object empty and pointers from an
    // earlier code() are invalid either way.
    release();
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes map 8192. Size 0 still takes one
    // page, as mmap rejects a length of 0.
    const std::size_t bytes = size == 0 ? page : (size + page - 1) / page * page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        error = std::string("mapping pages for native code failed: ") + std::strerror(errno);
        return false;
    }
    std::memset(p, 0xCC, bytes);
    if (size != 0)
        std::memcpy(p, code, size);
    if (mprotect(p, bytes, PROT_READ | PROT_EXEC) != 0) {
        // errno is read before munmap, which could overwrite it.
        error = std::string("making native code executable failed: ") + std::strerror(errno);
        munmap(p, bytes);
        return false;
    }
    pages_ = p;
    mappedBytes_ = bytes;
    size_ = size;
    return true;
}

} // namespace Vornik::QuelmCpu
