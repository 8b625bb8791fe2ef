#pragma once

#include <cstddef>
#include <string>

namespace Zelk::Core {

// Temporary files and folders that a run leaves beside what it writes carry the id of the
// process that made them, "<prefix><pid>" or "<prefix><pid>_<more>", so two runs never share
// one and the leftovers of a killed run can be told from those of a run still going.

// "<prefix><pid>" of this process.
std::string processTemporaryName(const std::string& prefix);

// Removes, with everything below them, the entries of the folder named "<prefix><pid>" or
// "<prefix><pid>_<more>" whose process no longer runs. Entries of running processes, this
// one included, and every other name stay.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix);

// Writes the bytes to a new file beside `path`, "<name>.tmp-<pid>_<random>", and renames it
// over `path` once it is complete: a kill or a full disk leaves the former file (or none),
// never a cut one, and a link at `path` is replaced, never followed. The new file gets the
// mode of any new file. False when the temporary cannot be made or written, or the rename
// fails (a folder at `path`); the temporary is gone then.
bool replaceFileContent(const std::string& path, const void* data, std::size_t size);

} // namespace Zelk::Core
