#include "control/qlm/resources/OutsideFiles.h"

#include "core/log/Log.h"
#include "core/urls/Url.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger s_outsideLog("Files");

QString packageFileOf(const QLMData::Content::Resource& resource)
{
    const auto package = PackageListener::getControllerForObject(
        PackageController::ObjectBox(const_cast<QLMData::Content::Resource*>(&resource)));
    return package ? package->getFilePath() : QString();
}

QString packageFolderOf(const QLMData::Content::Resource& resource)
{
    const QString packageFile = packageFileOf(resource);
    return packageFile.isEmpty() ? QString() : QFileInfo(packageFile).absolutePath();
}

// What the warnings of a run share: the files already named, and for each package file read
// as a dependency the package the run was given for it.
struct OutsideNotes
{
    QMutex mutex;
    QSet<QString> noted;
    QHash<QString, QString> givenFor;

    // Whether the file is named for the first time.
    bool first(const QString& file)
    {
        const QMutexLocker lock(&mutex);
        if (noted.contains(file))
            return false;
        noted.insert(file);
        return true;
    }
};

OutsideNotes& outsideNotes()
{
    static OutsideNotes notes;
    return notes;
}

// The package file whose folder the resource is judged against: the package the run was given
// for the one that names it.
QString judgingPackageOf(const QLMData::Content::Resource& resource)
{
    const QString own = packageFileOf(resource);
    OutsideNotes& notes = outsideNotes();
    const QMutexLocker lock(&notes.mutex);
    return notes.givenFor.value(QFileInfo(own).canonicalFilePath(), own);
}

// `reached` (canonical) lies outside `folder`, every link of both followed.
bool liesOutside(const QString& reached, const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && !reached.isEmpty() && !reached.startsWith(canonical + u'/');
}

// " (through a link, '<reached>')" when the file named is not the file reached.
QString throughLink(const QString& named, const QString& reached)
{
    return named == reached ? QString() : QStringLiteral(" (through a link, '%1')").arg(reached);
}

} // namespace

QString fileNameInPackage(const QLMData::Content::Resource& resource, const QString& path)
{
    const QString folder = packageFolderOf(resource);
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return !folder.isEmpty() && file.startsWith(folder + u'/') ? file.mid(folder.size() + 1) : path;
}

void noteFileOutsidePackage(const QLMData::Content::Resource& resource, const QString& path)
{
    if (path.isEmpty() || Core::Url::hasAlias(path))
        return;
    const QString judging = judgingPackageOf(resource);
    if (judging.isEmpty())
        return;
    // Both as the system reaches them, every link followed: a link inside that leads out is out.
    const QString folder = QFileInfo(QFileInfo(judging).absolutePath()).canonicalFilePath();
    const QString reached = QFileInfo(path).canonicalFilePath();
    if (!liesOutside(reached, folder) || !outsideNotes().first(reached))
        return;
    const QString named = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool own = QFileInfo(judging).canonicalFilePath() == QFileInfo(packageFileOf(resource)).canonicalFilePath();
    s_outsideLog.warning(
        QStringLiteral("The resource '%1' reads '%2'%3, a file outside the folder '%4' of %5")
            .arg(QString::fromStdString(resource.identifier.value()), named, throughLink(named, reached), folder,
                 own ? QStringLiteral("its package") : QStringLiteral("the package the run was given")));
}

void noteDependency(const QString& dependency, const QString& named, const QString& dependent, const QString& given)
{
    OutsideNotes& notes = outsideNotes();
    {
        const QMutexLocker lock(&notes.mutex);
        if (!notes.givenFor.contains(dependency))
            notes.givenFor.insert(dependency, given);
    }
    const QString folder = QFileInfo(QFileInfo(given).absolutePath()).canonicalFilePath();
    if (!liesOutside(dependency, folder) || !notes.first(dependency))
        return;
    const QString cleaned = QDir::cleanPath(QFileInfo(named).absoluteFilePath());
    s_outsideLog.warning(
        QStringLiteral("The package '%1' depends on '%2'%3, a file outside the folder '%4' of the package "
                       "the run was given")
            .arg(dependent, cleaned, throughLink(cleaned, dependency), folder));
}

} // namespace Zelk::QLMDataControl
