#include "PackageOpening.h"

#include "app/Services.h"
#include "core/urls/UrlAliases.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageDependencyRef.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <iostream>

namespace VornikGraph {

int toolFail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

Zelk::QLMData::Content::Package* openPackage(const QString& packageFile, const QStringList& libraries)
{
    Zelk::Core::UrlAliases aliases;
    for (const QString& library : libraries)
        aliases.add(QStringLiteral("qlm"), QDir(library).absolutePath());
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    const QString file = QFileInfo(packageFile).absoluteFilePath();
    // The loader says itself which file it could not read.
    if (Vornik::Services::loadPackageWithDependencies(loaded, {file}, aliases, true) != 0)
        return nullptr;
    if (loaded.isEmpty() || !loaded.first().package) {
        toolFail(QStringLiteral("cannot read package: %1").arg(file));
        return nullptr;
    }
    return loaded.first().package.get();
}

int runWithServices(const std::function<int()>& run, const std::string& sdkLibraryPath)
{
    int result = 1;
    {
        const Vornik::Services services(sdkLibraryPath);
        result = run();
        Vornik::Services::unregisterOpenPackages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}

} // namespace VornikGraph
