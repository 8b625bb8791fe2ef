#pragma once
// The aggregated findings of one data object: message tree, highest type, tooltip, digest.

#include "core/messages/Msg.h"

#include <QByteArray>
#include <QSharedPointer>

#include <optional>
#include <vector>

namespace Zelk::QLMDataControl::Errors {

// The aggregated findings of one data object: the message tree with its highest type,
// its tooltip lines and its digest, each computed on first request and then kept. A record
// describes one fixed tree: new findings make a new record.
class ErrorData
{
public:
    // Flat lines of a tree: each distinct trimmed text once, in order of first appearance,
    // with " (n times)" when it occurs n > 1 times and the highest type found under any of
    // its occurrences. Texts of only white space give no line.
    class Tooltip
    {
    public:
        explicit Tooltip(const QSharedPointer<const Core::Msg>& message);
        const std::vector<Core::Msg>& lines() const { return mLines; }

    private:
        std::vector<Core::Msg> mLines;
    };

    ErrorData() = default;
    explicit ErrorData(QSharedPointer<Core::Msg> message) : message(std::move(message)) {}

    // 0 for no tree, and for a root with a null text and no children.
    static Core::Msg::Type sGetMaxType(const QSharedPointer<const Core::Msg>& message);

    const QSharedPointer<Core::Msg>& getMessage() const { return message; }
    Core::Msg::Type getMaxType();
    const Tooltip& getTooltip();
    // SHA-1 of the tree's texts; empty for no tree.
    const QByteArray& hash();

private:
    QSharedPointer<Core::Msg> message;
    std::optional<Core::Msg::Type> maxType;
    std::optional<Tooltip> tooltip;
    std::optional<QByteArray> digest;
};

} // namespace Zelk::QLMDataControl::Errors
