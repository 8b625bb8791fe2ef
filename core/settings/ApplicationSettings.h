#pragma once
// The application's settings stores and folders, answered by a replaceable delegate.

#include "core/settings/ISettings.h"

#include <QDir>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <optional>

namespace Zelk::Core {

// The application's settings stores and folders, answered by a delegate.
class ApplicationSettings
{
public:
    class IDelegate
    {
    public:
        virtual ~IDelegate() = default;
        virtual QSharedPointer<ISettings> getSettings(const QString& name) = 0;
        virtual QSharedPointer<ISettings> getGlobalSettings() = 0;
        virtual QSharedPointer<ISettings> getLocalSettings() = 0;
        virtual QList<QSharedPointer<ISettings>> getAllSettings() = 0;
        virtual QDir getApplicationDir() = 0;
        virtual QDir getInstallDir() = 0;
        virtual QDir getAppDataDirForVersion(int major, int minor) = 0;
        virtual QDir getAppDataDir() = 0;
        virtual QDir getDocumentsDir() = 0;
        virtual QDir getTempDir() = 0;
        virtual QDir getCacheDir() = 0;
    };

    static ApplicationSettings& instance();

    ~ApplicationSettings();
    ApplicationSettings(const ApplicationSettings&) = delete;
    ApplicationSettings& operator=(const ApplicationSettings&) = delete;

    // Logs the install, resources and documents folders and the plug-in paths.
    void init();
    // Releases the delegate and its stores; later calls find nothing (empty answers).
    void destroy();

    QSharedPointer<ISettings> getSettings(const QString& name);
    QSharedPointer<ISettings> getDefaultSettings();
    QSharedPointer<ISettings> getUserPreferences();
    QSharedPointer<ISettings> getGlobalSettings();
    QSharedPointer<ISettings> getLocalSettings();
    QList<QSharedPointer<ISettings>> getAllSettings();
    QList<QSharedPointer<ISettings>> getAllSettingsReversed();

    QDir getApplicationDir();
    QDir getInstallDir();
    QDir getAppDataDirForVersion(int major, int minor);
    QDir getAppDataDir();
    QDir getDocumentsDir();
    QDir getTempDir();
    QDir getCacheDir();

    QList<QDir> getSearchDirectories();
    // Cleaned absolute path of the first existing match in the search folders; none (warned
    // of, but by the quiet form) when no folder has it.
    std::optional<QString> findFile(const QString& name);
    std::optional<QString> findFileQuiet(const QString& name);
    // Executables carry no suffix on this platform.
    std::optional<QString> findExecutable(const QString& name);
    // The folder "resources" among the search folders; none (warned of) when missing, never the
    // working folder.
    std::optional<QDir> getResourcesDir();
    // A new sub-folder <name>N of the temporary folder ("tmp" for an empty name).
    QDir createUniqueTempDir(const QString& name);

private:
    ApplicationSettings();

    std::optional<QString> findFile(const QString& name, bool warn);
    IDelegate* delegate() const;

    struct Private;
    Private* d;
};

} // namespace Zelk::Core
