#pragma once
// The turns runs of this program take over a folder while one of them puts files in it.

#include <string>
#include <vector>

namespace Zelk::Core {

// Runs take turns by flock on the folders themselves. A run putting its set in place (a commit,
// or the settling of a dead run's) holds an exclusive lock on the folder the set goes into;
// each folder above it, and for a run that makes folders below one (its output folder, when
// missing) that folder too, it holds shared: so a run whose output folder lies inside a
// folder another run is replacing waits for that run's commit, as runs into one folder do.
// Every lock is taken from the top folder down, so two runs never wait for each other. A lock
// another run holds is waited for a bounded time (VORNIK_COMMIT_WAIT_SECONDS, 120 by default),
// said first in one line (setWaitNotice); held() is false once it ran out.
class FolderLock
{
public:
    enum class Kind {
        // Exclusive on the folder, shared on the folders above it.
        Commit,
        // Shared on the folder and the folders above it.
        MakingBelow,
    };
    FolderLock(const std::string& folder, Kind kind);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }
    // What holds the folder, once the wait ran out.
    std::string reason() const;

    // Where a run says that it waits: one line. Set once, at start.
    static void setWaitNotice(void (*notice)(const std::string&));

private:
    // Takes the lock on the open folder `fd` at `path`, waiting when another run holds it.
    bool take(int fd, const std::string& path, bool exclusive);

    std::vector<int> m_fds;
    bool m_held = true;
    int m_timedOut = 0;
    std::string m_holder;
};

} // namespace Zelk::Core
