#pragma once
// The marker a run writes into its stage: what tells a stage from a folder named like one.

#include <string>

namespace Zelk::Core {

// A stage is the folder "<folder>/.vornik-stage-<pid>_<end>" (a random end) holding the file
// ".vornik-stage-marker", "vornik-stage 1 <pid> <end>\n", which names its run again. Entries
// of a stage's own (its marker, a commit's plan, what a commit moves aside) take names of the
// same prefix, which no staged entry takes.
extern const char stageNamePrefix[];

// Whether a file name is that of a stage, or of a stage's own entry (lists of a folder's
// content leave them out).
bool isOutputStageName(const std::string& name);

// Creates a fresh stage in `folder` with its marker, flushed to disk; its path, or empty with
// errno set.
[[nodiscard]] std::string createMarkedStage(const std::string& folder);

enum class StageState
{
    // A folder of the user's, or a link: left alone.
    NotAStage,
    // Its run is still going.
    Running,
    // Its run is gone: what it holds is the next run's to finish or remove.
    Dead,
    // Made by a run gone before it wrote the marker: empty, removed as such.
    Unmarked,
};

// What the entry `name` of `folder` is.
StageState stageState(const std::string& folder, const std::string& name);

} // namespace Zelk::Core
