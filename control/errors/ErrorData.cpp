/*
 * Works out the derived views of a finished message tree on demand. Each getter fills its optional
 * on the first call and hands back the kept value afterwards, so the tree must not change once one
 * of them has run. The tooltip merges equal trimmed texts into one line.
 */
#include "control/errors/ErrorData.h"

#include <QObject>

#include <algorithm>
#include <map>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;

ErrorData::Tooltip::Tooltip(const QSharedPointer<const Msg>& message)
{
    struct Entry
    {
        quint64 count = 0;
        Msg::Type type = Msg::Info;
        quint32 rank = 0;
        QString text;
    };
    std::map<QString, Entry> entries;
    qint32 counter = 0;
    Msg::visit(message, [&](const QSharedPointer<const Msg>& current) {
        const QString text = current->text.trimmed();
        if (text.isEmpty())
            return true;
        // Counting starts at 1, so that rank 0 can mean "not seen yet". The texts "b", "a", "b"
        // give b rank 1 and count 2, a rank 2, and so the lines "b (2 times)" and "a".
        ++counter;
        Entry& entry = entries[text];
        ++entry.count;
        if (entry.text.isEmpty())
            entry.text = text;
        if (entry.rank == 0)
            entry.rank = quint32(counter);
        const Msg::Type type = current->getMaxType();
        // Type 5 never raises a line, so a text found only with type 5 stays at Info.
        if (type != 5 && type > entry.type)
            entry.type = type;
        return true;
    });
    std::vector<const Entry*> ordered;
    ordered.reserve(entries.size());
    for (const auto& [text, entry] : entries)
        ordered.push_back(&entry);
    // The map iterates by text; the ranks, which are distinct, bring back the order of first
    // appearance.
    std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) { return a->rank < b->rank; });
    mLines.reserve(ordered.size());
    for (const Entry* entry : ordered) {
        const QString text = entry->count == 1
            ? entry->text
            : entry->text + QObject::tr(" (%1 times)").arg(entry->count, 0, 10, QLatin1Char(' '));
        mLines.emplace_back(text, entry->type);
    }
}

Msg::Type ErrorData::sGetMaxType(const QSharedPointer<const Msg>& message)
{
    if (!message || (message->text.isNull() && message->children.isEmpty()))
        return Msg::Info;
    return message->getMaxType();
}

Msg::Type ErrorData::getMaxType()
{
    if (!maxType)
        maxType = sGetMaxType(message);
    return *maxType;
}

const ErrorData::Tooltip& ErrorData::getTooltip()
{
    if (!tooltip)
        tooltip.emplace(message);
    return *tooltip;
}

const QByteArray& ErrorData::hash()
{
    // Without a tree the optional holds an empty array, which still counts as computed.
    if (!digest)
        digest = message ? message->getHash() : QByteArray();
    return *digest;
}

} // namespace Zelk::QLMDataControl::Errors
