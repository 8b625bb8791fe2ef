/*
 * Tests the log from both ends: the text a console delegate writes, and the messages delegates
 * receive when code logs through a channel, with a location, from Qt, on a held thread or as a
 * message tree. The console tests feed their own delegate over a memory stream; the delivery tests
 * put recorders on LogMgr's shared list and compare what arrives. That list and the Qt mask
 * outlast a test, so a test that changes them has to put them back.
 */
#include "core/log/HeldLog.h"
#include "core/log/Log.h"
#include "core/log/LogToConsoleDelegate.h"
#include "core/messages/Msg.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <QMessageLogContext>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Zelk::Core;
using namespace Zelk::Core::Log;
using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

namespace {

struct ConsoleCall
{
    int level;
    const char* channel;
    const char* text;
};

// Sends the calls in order through one new delegate, so no repeat count carries over from an
// earlier use.
std::string consoleOutput(const std::vector<ConsoleCall>& calls, bool showsDebug = false)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    // bytes and size are valid only after a flush or close, hence the reading after fclose; the
    // buffer must then be freed here.
    std::FILE* out = open_memstream(&bytes, &size);
    if (!out)
        return "(no memory stream)";
    {
        LogToConsoleDelegate console(out, showsDebug);
        for (const auto& call : calls)
            console.message(call.level, QString::fromUtf8(call.channel), QString::fromUtf8(call.text));
    }
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

} // namespace

// A level without a tag, 3 or -2 here, prints the channel alone. Percent signs are plain text:
// channel %2 with text %1 comes out unchanged.
TEST(LogConsole, FormatsOneTaggedLinePerMessage)
{
    struct Case
    {
        ConsoleCall call;
        std::string expected;
    };
    // Tab passes through, while other control characters are spelt out. After U+2028 a
    // continuation line gets four spaces, whether the text had three there or none.
    const std::vector<Case> cases = {
        {{Info, "Vornik", "Instance Execute"}, "[INFO][Vornik]Instance Execute\n"},
        {{Warning, "IRay/Evaluation", "w"}, "[WARNING][IRay/Evaluation]w\n"},
        {{Error, "MDLE Exporter", "e"}, "[ERROR][MDLE Exporter]e\n"},
        {{3, "Vornik", "untagged"}, "[Vornik]untagged\n"},
        {{-2, "App", "%1 stays"}, "[App]%1 stays\n"},
        {{Info, "App", "Caf\xc3\xa9"}, "[INFO][App]Caf\xc3\xa9\n"},
        {{Info, "%2", "%1"}, "[INFO][%2]%1\n"},
        {{Error, "App", ""}, "[ERROR][App]\n"},
        // A name that holds control characters cannot forge a line.
        {{Info, "App", "Output Dir: x\n[INFO][App]Output written"},
         "[INFO][App]Output Dir: x\\n[INFO][App]Output written\n"},
        {{Info, "App", "a\tb\x1b[2Jc\x7f\r"}, "[INFO][App]a\tb\\x1b[2Jc\\x7f\\x0d\n"},
        // The program's own line breaks start indented continuation lines; a line end in the
        // outside text put into them stays escaped.
        {{Warning, "Cooker", "Cycle:\u2028   In Graph: a\n[INFO][App]b\u2028Node: 3 [2]"},
         "[WARNING][Cooker]Cycle:\n    In Graph: a\\n[INFO][App]b\n    Node: 3 [2]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(consoleOutput({c.call}), c.expected) << c.call.text;
}

// Debug lines (a run's teardown) reach the console only when it is asked to show them.
TEST(LogConsole, PrintsDebugLinesOnlyWhenAsked)
{
    const std::vector<ConsoleCall> calls = {{Info, "App", "Output written"}, {Debug, "Vornik", "Main End"}};
    EXPECT_EQ(consoleOutput(calls), "[INFO][App]Output written\n");
    EXPECT_EQ(consoleOutput(calls, true), "[INFO][App]Output written\n[DEBUG][Vornik]Main End\n");
}

// A repeat is a line equal to the one just before it. Repeats are counted instead of printed, and
// a different line brings the count out: A, A, A, B prints A, a notice for 2, then B.
TEST(LogConsole, CollapsesRunsOfIdenticalLines)
{
    const ConsoleCall a{Info, "App", "A"};
    const ConsoleCall b{Info, "App", "B"};
    const std::string lineA = "[INFO][App]A\n";
    const std::string lineB = "[INFO][App]B\n";

    EXPECT_EQ(consoleOutput({a, a, a, b}), lineA + "   ... (repeated 2 more times)\n" + lineB);
    EXPECT_EQ(consoleOutput({a, b, a}), lineA + lineB + lineA);
    // A count still pending at the end is never printed.
    EXPECT_EQ(consoleOutput({a, a, a}), lineA);
    // Level is part of the line: same text at another level is a different line.
    EXPECT_EQ(consoleOutput({a, {Warning, "App", "A"}}), lineA + "[WARNING][App]A\n");
    // The notice belongs only in front of the next printed line.
    EXPECT_EQ(consoleOutput({a, a, b, b, a}),
              lineA + "   ... (repeated 1 more times)\n" + lineB + "   ... (repeated 1 more times)\n" + lineA);
}

// Of 101 equal calls one is printed and 100 are held back; the 102nd finds the count full, so the
// notice and the line are printed again.
TEST(LogConsole, PrintsAgainAfterHundredSuppressedCopies)
{
    const ConsoleCall a{Info, "App", "A"};
    const std::string lineA = "[INFO][App]A\n";
    const std::string notice100 = "   ... (repeated 100 more times)\n";

    EXPECT_EQ(consoleOutput(std::vector<ConsoleCall>(101, a)), lineA);
    EXPECT_EQ(consoleOutput(std::vector<ConsoleCall>(102, a)), lineA + notice100 + lineA);
    // Counting starts over after the reprint.
    auto calls = std::vector<ConsoleCall>(104, a);
    // Of the 104 calls the first prints, 100 are held back, the 102nd reprints and two stay
    // pending, which B brings out.
    calls.push_back({Info, "App", "B"});
    EXPECT_EQ(consoleOutput(calls), lineA + notice100 + lineA + "   ... (repeated 2 more times)\n[INFO][App]B\n");
}

// Supplies the channel whose name the expected records carry. It does not clear the delegate list,
// so each test looks after its own delegates.
class LogDelivery : public ::testing::Test
{
protected:
    ChannelLogger channel{"LogTest"};
};

TEST_F(LogDelivery, ChannelCallsCarryLevelAndChannel)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);
    channel.info("i");
    channel.warning("w");
    channel.error("e");
    channel.log(7, "seven");
    LeveledChannel{&channel, Warning}("leveled");

    const QList<LoggedMessage> expected = {
        {Info, "LogTest", "i"}, {Warning, "LogTest", "w"}, {Error, "LogTest", "e"},
        {7, "LogTest", "seven"}, {Warning, "LogTest", "leveled"},
    };
    EXPECT_EQ(recorder->messages, expected);
}

