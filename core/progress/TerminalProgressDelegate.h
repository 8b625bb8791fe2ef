#pragma once
// Draws a progress manager's progress as one terminal line rewritten in place.

#include "core/progress/ProgressDisplayDelegate.h"

#include <QMutex>
#include <QString>

#include <chrono>

namespace Zelk::Core {

// Shows a progress manager's folded progress and text as one line of a terminal, rewritten
// in place: "\r[ 42%] text" cut to the terminal's width, then an erase to the end of the line.
// A new text is drawn at once, so that every step shows; a new percentage of the same text at
// most once per interval. From start to stop the percentage never falls. Stop and clear erase the line; redraw brings it back. The caller
// checks that the file descriptor is a terminal and keeps it open.
class TerminalProgressDelegate : public IProgressDisplayDelegate
{
    Q_OBJECT

public:
    explicit TerminalProgressDelegate(int fd, std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~TerminalProgressDelegate() override;

    void start(const QString& message) override;
    void update(const QString& message, float progress) override;
    void stop() override;

    // Erases the line and keeps it away, so that other output to the terminal (a log line)
    // starts at its left edge and is not cut by a drawing from another thread.
    void clear();
    // Ends a clear: draws the line again at once while a step runs.
    void redraw();

    // "[ 42%] text", at most `columns` characters (none when columns is 0).
    static QString lineText(const QString& message, float progress, int columns);

private:
    // Under the lock.
    void drawIfDue(bool newText);
    void draw();
    void erase();
    int columns() const;

    const int fd;
    const std::chrono::milliseconds interval;
    QMutex mutex;
    QString message;
    float progress = 0.0f;
    bool shown = false;
    bool running = false;
    bool held = false;
    bool drawnOnce = false;
    std::chrono::steady_clock::time_point lastDrawing;
};

} // namespace Zelk::Core
