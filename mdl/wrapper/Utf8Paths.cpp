/*
 * Gives the MDL side file access with UTF-8 strings: most functions convert the path to a QString,
 * let Qt do the work and convert the result back. Listing takes another way: listFiles makes the
 * folder absolute, and collectFiles walks it with readFolder, which reads entries through system
 * calls and sorts them in QDir's order. Failures come back as false, none or an error text, never
 * as an exception of these functions' own. ScopedCurrentPath changes the current folder of the
 * whole process, so guards must end in reverse order of their start.
 */
#include "mdl/wrapper/Utf8Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

// What `make` gives of a path that is not empty, as UTF-8.
template <typename Make>
std::optional<std::string> someOf(const std::string& path, Make make)
{
    if (path.empty())
        return std::nullopt;
    return fromQ(make(toQ(path)));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// True for an empty text as well, which the trim functions rely on before they index into it.
bool onlyBlanks(const std::string& text)
{
    for (char c : text)
        if (!isBlank(c))
            return false;
    return true;
}

constexpr QDir::SortFlags nameOrder = QDir::Name | QDir::IgnoreCase;

bool isAscii(const std::string& text)
{
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A file name ending in "." and one of the suffixes, in any case (what the wildcard "*.<suffix>"
// matches); every name when there are no suffixes.
bool hasSuffix(const std::string& name, const std::vector<std::string>& suffixes)
{
    if (suffixes.empty())
        return true;
    // Letters beyond ASCII fold as Qt folds them (a Kelvin sign is a "k").
    if (!isAscii(name)) {
        const QString text = toQ(name);
        return std::any_of(suffixes.begin(), suffixes.end(), [&text](const std::string& suffix) {
            const QString wanted = toQ(suffix);
            // The strict ">" leaves room for the dot and keeps the index from going below zero: a
            // file named just "png" does not match the suffix "png", but ".png" does.
            return text.size() > wanted.size() && text[text.size() - wanted.size() - 1] == QLatin1Char('.') &&
                   text.endsWith(wanted, Qt::CaseInsensitive);
        });
    }
    return std::any_of(suffixes.begin(), suffixes.end(), [&name](const std::string& suffix) {
        // For "a.PNG" and "png" the sizes are 5 and 3, so the dot is expected at index 1 and the
        // last three characters are compared without case.
        if (name.size() <= suffix.size() || name[name.size() - suffix.size() - 1] != '.')
            return false;
        return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                          [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    });
}

// One entry of a folder listing; `key` is the name in lower case as UTF-16, the order of a
// case-insensitive name sort of QDir.
struct FolderEntry
{
    std::string name;
    std::u16string key;
    bool folder = false;
    bool link = false;
};

std::u16string sortKey(const std::string& name)
{
    if (!isAscii(name)) {
        const QString lower = toQ(name).toLower();
        // Copies the units while lower still owns them; utf16() only points into it.
        return std::u16string(reinterpret_cast<const char16_t*>(lower.utf16()), std::size_t(lower.size()));
    }
    std::u16string key(name.size(), u'\0');
    std::transform(name.begin(), name.end(), key.begin(), [](char c) { return char16_t(asciiLower(c)); });
    return key;
}

// The files and folders of a folder, hidden ones included, links followed, as QDir lists
// them without system files: a broken link and what is neither file, folder nor link are left
// out. Read with the system's own calls: a QDir listing and its file records cost the
// module-root scan of every runtime start about 100,000 instructions.
std::vector<FolderEntry> readFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    DIR* const listing = opendir(folder.c_str());
    // A folder that cannot be opened reads as an empty one, so a recursive listing goes on past
    // it.
    if (!listing)
        return entries;
    // The descriptor belongs to listing and is closed by closedir, so it must not be used after
    // that or closed on its own.
    const int descriptor = dirfd(listing);
    while (const dirent* const item = readdir(listing)) {
        const char* const name = item->d_name;
        // Leaves out exactly "." and ".."; names such as ".a" or "..a" stay. With "." kept, a
        // recursive walk would enter the same folder again and again.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool link = item->d_type == DT_LNK;
        bool folderEntry = item->d_type == DT_DIR;
        bool kept = item->d_type == DT_REG || folderEntry || link;
        struct stat info;
        // Some file systems do not report a type with the entry, so it is asked for here. The link
        // itself is examined, not its target, so that a link still reaches the branch below.
        if (item->d_type == DT_UNKNOWN) {
            if (fstatat(descriptor, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            link = S_ISLNK(info.st_mode);
            folderEntry = S_ISDIR(info.st_mode);
            kept = link || folderEntry || S_ISREG(info.st_mode);
        }
        if (link) {
            // This call follows the link and fails when the target is gone, which drops a broken
            // link. A link to a folder gets both flags, and collectFiles needs the two together to
            // leave it alone.
            kept = fstatat(descriptor, name, &info, 0) == 0;
            folderEntry = kept && S_ISDIR(info.st_mode);
        }
        if (kept)
            entries.push_back({name, {}, folderEntry, link});
    }
    closedir(listing);
    // Keys are made once for each entry, not again in each comparison of the sort.
    for (FolderEntry& entry : entries)
        entry.key = sortKey(entry.name);
    // Names that differ only in case, such as "A" and "a", have equal keys; the stable sort leaves
    // them in the order they were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderEntry& a, const FolderEntry& b) { return a.key < b.key; });
    return entries;
}

std::string childPath(const std::string& folder, const std::string& name)
{
    // The folder must not be empty, as back() needs a character. The test keeps the root from
    // giving "//name".
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

void collectFiles(std::vector<std::string>& out, const std::string& folder, const std::vector<std::string>& suffixes,
                  bool recursive)
{
    const std::vector<FolderEntry> entries = readFolder(folder);
    // A link to a folder has the folder flag, so it is neither listed as a file here nor entered
    // below.
    for (const FolderEntry& entry : entries)
        if (!entry.folder && hasSuffix(entry.name, suffixes))
            out.push_back(childPath(folder, entry.name));
    if (!recursive)
        return;
    for (const FolderEntry& sub : entries) {
        // A link to a folder above would never end.
        if (!sub.folder || sub.link)
            continue;
        collectFiles(out, childPath(folder, sub.name), suffixes, recursive);
    }
}

} // namespace

bool fileExists(const std::string& path)
{
    return !path.empty() && QFile::exists(toQ(path));
}

bool dirExists(const std::string& path)
{
    // Asked of the system, without a QDir: listFiles asks it of every folder it is given.
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> makePath(const std::string& path)
{
    if (path.empty())
        return "no folder named";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::absolute(path, error), error);
    // The error code decides, not the return value of create_directories, which is also false when
    // the folder was there already.
    if (error)
        return error.message();
    return std::nullopt;
}

bool removeRecursively(const std::string& path)
{
    // An empty path means the current folder to QDir, so without the first test this would delete
    // that one.
    return !path.empty() && QDir(toQ(path)).removeRecursively();
}

bool copyFile(const std::string& source, const std::string& destination)
{
    return !source.empty() && !destination.empty() && QFile::copy(toQ(source), toQ(destination));
}

bool copyRecursively(const std::string& source, const std::string& destination)
{
    const QFileInfo info(toQ(source));
    if (info.isDir()) {
        const QDir folder(info.absoluteFilePath());
        // Hidden and system entries are asked for so that they are copied too; "." and ".." are
        // left out, or the recursion would not end.
        const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     nameOrder);
        // Returns before the destination is made, so empty folders deeper in the tree are skipped
        // as well and count as copied.
        if (entries.isEmpty())
            return true;
        if (!dirExists(destination) && makePath(destination).has_value())
            return false;
        const QDir target(toQ(destination));
        for (const QString& entry : entries)
            if (!copyRecursively(fromQ(folder.filePath(entry)), fromQ(target.filePath(entry))))
                return false;
        return true;
    }
    // QFile::copy refuses an existing destination, so the old file has to go first.
    if (QFileInfo::exists(toQ(destination)))
        QFile::remove(toQ(destination));
    return QFile::copy(toQ(source), toQ(destination));
}

bool setCurrentPath(const std::string& path)
{
    return QDir::setCurrent(toQ(path));
}

std::string currentPath()
{
    return fromQ(QDir::currentPath());
}

std::optional<std::string> absoluteFilePath(const std::string& path)
{
    return someOf(path, [](const QString& p) { return QFileInfo(p).absoluteFilePath(); });
}

std::optional<std::string> absoluteDirPath(const std::string& path)
{
    // Works on the text of the path, so a closing slash matters: "/a/b" gives "/a", but "/a/b/"
    // gives "/a/b".
    return someOf(path, [](const QString& p) { return QFileInfo(p).absoluteDir().absolutePath(); });
}

std::optional<std::string> parentDirPath(const std::string& path)
{
    return someOf(path, [](const QString& p) {
        QDir folder(p);
        // cdUp changes nothing when the parent does not exist; the result is then the path itself,
        // made absolute.
        folder.cdUp();
        return folder.absolutePath();
    });
}

std::optional<std::string> joinPath(const std::string& folder, const std::string& file)
{
    if (file.empty())
        return std::nullopt;
    // An absolute file wins over the folder: "/a" and "/x" give "/x".
    return someOf(folder, [&file](const QString& f) { return QDir(f).absoluteFilePath(toQ(file)); });
}

std::optional<std::string> fileName(const std::string& path)
{
    // A path ending in a slash gives an empty name, not none.
    return someOf(path, [](const QString& p) { return QFileInfo(p).fileName(); });
}

std::optional<std::string> baseName(const std::string& path)
{
    return someOf(path, [](const QString& p) { return QFileInfo(p).baseName(); });
}

std::string extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name counts too: "/a.b/c" gives "b/c".
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::optional<std::string> toNativeSeparators(const std::string& path)
{
    return someOf(path, [](const QString& p) { return QDir::toNativeSeparators(p); });
}

std::optional<std::vector<std::string>> listFiles(const std::string& folder, const std::vector<std::string>& suffixes,
                                                  bool recursive)
{
    // Keeps a missing folder (none) apart from one without matching files (an empty list).
    if (!dirExists(folder))
        return std::nullopt;
    std::vector<std::string> found;
    collectFiles(found, fromQ(QDir(toQ(folder)).absolutePath()), suffixes, recursive);
    return found;
}

std::optional<std::list<std::string>> readLines(const std::string& path)
{
    QFile file(toQ(path));
    // Text mode turns "\r\n" into "\n" while reading, so the split below need not deal with
    // carriage returns.
    if (path.empty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QByteArray content = file.readAll();
    std::list<std::string> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = content.indexOf('\n', start);
        // The rest after the last line feed is always added, even if empty: "a\nb\n" gives "a",
        // "b" and "", and an empty file gives one empty line.
        if (end < 0) {
            lines.emplace_back(content.constData() + start, std::size_t(content.size() - start));
            break;
        }
        lines.emplace_back(content.constData() + start, std::size_t(end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> writeLines(const std::string& path, const std::list<std::string>& lines)
{
    if (path.empty())
        return "no file named";
    QFile file(toQ(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fromQ(file.errorString());
    bool first = true;
    for (const std::string& line : lines) {
        // The line feed goes before each line but the first, so none is added at the end. That
        // mirrors readLines: "a" and "" are written as "a\n" and read back as the same two lines.
        if ((!first && file.write("\n", 1) != 1) || file.write(line.data(), qint64(line.size())) != qint64(line.size()))
            return fromQ(file.errorString());
        first = false;
    }
    // Writes are buffered, so an error such as a full disk may show only here; left to the
    // destructor it would go unreported.
    if (!file.flush())
        return fromQ(file.errorString());
    return std::nullopt;
}

ScopedCurrentPath::ScopedCurrentPath(const std::string& folder)
{
    if (folder.empty())
        return;
    // Has to be read before the change. It stays empty when no folder was given, which tells the
    // destructor to restore nothing.
    previous = currentPath();
    // A folder that cannot be entered leaves the current one: what runs inside then resolves
    // its relative paths from there, and fails on its own where that matters.
    (void)setCurrentPath(folder);
}

ScopedCurrentPath::~ScopedCurrentPath()
{
    // The folder that was current when the guard began; gone meanwhile, there is nothing better.
    if (!previous.empty())
        (void)setCurrentPath(previous);
}

void trimLeft(std::string& text)
{
    if (onlyBlanks(text))
        return;
    std::size_t start = 0;
    // Needs no bounds check: the test above made sure that a character other than a blank stops
    // the loop. The same holds for the loop in trimRight.
    while (isBlank(text[start]))
        ++start;
    text.erase(0, start);
}

void trimRight(std::string& text)
{
    if (onlyBlanks(text))
        return;
    std::size_t end = text.size();
    while (isBlank(text[end - 1]))
        --end;
    text.resize(end);
}

std::string trim(std::string text)
{
    // A text of blanks alone passes through both calls unchanged; "  a b\t" becomes "a b".
    trimLeft(text);
    trimRight(text);
    return text;
}

} // namespace Zelk::Core
