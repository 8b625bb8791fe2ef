#pragma once
// The marker a run writes into its stage and the lock it holds on it: what tells a stage from a
// folder named like one, and a live run's stage from a dead one's.

#include <optional>
#include <string>

namespace Zelk::Core {

// A stage is the folder "<folder>/.vornik-stage-<pid>_<end>" (a random end) holding the file
// ".vornik-stage-marker", "vornik-stage 1 <pid> <end>\n", which names its run again. Entries
// of a stage's own (its marker, a commit's plan, what a commit moves aside) take names of the
// same prefix, which no staged entry takes.
extern const char stageNamePrefix[];
// The marker's file name in its stage.
extern const char stageMarkerName[];

// Whether a file name is that of a stage, or of a stage's own entry (lists of a folder's
// content leave them out).
bool isOutputStageName(const std::string& name);

// The exclusive flock a run holds on its stage's marker: taken before the marker's text is
// written, kept until the stage is gone (release, or the destructor), and let go by the kernel
// when the process ends however it ends, a kill included. Its descriptor is not inherited by
// the programs the run starts. So a complete marker whose lock is free is a dead run's, even
// when another process has taken its pid since.
class StageLock
{
public:
    StageLock() = default;
    explicit StageLock(int descriptor)
        : m_fd(descriptor)
    {
    }
    ~StageLock();
    StageLock(StageLock&& other) noexcept;
    StageLock& operator=(StageLock&& other) noexcept;
    StageLock(const StageLock&) = delete;
    StageLock& operator=(const StageLock&) = delete;

    void release();

private:
    int m_fd = -1;
};

// A stage just made, and the lock that keeps it its run's.
struct MarkedStage
{
    std::string path;
    StageLock lock;
};

// Creates a fresh stage in `folder` with its marker, locked, then written and flushed to disk;
// none, errno set, when any step fails (the lock included), nothing left then.
[[nodiscard]] std::optional<MarkedStage> createMarkedStage(const std::string& folder);

enum class StageState
{
    // A folder of the user's, or a link: left alone.
    NotAStage,
    // Its run is still going: the marker's lock is held, or, where no lock can tell (another
    // user's marker, a marker not yet locked), the pid runs.
    Running,
    // Its run is gone: the marker is complete and its lock free. What the stage holds is the
    // next run's to finish or remove. So is a folder without a marker whose pid no longer runs
    // and which holds entries, when it has the name a run gives its stage (the prefix, the pid,
    // "_" and six letters or digits) or holds entries of a stage's own: what a removal that
    // took the marker before the rest left (a removal takes it last, see OutputStage).
    Dead,
    // Made by a run gone before it wrote the whole marker (the folder holds nothing else, the
    // marker is missing or holds the start of its text, and the pid no longer runs): removed
    // as such (removeUnmarkedStage).
    Unmarked,
};

// What the entry `name` of `folder` is.
StageState stageState(const std::string& folder, const std::string& name);

// Removes an Unmarked stage: its cut marker, then the folder. What a removal ends with: the
// folder is known as a stage until its marker goes, and after that it is empty.
void removeUnmarkedStage(const std::string& stage);

} // namespace Zelk::Core
