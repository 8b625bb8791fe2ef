#include "control/qlm/GraphPreferences.h"

#include "core/settings/ApplicationSettings.h"

#include <QVariant>

namespace Zelk::QLMDataControl::GraphPreferences {

namespace {

const QString inContextEditionKey = QStringLiteral("preferences/graph/enableInContextEdition");
const QString conversionNodeKey = QStringLiteral("preferences/graph/insertConversionNode");

bool read(const QString& key)
{
    const QSharedPointer<Core::ISettings> settings = Core::ApplicationSettings::instance().getUserPreferences();
    return settings && settings->value(key, QVariant(false)).toBool();
}

void write(const QString& key, bool value)
{
    if (const QSharedPointer<Core::ISettings> settings = Core::ApplicationSettings::instance().getUserPreferences())
        settings->setValue(key, QVariant(value));
}

} // namespace

bool isInContextEditionEnabled()
{
    return read(inContextEditionKey);
}

bool isInsertConversionNodeEnabled()
{
    return read(conversionNodeKey);
}

void setInContextEditionEnabled(bool enabled)
{
    write(inContextEditionKey, enabled);
}

void setInsertConversionNodeEnabled(bool enabled)
{
    write(conversionNodeKey, enabled);
}

} // namespace Zelk::QLMDataControl::GraphPreferences
