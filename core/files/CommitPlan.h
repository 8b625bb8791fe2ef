#pragma once
// The plan of a commit: the renames that put a staged set in place, kept in the stage while they run.

#include <cstddef>
#include <string>
#include <vector>

namespace Zelk::Core {

// One rename of a commit: the staged entry (a file, or a folder that replaces one whole) at
// `staged` below the stage goes to `target` below the folder holding the stage. What a step
// replaces goes first to the step's aside name in the stage (a second link to a file, so that
// the target is never missing; a folder moved). Whether a step is done is read from the names
// in the stage alone (the staged entry gone), never from inode numbers: a folder copied or
// restored from a backup in the middle of a commit is finished as the folder itself would be.
struct CommitStep
{
    std::string staged;
    std::string target;
};

// A file a commit removes once every step is done: a regular file (below the folder holding the
// stage) that still holds what its writer recorded, the digest (fileDigest) checked under the
// folder's lock as it goes; one that changed since is kept and named ("The <kind> '<file>' that
// an earlier <writer> wrote has changed since ...").
struct CommitRemoval
{
    std::string path;
    std::string digest;
    // Words for that line: "map" and "distil", "texture" and "export".
    std::string kind;
    std::string writer;
};

struct CommitPlan
{
    std::vector<CommitStep> steps;
    std::vector<CommitRemoval> removed;
};

// The line naming a removed file that changed since its writer recorded it, at `path`.
std::string keptChangedFileLine(const CommitRemoval& removal, const std::string& path);

// Flushes the file or folder (never through a link) to disk; false, errno set, when it cannot.
[[nodiscard]] bool flushToDisk(const std::string& path);

// The plan's file in the stage (a name no staged entry takes, as the stage marker's).
extern const char commitPlanName[];

// Writes the plan into the stage and flushes it with the stage folder: it stands under its
// name only when complete. False, errno set, when it cannot be written.
[[nodiscard]] bool writeCommitPlan(const std::string& stage, const CommitPlan& plan);

enum class [[nodiscard]] PlanReading
{
    Read,
    // No plan under its name: the run never began its renames.
    Missing,
    // A plan that cannot be read, is incomplete or malformed (errno set when a read failed).
    Damaged,
};

// Reads the plan a run left in its stage. Damaged: another version, a path that is absolute
// or climbs ("..", "."), an empty name, a target inside a stage, a wrong checksum. A plan is
// outside input: what it names is checked again as it is applied (no link is followed on the
// way, see applyCommitPlan).
PlanReading readCommitPlan(const std::string& stage, CommitPlan& plan);

struct [[nodiscard]] CommitOutcome
{
    enum class Result
    {
        Placed,
        // A step failed and every step done was undone: the folders hold what they held.
        Undone,
        // A step failed and putting back one of those done failed too: the folders hold part
        // of the set, and the stage what could not be put back.
        UndoFailed,
    };
    Result result = Result::Placed;
    // The step that failed, and the system's reason.
    std::size_t failedStep = 0;
    int error = 0;
    // The first step whose undo failed, and the system's reason.
    std::size_t undoFailedStep = 0;
    int undoError = 0;
    // The removals kept because their file changed since it was recorded.
    std::vector<CommitRemoval> keptChanged;

    bool placed() const { return result == Result::Placed; }
};

// Where the step `step` of a commit keeps, in its stage, what it replaces.
std::string asidePath(const std::string& stage, std::size_t step);

// Does in order every step of the plan not done yet, flushes the folders that changed, then
// removes the plan's removed files that still hold what was recorded (keptChanged names the
// others): what a commit does, and what finishes one that a kill cut, however much later.
// A step whose staged entry is neither in the stage nor at its target is passed over (what it
// concerned has changed since). Every folder on the way of a path is made when missing and
// must be a folder, never a link. When a step fails, every step done is undone, the replaced
// entries put back; the plan stays, for the caller to remove or to keep for another try.
CommitOutcome applyCommitPlan(const std::string& parent, const std::string& stage, const CommitPlan& plan);

} // namespace Zelk::Core
