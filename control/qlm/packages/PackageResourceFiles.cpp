/*
 * Copies a file for an object by finding its package, asking the list manager for the package's
 * file and leaving the copying to copyFileToResources, whose result is then checked on disk.
 */
#include "control/qlm/packages/PackageResourceFiles.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "package/content/Package.h"
#include "package/content/resources/ResourceFiles.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QFileInfo>

namespace Zelk::QLMData {

namespace {

const Core::Log::ChannelLogger s_resourceFilesLog("PackageResources");

Content::Package* packageOf(Data::BaseObject* object)
{
    // The object itself is tried first, so a package passed in answers itself; null fails the cast
    // and ends as null.
    if (auto* package = dynamic_cast<Content::Package*>(object))
        return package;
    return object ? Data::findAncestor<Content::Package>(object) : nullptr;
}

} // namespace

QString copyFileToPackageResources(const Data::DataPointerBox<Data::BaseObject>& object, const QString& sourceFilePath,
                                   bool overwrite)
{
    Content::Package* package = packageOf(object.get());
    if (!package) {
        s_resourceFilesLog.warning(QStringLiteral("Cannot copy '%1': the object lies in no package").arg(sourceFilePath));
        return {};
    }
    const auto manager = Core::ComponentsTable::get<QLMDataControl::PackagesListManager>();
    // Stays empty without a manager, and the copy still goes ahead with that empty name.
    const QString packageFile =
        manager ? manager->getPackageUrl(Data::DataPointerBox<Content::Package>(package)) : QString();
    const QFileInfo source(sourceFilePath);
    if (!source.isFile()) {
        s_resourceFilesLog.warning(QStringLiteral("Cannot copy '%1': no such file").arg(sourceFilePath));
        return {};
    }
    const QString destination = copyFileToResources(packageFile, sourceFilePath, overwrite);
    const QFileInfo copied(destination);
    // An empty destination is no file, and a size other than the source's, say 120 bytes out of
    // 200, counts as a failed copy.
    if (!copied.isFile() || copied.size() != source.size()) {
        s_resourceFilesLog.warning(QStringLiteral("Cannot copy '%1' to '%2'").arg(sourceFilePath, destination));
        return {};
    }
    return destination;
}

} // namespace Zelk::QLMData
