#include "core/MetadataDict.h"

namespace Zelk::Core {

void MetadataDict::setValue(const QString& key, const QVariant& value)
{
    // The key or value may live inside this map: copies stay valid while the map changes.
    const QString keyCopy = key;
    const QVariant valueCopy = value;
    auto it = m_values.constFind(keyCopy);
    if (it != m_values.constEnd() && it.value() == valueCopy)
        return;
    m_values.insert(keyCopy, valueCopy);
    emit metaDataChanged(keyCopy);
}

bool MetadataDict::remove(const QString& key)
{
    const QString keyCopy = key;
    if (m_values.remove(keyCopy) == 0)
        return false;
    emit metaDataChanged(keyCopy);
    return true;
}

void MetadataDict::clear()
{
    const QStringList names = m_values.keys();
    for (const QString& name : names)
        remove(name);
}

} // namespace Zelk::Core
