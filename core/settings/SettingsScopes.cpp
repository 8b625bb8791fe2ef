/*
 * Opens a group or array on construction and ends it on destruction, so early returns and
 * exceptions leave the store's position as it was. Each guard holds either a shared store or a
 * plain QSettings, and the version helpers at the end use the group guard.
 */
#include "core/settings/SettingsScopes.h"

#include <QSettings>

namespace Zelk::Core {

namespace {

const QString kSettingsInfoGroup = QStringLiteral("settingsInfo");
const QString kVersionKey = QStringLiteral("version");

// Runs an operation on whichever of the two stores a guard holds.
template <typename Operation>
auto onStore(const QSharedPointer<ISettings>& settings, QSettings* qsettings, Operation operation)
{
    // The two store types share no base class, so the operation is a generic lambda, compiled once
    // for each.
    return settings ? operation(*settings) : operation(*qsettings);
}

} // namespace

ScopedSettingsGroup::ScopedSettingsGroup(const QSharedPointer<ISettings>& settings, const QString& name)
    : m_settings(settings)
{
    m_settings->beginGroup(name);
}

ScopedSettingsGroup::ScopedSettingsGroup(QSettings* settings, const QString& name)
    : m_qsettings(settings)
{
    // The plain pointer is not owned: the QSettings must outlive the guard, whereas the shared
    // form keeps its store alive.
    m_qsettings->beginGroup(name);
}

ScopedSettingsGroup::~ScopedSettingsGroup()
{
    onStore(m_settings, m_qsettings, [](auto& store) { store.endGroup(); });
}

ScopedSettingsReadArray::ScopedSettingsReadArray(const QSharedPointer<ISettings>& settings, const QString& name)
    : m_settings(settings)
    , m_size(m_settings->beginReadArray(name))
{
}

ScopedSettingsReadArray::ScopedSettingsReadArray(QSettings* settings, const QString& name)
    : m_qsettings(settings)
    , m_size(m_qsettings->beginReadArray(name))
{
}

ScopedSettingsReadArray::~ScopedSettingsReadArray()
{
    onStore(m_settings, m_qsettings, [](auto& store) { store.endArray(); });
}

ScopedSettingsWriteArray::ScopedSettingsWriteArray(const QSharedPointer<ISettings>& settings, const QString& name)
    : m_settings(settings)
{
    // With -1, QSettings works out the array's size from the indexes written.
    m_settings->beginWriteArray(name, -1);
}

ScopedSettingsWriteArray::ScopedSettingsWriteArray(QSettings* settings, const QString& name)
    : m_qsettings(settings)
{
    m_qsettings->beginWriteArray(name, -1);
}

ScopedSettingsWriteArray::~ScopedSettingsWriteArray()
{
    onStore(m_settings, m_qsettings, [](auto& store) { store.endArray(); });
}

std::optional<unsigned> readSettingsVersion(const QSharedPointer<ISettings>& settings)
{
    ScopedSettingsGroup group(settings, kSettingsInfoGroup);
    bool ok = false;
    // "12" gives 12, while "abc" clears ok and gives nothing, so a damaged entry is not mistaken
    // for version 0.
    const unsigned version = settings->value(kVersionKey, QVariant(0)).toUInt(&ok);
    return ok ? std::optional<unsigned>(version) : std::nullopt;
}

void writeSettingsVersion(const QSharedPointer<ISettings>& settings, unsigned version)
{
    ScopedSettingsGroup group(settings, kSettingsInfoGroup);
    settings->setValue(kVersionKey, QVariant(version));
}

} // namespace Zelk::Core
