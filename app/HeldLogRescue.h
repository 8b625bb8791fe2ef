#pragma once
// Writes the held log's undelivered lines to standard output when the process dies or exits.

namespace Zelk::Core::Log {
class HeldLog;
}

namespace Vornik {

// While it lives, a process that dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) or ends through exit() first writes the lines the held log has not delivered to
// standard output, in the console's line format: what a thread logged before it crashed
// reaches the log. The signal then takes its former course (the previous handler, or the
// default: the process ends with that signal). One rescue at a time: one made while another
// lives rescues nothing.
class HeldLogRescue
{
public:
    explicit HeldLogRescue(const Zelk::Core::Log::HeldLog& log);
    // Gives the signals back to their former handlers unless someone took them over since.
    ~HeldLogRescue();
    HeldLogRescue(const HeldLogRescue&) = delete;
    HeldLogRescue& operator=(const HeldLogRescue&) = delete;

private:
    bool m_installed;
};

} // namespace Vornik
