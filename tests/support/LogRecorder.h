#pragma once
// Records what the log receives, message by message, for the tests.

#include "core/log/Log.h"
#include "tests/support/QtPrint.h"

#include <QList>
#include <QString>

#include <functional>

namespace VornikTest {

struct LoggedMessage
{
    int level;
    QString channel;
    QString text;

    bool operator==(const LoggedMessage&) const = default;

    friend void PrintTo(const LoggedMessage& m, std::ostream* out)
    {
        *out << '{' << m.level << ", " << m.channel.toStdString() << ", " << m.text.toStdString() << '}';
    }
};

// Collects what the log delivers; an optional hook runs inside the delivery.
class LogRecorder : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        messages.append({level, channel, text});
        if (onMessage)
            onMessage(messages.last());
    }

    QStringList texts() const
    {
        QStringList result;
        for (const auto& message : messages)
            result.append(message.text);
        return result;
    }

    QList<LoggedMessage> messages;
    std::function<void(const LoggedMessage&)> onMessage;
};

} // namespace VornikTest
