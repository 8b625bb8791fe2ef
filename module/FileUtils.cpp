#include "module/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zelk::Module::FileUtils {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool setOut(std::string& out, const QString& value)
{
    out = value.toStdString();
    return true;
}

} // namespace

bool getAbsolutePath(std::string& out, const std::string& path)
{
    return !path.empty() && setOut(out, QFileInfo(q(path)).absoluteFilePath());
}

bool getAbsoluteFilePath(std::string& out, const std::string& folder, const std::string& fileName)
{
    return !folder.empty() && !fileName.empty() && setOut(out, QDir(q(folder)).absoluteFilePath(q(fileName)));
}

bool getAbsoluteDirPath(std::string& out, const std::string& path)
{
    return !path.empty() && setOut(out, QFileInfo(q(path)).absoluteDir().absolutePath());
}

bool getParentDirPath(std::string& out, const std::string& path)
{
    if (path.empty())
        return false;
    QDir dir(q(path));
    dir.cdUp();
    return setOut(out, dir.absolutePath());
}

bool getBaseName(std::string& out, const std::string& path)
{
    return !path.empty() && setOut(out, QFileInfo(q(path)).baseName());
}

bool getFileName(std::string& out, const std::string& path)
{
    return !path.empty() && setOut(out, QFileInfo(q(path)).fileName());
}

std::string getExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool toNativeSeparators(std::string& out, const std::string& path)
{
    return !path.empty() && setOut(out, QDir::toNativeSeparators(q(path)));
}

bool isSameOrSubPath(const std::string& path, const std::string& folder)
{
    if (path == folder)
        return true;
    const std::string prefix = (!folder.empty() && folder.back() == '/') ? folder : folder + '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string getCurrentPath() { return QDir::currentPath().toStdString(); }
bool setCurrentPath(const std::string& path) { return QDir::setCurrent(q(path)); }

bool fileExists(const std::string& path) { return !path.empty() && QFile::exists(q(path)); }
bool directoryExists(const std::string& path) { return !path.empty() && QDir(q(path)).exists(); }

bool createDirectory(const std::string& path)
{
    return !path.empty() && QDir::root().mkpath(QFileInfo(q(path)).absoluteFilePath());
}

bool removeFile(const std::string& path)
{
    return QFile::remove(q(path));
}

bool copyFile(const std::string& source, const std::string& destination)
{
    return !source.empty() && !destination.empty() && QFile::copy(q(source), q(destination));
}

void collectFiles(QStringList& out, const QString& folder, const QStringList& patterns, bool recursive)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& file : files)
        out.append(dir.absoluteFilePath(file));
    if (!recursive)
        return;
    const QStringList dirs =
        dir.entryList(QStringList{"*.*"}, QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& sub : dirs)
        collectFiles(out, dir.absoluteFilePath(sub), patterns, recursive);
}

bool listFiles(std::vector<std::string>& out, const std::string& folder, const std::vector<std::string>& extensions,
               bool recursive)
{
    if (folder.empty() || !QDir(q(folder)).exists())
        return false;
    QStringList patterns;
    for (const std::string& extension : extensions)
        patterns.append("*." + q(extension));
    QStringList found;
    collectFiles(found, q(folder), patterns, recursive);
    out.reserve(out.size() + std::size_t(found.size()));
    for (const QString& file : found)
        out.push_back(file.toStdString());
    return true;
}

bool readLines(std::list<std::string>& out, const std::string& path)
{
    QFile file(q(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray content = file.readAll();
    for (const QByteArray& line : content.split('\n'))
        out.push_back(line.toStdString());
    return true;
}

bool writeLines(const std::string& path, const std::list<std::string>& lines)
{
    QFile file(q(path));
    if (path.empty() || !file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    std::string joined;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (it != lines.begin())
            joined += '\n';
        joined += *it;
    }
    file.write(joined.data(), qint64(joined.size()));
    return true;
}

} // namespace Zelk::Module::FileUtils

namespace Zelk::Module::StringUtils {

namespace {
const char* const kBlanks = " \t\n\r";
}

void trimLeft(std::string& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first != std::string::npos)
        text.erase(0, first);
}

void trimRight(std::string& text)
{
    const std::size_t last = text.find_last_not_of(kBlanks);
    if (last != std::string::npos)
        text.erase(last + 1);
}

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

bool getCallName(std::string& name, const std::string& text)
{
    const std::size_t open = text.find('(');
    if (open == std::string::npos || text.find(')') == std::string::npos)
        return false;
    name = text.substr(0, open);
    return !name.empty();
}

} // namespace Zelk::Module::StringUtils
