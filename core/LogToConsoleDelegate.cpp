/*
 * Writes log messages to a stream and folds runs of identical lines into one notice. A message is
 * formatted first, then accept decides whether it is printed, and output builds the text.
 */
#include "core/LogToConsoleDelegate.h"

#include <iostream>

namespace Zelk::Core::Log {

// For lines A, A, A, B the first A is printed, two are held back, and B is accepted with a notice
// count of 2. At maxSuppressed the same line is let through again, with its notice.
bool LogToConsoleDelegate::RepeatState::accept(const QString& line)
{
    if (line == m_lastLine && m_repeatCount < maxSuppressed) {
        m_notice = false;
        m_noticeCount = 0;
        ++m_repeatCount;
        return false;
    }
    m_lastLine = line;
    m_notice = m_repeatCount != 0;
    m_noticeCount = m_repeatCount;
    m_repeatCount = 0;
    return true;
}

QString LogToConsoleDelegate::RepeatState::output()
{
    m_buffer.clear();
    if (m_notice)
        m_buffer = QStringLiteral("   ... (repeated %1 more times)\n").arg(m_noticeCount);
    m_buffer += m_lastLine;
    return m_buffer;
}

LogToConsoleDelegate::LogToConsoleDelegate()
    : m_out(std::cout)
{
}

LogToConsoleDelegate::LogToConsoleDelegate(std::ostream& out)
    : m_out(out)
{
}

QString LogToConsoleDelegate::formatLine(int level, const QString& channel, const QString& text)
{
    QString tag;
    switch (level) {
    case Info: tag = QStringLiteral("[INFO]"); break;
    case Warning: tag = QStringLiteral("[WARNING]"); break;
    case Error: tag = QStringLiteral("[ERROR]"); break;
    default: break;
    }
    // Both arguments go in at once, so a "%1" inside the channel or text stays as it is.
    return tag + QStringLiteral("[%1]%2\n").arg(channel, text);
}

void LogToConsoleDelegate::message(int level, const QString& channel, const QString& text)
{
    if (!m_repeat.accept(formatLine(level, channel, text)))
        return;
    m_out << m_repeat.output().toStdString();
    m_out.flush();
}

} // namespace Zelk::Core::Log
