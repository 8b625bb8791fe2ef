#pragma once
// File-system helpers of the module library on UTF-8 paths.

#include <QString>
#include <QStringList>

#include <list>
#include <string>
#include <vector>

// File-system helpers of the module library. Paths are UTF-8 std::strings; a function with
// an output parameter writes it only on success, and an empty path fails at once.

namespace Zelk::Module::FileUtils {

bool getAbsolutePath(std::string& out, const std::string& path);
bool getAbsoluteFilePath(std::string& out, const std::string& folder, const std::string& fileName);
bool getAbsoluteDirPath(std::string& out, const std::string& path);
bool getParentDirPath(std::string& out, const std::string& path);
bool getBaseName(std::string& out, const std::string& path);
bool getFileName(std::string& out, const std::string& path);
// The text after the last '.' of the whole path.
std::string getExtension(const std::string& path);
bool toNativeSeparators(std::string& out, const std::string& path);
// The path is the folder or lies under it; bytes compared exactly.
bool isSameOrSubPath(const std::string& path, const std::string& folder);
std::string getCurrentPath();
bool setCurrentPath(const std::string& path);

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
bool createDirectory(const std::string& path);
bool removeFile(const std::string& path);
bool copyFile(const std::string& source, const std::string& destination);
bool listFiles(std::vector<std::string>& out, const std::string& folder, const std::vector<std::string>& extensions,
               bool recursive);
void collectFiles(QStringList& out, const QString& folder, const QStringList& patterns, bool recursive);
bool readLines(std::list<std::string>& out, const std::string& path);
bool writeLines(const std::string& path, const std::list<std::string>& lines);

} // namespace Zelk::Module::FileUtils

namespace Zelk::Module::StringUtils {

void trimLeft(std::string& text);
void trimRight(std::string& text);
bool endsWith(const std::string& text, char c);
bool getCallName(std::string& name, const std::string& text);
inline std::string boolToString(bool value) { return value ? "true" : "false"; }

} // namespace Zelk::Module::StringUtils

namespace Zelk::Module {

inline bool toAbsolutePath(std::string& target, const std::string& path) { return FileUtils::getAbsolutePath(target, path); }
inline bool isSameOrUnder(const std::string& path, const std::string& folder)
{
    return FileUtils::isSameOrSubPath(path, folder);
}

} // namespace Zelk::Module
