// With standard error on a terminal the program shows its progress there on one line, erased
// at the end; its log and its files are those of a run whose standard error is a pipe, and a
// pipe gets no progress at all.

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Reads what reached the terminal side while the program runs, so that it never blocks on a
// full terminal.
std::string readWhileRunning(QProcess& process, int master)
{
    std::string bytes;
    const auto drain = [&] {
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0)
                return;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
    };
    for (int waited = 0; !process.waitForFinished(50) && waited < 2400; ++waited)
        drain();
    drain();
    return bytes;
}

QStringList exportArguments(const VornikSandbox& sandbox)
{
    const QString example =
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm"));
    return {QStringLiteral("qlm-graph-export-mdle"), example, QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic"),
            QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))};
}

// What reached the terminal as a list of the line's drawings ("[ 42%] text") and erasings ("").
QStringList lineEvents(const QString& shown)
{
    static const QRegularExpression event(QStringLiteral("\r(\\[[ 0-9]{3}%\\] [^\r\n\x1b]+)?\x1b\\[K"));
    QStringList events;
    for (auto match = event.globalMatch(shown); match.hasNext();)
        events << match.next().captured(1);
    return events;
}

// The log with the sandbox's own folder written as "SANDBOX".
QString logOf(const QString& out, const VornikSandbox& sandbox)
{
    return QString(out).replace(sandbox.path(QString()), QStringLiteral("SANDBOX/"));
}

// A run of the program with standard error on a terminal 120 columns wide.
struct TerminalRun
{
    int exitCode = -1;
    // What reached the terminal.
    QString shown;
    // Standard output, the sandbox's folder written as "SANDBOX".
    QString log;
};

TerminalRun runOnTerminal(const VornikSandbox& sandbox, const QStringList& arguments)
{
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return run;
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    const winsize size{0, 120, 0, 0};
    if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &size) != 0) {
        ::close(master);
        return run;
    }
    const std::unique_ptr<QProcess> process =
        sandbox.start(arguments, QString(), [terminal] { ::dup2(terminal, STDERR_FILENO); });
    run.shown = QString::fromStdString(readWhileRunning(*process, master));
    ::close(terminal);
    ::close(master);
    if (process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    run.log = logOf(QString::fromUtf8(process->readAllStandardOutput()), sandbox);
    return run;
}

// The percentages of the drawings of a step's line, in the order drawn.
QList<int> percentagesOf(const QStringList& events, const QString& step)
{
    QList<int> percentages;
    for (const QString& event : events)
        if (event.contains(step))
            percentages << event.mid(1, 3).trimmed().toInt();
    return percentages;
}

