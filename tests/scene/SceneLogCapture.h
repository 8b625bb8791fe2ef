#pragma once
// Records what the log receives during a scene test.

#include "tests/support/LogRecorder.h"

#include <QSharedPointer>

namespace VornikTest {

// Records what the log receives while the capture lives.
class SceneLogCapture
{
public:
    SceneLogCapture() : recorder(QSharedPointer<LogRecorder>::create()), guard(recorder) {}

    // "<level> <channel>: <text>" of every message, in order.
    QStringList lines() const
    {
        QStringList result;
        for (const LoggedMessage& m : recorder->messages)
            result.append(QString("%1 %2: %3").arg(m.level).arg(m.channel, m.text));
        return result;
    }

    QSharedPointer<LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
};

} // namespace VornikTest
