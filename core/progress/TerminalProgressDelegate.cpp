#include "core/progress/TerminalProgressDelegate.h"

#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

namespace Zelk::Core {

namespace {

// Back to the left edge, then erase to the end of the line.
constexpr char eraseLine[] = "\r\x1b[K";

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A terminal that went away or refuses more: the display is not worth an error.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

int percentOf(float progress)
{
    if (!(progress > 0.0f))
        return 0;
    return progress >= 1.0f ? 100 : static_cast<int>(progress * 100.0f);
}

} // namespace

TerminalProgressDelegate::TerminalProgressDelegate(int descriptor, std::chrono::milliseconds minimumInterval)
    : fd(descriptor)
    , interval(minimumInterval)
{
}

TerminalProgressDelegate::~TerminalProgressDelegate()
{
    clear();
}

void TerminalProgressDelegate::start(const QString& newMessage)
{
    QMutexLocker lock(&mutex);
    message = newMessage;
    progress = 0.0f;
    running = true;
    drawIfDue(true);
}

void TerminalProgressDelegate::update(const QString& newMessage, float newProgress)
{
    QMutexLocker lock(&mutex);
    const bool newText = newMessage != message;
    message = newMessage;
    // One figure for the run: a step that starts again below what was shown (the second of
    // several outputs, say) holds the figure until it passes it.
    progress = std::max(progress, newProgress);
    running = true;
    drawIfDue(newText);
}

void TerminalProgressDelegate::stop()
{
    QMutexLocker lock(&mutex);
    message.clear();
    progress = 0.0f;
    running = false;
    erase();
}

void TerminalProgressDelegate::clear()
{
    QMutexLocker lock(&mutex);
    held = true;
    erase();
}

void TerminalProgressDelegate::redraw()
{
    QMutexLocker lock(&mutex);
    held = false;
    if (running && !shown)
        draw();
}

QString TerminalProgressDelegate::lineText(const QString& message, float progress, int columns)
{
    QString line = QStringLiteral("[%1%] ").arg(percentOf(progress), 3) + message;
    // Control characters of file names would move the cursor or reach the terminal as commands.
    for (QChar& character : line)
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char('?');
    return line.left(columns);
}

void TerminalProgressDelegate::drawIfDue(bool newText)
{
    if (held || (!newText && drawnOnce && std::chrono::steady_clock::now() - lastDrawing < interval))
        return;
    draw();
}

void TerminalProgressDelegate::draw()
{
    drawnOnce = true;
    lastDrawing = std::chrono::steady_clock::now();
    // One column stays free: a line that fills the terminal would wrap on some terminals.
    std::string bytes("\r");
    bytes.append(lineText(message, progress, columns() - 1).toStdString()).append("\x1b[K");
    writeAll(fd, bytes);
    shown = true;
}

void TerminalProgressDelegate::erase()
{
    if (!shown)
        return;
    writeAll(fd, eraseLine);
    shown = false;
}

int TerminalProgressDelegate::columns() const
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace Zelk::Core
