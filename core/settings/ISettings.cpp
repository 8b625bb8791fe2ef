/*
 * Builds the bulk operations of a store from its virtual allKeys, value, setValue and remove, so
 * they act within the current group.
 */
#include "core/settings/ISettings.h"

namespace Zelk::Core {

QString ISettings::getFilePath() const
{
    return {};
}

bool ISettings::isCaseSensitive() const
{
    return true;
}

QMap<QString, QVariant> ISettings::getValues() const
{
    QMap<QString, QVariant> result;
    for (const QString& key : allKeys())
        result.insert(key, value(key, QVariant()));
    return result;
}

void ISettings::setValues(const QMap<QString, QVariant>& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(it.key(), it.value());
}

void ISettings::copyTo(ISettings& target) const
{
    for (const QString& key : allKeys())
        target.setValue(key, value(key, QVariant()));
}

void ISettings::moveTo(ISettings& target)
{
    // Copying must come first, and the target must be another store, since clear() then empties
    // this one.
    copyTo(target);
    clear();
}

void ISettings::clear()
{
    for (const QString& key : allKeys())
        remove(key);
}

} // namespace Zelk::Core
