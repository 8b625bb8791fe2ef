#pragma once
// The error manager: error checking switched on while it is registered, recomputed in batches.

#include "control/module/ModuleNodeErrorProviders.h"
#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/controllers/nodes/NodeErrorProviders.h"

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <memory>
#include <vector>

namespace Zelk::QLMDataControl {
class DependenciesDictionary;
}

namespace Zelk::QLMDataControl::Errors {

class ErrorMessageGetter;
class ErrorMessageListener;
class ErrorMgrImpl;

// Switches error checking on while it exists and is registered in the component registry:
// registers the providers' factories with the data notifier, so that every object entering
// the data tree gets its checks; hands each listener its message getter; and recomputes
// the queued listeners in batches, 500 ms after the first change, descendants before
// their ancestors. Node controllers make their own checks through it.
class ErrorMgr : public QObject,
                 public NodeErrorProviders,
                 public Dyx::ModuleDataControl::Errors::ModuleNodeErrorProviders
{
public:
    ErrorMgr(const QSharedPointer<DataNotifier>& dataNotifier,
             const QSharedPointer<DependenciesDictionary>& dependencies);
    ~ErrorMgr() override;

    // Queues the listener once (descendants ahead of their queued ancestors) and makes sure
    // the batch timer runs.
    void queueListener(ErrorMessageListener* listener);
    void unqueueListener(ErrorMessageListener* listener);
    std::shared_ptr<ErrorMessageGetter> getMessageGetter(const Data::DataPointerBox<Data::BaseObject>& object) const;
    // Withdraws and deletes the factories registered with the data notifier.
    void removeProviderFactories();

    // Runs the batch now, as the timer does.
    void processQueue();
    bool isQueueEmpty() const;
    // Whether a recomputation, a linked-file re-test or the first resolution of a referenced
    // URL is still to come.
    bool hasPendingWork() const;

    std::unique_ptr<QObject> createOutputNodeTypeProvider(FuncNodeController& controller) override;
    std::unique_ptr<QObject>
    createRangeProvider(Dyx::ModuleDataControl::ModuleNodeController& controller,
                        std::shared_ptr<Dyx::ModuleDataControl::ModuleRangedValueController> ranged) override;

private:
    void registerFactory(DataNotifier::Functor* factory);

    ErrorMgrImpl* impl = nullptr;
    QWeakPointer<DataNotifier> dataNotifier;
    std::vector<DataNotifier::Functor*> functors;
    std::shared_ptr<ErrorMessageGetter> defaultGetter;
    std::vector<std::shared_ptr<ErrorMessageGetter>> getters;
};

} // namespace Zelk::QLMDataControl::Errors
