#include "core/log/LogToConsoleDelegate.h"


namespace Zelk::Core::Log {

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

namespace {

// Where a message goes on after a LineBreak: its further lines are indented, so no line of
// a message reads as a line of the log.
constexpr QLatin1String continuation("\n    ");

// The text with its control characters but the tab written as escapes ("\n", "\x1b"): a name
// that holds a line end stays on its line, and no text forges a line of the log. A LineBreak
// (and the blanks after it) starts a continuation line.
void appendEscaped(QString& line, const QString& text)
{
    // Plain characters go over a run at a time.
    qsizetype plainFrom = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t code = text[at].unicode();
        if (code != Log::LineBreak && ((code >= 0x20 && code != 0x7F) || code == u'\t'))
            continue;
        line.append(QStringView(text).sliced(plainFrom, at - plainFrom));
        if (code == Log::LineBreak) {
            line.append(continuation);
            while (at + 1 < text.size() && text[at + 1] == QLatin1Char(' '))
                ++at;
        } else if (code == u'\n') {
            line.append(QLatin1String("\\n"));
        } else {
            static const char digits[] = "0123456789abcdef";
            line.append(QLatin1String("\\x")).append(QLatin1Char(digits[code >> 4])).append(QLatin1Char(digits[code & 0xF]));
        }
        plainFrom = at + 1;
    }
    line.append(QStringView(text).sliced(plainFrom));
}

} // namespace

LogToConsoleDelegate::LogToConsoleDelegate(std::FILE* out, bool showsDebug)
    : m_out(out),
      m_showsDebug(showsDebug)
{
}

QString LogToConsoleDelegate::formatLine(int level, const QString& channel, const QString& text)
{
    QLatin1String tag;
    switch (level) {
    case Debug: tag = QLatin1String("[DEBUG]"); break;
    case Info: tag = QLatin1String("[INFO]"); break;
    case Warning: tag = QLatin1String("[WARNING]"); break;
    case Error: tag = QLatin1String("[ERROR]"); break;
    default: break;
    }
    // Appended in one buffer: a line is made for every message, so no pattern is parsed.
    QString line;
    line.reserve(tag.size() + channel.size() + text.size() + 3);
    line.append(tag).append(QLatin1Char('['));
    appendEscaped(line, channel);
    line.append(QLatin1Char(']'));
    appendEscaped(line, text);
    line.append(QLatin1Char('\n'));
    return line;
}

void LogToConsoleDelegate::message(int level, const QString& channel, const QString& text)
{
    if (level == Debug && !m_showsDebug)
        return;
    if (!m_repeat.accept(formatLine(level, channel, text)))
        return;
    const QByteArray bytes = m_repeat.output().toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

} // namespace Zelk::Core::Log
