/*
 * Keeps an active flag, a text and a fraction behind one mutex and announces changes through
 * infoChanged. Each signal is emitted after the mutex is released: a directly connected slot calls
 * getInfo on the same thread, and would deadlock on the non-recursive mutex otherwise.
 */
#include "core/progress/ProgressDisplayDelegate.h"

#include <QMutexLocker>

namespace Zelk::Core {

IProgressDisplayDelegate::IProgressDisplayDelegate(QObject* parent) : QObject(parent) {}

DisplayDelegate::DisplayDelegate() : IProgressDisplayDelegate(nullptr) {}

void DisplayDelegate::start(const QString& newMessage)
{
    {
        QMutexLocker lock(&mutex);
        active = true;
        message = newMessage;
        progress = 0.0f;
    }
    emit infoChanged();
}

// Repeating the same text and progress emits nothing; the active flag is left alone.
void DisplayDelegate::update(const QString& newMessage, float newProgress)
{
    bool changed = false;
    {
        QMutexLocker lock(&mutex);
        if (message != newMessage) {
            message = newMessage;
            changed = true;
        }
        // A NaN never equals anything, so it always counts as a change.
        if (!(progress == newProgress)) {
            progress = newProgress;
            changed = true;
        }
    }
    if (changed)
        emit infoChanged();
}

void DisplayDelegate::stop()
{
    {
        QMutexLocker lock(&mutex);
        active = false;
        message.clear();
        progress = 0.0f;
    }
    emit infoChanged();
}

// One lock spans all three reads, so the values belong to the same moment.
void DisplayDelegate::getInfo(bool& activeOut, QString& messageOut, float& progressOut) const
{
    QMutexLocker lock(&mutex);
    activeOut = active;
    messageOut = message;
    progressOut = progress;
}

} // namespace Zelk::Core
