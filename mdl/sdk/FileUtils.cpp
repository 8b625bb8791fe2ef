/*
 * Wraps Qt's file and folder functions for callers with UTF-8 std::string paths, and adds reading
 * and writing of lines, a scoped working directory and trimming of blanks. Path getters that can
 * fail return a bool and leave their out parameter untouched on failure. Relative paths are
 * resolved against the working directory, which belongs to the whole process, so setCurrentPath()
 * and ScopedCurrentPath affect other threads too.
 */
#include "mdl/sdk/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace Zelk::Core {

namespace {

QString toQ(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string fromQ(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Returns true so that getters can chain it after their check with &&; when the check fails, out
// is not written.
bool writeOut(std::string& out, const QString& value)
{
    out = fromQ(value);
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Also true for empty text, which the trimming functions below rely on.
bool onlyBlanks(const std::string& text)
{
    for (char c : text)
        if (!isBlank(c))
            return false;
    return true;
}

constexpr QDir::SortFlags nameOrder = QDir::Name | QDir::IgnoreCase;

// A file name ending in "." and one of the suffixes, in any case (what the wildcard "*.<suffix>"
// matches); every name when there are no suffixes.
bool hasSuffix(const QString& name, const QStringList& suffixes)
{
    if (suffixes.isEmpty())
        return true;
    // The character before the suffix must be the dot. For "Scene.MDL" and "mdl" that is index 9 -
    // 3 - 1 = 5, a match; a file called just "mdl" fails the size test, which also keeps the index
    // from going negative.
    for (const QString& suffix : suffixes)
        if (name.size() > suffix.size() && name[name.size() - suffix.size() - 1] == QLatin1Char('.') &&
            name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

// One listing per folder, matched by hand: name filters would compile a regular expression for
// every folder listed.
void collectFiles(std::vector<std::string>& out, const QDir& folder, const QStringList& suffixes, bool recursive)
{
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, nameOrder);
    // Files of this folder are added before those of its subfolders, in name order regardless of
    // case.
    for (const QFileInfo& entry : entries)
        if (!entry.isDir() && hasSuffix(entry.fileName(), suffixes))
            out.push_back(fromQ(entry.absoluteFilePath()));
    if (!recursive)
        return;
    for (const QFileInfo& sub : entries) {
        // A link to a folder above would never end.
        if (!sub.isDir() || sub.isSymLink())
            continue;
        collectFiles(out, QDir(sub.absoluteFilePath()), suffixes, recursive);
    }
}

} // namespace

bool fileExists(const std::string& path)
{
    return !path.empty() && QFile::exists(toQ(path));
}

bool dirExists(const std::string& path)
{
    // QDir takes an empty path for the current folder, so without the first test an empty path
    // would be reported as existing.
    return !path.empty() && QDir(toQ(path)).exists();
}

bool makePath(const std::string& path)
{
    if (path.empty())
        return false;
    const QString absolute = QFileInfo(toQ(path)).absoluteFilePath();
    // The outcome is judged by the folder being there afterwards, so a folder that already existed
    // counts as success.
    QDir::root().mkpath(absolute);
    return QDir(absolute).exists();
}

bool removeFile(const std::string& path)
{
    return QFile::remove(toQ(path));
}

bool removeRecursively(const std::string& path)
{
    // The test for an empty path matters here: QDir would take it for the current folder and
    // delete that.
    return !path.empty() && QDir(toQ(path)).removeRecursively();
}

bool copyFile(const std::string& source, const std::string& destination)
{
    // QFile::copy() does not overwrite, so an existing destination makes this fail;
    // copyRecursively() replaces existing files instead.
    return !source.empty() && !destination.empty() && QFile::copy(toQ(source), toQ(destination));
}

bool copyRecursively(const std::string& source, const std::string& destination)
{
    const QFileInfo info(toQ(source));
    if (info.isDir()) {
        const QDir folder(info.absoluteFilePath());
        const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     nameOrder);
        // A folder without entries succeeds before the destination is made, so empty folders do
        // not appear in the copy.
        if (entries.isEmpty())
            return true;
        if (!dirExists(destination) && !makePath(destination))
            return false;
        const QDir target(toQ(destination));
        // The first failure ends the copy; entries copied before it stay in place.
        for (const QString& entry : entries)
            if (!copyRecursively(fromQ(folder.filePath(entry)), fromQ(target.filePath(entry))))
                return false;
        return true;
    }
    // An existing file has to go first because QFile::copy() refuses to overwrite it.
    if (QFileInfo::exists(toQ(destination)))
        QFile::remove(toQ(destination));
    return QFile::copy(toQ(source), toQ(destination));
}

bool setCurrentPath(const std::string& path)
{
    return QDir::setCurrent(toQ(path));
}

std::string& currentPath(std::string& out)
{
    out = fromQ(QDir::currentPath());
    return out;
}

bool absoluteFilePath(std::string& out, const std::string& path)
{
    return !path.empty() && writeOut(out, QFileInfo(toQ(path)).absoluteFilePath());
}

bool absoluteDirPath(std::string& out, const std::string& path)
{
    return !path.empty() && writeOut(out, QFileInfo(toQ(path)).absoluteDir().absolutePath());
}

bool parentDirPath(std::string& out, const std::string& path)
{
    if (path.empty())
        return false;
    QDir folder(toQ(path));
    // The result of cdUp() is not checked: where it cannot move, as at the root, the folder itself
    // is returned. Otherwise "/data/mdl" gives "/data" if that exists.
    folder.cdUp();
    return writeOut(out, folder.absolutePath());
}

bool joinPath(std::string& out, const std::string& folder, const std::string& file)
{
    // A file that is already absolute is returned without the folder in front.
    return !folder.empty() && !file.empty() && writeOut(out, QDir(toQ(folder)).absoluteFilePath(toQ(file)));
}

bool fileName(std::string& out, const std::string& path)
{
    return !path.empty() && writeOut(out, QFileInfo(toQ(path)).fileName());
}

bool baseName(std::string& out, const std::string& path)
{
    // Cuts at the first dot of the file name, while extension() starts after the last one:
    // "scene.tar.gz" gives "scene" here and "gz" there.
    return !path.empty() && writeOut(out, QFileInfo(toQ(path)).baseName());
}

std::string& extension(std::string& out, const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    out = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    return out;
}

bool toNativeSeparators(std::string& out, const std::string& path)
{
    return !path.empty() && writeOut(out, QDir::toNativeSeparators(toQ(path)));
}

bool listFiles(std::vector<std::string>& out, const std::string& folder, const std::vector<std::string>& suffixes,
               bool recursive)
{
    if (!dirExists(folder))
        return false;
    QStringList wanted;
    for (const std::string& suffix : suffixes)
        wanted.append(toQ(suffix));
    std::vector<std::string> found;
    // Matches are appended to what out already holds; when the folder is missing, out stays as it
    // was.
    collectFiles(found, QDir(toQ(folder)), wanted, recursive);
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

bool readLines(std::list<std::string>& out, const std::string& path)
{
    QFile file(toQ(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray content = file.readAll();
    qsizetype start = 0;
    // The text after the last line break is a line too, even when empty: "a\nb\n" gives "a", "b"
    // and "", and an empty file gives one empty line. Lines are appended to out.
    while (true) {
        const qsizetype end = content.indexOf('\n', start);
        if (end < 0) {
            out.emplace_back(content.constData() + start, std::size_t(content.size() - start));
            break;
        }
        out.emplace_back(content.constData() + start, std::size_t(end - start));
        start = end + 1;
    }
    return true;
}

bool writeLines(const std::string& path, const std::list<std::string>& lines)
{
    QFile file(toQ(path));
    if (path.empty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    bool first = true;
    for (const std::string& line : lines) {
        // Breaks go between lines and not after the last one, so the lines from readLines() give
        // the same text back: "a", "b", "" becomes "a\nb\n".
        if (!first)
            file.write("\n", 1);
        first = false;
        file.write(line.data(), qint64(line.size()));
    }
    return true;
}

ScopedCurrentPath::ScopedCurrentPath(const std::string& folder)
{
    // With an empty folder nothing changes, and the empty previous tells the destructor that there
    // is nothing to restore.
    if (folder.empty())
        return;
    // Must be read before the switch, or the destructor would return to the new folder.
    currentPath(previous);
    setCurrentPath(folder);
}

ScopedCurrentPath::~ScopedCurrentPath()
{
    if (!previous.empty())
        setCurrentPath(previous);
}

void trimLeft(std::string& text)
{
    // Text made up of blanks alone is left as it is. The loop below has no bounds check and
    // depends on finding a character that is not blank.
    if (onlyBlanks(text))
        return;
    std::size_t start = 0;
    while (isBlank(text[start]))
        ++start;
    text.erase(0, start);
}

void trimRight(std::string& text)
{
    if (onlyBlanks(text))
        return;
    // Counts back from the end to the last character that is not blank; the test above guarantees
    // that there is one.
    std::size_t end = text.size();
    while (isBlank(text[end - 1]))
        --end;
    text.resize(end);
}

std::string trim(std::string text)
{
    trimLeft(text);
    trimRight(text);
    return text;
}

} // namespace Zelk::Core
