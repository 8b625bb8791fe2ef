/*
 * Checks how text streamed into a logger reaches its sink: as one call with severity, source and
 * the joined text, made when the stream holding the text is destroyed. RecordingLogger collects
 * those calls, so a test closes a scope or ends a statement first and compares afterwards. The
 * last test takes the longer way, through a bound logger into a recorder of log messages.
 */
#include "core/log/LoggerBinding.h"
#include "core/log/StreamLogger.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using Zelk::Logger;
using Zelk::StreamLogger;
using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

namespace {

using SinkCall = std::tuple<int, std::string, std::string>;

struct RecordingLogger
{
    // The sink captures this, so the object has to stay where it was built.
    RecordingLogger()
    {
        logger.setSink([this](Logger::LogSeverity severity, const std::string& source, const std::string& text) {
            calls.emplace_back(severity, source, text);
        });
    }

    Logger logger;
    std::vector<SinkCall> calls;
};

} // namespace

TEST(StreamLogger, WholeTextGoesToSinkOnceAtDestruction)
{
    RecordingLogger rec;
    // The temporary stream dies at the semicolon, so the text is delivered before the check. The
    // stream on the next line gets no text and makes no call.
    rec.logger.warning("S") << "x=" << 1;
    { auto silent = rec.logger.info("S"); }
    EXPECT_EQ(rec.calls, (std::vector<SinkCall>{{Logger::Warning, "S", "x=1"}}));
}

TEST(StreamLogger, UnsetSinkDiscardsEverything)
{
    Logger logger;
    EXPECT_NO_THROW(logger.error("S") << "lost");
}

TEST(StreamLogger, OnlyTheStreamHoldingTheTextDelivers)
{
    RecordingLogger rec;
    {
        StreamLogger first = rec.logger.error("S");
        first << "moved text";
        StreamLogger second(std::move(first));
        EXPECT_TRUE(rec.calls.empty());
    }
    EXPECT_EQ(rec.calls, (std::vector<SinkCall>{{Logger::Error, "S", "moved text"}}));

    rec.calls.clear();
    {
        StreamLogger target = rec.logger.info("T");
        target << "old";
        StreamLogger source = rec.logger.warning("S");
        source << "new";
        target = std::move(source);
    }
    // The exchange hands the old text and its flush function to the moved-from stream,
    // which is destroyed first.
    EXPECT_EQ(rec.calls, (std::vector<SinkCall>{{Logger::Info, "T", "old"}, {Logger::Warning, "S", "new"}}));
}

TEST(StreamLogger, StreamKeepsTheSinkOfItsCreation)
{
    RecordingLogger rec;
    {
        auto stream = rec.logger.info("S");
        stream << "early";
        // Dropping the sink while the stream is open must not lose "early": the stream delivers
        // through the sink it got from info().
        rec.logger.setSink({});
    }
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(StreamLogger, BoundLoggerForwardsIntoTheLog)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);
    auto logger = Zelk::Core::Log::createLogger("Engine");
    logger->info("") << "plain";
    logger->warning("/GPU") << "caf\xc3\xa9";
    // The source is appended to the bound name as it stands: "Engine" and "X" give "EngineX", so a
    // separator, as in "/GPU", is up to the caller. Severity 5 arrives as 2.
    logger->stream(static_cast<Logger::LogSeverity>(5), "X") << "five";

    const QList<LoggedMessage> expected = {
        {0, "Engine", "plain"},
        {1, "Engine/GPU", QString::fromUtf8("caf\xc3\xa9")},
        {2, "EngineX", "five"},
    };
    EXPECT_EQ(recorder->messages, expected);
}
