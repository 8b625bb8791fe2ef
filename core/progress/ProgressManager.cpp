/*
 * Keeps a stack of steps and folds it into one fraction and one text for the display delegate.
 * Pushing, phase changes and progress values alter the stack under stepLock, copy the folded
 * result and call the delegate once the lock is released; popping the last step calls stop while
 * still holding it. Cancellation runs the other way: the delegate's signal sets a flag under its
 * own lock, which the working code polls through isCancelRequested.
 */
#include "core/progress/ProgressManager.h"

#include "core/progress/ProgressDisplayDelegate.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zelk::Core {

namespace {

// NaN and values up to 0 give 0, values from 1 give 1.
float clampProgress(float value)
{
    if (std::isnan(value) || value <= 0.0f)
        return 0.0f;
    if (value >= 1.0f)
        return 1.0f;
    return value;
}

} // namespace

struct ProgressManager::Impl
{
    QSharedPointer<IProgressDisplayDelegate> delegate;
    std::vector<Step> steps;
    QMetaObject::Connection cancelConnection;
    // Guards the stack, the delegate, the connection and the folded state. Lock order:
    // stepLock, then cancelLock.
    QMutex stepLock;
    QMutex cancelLock;
    bool cancelFlag = false;
    float foldedProgress = 0.0f;
    QString foldedText;

    // Under stepLock: innermost step first, each outer step maps the progress inside it
    // into the span from its value to its phase end.
    void refold()
    {
        foldedProgress = 0.0f;
        foldedText.clear();
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            // An outer step at 0.2 with phase end 0.6 around an inner step at 0.5 gives 0.2 + 0.4
            // * 0.5 = 0.4.
            foldedProgress = step->value + (step->end - step->value) * foldedProgress;
            if (!step->message.isEmpty())
                foldedText = foldedText.isEmpty() ? step->message : step->message + " | " + foldedText;
        }
    }

    // Changes the innermost step (none: nothing) under stepLock, then tells the display the
    // folded state read under it, once the lock is released.
    template <typename Change>
    void changeInnermost(Change&& change)
    {
        // The shared pointer copy keeps the delegate alive for the call below, even if another
        // thread replaces it meanwhile.
        QSharedPointer<IProgressDisplayDelegate> display;
        QString text;
        float progress = 0.0f;
        {
            QMutexLocker lock(&stepLock);
            if (steps.empty())
                return;
            change(steps.back());
            refold();
            display = delegate;
            text = foldedText;
            progress = foldedProgress;
        }
        if (display)
            display->update(text, progress);
    }
};

ProgressManager::ProgressManager() : impl(std::make_unique<Impl>()) {}

ProgressManager::~ProgressManager()
{
    // The connected lambda holds a raw pointer to Impl, and the delegate may outlive the manager,
    // so the connection has to go first.
    QObject::disconnect(impl->cancelConnection);
    impl->cancelConnection = QMetaObject::Connection();
}

AbstractProgressManager* ProgressManager::instance()
{
    static ProgressManager manager;
    return &manager;
}

QSharedPointer<AbstractProgressManager> ProgressManager::sharedInstance()
{
    // The empty deleter is needed because the object is a function-local static, which must not be
    // deleted.
    return QSharedPointer<AbstractProgressManager>(instance(), [](AbstractProgressManager*) {});
}

void ProgressManager::setDisplayDelegate(QSharedPointer<IProgressDisplayDelegate> delegate)
{
    QMutexLocker lock(&impl->stepLock);
    // Without this, the previous delegate could still raise the cancel flag after being replaced.
    QObject::disconnect(impl->cancelConnection);
    impl->cancelConnection = QMetaObject::Connection();
    impl->delegate = std::move(delegate);
    if (impl->delegate) {
        Impl* state = impl.get();
        // The direct connection runs the lambda on the emitting thread, so a request registers
        // without an event loop on the working thread. It takes cancelLock alone and never waits
        // for stepLock.
        impl->cancelConnection = QObject::connect(
            impl->delegate.data(), &IProgressDisplayDelegate::cancelRequested, impl->delegate.data(),
            [state] {
                QMutexLocker cancel(&state->cancelLock);
                state->cancelFlag = true;
            },
            Qt::DirectConnection);
    }
}

void ProgressManager::pushStep(const QString& message)
{
    QSharedPointer<IProgressDisplayDelegate> display;
    bool first = false;
    QString text;
    float progress = 0.0f;
    {
        QMutexLocker lock(&impl->stepLock);
        // A new step starts at 0 and spans up to 1, so the overall fraction stays at the value of
        // the step around it.
        impl->steps.push_back(Step{message, 0.0f, 1.0f, false});
        first = impl->steps.size() == 1;
        // A request left from an earlier operation must not cancel this one; nested steps keep a
        // pending request.
        if (first)
            resetCancelRequest();
        else
            impl->refold();
        display = impl->delegate;
        text = impl->foldedText;
        progress = impl->foldedProgress;
    }
    if (!display)
        return;
    if (first)
        display->start(message);
    else
        display->update(text, progress);
}

void ProgressManager::beginPhase(float end, const QString& message)
{
    impl->changeInnermost([&](Step& step) {
        // Starting a phase completes the one before it: beginPhase(0.3) then beginPhase(0.8)
        // leaves value 0.3 and end 0.8. The first phase has no predecessor, so the value stays
        // put.
        if (step.phaseStarted)
            step.value = step.end;
        step.end = clampProgress(end);
        step.phaseStarted = true;
        if (!message.isEmpty())
            step.message = message;
    });
}

void ProgressManager::setProgress(float value)
{
    // Progress is measured on the whole step, not within the phase, and is capped at the phase
    // end: 0.9 in a phase ending at 0.8 becomes 0.8.
    impl->changeInnermost([value](Step& step) { step.value = std::min(clampProgress(value), step.end); });
}

void ProgressManager::popStep()
{
    QMutexLocker lock(&impl->stepLock);
    // With an empty stack neither branch applies, so a surplus pop does nothing.
    if (impl->steps.size() > 1) {
        // The phase the popped step filled counts as done; the display learns it later.
        impl->steps.pop_back();
        impl->steps.back().value = impl->steps.back().end;
    } else if (impl->steps.size() == 1) {
        impl->steps.pop_back();
        if (impl->delegate)
            impl->delegate->stop();
    }
}

bool ProgressManager::isCancelRequested()
{
    QMutexLocker lock(&impl->cancelLock);
    return impl->cancelFlag;
}

void ProgressManager::resetCancelRequest()
{
    QMutexLocker lock(&impl->cancelLock);
    impl->cancelFlag = false;
}

} // namespace Zelk::Core