TEST(TerminalProgress, OneLineOnATerminalNothingInAPipe)
{
    const VornikSandbox onTerminal;
    const TerminalRun run = runOnTerminal(onTerminal, exportArguments(onTerminal));
    ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();
    const QString& log = run.log;
    const std::string shown = run.shown.toStdString();

    const QString& text = run.shown;
    static const QRegularExpression line(QStringLiteral("\r\\[[ 0-9]{3}%\\] [^\r\n\x1b]+\x1b\\[K"));
    EXPECT_TRUE(text.contains(line)) << shown;
    const qsizetype lastLine = text.lastIndexOf(line);
    EXPECT_GT(text.indexOf(QStringLiteral("\r\x1b[K"), lastLine + 1), lastLine) << "the line is erased at the end: " << shown;

    // Every step of the export shows, in order.
    const QStringList events = lineEvents(text);
    const QStringList steps{QStringLiteral("Cooking..."), QStringLiteral("Linking..."), QStringLiteral("Rendering outputs..."),
                            QStringLiteral("Generating Material Definition for ceramic..."),
                            QStringLiteral("Writing MDLE for ceramic to ")};
    qsizetype at = 0;
    for (const QString& step : steps) {
        while (at < events.size() && !events[at].contains(step))
            ++at;
        EXPECT_LT(at, events.size()) << step.toStdString() << " is shown after the steps before it: " << shown;
    }
    // The line makes way for the log line that the save ends with, and comes back after it.
    bool cameBack = false;
    for (qsizetype i = 1; i + 1 < events.size(); ++i)
        cameBack = cameBack || (events[i].isEmpty() && events[i - 1].contains(QStringLiteral("Writing MDLE"))
                                && events[i + 1] == events[i - 1]);
    EXPECT_TRUE(cameBack) << shown;
    // While the render runs, a log line erases the line only to draw it again at once.
    const auto rendering = [](const QString& event) { return event.contains(QStringLiteral("Rendering outputs...")); };
    const auto renderStart = std::find_if(events.begin(), events.end(), rendering);
    const auto renderEnd = std::find_if(events.rbegin(), events.rend(), rendering).base();
    ASSERT_LT(renderStart, renderEnd);
    for (auto event = renderStart; event < renderEnd; ++event) {
        if (event->isEmpty()) {
            EXPECT_TRUE(rendering(*(event + 1))) << "blank during the render: " << shown;
        }
    }

    const VornikSandbox inPipe;
    const RunResult piped = inPipe.run(exportArguments(inPipe));
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_FALSE(piped.err.contains(QStringLiteral("\x1b[K"))) << piped.err.toStdString();
    EXPECT_EQ(logOf(piped.out, inPipe), log);
    QFile first(onTerminal.path(QStringLiteral("out/ceramic_ceramic.mdle")));
    QFile second(inPipe.path(QStringLiteral("out/ceramic_ceramic.mdle")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll() == second.readAll());
}

// A render of few large outputs moves the line as the rows of its nodes are rendered, not only
// when an output completes: the ceramic's glaze at 8192 x 8192, two outputs. The line shows a change
// at most every 250 ms, so the render must last long enough for a node to finish after the
// first of them (about two thirds of a second here, longer on fewer cores).
TEST(TerminalProgress, theRenderStepMovesWithTheWorkDone)
{
    const VornikSandbox sandbox;
    QFile example(QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray package = example.readAll();
    ASSERT_TRUE(package.contains("<constantValueInt2 v=\"8 8\"/>"));
    package.replace("<constantValueInt2 v=\"8 8\"/>", "<constantValueInt2 v=\"13 13\"/>");
    QFile large(sandbox.path(QStringLiteral("ceramic.qlm")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.write(package) == package.size());
    large.close();

    const TerminalRun run = runOnTerminal(sandbox, {QStringLiteral("qlm-graph-export-mdle"), large.fileName(), QStringLiteral("--qlm-graph-url"),
                                                    QStringLiteral("ceramic"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();
    const QList<int> percentages = percentagesOf(lineEvents(run.shown), QStringLiteral("Rendering outputs..."));
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << run.shown.toStdString();
    EXPECT_TRUE(std::any_of(percentages.begin(), percentages.end(), [](int percent) { return percent > 0 && percent < 100; }))
        << run.shown.toStdString();
}

// The figures of a step's drawings strictly between the first and 100 %.
QList<int> figuresWithin(const QList<int>& percentages)
{
    QList<int> within;
    for (int percent : percentages)
        if (percent > percentages.front() && percent < 100 && !within.contains(percent))
            within << percent;
    return within;
}

// The long step moves inside itself: the writing of the one texture of the tint example at
// 8192 x 8192, its rows as they are encoded.
TEST(TerminalProgress, theFigureMovesWhileOneTextureIsWritten)
{
    const VornikSandbox sandbox;
    QByteArray package = VornikTest::fileBytes(
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/tint.qlm")));
    ASSERT_TRUE(package.contains("<constantValueInt2 v=\"4 4\"/>"));
    package.replace("<constantValueInt2 v=\"4 4\"/>", "<constantValueInt2 v=\"13 13\"/>");
    QFile large(sandbox.path(QStringLiteral("tint.qlm")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.write(package) == package.size());
    large.close();
    const struct
    {
        QString action;
        QString step;
    } runs[] = {
        {QStringLiteral("qlm-graph-export-mdle"), QStringLiteral("Writing MDLE for painted to ")},
    };
    for (const auto& run : runs) {
        const TerminalRun shown = runOnTerminal(sandbox, {run.action, large.fileName(), QStringLiteral("--qlm-graph-url"), QStringLiteral("painted"),
                                                          QStringLiteral("--od"), sandbox.path(QStringLiteral("out-") + run.action)});
        ASSERT_EQ(shown.exitCode, 0) << shown.log.toStdString();
        const QList<int> percentages = percentagesOf(lineEvents(shown.shown), run.step);
        EXPECT_GE(figuresWithin(percentages).size(), 2) << run.step.toStdString() << " moves inside itself\n"
                                                        << shown.shown.toStdString();
    }
}

// The ceramic example at 4096 x 4096 in the sandbox, long enough for each step to show.
QString largeCeramic(const VornikSandbox& sandbox)
{
    QByteArray package = VornikTest::fileBytes(
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm")));
    if (!package.contains("<constantValueInt2 v=\"8 8\"/>"))
        return QString();
    package.replace("<constantValueInt2 v=\"8 8\"/>", "<constantValueInt2 v=\"12 12\"/>");
    QFile large(sandbox.path(QStringLiteral("ceramic.qlm")));
    if (!large.open(QIODevice::WriteOnly) || large.write(package) != package.size())
        return QString();
    return large.fileName();
}

// One figure for the whole run: it never falls, each step starts above where the one before
// it started, and the run ends at 100 %, for the exports and for a distil, whose baking and
// saving show as steps of their own, and so does the compile between its render and its bake.
// The step that writes the files, which encodes the textures one after another (and for a
// distil bakes the maps band by band as it writes them), moves while it works.
TEST(TerminalProgress, oneFigureRisesThroughEveryStepToTheEnd)
{
    const VornikSandbox sandbox;
    const QString package = largeCeramic(sandbox);
    ASSERT_FALSE(package.isEmpty());
    const QStringList ofGraph{QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic")};
    const struct
    {
        QString action;
        QStringList options;
        QStringList steps;
        // The step whose figure rises between its start and its end; empty for none.
        QString moving;
        // The highest figure that step may start at: a step where most of the run's time goes
        // takes most of the figure.
        int movingFrom = 100;
    } runs[] = {
        {QStringLiteral("qlm-graph-export-mdle"),
         ofGraph,
         {QStringLiteral("Cooking..."), QStringLiteral("Linking..."), QStringLiteral("Rendering outputs..."),
          QStringLiteral("Generating Material Definition for ceramic..."),
          QStringLiteral("Writing MDLE for ceramic to ")},
         QStringLiteral("Writing MDLE for ceramic to ")},
        {QStringLiteral("qlm-pkg-export"),
         {},
         {QStringLiteral("Compute MDL data to export..."), QStringLiteral("Generate MDL Module to export..."),
          QStringLiteral("Save MDL Module...")},
         QStringLiteral("Save MDL Module...")},
        {QStringLiteral("qlm-graph-export-preset"),
         ofGraph,
         {QStringLiteral("Cooking..."), QStringLiteral("Linking..."), QStringLiteral("Rendering outputs..."),
          QStringLiteral("Saving preset module...")},
         QStringLiteral("Saving preset module...")},
        // Maps of 2048 x 2048, so that their save outlasts a drawing of the line.
        {QStringLiteral("qlm-graph-distill"),
         ofGraph + QStringList{QStringLiteral("--size"), QStringLiteral("2048")},
         {QStringLiteral("Cooking..."), QStringLiteral("Linking..."), QStringLiteral("Rendering outputs..."),
          QStringLiteral("Compiling material..."), QStringLiteral("Baking maps..."), QStringLiteral("Saving maps...")},
         QStringLiteral("Saving maps..."),
         80},
    };
    for (const auto& run : runs) {
        const TerminalRun shown = runOnTerminal(sandbox, QStringList{run.action, package} + run.options +
                                                             QStringList{QStringLiteral("--od"), sandbox.path(QStringLiteral("out-") + run.action)});
        ASSERT_EQ(shown.exitCode, 0) << shown.log.toStdString();
        QList<int> figures;
        QList<int> stepStarts;
        qsizetype step = -1;
        for (const QString& event : lineEvents(shown.shown)) {
            if (event.isEmpty())
                continue;
            figures << event.mid(1, 3).trimmed().toInt();
            // The steps show in order, each with the figure at which it starts.
            if (step + 1 < run.steps.size() && event.contains(run.steps[step + 1])) {
                ++step;
                stepStarts << figures.back();
            }
        }
        EXPECT_EQ(step + 1, run.steps.size()) << run.action.toStdString() << ": every step shows, in order\n"
                                              << shown.shown.toStdString();
        EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << run.action.toStdString() << " never falls\n"
                                                                     << shown.shown.toStdString();
        for (qsizetype i = 1; i < stepStarts.size(); ++i)
            EXPECT_GT(stepStarts[i], stepStarts[i - 1]) << run.action.toStdString() << ": " << run.steps[i].toStdString()
                                                        << " starts above the step before it";
        if (!run.moving.isEmpty()) {
            const QList<int> writing = percentagesOf(lineEvents(shown.shown), run.moving);
            ASSERT_FALSE(writing.isEmpty()) << run.action.toStdString();
            EXPECT_TRUE(std::any_of(writing.begin(), writing.end(),
                                    [&](int percent) { return percent > writing.front() && percent < 100; }))
                << run.action.toStdString() << ": " << run.moving.toStdString() << " moves while the textures are encoded\n"
                << shown.shown.toStdString();
            EXPECT_LE(writing.front(), run.movingFrom) << run.action.toStdString() << ": " << run.moving.toStdString()
                                                       << " starts low enough to rise as it works\n"
                                                       << shown.shown.toStdString();
        }
        ASSERT_FALSE(figures.isEmpty());
        EXPECT_EQ(figures.back(), 100) << run.action.toStdString();
    }
}

} // namespace
