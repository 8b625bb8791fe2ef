#pragma once
// Key-value settings with groups and arrays, as QSettings offers them.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Zelk::Core {

// Key-value settings with groups and arrays, as QSettings offers them.
class ISettings
{
public:
    virtual ~ISettings() = default;

    virtual void beginGroup(const QString& prefix) = 0;
    virtual void endGroup() = 0;
    virtual QString group() const = 0;
    virtual int beginReadArray(const QString& prefix) = 0;
    // size -1 when the size is not known in advance.
    virtual void beginWriteArray(const QString& prefix, int size = -1) = 0;
    virtual void endArray() = 0;
    virtual void setArrayIndex(int i) = 0;
    virtual QStringList allKeys() const = 0;
    virtual QStringList childKeys() const = 0;
    virtual QStringList childGroups() const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void sync() = 0;

    // Absolute path of the backing file; empty when there is none.
    virtual QString getFilePath() const;
    // Whether keys differing only in letter case are different keys.
    virtual bool isCaseSensitive() const;
    // Every key of the current group (relative to it) with its value.
    virtual QMap<QString, QVariant> getValues() const;
    // Stores every entry; keys not in the map are left alone.
    virtual void setValues(const QMap<QString, QVariant>& values);

    void copyTo(ISettings& target) const;
    void moveTo(ISettings& target);
    void clear();
};

} // namespace Zelk::Core
