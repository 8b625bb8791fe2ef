#pragma once
// Shows the progress of the running work on one terminal line while it lives.

#include <chrono>
#include <memory>

namespace Zelk::Core {

// While it lives, shows the progress of the running work on one line of a terminal: the
// process-wide progress manager gets a TerminalProgressDelegate over the file descriptor, a
// ProgressHandler is registered whose tasks feed the manager (ProgressTaskFeed), and two log
// delegates erase the line before each log message and draw it again after it (make it after
// the log's console delegate, which then runs between them). When the descriptor is not a
// terminal it does nothing.
class TerminalProgress
{
public:
    explicit TerminalProgress(int fd, std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool isShown() const { return impl != nullptr; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::Core
