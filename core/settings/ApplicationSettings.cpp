/*
 * Answers questions about settings and directories through a delegate held by one process-wide
 * object, and finds files by searching the install directory and then the executable's. Accessors
 * go through delegate(), which turns null once destroy has run; from then on they return null
 * pointers, empty lists or a default QDir, which stands for the current directory. File lookups
 * build on those directory accessors, so they depend on the delegate too.
 */
#include "core/settings/ApplicationSettings.h"

#include "core/settings/ApplicationSettingsDefaultDelegate.h"
#include "core/log/Log.h"
#include "core/folders/TempFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace Zelk::Core {

namespace {
const Log::ChannelLogger s_applicationSettingsLog("ApplicationSettings");
}

struct ApplicationSettings::Private
{
    QSharedPointer<IDelegate> delegate;
};

ApplicationSettings& ApplicationSettings::instance()
{
    // Built on the first call, which C++ makes safe between threads, and destroyed at program
    // exit.
    static ApplicationSettings settings;
    return settings;
}

ApplicationSettings::ApplicationSettings()
    : d(new Private{QSharedPointer<ApplicationSettingsDefaultDelegate>::create()})
{
}

ApplicationSettings::~ApplicationSettings()
{
    destroy();
}

void ApplicationSettings::destroy()
{
    // Clearing the pointer lets this run more than once: after an explicit call the destructor
    // comes here again and deletes null, which does nothing. It also makes delegate() answer null
    // instead of reading freed memory.
    delete d;
    d = nullptr;
}

ApplicationSettings::IDelegate* ApplicationSettings::delegate() const
{
    // The pointer is borrowed from the shared pointer in Private, so callers must not delete it or
    // keep it past destroy.
    return d ? d->delegate.data() : nullptr;
}

void ApplicationSettings::init()
{
    s_applicationSettingsLog.info(QStringLiteral("ApplicationInstallDir: %1").arg(getInstallDir().absolutePath()));
    // No else branch is needed, since getResourcesDir logs a missing directory itself. It searches
    // the executable's directory, so the QCoreApplication must exist before init is called.
    if (const std::optional<QDir> resources = getResourcesDir())
        s_applicationSettingsLog.info(QStringLiteral("ApplicationResourceDir: %1").arg(resources->absolutePath()));
    s_applicationSettingsLog.info(QStringLiteral("ApplicationDocumentsDir: %1").arg(getDocumentsDir().absolutePath()));
    const QStringList pluginPaths = QCoreApplication::libraryPaths();
    if (pluginPaths.isEmpty()) {
        s_applicationSettingsLog.warning(QStringLiteral("No Plugins path found !"));
        return;
    }
    s_applicationSettingsLog.info(QStringLiteral("Plugins Directories:"));
    for (const QString& path : pluginPaths)
        s_applicationSettingsLog.info(QStringLiteral("   %1").arg(path));
}

QSharedPointer<ISettings> ApplicationSettings::getSettings(const QString& name)
{
    return delegate() ? delegate()->getSettings(name) : nullptr;
}

QSharedPointer<ISettings> ApplicationSettings::getDefaultSettings()
{
    return getSettings(QString());
}

QSharedPointer<ISettings> ApplicationSettings::getUserPreferences()
{
    return getSettings(QStringLiteral("user_preferences"));
}

QSharedPointer<ISettings> ApplicationSettings::getGlobalSettings()
{
    return delegate() ? delegate()->getGlobalSettings() : nullptr;
}

QSharedPointer<ISettings> ApplicationSettings::getLocalSettings()
{
    return delegate() ? delegate()->getLocalSettings() : nullptr;
}

QList<QSharedPointer<ISettings>> ApplicationSettings::getAllSettings()
{
    return delegate() ? delegate()->getAllSettings() : QList<QSharedPointer<ISettings>>();
}

QList<QSharedPointer<ISettings>> ApplicationSettings::getAllSettingsReversed()
{
    QList<QSharedPointer<ISettings>> all = getAllSettings();
    // Reverses a local list. QList detaches on begin(), so a list the delegate shares with it
    // keeps its order.
    std::reverse(all.begin(), all.end());
    return all;
}

QDir ApplicationSettings::getApplicationDir() { return delegate() ? delegate()->getApplicationDir() : QDir(); }
QDir ApplicationSettings::getInstallDir() { return delegate() ? delegate()->getInstallDir() : QDir(); }
QDir ApplicationSettings::getAppDataDirForVersion(int major, int minor)
{
    return delegate() ? delegate()->getAppDataDirForVersion(major, minor) : QDir();
}
QDir ApplicationSettings::getAppDataDir() { return delegate() ? delegate()->getAppDataDir() : QDir(); }
QDir ApplicationSettings::getDocumentsDir() { return delegate() ? delegate()->getDocumentsDir() : QDir(); }
QDir ApplicationSettings::getTempDir() { return delegate() ? delegate()->getTempDir() : QDir(); }
QDir ApplicationSettings::getCacheDir() { return delegate() ? delegate()->getCacheDir() : QDir(); }

QList<QDir> ApplicationSettings::getSearchDirectories()
{
    // The order is the search priority: findFile returns the first hit, so a file in the install
    // directory hides one of the same name beside the executable. When both directories are the
    // same, it is listed once.
    QList<QDir> dirs{getInstallDir()};
    const QDir applicationDir(QCoreApplication::applicationDirPath());
    if (!dirs.contains(applicationDir))
        dirs.append(applicationDir);
    return dirs;
}

std::optional<QString> ApplicationSettings::findFile(const QString& name, bool warn)
{
    for (const QDir& dir : getSearchDirectories()) {
        // An absolute name comes back unchanged from absoluteFilePath, so it is tested as it
        // stands whatever the directory.
        const QString path = dir.absoluteFilePath(name);
        // A directory counts as existing too, which getResourcesDir relies on to find its folder.
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    if (warn)
        s_applicationSettingsLog.warning(QStringLiteral("File not found: %1").arg(name));
    return std::nullopt;
}

std::optional<QString> ApplicationSettings::findFile(const QString& name)
{
    return findFile(name, true);
}

std::optional<QString> ApplicationSettings::findFileQuiet(const QString& name)
{
    return findFile(name, false);
}

std::optional<QString> ApplicationSettings::findExecutable(const QString& name)
{
    return findFile(name);
}

std::optional<QDir> ApplicationSettings::getResourcesDir()
{
    const std::optional<QString> path = findFile(QStringLiteral("resources"));
    if (!path) {
        // A failed search leaves two warnings: the general one from findFile, then this one.
        s_applicationSettingsLog.warning(QStringLiteral("Resources Path not found"));
        return std::nullopt;
    }
    return QDir(*path);
}

QDir ApplicationSettings::createUniqueTempDir(const QString& name)
{
    const QString base = getTempDir().absoluteFilePath(name.isEmpty() ? QStringLiteral("tmp") : name);
    QString path;
    // A number is appended even to the first candidate: with "job0" and "job1" present, the name
    // "job" gives "job2". Files block a number just as directories do.
    for (int i = 0;; ++i) {
        path = base + QString::number(i);
        if (!QFileInfo::exists(path))
            break;
    }
    // The path is already absolute, so calling mkpath on the root does not affect where it lands.
    // Missing parents, the temp directory included, are created along with it.
    QDir::root().mkpath(path);
    return QDir(path);
}

} // namespace Zelk::Core
