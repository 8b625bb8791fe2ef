#pragma once
// Scope guards that pair a settings group or array with its end.

#include "core/settings/ISettings.h"

#include <QSharedPointer>

#include <optional>

class QSettings;

namespace Zelk::Core {

// Guards that pair a group or array with its end on a store or on a plain QSettings.
class ScopedSettingsGroup
{
public:
    ScopedSettingsGroup(const QSharedPointer<ISettings>& settings, const QString& name);
    ScopedSettingsGroup(QSettings* settings, const QString& name);
    ~ScopedSettingsGroup();
    ScopedSettingsGroup(const ScopedSettingsGroup&) = delete;
    ScopedSettingsGroup& operator=(const ScopedSettingsGroup&) = delete;

private:
    QSharedPointer<ISettings> m_settings;
    QSettings* m_qsettings = nullptr;
};

class ScopedSettingsReadArray
{
public:
    ScopedSettingsReadArray(const QSharedPointer<ISettings>& settings, const QString& name);
    ScopedSettingsReadArray(QSettings* settings, const QString& name);
    ~ScopedSettingsReadArray();
    ScopedSettingsReadArray(const ScopedSettingsReadArray&) = delete;
    ScopedSettingsReadArray& operator=(const ScopedSettingsReadArray&) = delete;

    int size() const { return m_size; }

private:
    QSharedPointer<ISettings> m_settings;
    QSettings* m_qsettings = nullptr;
    int m_size = 0;
};

class ScopedSettingsWriteArray
{
public:
    ScopedSettingsWriteArray(const QSharedPointer<ISettings>& settings, const QString& name);
    ScopedSettingsWriteArray(QSettings* settings, const QString& name);
    ~ScopedSettingsWriteArray();
    ScopedSettingsWriteArray(const ScopedSettingsWriteArray&) = delete;
    ScopedSettingsWriteArray& operator=(const ScopedSettingsWriteArray&) = delete;

private:
    QSharedPointer<ISettings> m_settings;
    QSettings* m_qsettings = nullptr;
};

// The settings version lives under "settingsInfo"/"version"; a missing one reads as 0, one
// that is no number as nothing.
std::optional<unsigned> readSettingsVersion(const QSharedPointer<ISettings>& settings);
void writeSettingsVersion(const QSharedPointer<ISettings>& settings, unsigned version);

} // namespace Zelk::Core
