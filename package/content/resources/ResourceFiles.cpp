/*
 * Finds or creates the directory that holds a package's resource copies and places files in it
 * under free or replaced names. A copy first resolves the directory from the package path, then
 * settles the file name, and for an empty package path registers the result with a process-wide
 * list that is deleted at exit. The compression, reading, date and path helpers are independent of
 * that state.
 */
#include "package/content/resources/ResourceFiles.h"

#include "core/folders/TempFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace Zelk::QLMData {

namespace {

// Files removed when the process ends: resource copies of packages never saved.
class ExitCleanUp
{
public:
    static ExitCleanUp& instance()
    {
        // Built on first use and destroyed at normal process exit, which is when the listed files
        // are removed.
        static ExitCleanUp cleanUp;
        return cleanUp;
    }
    ~ExitCleanUp()
    {
        // A path listed twice or already gone only makes remove return false, and the loop goes
        // on.
        for (const QString& path : m_paths)
            QFile::remove(path);
    }
    void add(const QString& path) { m_paths.append(path); }

private:
    QStringList m_paths;
};

QString resourcesDirectoryName(const QString& packageFileName)
{
    static const QString extension = QStringLiteral(".qlm");
    QString name = packageFileName;
    // The last match counts, so "a.qlm.qlm" becomes "a.qlm.resources". The search is
    // case-sensitive: "a.QLM" has no match and becomes "a.QLM.resources".
    const qsizetype position = name.lastIndexOf(extension);
    if (position < 0)
        return name + QStringLiteral(".resources");
    return name.replace(position, extension.size(), QStringLiteral(".resources"));
}

QString upperFirstWhenAbsolute(QString path)
{
    // "c:/maps" becomes "C:/maps", while the leading slash of "/maps" has no upper case and stays.
    if (QDir::isAbsolutePath(path) && !path.isEmpty())
        path[0] = path[0].toUpper();
    return path;
}

} // namespace

QDir resourcesDirectory(const QString& packageFilePath)
{
    if (packageFilePath.isEmpty())
        return QDir(Core::TempFiles::instance().usableTempDir());
    const QFileInfo package(packageFilePath);
    QDir directory = package.dir();
    const QString name = resourcesDirectoryName(package.fileName());
    const QFileInfo existing(directory.filePath(name));
    // A directory cannot be created while a plain file holds its name.
    if (existing.isFile())
        QFile::remove(existing.filePath());
    // For a directory that already exists mkdir just returns false, and cd enters it all the same.
    directory.mkdir(name);
    directory.cd(name);
    return directory;
}

QString copyFileToResources(const QString& packageFilePath, const QString& sourceFilePath, bool overwrite)
{
    const QString name = QFileInfo(sourceFilePath).fileName();
    const QDir directory = resourcesDirectory(packageFilePath);
    QString candidate = name;
    if (!overwrite) {
        // The number goes before the original name, not the previous candidate: with "a.png" and
        // "1-a.png" taken the result is "2-a.png". The name is substituted last, so a "%1" inside
        // it is left alone.
        for (int i = 1; directory.exists(candidate); ++i)
            candidate = QStringLiteral("%1-%2").arg(i).arg(name);
    }
    const QString destination = directory.absoluteFilePath(candidate);
    if (packageFilePath.isEmpty())
        ExitCleanUp::instance().add(destination);
    // QFile::copy refuses to write over an existing file, so the old one has to go first.
    if (overwrite && QFileInfo::exists(destination))
        QFile::remove(destination);
    QFile::copy(sourceFilePath, destination);
    return destination;
}

QByteArray compressData(const QByteArray& data)
{
    // Level -1 selects zlib's default compression.
    return data.isEmpty() ? data : qCompress(data, -1);
}

QByteArray compressDataWithLevel(const QByteArray& data, int level)
{
    return qCompress(data, level);
}

QByteArray uncompressRawData(const QByteArray& data)
{
    // Expects the length header that qCompress writes; corrupt input gives an empty array.
    return qUncompress(data);
}

QByteArray readFileContents(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString currentDateTimeText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

QString fromNativePath(const QString& path)
{
    return upperFirstWhenAbsolute(QDir::fromNativeSeparators(path));
}

QString toNativePath(const QString& path)
{
    return upperFirstWhenAbsolute(QDir::toNativeSeparators(path));
}

} // namespace Zelk::QLMData
