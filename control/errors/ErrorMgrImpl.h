#pragma once
// The error manager's working state: the queue of listeners to recompute and its batch timer.

#include "control/errors/ResourceReferenceErrorProvider.h"

#include <QObject>
#include <QPointer>

#include <boost/signals2/trackable.hpp>

#include <list>

namespace Zelk::QLMDataControl::Errors {

class ErrorMessageListener;
class ErrorMgr;

// The error manager's working state: the queue of listeners to recompute, its batch timer
// and the provider of references by URL.
class ErrorMgrImpl : public QObject, public boost::signals2::trackable
{
public:
    ErrorMgrImpl(QPointer<ErrorMgr> manager, QSharedPointer<DependenciesDictionary> dependencies);
    ~ErrorMgrImpl() override;

    void queueListener(ErrorMessageListener* listener);
    void unqueueListener(ErrorMessageListener* listener);
    void runBatch();
    bool isQueueEmpty() const { return queue.empty(); }
    const ResourceReferenceErrorProvider& getReferenceProvider() const { return resourceReferenceProvider; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ResourceReferenceErrorProvider resourceReferenceProvider;
    int timerId = 0;
    std::list<ErrorMessageListener*> queue;
};

} // namespace Zelk::QLMDataControl::Errors
