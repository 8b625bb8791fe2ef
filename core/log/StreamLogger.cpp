#include "core/log/StreamLogger.h"

namespace Zelk {

StreamLogger::StreamLogger(FlushFunction flush)
    : m_flush(std::move(flush))
{
}

StreamLogger::StreamLogger(StreamLogger&& other) noexcept
{
    swap(other);
    m_flush.swap(other.m_flush);
}

StreamLogger& StreamLogger::operator=(StreamLogger&& other) noexcept
{
    swap(other);
    m_flush.swap(other.m_flush);
    return *this;
}

StreamLogger::~StreamLogger()
{
    const std::string text = str();
    if (m_flush && !text.empty())
        m_flush(text);
    str(std::string());
    m_flush = nullptr;
}

void Logger::setSink(Sink sink)
{
    m_sink = std::move(sink);
}

StreamLogger Logger::stream(LogSeverity severity, const std::string& source) const
{
    if (!m_sink)
        return StreamLogger([](const std::string&) {});
    // The stream keeps its own copy of the sink: a later setSink does not reach it.
    return StreamLogger([sink = m_sink, severity, source](const std::string& text) { sink(severity, source, text); });
}

} // namespace Zelk
