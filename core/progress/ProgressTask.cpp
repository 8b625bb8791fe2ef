/*
 * Keeps a value, a range and a message, and announces a new value or message only when it differs
 * from the stored one.
 */
#include "core/progress/ProgressTask.h"

#include <algorithm>

namespace Zelk::Core {

ProgressTask::ProgressTask(int minimum, int maximum) : QObject(nullptr), minimum(minimum), maximum(maximum) {}

void ProgressTask::setProgress(int v)
{
    if (v == value)
        return;
    value = v;
    emit progressChanged(v);
}

void ProgressTask::advance(int delta)
{
    setProgress(std::min(value + delta, maximum));
}

void ProgressTask::setRange(int min, int max)
{
    minimum = min;
    maximum = std::max(min, max);
    // Observers get the arguments as given, even when nothing changed.
    emit rangeChanged(min, max);
    // Runs after rangeChanged, whose observers still read the old value. A value left outside
    // restarts at the minimum, not at the nearest bound: 80 under 0..50 becomes 0.
    if (value < minimum || value > maximum) {
        value = minimum;
        emit progressChanged(value);
    }
}

void ProgressTask::setMessage(const QString& newMessage)
{
    if (newMessage == message)
        return;
    message = newMessage;
    emit messageChanged(message);
}

} // namespace Zelk::Core
