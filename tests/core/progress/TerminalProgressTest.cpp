// The progress line on a terminal, read back through a pseudo-terminal: what the delegate
// draws and erases, how often, and the whole chain from progress tasks and log lines.
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/progress/ProgressHandler.h"
#include "core/progress/ProgressManager.h"
#include "core/progress/ScopedProgressTask.h"
#include "core/progress/TerminalProgress.h"
#include "core/progress/TerminalProgressDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace Zelk::Core;
using namespace std::chrono_literals;

namespace {

// A pseudo-terminal of 40 columns whose terminal side passes bytes through unchanged.
class Pty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        termios mode{};
        ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
        ::cfmakeraw(&mode);
        ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
        const winsize size{0, 40, 0, 0};
        ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
    }

    void TearDown() override
    {
        if (terminal >= 0)
            ::close(terminal);
        if (master >= 0)
            ::close(master);
    }

    // What reached the terminal since the last call.
    std::string drain() const
    {
        std::string bytes;
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, 50) == 1 && (ready.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    static std::string drawn(const std::string& line) { return "\r" + line + "\x1b[K"; }
    static std::string erased() { return "\r\x1b[K"; }

    int master = -1;
    int terminal = -1;
};

TEST_F(Pty, DelegateRewritesOneLineAndErasesItAtTheEnd)
{
    TerminalProgressDelegate display(terminal, 0ms);
    display.start(QStringLiteral("Save MDL Module..."));
    EXPECT_EQ(drain(), drawn("[  0%] Save MDL Module..."));
    display.update(QStringLiteral("Export | Cooking..."), 0.426f);
    EXPECT_EQ(drain(), drawn("[ 42%] Export | Cooking..."));
    // Cut to 39 of the 40 columns, so that the terminal never wraps the line.
    display.update(QString(60, QLatin1Char('x')), 1.0f);
    EXPECT_EQ(drain(), drawn("[100%] " + std::string(32, 'x')));
    display.stop();
    EXPECT_EQ(drain(), erased());
    // Nothing shown: nothing to erase.
    display.stop();
    display.clear();
    EXPECT_EQ(drain(), "");
}

TEST_F(Pty, DelegateDrawsAtMostOncePerInterval)
{
    TerminalProgressDelegate display(terminal, 1h);
    display.start(QStringLiteral("Compute"));
    EXPECT_EQ(drain(), drawn("[  0%] Compute"));
    for (int step = 1; step <= 20; ++step)
        display.update(QStringLiteral("Compute"), static_cast<float>(step) / 50.0f);
    EXPECT_EQ(drain(), "");
    // A new step shows at once.
    display.update(QStringLiteral("Compute | Cooking..."), 0.5f);
    EXPECT_EQ(drain(), drawn("[ 50%] Compute | Cooking..."));
    // Cleared for other output, the line stays away, whatever comes, until it is drawn again.
    display.clear();
    display.update(QStringLiteral("Compute | Linking..."), 0.6f);
    EXPECT_EQ(drain(), erased());
    display.redraw();
    EXPECT_EQ(drain(), drawn("[ 60%] Compute | Linking..."));
    // A step that starts below the figure shown holds it: the figure never falls.
    display.update(QStringLiteral("Compute | Rendering outputs..."), 0.1f);
    EXPECT_EQ(drain(), drawn("[ 60%] Compute | Rendering outputs..."));
    display.stop();
    display.redraw();
    EXPECT_EQ(drain(), erased());
    // A new start is a new run.
    display.start(QStringLiteral("Save"));
    EXPECT_EQ(drain(), drawn("[  0%] Save"));
}

