/*
 * Answers each folder and store question of ApplicationSettings from the running version, the
 * executable's place and QStandardPaths. All store getters end in settings(), which opens a single
 * store on the first call and leaves it inside the version's group, so callers share one object
 * and its group state. The folder getters mostly pass through getStandardLocationDir, which
 * decides whether a version folder is added.
 */
#include "core/settings/ApplicationSettingsDefaultDelegate.h"

#include "core/versions/ApplicationVersion.h"
#include "core/settings/DefaultSettings.h"
#include "core/folders/TempFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Zelk::Core {

namespace {

const App::Core::ApplicationVersion& version()
{
    return App::Core::ApplicationVersion::instance();
}

} // namespace

// Only the version number is fixed here; the store stays closed. An unset version counts as 0,
// which gives the group "0_x".
ApplicationSettingsDefaultDelegate::ApplicationSettingsDefaultDelegate()
    : m_versionMajor(version().isSet() ? version().major : 0)
{
}

ApplicationSettingsDefaultDelegate::~ApplicationSettingsDefaultDelegate()
{
    // The condition mirrors the one in settings(): a store never opened, or opened without a
    // group, has no group to end.
    if (m_settings && m_versionMajor <= maxVersionedMajor)
        m_settings->endGroup();
}

const QSharedPointer<ISettings>& ApplicationSettingsDefaultDelegate::settings()
{
    // Threads racing for the first use wait here until one of them has opened the store and
    // entered its group. Keys are then relative to it: major 5 works inside "5_x", major 7 at the
    // top level. Callers must end the groups they begin, or everyone else's keys shift.
    std::call_once(m_settingsOpened, [this] {
        m_settings = QSharedPointer<DefaultSettings>::create(version().organizationName(), version().applicationName(),
                                                             nullptr);
        if (m_versionMajor <= maxVersionedMajor)
            m_settings->beginGroup(QString::number(m_versionMajor) + QStringLiteral("_x"));
    });
    return m_settings;
}

QDir ApplicationSettingsDefaultDelegate::getStandardLocationDir(int location, const QString& organization,
                                                                const QString& application, int major, int /*minor*/)
{
    QStringList parts{QStandardPaths::writableLocation(QStandardPaths::StandardLocation(location))};
    // Only the documents location is common to all programs; Qt's data and cache locations already
    // carry the application's names. Documents with major 5 becomes
    // Documents/organization/application/5, with major 7 no last folder.
    if (location == QStandardPaths::DocumentsLocation)
        parts << organization << application;
    if (major <= maxVersionedMajor)
        parts << QString::number(major);
    return QDir(parts.join(QLatin1Char('/')));
}

QSharedPointer<ISettings> ApplicationSettingsDefaultDelegate::getSettings(const QString&)
{
    // The name makes no difference: every name gets the same store.
    return settings();
}

QSharedPointer<ISettings> ApplicationSettingsDefaultDelegate::getGlobalSettings()
{
    return settings();
}

QSharedPointer<ISettings> ApplicationSettingsDefaultDelegate::getLocalSettings()
{
    return settings();
}

QList<QSharedPointer<ISettings>> ApplicationSettingsDefaultDelegate::getAllSettings()
{
    return {settings()};
}

QDir ApplicationSettingsDefaultDelegate::getApplicationDir()
{
    return QDir(QCoreApplication::applicationDirPath());
}

QDir ApplicationSettingsDefaultDelegate::getInstallDir()
{
    // The developer tools are built into "tools/" beside the program: its resources and
    // plug-ins are theirs too.
    QDir folder = getApplicationDir();
    // Both conditions must hold, so a program that merely sits in a folder called "tools" keeps it
    // as its install folder. With /opt/app/resources present, /opt/app/tools gives /opt/app.
    if (folder.dirName() == QLatin1String("tools") && QFileInfo(folder.filePath(QStringLiteral("../resources"))).isDir())
        folder.cdUp();
    return folder;
}

QDir ApplicationSettingsDefaultDelegate::getAppDataDirForVersion(int major, int minor)
{
    // Takes the caller's version numbers, so another version's data folder can be located;
    // versionedDir uses the running version's.
    return getStandardLocationDir(QStandardPaths::AppLocalDataLocation, version().organizationName(),
                                  version().applicationName(), major, minor);
}

QDir ApplicationSettingsDefaultDelegate::versionedDir(QStandardPaths::StandardLocation location)
{
    return getStandardLocationDir(location, version().organizationName(), version().applicationName(),
                                  version().major, version().minor);
}

// The data and documents folders are where files would be saved; asking for them creates
// nothing, so a run that saves nothing there leaves the user's home as it was.
QDir ApplicationSettingsDefaultDelegate::getAppDataDir()
{
    return versionedDir(QStandardPaths::AppLocalDataLocation);
}

QDir ApplicationSettingsDefaultDelegate::getDocumentsDir()
{
    return versionedDir(QStandardPaths::DocumentsLocation);
}

QDir ApplicationSettingsDefaultDelegate::getTempDir()
{
    return QDir(TempFiles::instance().usableTempDir());
}

QDir ApplicationSettingsDefaultDelegate::getCacheDir()
{
    return versionedDir(QStandardPaths::CacheLocation);
}

} // namespace Zelk::Core
