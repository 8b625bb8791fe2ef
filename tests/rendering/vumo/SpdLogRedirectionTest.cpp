/*
 * Checks that spdlog messages reach the application's log through a forwarding sink. The first
 * tests put the sink on a logger of their own and look at level, text and encoding; the later ones
 * work on spdlog's default logger, which the whole process shares. The fixture puts a recorder in
 * place as log delegate for the length of a test, and the tests compare the messages it collected.
 */
#include "rendering/vumo/SpdLogRedirection.h"

#include "core/log/Log.h"
#include "tests/support/LogRecorder.h"

#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

class SpdLogRedirection : public ::testing::Test
{
protected:
    SpdLogRedirection()
        : recorder(new LogRecorder)
        , guard(recorder)
    {
    }

    QSharedPointer<LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
    const Zelk::Core::Log::ChannelLogger channel{"Internal"};
};

struct LevelCase
{
    spdlog::level::level_enum spdlogLevel;
    // Empty means that nothing may be logged. The logger itself lets a message of level off
    // through, as off ranks above trace, so it is the sink that has to drop it.
    std::optional<int> level;
};

TEST_F(SpdLogRedirection, forwardsThePayloadAloneAtTheMappedLevel)
{
    spdlog::logger logger("virel", Zelk::VumoUtils::makeChannelSink(channel));
    // A spdlog logger starts at info and would drop trace and debug before they reach the sink.
    logger.set_level(spdlog::level::trace);
    const LevelCase cases[] = {
        {spdlog::level::trace, 0}, {spdlog::level::debug, 0},    {spdlog::level::info, 0},
        {spdlog::level::warn, 1},  {spdlog::level::err, 2},      {spdlog::level::critical, 2},
        {spdlog::level::off, std::nullopt},
    };
    for (const LevelCase& c : cases) {
        recorder->messages.clear();
        logger.log(c.spdlogLevel, "{} KRXAdapter(s) found:", 3);
        if (c.level)
            EXPECT_EQ(recorder->messages,
                      QList<LoggedMessage>({{*c.level, QStringLiteral("Internal"), QStringLiteral("3 KRXAdapter(s) found:")}}))
                << "spdlog level " << c.spdlogLevel;
        else
            EXPECT_TRUE(recorder->messages.isEmpty()) << "spdlog level " << c.spdlogLevel;
    }
    // Values outside spdlog's names are information too.
    EXPECT_EQ(Zelk::VumoUtils::logLevelOfSpdLevel(42), std::optional<int>(0));
}

TEST_F(SpdLogRedirection, readsPayloadBytesAsLatin1)
{
    spdlog::logger logger("virel", Zelk::VumoUtils::makeChannelSink(channel));
    // "é" in UTF-8 is two bytes; read as Latin-1 they stay two characters.
    logger.warn("Driver info: caf\xc3\xa9 \xff");
    ASSERT_EQ(recorder->messages.size(), 1);
    // Each byte becomes one character: c3 and a9 turn into U+00C3 and U+00A9, and ff, which is not
    // valid UTF-8, into U+00FF.
    EXPECT_EQ(recorder->messages[0].text, QString::fromUtf8("Driver info: caf\xc3\x83\xc2\xa9 \xc3\xbf"));
}

TEST_F(SpdLogRedirection, withoutDefaultLoggerOnlyWarns)
{
    // Held here so the logger outlives its removal; it is put back before the check, so a failure
    // still leaves later tests with a default logger.
    const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    spdlog::set_default_logger(nullptr);
    Zelk::VumoUtils::redirectDefaultSpdLogger();
    spdlog::set_default_logger(previous);
    EXPECT_EQ(recorder->messages, QList<LoggedMessage>({{1, QStringLiteral("Internal"),
                                                         QStringLiteral("Default Spd logger not found.")}}));
}

TEST_F(SpdLogRedirection, defaultLoggerReachesTheLogOnlyAndOnce)
{
    Zelk::VumoUtils::silenceDefaultSpdLogger();
    Zelk::VumoUtils::redirectDefaultSpdLogger();
    // A second redirection, of whatever logger, adds nothing.
    Zelk::VumoUtils::redirectDefaultSpdLogger();
    // Made without sinks, so a sink found afterwards could have come from the redirection alone.
    spdlog::logger other("other");
    Zelk::VumoUtils::redirectSpdLogger(other, channel);
    EXPECT_TRUE(other.sinks().empty());
    // Silencing keeps the forwarding sink: spdlog's console sink is gone, ours stays.
    Zelk::VumoUtils::silenceDefaultSpdLogger();
    EXPECT_EQ(spdlog::default_logger()->sinks().size(), 1u);

    spdlog::error("Missing required IKRXRenderBackend implementation.");
    EXPECT_EQ(recorder->messages,
              QList<LoggedMessage>({{2, QStringLiteral("Internal"),
                                     QStringLiteral("Missing required IKRXRenderBackend implementation.")}}));
}

} // namespace