// The first delegate logs again while it handles M. That message has to wait until the second
// delegate has M too, so both record the same order. Delivered at once, it would re-enter the
// first delegate and raise depth to 2.
TEST_F(LogDelivery, DelegateLoggingIsDeliveredAfterCurrentMessageReachesEveryone)
{
    auto first = QSharedPointer<LogRecorder>::create();
    auto second = QSharedPointer<LogRecorder>::create();
    int depth = 0;
    int maxDepth = 0;
    first->onMessage = [&](const LoggedMessage& m) {
        maxDepth = std::max(maxDepth, ++depth);
        if (m.text == "M")
            channel.info("from delegate");
        --depth;
    };
    ScopedPushLogDelegate pushFirst(first);
    ScopedPushLogDelegate pushSecond(second);

    channel.info("M");
    channel.info("N");

    const QStringList expected = {"M", "from delegate", "N"};
    EXPECT_EQ(first->texts(), expected);
    EXPECT_EQ(second->texts(), expected);
    EXPECT_EQ(maxDepth, 1) << "a delegate must never be re-entered";
}

// The list keeps duplicates: two adds mean two copies of a message, yet one remove takes out both
// entries.
TEST_F(LogDelivery, DelegateAddedTwiceGetsTwoCopiesAndIsRemovedEntirely)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    LogMgr::addDelegate(recorder);
    LogMgr::addDelegate(recorder);
    channel.info("twice");
    LogMgr::removeDelegate(recorder);
    channel.info("gone");
    EXPECT_EQ(recorder->texts(), QStringList({"twice", "twice"}));
}

