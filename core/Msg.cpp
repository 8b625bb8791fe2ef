/*
 * Builds trees of typed messages, flattens them to text, a hash or a list, and keeps a shared list
 * of messages behind a mutex. The tree walks recurse through the children and skip null ones.
 */
#include "core/Msg.h"

#include <QCryptographicHash>
#include <QMutexLocker>

namespace Zelk::Core {

Msg::Msg(QString text, Type type)
    : text(std::move(text))
    , type(type)
{
}

QSharedPointer<Msg> Msg::addChild(const QString& childText, Type childType)
{
    auto child = QSharedPointer<Msg>::create(childText, childType);
    children.append(child);
    return child;
}

// Returns at the first Error found, which relies on no other type ranking above it; the rest are
// compared by enum value.
Msg::Type Msg::getMaxType() const
{
    if (type == Error)
        return Error;
    Type highest = type;
    for (const auto& child : children) {
        if (!child)
            continue;
        const Type childType = child->getMaxType();
        if (childType == Error)
            return Error;
        if (childType > highest)
            highest = childType;
    }
    return highest;
}

// An empty text adds no line, yet its children are still indented one level deeper: under an empty
// root with width 2, child "a" gives "  a".
void Msg::appendLines(QStringList& lines, int depth, int indentWidth) const
{
    if (!text.isEmpty())
        lines.append(QString(depth * indentWidth, QLatin1Char(' ')) + text);
    for (const auto& child : children) {
        if (child)
            child->appendLines(lines, depth + 1, indentWidth);
    }
}

QStringList Msg::toStringList(int indentWidth) const
{
    QStringList lines;
    appendLines(lines, 0, indentWidth);
    return lines;
}

QString Msg::toString(int indentWidth) const
{
    return toStringList(indentWidth).join(QLatin1Char('\n'));
}

// Indent 0 keeps nesting out of the hash, and types do not count either: the same texts in the
// same order hash alike. A tree without text gives an empty array.
QByteArray Msg::getHash() const
{
    const QString joined = toStringList(0).join(QLatin1Char('\n'));
    if (joined.isEmpty())
        return {};
    return QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha1);
}

// Appends parents before their children and leaves out this message itself.
void Msg::getAllChildren(QList<QSharedPointer<Msg>>& list) const
{
    for (const auto& child : children) {
        if (!child)
            continue;
        list.append(child);
        child->getAllChildren(list);
    }
}

void Msg::visit(const ConstPtr& message, const Visitor& function)
{
    if (!message)
        return;
    if (!function)
        throw std::bad_function_call();
    // Returning false skips this message's children only; its siblings are still visited.
    if (!function(message))
        return;
    for (const auto& child : message->children) {
        if (child)
            visit(child, Visitor(function));
    }
}

MsgList& MsgList::instance()
{
    static MsgList list;
    return list;
}

void MsgList::add(const QSharedPointer<Msg>& message)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
}

void MsgList::addAll(const QList<QSharedPointer<Msg>>& messages)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(messages);
}

void MsgList::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

// Appends to the caller's list. The messages stay shared, and the mutex guards the list, not their
// contents.
void MsgList::getAll(QList<QSharedPointer<Msg>>& list) const
{
    QMutexLocker lock(&m_mutex);
    list.append(m_messages);
}

bool MsgList::hasMessages() const
{
    QMutexLocker lock(&m_mutex);
    return !m_messages.isEmpty();
}

} // namespace Zelk::Core
