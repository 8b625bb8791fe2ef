#pragma once
// File and folder helpers on UTF-8 paths for the MDL side: names, folders and file listings.

#include <list>
#include <optional>
#include <string>
#include <vector>

// File and folder helpers on UTF-8 paths. A path, listing or text that may be missing is an
// optional: an empty path gives none (or false) without touching the file system unless noted.
namespace Zelk::Core {

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Creates the folder with all missing parents; none when it exists afterwards, else the
// system's reason.
[[nodiscard]] std::optional<std::string> makePath(const std::string& path);
[[nodiscard]] bool removeRecursively(const std::string& path);
// Does not overwrite an existing destination.
[[nodiscard]] bool copyFile(const std::string& source, const std::string& destination);
// A file (replacing the destination) or a whole folder tree; an empty folder creates nothing.
[[nodiscard]] bool copyRecursively(const std::string& source, const std::string& destination);
[[nodiscard]] bool setCurrentPath(const std::string& path);
std::string currentPath();
std::optional<std::string> absoluteFilePath(const std::string& path);
std::optional<std::string> absoluteDirPath(const std::string& path);
std::optional<std::string> parentDirPath(const std::string& path);
std::optional<std::string> joinPath(const std::string& folder, const std::string& file);
std::optional<std::string> fileName(const std::string& path);
// The file name up to its first ".".
std::optional<std::string> baseName(const std::string& path);
// The text after the last "." of the whole path (separators are not looked at).
std::string extension(const std::string& path);
std::optional<std::string> toNativeSeparators(const std::string& path);
// The absolute paths of the folder's files ending in "." + one of the suffixes (any letter
// case; no suffix: every file), in name order, subfolders after, depth first; none for a
// folder that does not exist.
std::optional<std::vector<std::string>> listFiles(const std::string& folder, const std::vector<std::string>& suffixes,
                                                  bool recursive);
// Lines split at line feeds; a final line feed gives an empty last line.
std::optional<std::list<std::string>> readLines(const std::string& path);
// None when every line was written, else the system's reason.
[[nodiscard]] std::optional<std::string> writeLines(const std::string& path, const std::list<std::string>& lines);

// Makes a folder current for the guard's lifetime; an empty folder changes nothing.
class ScopedCurrentPath
{
public:
    explicit ScopedCurrentPath(const std::string& folder);
    ~ScopedCurrentPath();
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

private:
    std::string previous;
};

// Blanks and tabs only; a text of nothing but blanks stays as it is.
std::string trim(std::string text);
void trimLeft(std::string& text);
void trimRight(std::string& text);

} // namespace Zelk::Core