// Changes the list from inside a delivery. Whether the late delegate also gets the message that
// adds or removes it is left open; only the messages after each change are checked.
TEST_F(LogDelivery, DelegatesMayChangeTheListDuringDelivery)
{
    auto late = QSharedPointer<LogRecorder>::create();
    auto adder = QSharedPointer<LogRecorder>::create();
    adder->onMessage = [&](const LoggedMessage& m) {
        if (m.text == "add")
            LogMgr::addDelegate(late);
        if (m.text == "remove")
            LogMgr::removeDelegate(late);
    };
    ScopedPushLogDelegate guard(adder);
    channel.info("add");
    channel.info("seen");
    channel.info("remove");
    channel.info("unseen");
    // Normally a second removal; it keeps the delegate off the list for later tests should the one
    // in the handler not have happened.
    LogMgr::removeDelegate(late);
    EXPECT_FALSE(late->texts().contains("unseen"));
    EXPECT_TRUE(late->texts().contains("seen"));
}

// The exception travels out through channel.info to the code that logged, and the delegate behind
// the thrower never gets that message. The delivery cut short must not block the next one.
TEST_F(LogDelivery, ThrowingDelegateLeavesLogUsable)
{
    auto thrower = QSharedPointer<LogRecorder>::create();
    thrower->onMessage = [](const LoggedMessage& m) {
        if (m.text == "boom")
            throw std::runtime_error("delegate failed");
    };
    auto after = QSharedPointer<LogRecorder>::create();
    {
        ScopedPushLogDelegate pushThrower(thrower);
        ScopedPushLogDelegate pushAfter(after);
        EXPECT_THROW(channel.info("boom"), std::runtime_error);
        channel.info("next");
    }
    EXPECT_EQ(after->texts(), QStringList({"next"}));
}

TEST_F(LogDelivery, ConcurrentLoggingNeverOverlapsInADelegate)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto recorder = QSharedPointer<LogRecorder>::create();
    recorder->onMessage = [&](const LoggedMessage&) {
        // fetch_add returns the old value, so anything but 0 means another thread is already
        // inside. The yield gives such an overlap more time to show.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    ScopedPushLogDelegate guard(recorder);

    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                channel.info(QString::number(t));
        });
    }
    for (auto& worker : workers)
        worker.join();

    EXPECT_FALSE(overlapped);
    EXPECT_EQ(recorder->messages.size(), threads * perThread);
}

// Lines logged while the worker's Scope lives are kept in the HeldLog and come out, in order,
// where deliver() is called. The worker ends before "main before" is logged, yet its lines follow
// it. The second deliver() has nothing left to pass on.
TEST_F(LogDelivery, HeldThreadLogsInItsPlaceWhenDelivered)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);
    HeldLog held;
    std::thread worker([&] {
        const HeldLog::Scope scope(held);
        channel.warning("held 1");
        LogMgr::logWithLocation(Error, QStringLiteral("held 2"), "w.cpp", 3);
    });
    worker.join();
    channel.info("main before");
    // Only the scope's thread is held, and only while the scope lives.
    std::thread([&] { channel.info("other thread"); }).join();
    held.deliver();
    held.deliver();
    channel.info("main after");

    const QList<LoggedMessage> expected = {
        {Info, "LogTest", "main before"},   {Info, "LogTest", "other thread"},
        {Warning, "LogTest", "held 1"},     {Error, "Default", "w.cpp(3): held 2"},
        {Info, "LogTest", "main after"},
    };
    EXPECT_EQ(recorder->messages, expected);
}

// What a dying process writes of a held log: the lines not delivered yet, as the console
// prints them, also those kept after an earlier delivery.
TEST_F(LogDelivery, HeldLogWritesOnlyItsUndeliveredLinesInConsoleForm)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);
    // Returns what is written into a pipe. The write end must be closed before the read loop, or
    // read would wait for more instead of returning 0. Nothing is read until all is written, so
    // the text has to fit in the pipe's buffer, as these short lines do.
    const auto written = [](const HeldLog& held) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        held.writeUndelivered(ends[1]);
        ::close(ends[1]);
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        ::close(ends[0]);
        return text;
    };
    HeldLog held;
    EXPECT_EQ(written(held), "");
    const auto logHeld = [&](const std::function<void()>& logging) {
        std::thread([&] {
            const HeldLog::Scope scope(held);
            logging();
        }).join();
    };
    logHeld([&] {
        channel.info("first");
        channel.error("Caf\xc3\xa9");
    });
    EXPECT_EQ(written(held), "[INFO][LogTest]first\n[ERROR][LogTest]Caf\xc3\xa9\n");
    // Writing did not use the lines up: deliver() still passes both to the recorder, and only then
    // is nothing left to write.
    held.deliver();
    EXPECT_EQ(written(held), "");
    logHeld([&] { channel.warning("later"); });
    EXPECT_EQ(written(held), "[WARNING][LogTest]later\n");
    held.deliver();
    EXPECT_EQ(recorder->texts(), QStringList({"first", "Caf\u00e9", "later"}));
}

