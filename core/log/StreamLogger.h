#pragma once
// The narrow-string Logger of the graphics and engine code, and the stream each message is written to.

#include "core/Noncopyable.h"

#include <functional>
#include <sstream>
#include <string>

namespace Zelk {

// A string stream whose whole text goes to its flush function when it is destroyed.
class StreamLogger : public std::stringstream, private noncopyable_::noncopyable
{
public:
    using FlushFunction = std::function<void(const std::string&)>;

    explicit StreamLogger(FlushFunction flush);
    StreamLogger(StreamLogger&& other) noexcept;
    StreamLogger& operator=(StreamLogger&& other) noexcept;
    ~StreamLogger() override;

private:
    FlushFunction m_flush;
};

// Logging interface of the graphics and engine code: narrow strings, no Qt types.
// Without a sink, everything written to its streams is discarded.
class Logger
{
public:
    enum LogSeverity {
        Info = 0,
        Warning = 1,
        Error = 2,
    };

    using Sink = std::function<void(LogSeverity severity, const std::string& source, const std::string& text)>;

    void setSink(Sink sink);

    StreamLogger stream(LogSeverity severity, const std::string& source) const;
    StreamLogger error(const std::string& source) const { return stream(Error, source); }
    StreamLogger warning(const std::string& source) const { return stream(Warning, source); }
    StreamLogger info(const std::string& source) const { return stream(Info, source); }

private:
    Sink m_sink;
};

} // namespace Zelk
