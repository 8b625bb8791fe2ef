#pragma once
// Machine code in pages of its own, written read-write and then made read-execute.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vornik::QuelmCpu {

// Machine code in pages of its own: mapped read-write, filled, then made read-execute,
// so no page is ever writable and executable at once. The pages past the code hold INT3,
// so a jump beyond the end traps instead of running stale bytes.
class ExecutablePages {
public:
    ExecutablePages() = default;
    ~ExecutablePages();
    ExecutablePages(ExecutablePages&& other) noexcept;
    ExecutablePages& operator=(ExecutablePages&& other) noexcept;
    ExecutablePages(const ExecutablePages&) = delete;
    ExecutablePages& operator=(const ExecutablePages&) = delete;

    // False and the reason in error when the system refuses the mapping or the protection
    // change (a system that forbids executable memory).
    bool load(const uint8_t* code, std::size_t size, std::string& error);

    const uint8_t* code() const { return static_cast<const uint8_t*>(pages_); }
    std::size_t size() const { return size_; }

private:
    void release();

    void* pages_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::size_t size_ = 0;
};

} // namespace Vornik::QuelmCpu