TEST_F(LogDelivery, LocatedMessagesGoToDefaultChannel)
{
    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);
    LogMgr::logWithLocation(Warning, QStringLiteral("text"), "src/a.cpp", 12);
    // A null text and a null file name both count as empty, which leaves just the line number and
    // the separator.
    LogMgr::logWithLocation(Info, static_cast<const char*>(nullptr), nullptr, 0);
    const QList<LoggedMessage> expected = {
        {Warning, "Default", "src/a.cpp(12): text"},
        {Info, "Default", "(0): "},
    };
    EXPECT_EQ(recorder->messages, expected);
}

// Calls the handler function directly, so a fatal message can be tried without Qt ending the
// process. Critical and fatal both arrive as Error.
TEST_F(LogDelivery, QtMessagesAreRoutedByTypeAndMask)
{
    LogMgr::init();
    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);

    struct Case
    {
        QtMsgType type;
        bool forwarded;
        int level;
    };
    const Case cases[] = {
        {QtDebugMsg, false, Info},   {QtWarningMsg, true, Warning}, {QtCriticalMsg, true, Error},
        {QtFatalMsg, true, Error},   {QtInfoMsg, true, Info},
    };
    const QMessageLogContext context("file.cpp", 42, "f", "default");
    for (const auto& c : cases) {
        recorder->messages.clear();
        LogMgr::handleQtMessage(c.type, context, QStringLiteral("qt"));
        if (!c.forwarded) {
            EXPECT_TRUE(recorder->messages.isEmpty()) << c.type;
            continue;
        }
        ASSERT_EQ(recorder->messages.size(), 1) << c.type;
        EXPECT_EQ(recorder->messages[0], (LoggedMessage{c.level, "Default", "file.cpp(42): qt"})) << c.type;
    }

    // The real handler path: a warning without context has an empty file and line 0.
    recorder->messages.clear();
    LogMgr::handleQtMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("bare"));
    qWarning("through Qt");
    ASSERT_EQ(recorder->messages.size(), 2);
    EXPECT_EQ(recorder->messages[0], (LoggedMessage{Warning, "Default", "(0): bare"}));
    // Whether qWarning carries a file and line depends on how the program is built, so only the
    // end of the text is compared.
    EXPECT_TRUE(recorder->messages[1].text.endsWith("): through Qt"));
    EXPECT_EQ(recorder->messages[1].level, Warning);

    recorder->messages.clear();
    // The mask has one bit for each Qt message type, 1 shifted left by the type's value, so 1
    // admits only QtDebugMsg, which is 0.
    LogMgr::setQtMessageMask(1);
    LogMgr::handleQtMessage(QtDebugMsg, context, QStringLiteral("debug on"));
    LogMgr::handleQtMessage(QtWarningMsg, context, QStringLiteral("warning off"));
    // 30 is binary 11110: warning, critical, fatal and info pass and debug does not, the same
    // choice as in the cases above. Later tests rely on it being set again.
    LogMgr::setQtMessageMask(30);
    EXPECT_EQ(recorder->texts(), QStringList({"file.cpp(42): debug on"}));
}

// A message comes before its children, and siblings keep their order. Null children and empty
// texts give no line, but what hangs below an empty text is still logged.
TEST_F(LogDelivery, MessageTreeIsLoggedDepthFirstWithWarningsForTypes3And4UnlessTheErrorEndsTheRun)
{
    Msg root;
    auto heading = root.addChild("heading", Msg::Important);
    heading->addChild("error detail", Msg::Error);
    heading->children.append(nullptr);
    heading->addChild("", Msg::Error)->addChild("below empty", Msg::Notice);
    root.addChild("warning", Msg::Warning);

    auto recorder = QSharedPointer<LogRecorder>::create();
    ScopedPushLogDelegate guard(recorder);
    logMessageTree(channel, root);

    const QList<LoggedMessage> expected = {
        {Info, "LogTest", "heading"},
        {Warning, "LogTest", "error detail"},
        {Info, "LogTest", "below empty"},
        {Warning, "LogTest", "warning"},
    };
    EXPECT_EQ(recorder->messages, expected);

    // A tree whose error ends the run logs it as an error.
    recorder->messages.clear();
    logMessageTree(channel, root, Error);
    // The third argument changes the level of errors only; the warning keeps its own. value()
    // gives a default entry when the index is past the end, so a short list fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(recorder->messages.value(1), (LoggedMessage{Error, "LogTest", "error detail"}));
    EXPECT_EQ(recorder->messages.value(3), (LoggedMessage{Warning, "LogTest", "warning"}));
}
