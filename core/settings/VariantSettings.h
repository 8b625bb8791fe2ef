#pragma once
// An in-memory settings store with the group and array behaviour of QSettings.

#include "core/settings/ISettings.h"

#include <QList>

namespace Zelk::Core {

// An in-memory store with the group and array behaviour of QSettings.
class VariantSettings : public ISettings
{
public:
    // Zero folds every key to lower case.
    explicit VariantSettings(int caseSensitive = 1);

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

    bool isCaseSensitive() const override;
    QMap<QString, QVariant> getValues() const override;
    void setValues(const QMap<QString, QVariant>& values) override;

private:
    enum Kind {
        Group = 0,
        ReadArray = 1,
        WriteArray = 2,
    };

    struct GroupEntry
    {
        int kind = Group;
        QString name;
        int index = -1;   // selected array index + 1, or -1
        int highest = -1; // highest selected index + 1, or -1
    };

    enum class Listing { AllKeys, ChildKeys, ChildGroups };

    QString folded(const QString& text) const;
    QString fullKey(const QString& key) const;
    QStringList list(Listing listing) const;

    QMap<QString, QVariant> m_values;
    QList<GroupEntry> m_groupStack;
    int m_caseSensitive;
};

} // namespace Zelk::Core
