#pragma once
// Deep recursions: a thread with a deep stack to run them on, and the count of levels that
// bounds them there.

#include <cstddef>
#include <functional>

namespace mdlrt {

// Reading a module recurses as deep as its expressions nest (parser, checker, folding, the
// bridge), and so does printing one, through the copies of what it calls: generated modules
// nest calls thousands deep, more than a thread's usual stack holds. The work runs on a thread
// of its own with this much stack; calls made while already there run directly. A fault there
// is handled on an alternate stack of the thread's own (Zelk::Core::ThreadSignalStack), so that
// an overflow still reaches the process's crash handler.
constexpr std::size_t DeepStackBytes = std::size_t(512) << 20;

// Runs `work` on a deep stack and returns when it is done (directly when no thread can be
// started: the bounds of the recursions still hold).
void runOnDeepStack(const std::function<void()>& work);

// One level of a recursion while it lives, counted in `level`.
class NestingLevel {
public:
    explicit NestingLevel(std::size_t& level) : m_level(level) { ++m_level; }
    ~NestingLevel() { --m_level; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    std::size_t& m_level;
};

} // namespace mdlrt
