#pragma once
// A tree of findings: composite operations collect messages and test the highest type at the end.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace Zelk::Core {

// One node of a tree of findings. Composite operations collect messages below a root
// instead of failing on the first problem; callers test the highest type at the end.
class Msg
{
public:
    // Ordered by severity; comparisons are plain integer comparisons.
    enum Type : qint32 {
        Info = 0,
        Notice = 1,
        Important = 2,
        Warning = 3,
        Error = 4,
    };

    using Ptr = QSharedPointer<Msg>;
    using ConstPtr = QSharedPointer<const Msg>;
    using Visitor = std::function<bool(const ConstPtr&)>;

    Msg() = default;
    explicit Msg(QString text, Type type = Info);

    QSharedPointer<Msg> addChild(const QString& text, Type type = Info);

    Type getMaxType() const;
    QStringList toStringList(int indentWidth) const;
    QString toString(int indentWidth) const;
    // SHA-1 of the tree's texts in depth-first order; empty when there is no text.
    QByteArray getHash() const;
    void getAllChildren(QList<QSharedPointer<Msg>>& list) const;

    // Depth-first walk; a false answer skips the children of that message.
    static void visit(const ConstPtr& message, const Visitor& function);

    QString text;
    Type type = Info;
    QList<QSharedPointer<Msg>> children;

private:
    void appendLines(QStringList& lines, int depth, int indentWidth) const;
};

// Process-wide parking place for messages, usable from any thread.
class MsgList
{
public:
    static MsgList& instance();

    void add(const QSharedPointer<Msg>& message);
    void addAll(const QList<QSharedPointer<Msg>>& messages);
    void clear();
    void getAll(QList<QSharedPointer<Msg>>& list) const;
    bool hasMessages() const;

private:
    MsgList() = default;

    mutable QMutex m_mutex;
    QList<QSharedPointer<Msg>> m_messages;
};

} // namespace Zelk::Core
