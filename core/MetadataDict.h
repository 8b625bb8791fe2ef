#pragma once
// A small observable dictionary of named values kept by scenes and their entities.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Zelk::Core {

// A small observable dictionary of named values: scenes and scene entities keep free-form
// facts about themselves here ("layer_name", "usd_prim_path", ...). Every change is announced
// with its key, after the map holds the new state. No lock: it belongs to its owner's thread.
class MetadataDict : public QObject
{
    Q_OBJECT
public:
    MetadataDict() = default;

    // Stores the value; an equal value (QVariant equality) under the key changes nothing.
    void setValue(const QString& key, const QVariant& value);
    // True, with a signal, when an entry was removed.
    bool remove(const QString& key);
    // Removes every key in ascending order, one signal per key.
    void clear();
    QStringList keys() const { return m_values.keys(); }
    // The stored value, or an invalid QVariant for an absent key.
    QVariant value(const QString& key) const { return m_values.value(key); }

signals:
    void metaDataChanged(QString key);

private:
    QMap<QString, QVariant> m_values;
};

} // namespace Zelk::Core