TEST(TerminalProgressLine, TextOfTheLine)
{
    struct Case {
        const char* message;
        float progress;
        int columns;
        const char* line;
    };
    const Case cases[] = {
        {"a", 0.5f, 80, "[ 50%] a"},
        {"a", -1.0f, 80, "[  0%] a"},
        {"a", std::numeric_limits<float>::quiet_NaN(), 80, "[  0%] a"},
        {"a", 1.5f, 80, "[100%] a"},
        {"a", 0.999f, 80, "[ 99%] a"},
        {"abcdef", 0.0f, 9, "[  0%] ab"},
        {"abc", 0.0f, 0, ""},
        // A file name's escape sequences and line ends never reach the terminal as such.
        {"x\x1b[2J\ny\tz", 0.0f, 80, "[  0%] x?[2J?y?z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalProgressDelegate::lineText(QString::fromUtf8(c.message), c.progress, c.columns),
                  QString::fromUtf8(c.line))
            << c.message << " " << c.progress;
}

// Progress tasks reach the line as steps of the process-wide manager; a log message erases
// the line first; between the run's steps and after its last one the line stays, at the
// figure the run reached, until the progress line ends.
TEST_F(Pty, TasksAndLogLinesOnTheTerminal)
{
    {
        const TerminalProgress progressLine(terminal, 0ms);
        ASSERT_TRUE(progressLine.isShown());
        ASSERT_TRUE(ComponentsTable::get<ProgressHandler>());
        {
            ScopedProgressTask outer(QStringLiteral("Compute..."));
            EXPECT_EQ(drain(), drawn("[  0%] Compute...") + drawn("[  0%] Compute..."));
            outer.setProgress(0.5f);
            EXPECT_EQ(drain(), drawn("[ 50%] Compute..."));
            {
                ScopedProgressTask inner(QStringLiteral("Cooking..."));
                EXPECT_EQ(drain(), drawn("[ 50%] Compute... | Cooking..."));
                inner.setProgress(0.5f);
                EXPECT_EQ(drain(), drawn("[ 75%] Compute... | Cooking..."));
            }
            // The outer task's own progress is below what was shown: the figure holds.
            EXPECT_EQ(drain(), drawn("[ 75%] Compute..."));
            // The line makes way for a log message and comes back after it.
            Log::LogMgr::log(Log::Info, QStringLiteral("Test"), QStringLiteral("a line"));
            EXPECT_EQ(drain(), erased() + drawn("[ 75%] Compute..."));
            outer.setProgress(1.0f);
            EXPECT_EQ(drain(), drawn("[100%] Compute..."));
        }
        EXPECT_EQ(drain(), drawn("[100%] Compute..."));
    }
    EXPECT_EQ(drain(), erased());
    EXPECT_FALSE(ComponentsTable::get<ProgressHandler>());
    ScopedProgressTask after(QStringLiteral("Save MDL Module..."));
    after.setProgress(0.5f);
    EXPECT_EQ(drain(), "");
}

// The run's steps follow each other in one figure: each starts where the one before ended and
// takes its share of what is left, the last one (share 1) ending at 100 %.
TEST_F(Pty, TheRunsStepsRiseInOneFigure)
{
    const TerminalProgress progressLine(terminal, 0ms);
    {
        ScopedProgressTask render(QStringLiteral("Rendering outputs..."), 0.5f);
        drain();
        render.setProgress(0.5f);
        EXPECT_EQ(drain(), drawn("[ 25%] Rendering outputs..."));
        render.setProgress(1.0f);
        EXPECT_EQ(drain(), drawn("[ 50%] Rendering outputs..."));
    }
    drain();
    {
        ScopedProgressTask second(QStringLiteral("Rendering outputs..."), 0.5f);
        EXPECT_EQ(drain(), drawn("[ 50%] Rendering outputs..."));
        second.setProgress(1.0f);
        EXPECT_EQ(drain(), drawn("[ 75%] Rendering outputs..."));
    }
    drain();
    ScopedProgressTask write(QStringLiteral("Writing MDLE..."));
    EXPECT_EQ(drain(), drawn("[ 75%] Writing MDLE..."));
    write.setProgress(0.5f);
    EXPECT_EQ(drain(), drawn("[ 87%] Writing MDLE..."));
    write.setProgress(1.0f);
    EXPECT_EQ(drain(), drawn("[100%] Writing MDLE..."));
}

// Nested steps that follow each other under one step share its span as the run's steps share
// the run, so the figure follows the work inside a step (a package export's graph: its cook,
// its link, its render); when the step itself moves on, the next nested steps share the rest.
TEST_F(Pty, NestedStepsShareTheirStepsSpan)
{
    const TerminalProgress progressLine(terminal, 0ms);
    // What the line shows after the drawings since the last look.
    const auto shown = [this] {
        const std::string bytes = drain();
        const std::size_t last = bytes.rfind('\r');
        return last == std::string::npos ? bytes : bytes.substr(last);
    };
    ScopedProgressTask outer(QStringLiteral("Compute..."), 0.5f);
    {
        ScopedProgressTask cooking(QStringLiteral("Cooking..."), 0.2f);
        cooking.setProgress(1.0f);
        EXPECT_EQ(shown(), drawn("[ 10%] Compute... | Cooking..."));
    }
    {
        ScopedProgressTask rendering(QStringLiteral("Rendering..."), 0.5f);
        EXPECT_EQ(shown(), drawn("[ 10%] Compute... | Rendering..."));
        rendering.setProgress(0.5f);
        EXPECT_EQ(shown(), drawn("[ 20%] Compute... | Rendering..."));
    }
    outer.setProgress(0.5f);
    {
        // The step moved on: the next graph's cook starts at its figure.
        ScopedProgressTask cooking(QStringLiteral("Cooking..."), 0.2f);
        EXPECT_EQ(shown(), drawn("[ 25%] Compute... | Cooking..."));
        cooking.setProgress(1.0f);
        EXPECT_EQ(shown(), drawn("[ 30%] Compute... | Cooking..."));
    }
}

// Standard error in a pipe (CI, tests, redirected runs): no handler, no delegate, no byte.
TEST(TerminalProgressLine, NothingOnAnythingButATerminal)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
    {
        const TerminalProgress progressLine(pipeEnds[1], 0ms);
        EXPECT_FALSE(progressLine.isShown());
        EXPECT_FALSE(ComponentsTable::get<ProgressHandler>());
        ScopedProgressTask task(QStringLiteral("Save MDL Module..."));
        task.setProgress(0.5f);
        ProgressManager::instance()->pushStep(QStringLiteral("Step"));
        ProgressManager::instance()->setProgress(0.5f);
        ProgressManager::instance()->popStep();
    }
    char byte = 0;
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
