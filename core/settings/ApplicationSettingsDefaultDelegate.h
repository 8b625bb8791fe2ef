#pragma once
// Settings folders from the executable, the standard locations and the version; the user store.

#include "core/settings/ApplicationSettings.h"

#include <QObject>
#include <QStandardPaths>

#include <mutex>

namespace Zelk::Core {

// Derives every folder from the executable's location, the standard locations, the
// organisation and application names and the version; owns the per-user store, opened at its
// first use (an action that reads no setting reads no settings file).
class ApplicationSettingsDefaultDelegate : public QObject, public ApplicationSettings::IDelegate
{
public:
    // Versions above this major number get no version group and no version folder.
    static constexpr int maxVersionedMajor = 6;

    ApplicationSettingsDefaultDelegate();
    ~ApplicationSettingsDefaultDelegate() override;

    // <standard location>[/<organization>/<application> for documents][/<major>]
    virtual QDir getStandardLocationDir(int location, const QString& organization, const QString& application,
                                        int major, int minor);

    QSharedPointer<ISettings> getSettings(const QString& name) override;
    QSharedPointer<ISettings> getGlobalSettings() override;
    QSharedPointer<ISettings> getLocalSettings() override;
    QList<QSharedPointer<ISettings>> getAllSettings() override;
    QDir getApplicationDir() override;
    QDir getInstallDir() override;
    QDir getAppDataDirForVersion(int major, int minor) override;
    QDir getAppDataDir() override;
    QDir getDocumentsDir() override;
    QDir getTempDir() override;
    QDir getCacheDir() override;

    // Major number of the version the store's group was opened for.
    int versionMajor() const { return m_versionMajor; }

private:
    QDir versionedDir(QStandardPaths::StandardLocation location);
    const QSharedPointer<ISettings>& settings();

    std::once_flag m_settingsOpened;
    QSharedPointer<ISettings> m_settings;
    int m_versionMajor = 0;
};

} // namespace Zelk::Core
