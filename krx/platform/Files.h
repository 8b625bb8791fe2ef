#pragma once
// Whole-file reads and atomic replacement of files.
#include <cstdint>
#include <string>

namespace Zelk::KRX::Platform {

// The largest file the engine reads or writes whole: below 4 GiB.
constexpr uint64_t maxWholeFileSize = 0xFFFFFFFFull;

// Opens a regular file for reading; false for missing files, directories and other kinds.
// `size` receives its length.
bool openFileForReading(const char* path, int* fd, uint64_t* size);
// Reads exactly `size` bytes (looping over short reads); false on error or early end.
bool readExactly(int fd, void* data, uint64_t size);
void closeFile(int fd);

// Replaces `target` with `size` bytes of `data`: written to a temporary "tmp" file in the
// temporary directory, then renamed over the target. When the two lie on different file
// systems the temporary is copied into the target's folder and renamed there, so a reader
// sees the old or the complete new file. Temporaries are removed on every failure.
bool replaceFile(const char* target, const void* data, uint64_t size);

} // namespace Zelk::KRX::Platform
