#pragma once
// Names of the temporary files and folders a run leaves beside what it writes.

#include <optional>
#include <string>

#include <sys/types.h>

namespace Zelk::Core {

// Temporary files and folders that a run leaves beside what it writes carry the id of the
// process that made them, "<prefix><pid>" or "<prefix><pid>_<more>", so two runs never share
// one and the leftovers of a killed run can be told from those of a run still going. The pid
// alone is judged here: once another process has taken a killed run's pid, its leftovers stay
// until that process ends (kept, never a live run's removed). Stages are judged by the lock on
// their marker instead (StageMarker.h), and the temporaries inside a stage go with it.

// "<prefix><pid>" of this process.
std::string processTemporaryName(const std::string& prefix);

// Removes, with everything below them, the entries of the folder named "<prefix><pid>" or
// "<prefix><pid>_<more>" whose process no longer runs. Entries of running processes, this
// one included, and every other name stay. A link of such a name goes, never what it names.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix);

// The pid of a leftover's name after its prefix; 0 for a name of another form.
pid_t temporaryOwner(const std::string& name, const std::string& prefix);
// Whether the process runs (under any user).
bool isProcessRunning(pid_t pid);

// Creates the fresh folder "<folder>/<prefix><pid>_XXXXXX" (random letters, mode 0700); its
// path, or none with errno set.
[[nodiscard]] std::optional<std::string> makeTemporaryFolder(const std::string& folder, const std::string& prefix);
// Creates the fresh folder "<folder>/<prefix><pid>_XXXXXX" (random letters, mode 0700) after
// removing the leftovers of the prefix; its path, or none with errno set.
[[nodiscard]] std::optional<std::string> createTemporaryFolder(const std::string& folder, const std::string& prefix);

// The end that the first try of every temporary name takes in place of its random letters:
// the value of VORNIK_TEST_TEMPORARY_END, so that a test can plant a link at the very name a
// write will try; empty (every try random) when it is not set. What is planted there is never
// opened: the try fails as for any taken name and the next one is random.
std::string testTemporaryEnd();

} // namespace Zelk::Core
