#include "control/qlm/resources/OutsideFiles.h"

#include "core/log/Log.h"
#include "core/urls/Url.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger s_outsideLog("Files");

QString packageFolderOf(const QLMData::Content::Resource& resource)
{
    const auto package = PackageListener::getControllerForObject(
        PackageController::ObjectBox(const_cast<QLMData::Content::Resource*>(&resource)));
    const QString packageFile = package ? package->getFilePath() : QString();
    return packageFile.isEmpty() ? QString() : QFileInfo(packageFile).absolutePath();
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
    const QString packageFolder = packageFolderOf(resource);
    if (packageFolder.isEmpty())
        return;
    // Both as the system reaches them, every link followed: a link inside that leads out is out.
    const QString folder = QFileInfo(packageFolder).canonicalFilePath();
    const QString reached = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || reached.isEmpty() || reached.startsWith(folder + u'/'))
        return;
    static QMutex mutex;
    static QSet<QString> noted;
    {
        const QMutexLocker lock(&mutex);
        if (noted.contains(reached))
            return;
        noted.insert(reached);
    }
    const QString named = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    s_outsideLog.warning(QStringLiteral("The resource '%1' reads '%2'%3, a file outside the folder '%4' of its package")
                             .arg(QString::fromStdString(resource.identifier.value()), named,
                                  named == reached ? QString() : QStringLiteral(" (through a link, '%1')").arg(reached),
                                  folder));
}

} // namespace Zelk::QLMDataControl
