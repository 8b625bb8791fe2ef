#pragma once
// A settings store over QSettings in the native, INI or our own XML format.

#include "core/settings/ISettings.h"

#include <QSettings>

#include <memory>

class QIODevice;

namespace Zelk::Core {

// ISettings over a QSettings in the native, INI or our own XML format.
class DefaultSettings : public ISettings
{
public:
    enum Kind {
        Native = 0,
        Ini = 1,
        Xml = 2,
        Undetermined = 3,
    };

    // The native per-user store of an organisation and application.
    DefaultSettings(const QString& organization, const QString& application, QObject* parent = nullptr);
    // A file store; "file:" URL text is accepted as a file name.
    DefaultSettings(const QString& fileName, int kind, QObject* parent = nullptr);
    // The application's own native store.
    explicit DefaultSettings(QObject* parent = nullptr);
    ~DefaultSettings() override;

    DefaultSettings(const DefaultSettings&) = delete;
    DefaultSettings& operator=(const DefaultSettings&) = delete;

    void beginGroup(const QString& prefix) override;
    void endGroup() override;
    QString group() const override;
    int beginReadArray(const QString& prefix) override;
    void beginWriteArray(const QString& prefix, int size = -1) override;
    void endArray() override;
    void setArrayIndex(int i) override;
    QStringList allKeys() const override;
    QStringList childKeys() const override;
    QStringList childGroups() const override;
    void setValue(const QString& key, const QVariant& value) override;
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void sync() override;

    QString getFilePath() const override;
    bool isCaseSensitive() const override;

    int kind() const;
    QSettings* settings() const;

    static QSettings::Format formatForKind(int kind);
    static QString suffixForKind(int kind);
    // Our XML format, registered with QSettings on first use.
    static QSettings::Format xmlFormat();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class IniSettingsFile : public DefaultSettings
{
public:
    explicit IniSettingsFile(const QString& fileName);
};

// Settings file in our XML format (root element "root"); keys are case-insensitive.
class XmlSettingsFile : public DefaultSettings
{
public:
    explicit XmlSettingsFile(const QString& fileName);

    // The format's reader and writer, as QSettings calls them.
    static bool readXml(QIODevice& device, QSettings::SettingsMap& map);
    static bool writeXml(QIODevice& device, const QSettings::SettingsMap& map);
};

} // namespace Zelk::Core
