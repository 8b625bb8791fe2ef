#pragma once
// The log delegate that prints one UTF-8 line a message and collapses repeated lines.

#include "core/log/Log.h"

#include <cstdio>

namespace Zelk::Core::Log {

// Writes each message as one UTF-8 line and collapses runs of identical lines.
class LogToConsoleDelegate : public AbstractDelegate
{
public:
    // Remembers the last printed line and counts the identical ones suppressed after it.
    class RepeatState
    {
    public:
        static constexpr int maxSuppressed = 100;

        // True when the line must be printed (then output() holds what to write).
        bool accept(const QString& line);
        QString output();

    private:
        QString m_lastLine;
        int m_repeatCount = 0;
        bool m_notice = false;
        int m_noticeCount = 0;
        QString m_buffer;
    };

    // Writes to standard output unless another stream is given; each line is flushed. C
    // streams rather than std::cout: a program that includes no <iostream> skips the set-up of
    // the eight standard C++ streams and their locales at every start. Debug messages are
    // dropped unless `showsDebug`.
    explicit LogToConsoleDelegate(std::FILE* out = stdout, bool showsDebug = false);

    void message(int level, const QString& channel, const QString& text) override;

    static QString formatLine(int level, const QString& channel, const QString& text);

private:
    std::FILE* m_out;
    bool m_showsDebug;
    RepeatState m_repeat;
};

} // namespace Zelk::Core::Log
