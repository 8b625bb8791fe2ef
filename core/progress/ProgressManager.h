#pragma once
// Nested progress of long operations folded into one value and one text.

#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Zelk::Core {

class IProgressDisplayDelegate;

// Nested progress of long operations: a stack of steps, each divided into phases, folded
// into one overall value in 0..1 and one text for an optional display delegate.
class AbstractProgressManager
{
public:
    virtual ~AbstractProgressManager() = default;
    virtual void setDisplayDelegate(QSharedPointer<IProgressDisplayDelegate> delegate) = 0;
    virtual void pushStep(const QString& message) = 0;
    virtual void beginPhase(float end, const QString& message) = 0;
    virtual void setProgress(float value) = 0;
    virtual void popStep() = 0;
    virtual bool isCancelRequested() = 0;
    virtual void resetCancelRequest() = 0;
};

class ProgressManager : public AbstractProgressManager
{
public:
    struct Step
    {
        QString message;
        float value = 0.0f;
        float end = 1.0f;
        bool phaseStarted = false;
    };

    ProgressManager();
    ~ProgressManager() override;
    ProgressManager(const ProgressManager&) = delete;
    ProgressManager& operator=(const ProgressManager&) = delete;

    // The process-wide manager; it lives until the process exits.
    static AbstractProgressManager* instance();
    // The same manager; releasing every copy never destroys it.
    static QSharedPointer<AbstractProgressManager> sharedInstance();

    void setDisplayDelegate(QSharedPointer<IProgressDisplayDelegate> delegate) override;
    void pushStep(const QString& message) override;
    void beginPhase(float end, const QString& message) override;
    void setProgress(float value) override;
    void popStep() override;
    bool isCancelRequested() override;
    void resetCancelRequest() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::Core
