#pragma once
// The files a run reads, so that none of its outputs replaces one of them.

#include <string>

namespace Zelk::Core {

// Readers of outside files note each one here (the package file, its bitmaps, the archive
// being extracted); the commit of the run's output set (OutputStage.h) refuses a file that
// would replace one, or a folder replaced as a whole that holds one. Files are told apart by
// device and inode, so another spelling of the path or a link to it is the same file.
// Thread-safe.
void noteRunInput(const std::string& path);
// Whether the file at `path` (links followed) is one of the inputs noted.
bool isRunInput(const std::string& path);
// The first input noted below the folder `path`; empty without one.
std::string runInputBelow(const std::string& path);

} // namespace Zelk::Core
