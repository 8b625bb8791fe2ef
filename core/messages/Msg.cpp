/*
 * Builds trees of messages linked by shared pointers and walks them depth first, parents before
 * children, with an explicit stack instead of recursion. Text output and the hash both rest on
 * appendLines, so they see the same lines in the same order. MsgList is separate from the trees:
 * it stores shared pointers to messages in one process-wide list behind a mutex.
 */
#include "core/messages/Msg.h"

#include <QCryptographicHash>
#include <QMutexLocker>

#include <utility>
#include <vector>

namespace Zelk::Core {

Msg::Msg(QString text, Type type)
    : text(std::move(text))
    , type(type)
{
}

// The returned pointer shares ownership with the tree, so a caller can hang further messages below
// the new child.
QSharedPointer<Msg> Msg::addChild(const QString& childText, Type childType)
{
    auto child = QSharedPointer<Msg>::create(childText, childType);
    children.append(child);
    return child;
}

// The walks below keep their own stack: a tree's depth comes from its input.
Msg::Type Msg::getMaxType() const
{
    Type highest = type;
    std::vector<const Msg*> pending{this};
    // Nothing ranks above Error, so the walk stops as soon as one is found.
    while (!pending.empty() && highest != Error) {
        const Msg* message = pending.back();
        pending.pop_back();
        if (message->type > highest)
            highest = message->type;
        for (const auto& child : message->children)
            if (child)
                pending.push_back(child.data());
    }
    return highest;
}

void Msg::appendLines(QStringList& lines, int depth, int indentWidth) const
{
    // A message with empty text yields no line but still counts as a level: with indentWidth 2,
    // "B" below an empty child of the root gets four spaces.
    std::vector<std::pair<const Msg*, int>> pending{{this, depth}};
    while (!pending.empty()) {
        const auto [message, level] = pending.back();
        pending.pop_back();
        if (!message->text.isEmpty())
            lines.append(QString(level * indentWidth, QLatin1Char(' ')) + message->text);
        // Pushing the children in reverse makes the first child come off the stack first.
        for (auto child = message->children.crbegin(); child != message->children.crend(); ++child)
            if (*child)
                pending.emplace_back(child->data(), level + 1);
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

QByteArray Msg::getHash() const
{
    // With no indentation the nesting leaves no trace: a root "A" with child "B" hashes like a
    // single message "A\nB". Types are not hashed either.
    const QString joined = toStringList(0).join(QLatin1Char('\n'));
    if (joined.isEmpty())
        return {};
    return QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha1);
}

void Msg::getAllChildren(QList<QSharedPointer<Msg>>& list) const
{
    // The walk starts from the children, so the message itself is not in the result.
    std::vector<QSharedPointer<Msg>> pending(children.crbegin(), children.crend());
    while (!pending.empty()) {
        QSharedPointer<Msg> child = std::move(pending.back());
        pending.pop_back();
        if (!child)
            continue;
        list.append(child);
        pending.insert(pending.end(), child->children.crbegin(), child->children.crend());
    }
}

void Msg::visit(const ConstPtr& message, const Visitor& function)
{
    if (!message)
        return;
    if (!function)
        throw std::bad_function_call();
    std::vector<ConstPtr> pending{message};
    while (!pending.empty()) {
        const ConstPtr current = std::move(pending.back());
        pending.pop_back();
        if (!function(current))
            continue;
        // Children are read after the visitor has run, so any it added to this message are visited
        // too.
        for (auto child = current->children.crbegin(); child != current->children.crend(); ++child)
            if (*child)
                pending.push_back(*child);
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
    // The lock covers the list, not the messages, which stay shared with whoever else holds them.
    QMutexLocker lock(&m_mutex);
    m_messages.append(messages);
}

void MsgList::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

// Appends to the caller's list without clearing it, and keeps the stored messages.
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
