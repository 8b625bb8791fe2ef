/*
 * Loads a package through the program's loader and runs a subcommand within the lifetime of the
 * services, with failures written to standard error. While the loader runs, a temporary log
 * delegate gathers its messages, which openPackage then turns into lines for toolFail. The package
 * comes back as a borrowed pointer. Since runWithServices drops the open packages once run
 * returns, a pointer obtained inside run must not be used after it.
 */
#include "PackageOpening.h"

#include "app/QLMAction.h"
#include "app/Services.h"
#include "core/log/Log.h"
#include "core/urls/UrlAliases.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageDependencyRef.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStringList>

#include <iostream>

namespace VornikGraph {

int toolFail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

namespace {

// The errors the loader logs, which the tool prints as its failure: it keeps no log of its own.
// A read that fails on what the loader only warns of says why in warnings: the first is kept.
class LoadErrors : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString&, const QString& text) override
    {
        // Line breaks in the kept warning become spaces, because it ends up inside a failure
        // message of one line.
        if (level >= Zelk::Core::Log::Error)
            lines << text;
        else if (level == Zelk::Core::Log::Warning && firstWarning.isEmpty())
            firstWarning = QString(text).replace(u'\n', u' ');
    }
    QStringList lines;
    QString firstWarning;
};

} // namespace

Zelk::QLMData::Content::Package* openPackage(const QString& packageFile, const QStringList& libraries,
                                             const QStringList& aliasDefinitions)
{
    Zelk::Core::UrlAliases aliases;
    for (const QString& library : libraries)
        aliases.add(QStringLiteral("qlm"), QDir(library).absolutePath());
    Vornik::QLMAction::addAliases(aliases, aliasDefinitions);
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    const QString file = QFileInfo(packageFile).absoluteFilePath();
    const auto errors = QSharedPointer<LoadErrors>::create();
    int result = 0;
    {
        const Zelk::Core::Log::ScopedPushLogDelegate collected(errors);
        result = Vornik::Services::loadPackageWithDependencies(loaded, {file}, aliases, true);
    }
    if (result != 0) {
        // The fallback below speaks only when no error was logged, so a failed load is not
        // reported twice.
        for (const QString& line : std::as_const(errors->lines))
            toolFail(line);
        // A file not found is named by the loader on stderr itself.
        if (errors->lines.isEmpty() && QFileInfo::exists(file))
            toolFail(errors->firstWarning.isEmpty()
                         ? QStringLiteral("cannot read package: %1").arg(file)
                         : QStringLiteral("cannot read package: %1: %2").arg(file, errors->firstWarning));
        return nullptr;
    }
    // A zero result is not enough: the first entry is what the caller gets, so it must exist and
    // hold a package.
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
        // Unregistering comes first, so that objects it leaves for later deletion are deleted by
        // the next call, with no event loop needed. Both steps run while the services still exist.
        Vornik::Services::unregisterOpenPackages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}

} // namespace VornikGraph
