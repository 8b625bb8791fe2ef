/*
 * Keeps the values in one flat, sorted map under full paths such as "shop/items/2/name". Open
 * groups and arrays sit on a stack, and the path built from it goes before each key that is read,
 * written, tested or removed, so what a call reaches depends on the begin and end calls before it.
 * When case is ignored, keys are folded to lower case both on storing and on lookup.
 */
#include "core/settings/VariantSettings.h"

#include <algorithm>

namespace Zelk::Core {

namespace {
const QString kSizeKey = QStringLiteral("size");
}

VariantSettings::VariantSettings(int caseSensitive)
    : m_caseSensitive(caseSensitive)
{
}

QString VariantSettings::folded(const QString& text) const
{
    return m_caseSensitive ? text : text.toLower();
}

QString VariantSettings::group() const
{
    // In group "shop", array "items" with setArrayIndex(1) gives "shop/items/2". Until an index is
    // selected, the array adds its name alone.
    QString path;
    for (const GroupEntry& entry : m_groupStack) {
        if (!path.isEmpty())
            path += QLatin1Char('/');
        path += entry.name;
        if (entry.index >= 0)
            path += QLatin1Char('/') + QString::number(entry.index);
    }
    return folded(path);
}

QString VariantSettings::fullKey(const QString& key) const
{
    const QString path = group();
    return folded(path.isEmpty() ? key : path + QLatin1Char('/') + key);
}

void VariantSettings::beginGroup(const QString& prefix)
{
    m_groupStack.append({Group, prefix, -1});
}

void VariantSettings::endGroup()
{
    if (!m_groupStack.isEmpty())
        m_groupStack.removeLast();
}

int VariantSettings::beginReadArray(const QString& prefix)
{
    // Pushed before the lookup, so that the size is read from "items/size" and not from the
    // enclosing group. A missing size, or one that is no number, gives 0.
    m_groupStack.append({ReadArray, prefix, -1});
    bool ok = false;
    const int size = value(kSizeKey).toInt(&ok);
    return ok ? size : 0;
}

void VariantSettings::beginWriteArray(const QString& prefix, int size)
{
    m_groupStack.append({WriteArray, prefix, -1});
    if (size >= 0)
        setValue(kSizeKey, size);
}

void VariantSettings::setArrayIndex(int i)
{
    if (m_groupStack.isEmpty())
        return;
    // The innermost entry takes the index, so a group opened inside an element has to be ended
    // before the next element is selected. Indices 0 and 2 are held as 1 and 3, and highest stays
    // 3 if index 0 is selected again.
    GroupEntry& entry = m_groupStack.last();
    entry.index = i + 1;
    entry.highest = std::max(entry.highest, entry.index);
}

void VariantSettings::endArray()
{
    if (m_groupStack.isEmpty())
        return;
    GroupEntry& entry = m_groupStack.last();
    if (entry.kind == WriteArray) {
        // With the index cleared, the size lands at "items/size" and not at "items/3/size". This
        // has to happen while the entry is still on the stack.
        entry.index = -1;
        // The size covers every element written, whatever order the indices came in.
        if (entry.highest >= 0)
            setValue(kSizeKey, entry.highest);
    }
    m_groupStack.removeLast();
}

QStringList VariantSettings::list(Listing listing) const
{
    const QString groupPath = group();
    const QString prefix = groupPath.isEmpty() ? QString() : groupPath + QLatin1Char('/');
    QStringList result;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const QString& key = it.key();
        if (!key.startsWith(prefix) || key.size() == prefix.size())
            continue;
        const QString relative = key.mid(prefix.size());
        const qsizetype slash = relative.indexOf(QLatin1Char('/'));
        // In group "a", the keys "a/b", "a/c/d" and "a/c/e" give b, c/d and c/e as all keys, b as
        // the child key, and c, once, as the child group.
        switch (listing) {
        case Listing::AllKeys:
            result.append(relative);
            break;
        case Listing::ChildKeys:
            if (slash < 0)
                result.append(relative);
            break;
        case Listing::ChildGroups:
            if (slash > 0 && !result.contains(relative.left(slash)))
                result.append(relative.left(slash));
            break;
        }
    }
    return result;
}

QStringList VariantSettings::allKeys() const { return list(Listing::AllKeys); }
QStringList VariantSettings::childKeys() const { return list(Listing::ChildKeys); }
QStringList VariantSettings::childGroups() const { return list(Listing::ChildGroups); }

void VariantSettings::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(fullKey(key), value);
}

QVariant VariantSettings::value(const QString& key, const QVariant& defaultValue) const
{
    return m_values.value(fullKey(key), defaultValue);
}

bool VariantSettings::contains(const QString& key) const
{
    return m_values.contains(fullKey(key));
}

void VariantSettings::remove(const QString& key)
{
    const QString full = fullKey(key);
    // The slash keeps siblings apart: removing "item" also takes "item/1" but leaves "items".
    const QString below = full + QLatin1Char('/');
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key() == full || it.key().startsWith(below))
            it = m_values.erase(it);
        else
            ++it;
    }
}

void VariantSettings::sync()
{
}

bool VariantSettings::isCaseSensitive() const
{
    return m_caseSensitive != 0;
}

QMap<QString, QVariant> VariantSettings::getValues() const
{
    if (!m_groupStack.isEmpty())
        return ISettings::getValues();
    return m_values;
}

void VariantSettings::setValues(const QMap<QString, QVariant>& values)
{
    if (!m_groupStack.isEmpty()) {
        ISettings::setValues(values);
        return;
    }
    if (m_caseSensitive) {
        m_values = values;
        return;
    }
    // Keys that differ only in case merge, and the later one in map order wins: "Size" and "size"
    // leave the value of "size".
    m_values.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key().toLower(), it.value());
}

} // namespace Zelk::Core
