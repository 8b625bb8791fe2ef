#pragma once

#include "core/ProgressDisplayDelegate.h"

#include <QMutex>
#include <QString>

#include <chrono>

namespace Zelk::Core {

// Shows a progress manager's folded progress and text as one line of a terminal, rewritten
// in place: "\r[ 42%] text" cut to the terminal's width, then an erase to the end of the line.
// The line is drawn at most once per interval (the first time at once); stop and clear erase
// it. The caller checks that the file descriptor is a terminal and keeps it open.
class TerminalProgressDelegate : public IProgressDisplayDelegate
{
    Q_OBJECT

public:
    explicit TerminalProgressDelegate(int fd, std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~TerminalProgressDelegate() override;

    void start(const QString& message) override;
    void update(const QString& message, float progress) override;
    void stop() override;

    // Erases the line, so that other output to the terminal starts at its left edge; the next
    // drawing brings the line back.
    void clear();

    // "[ 42%] text", at most `columns` characters (none when columns is 0).
    static QString lineText(const QString& message, float progress, int columns);

private:
    // Under the lock.
    void drawIfDue();
    void erase();
    int columns() const;

    const int fd;
    const std::chrono::milliseconds interval;
    QMutex mutex;
    QString message;
    float progress = 0.0f;
    bool shown = false;
    bool drawnOnce = false;
    std::chrono::steady_clock::time_point lastDrawing;
};

} // namespace Zelk::Core
