/*
 * Connects the error providers to the data notifier, picks a getter for each listener and
 * recomputes outdated listeners in batches. An invalidated listener enters the queue ahead of its
 * queued ancestors, and a timer or processQueue() empties it. An update that changes an aggregate
 * queues the parent in turn, so one batch carries a finding up to the root. The factories stay
 * registered from the constructor to the destructor, as long as the notifier lives.
 */
#include "control/errors/ErrorMgr.h"

#include "package/content/values/Parameter.h"
#include "control/qlm/behaviors/DataFactories.h"
#include "control/errors/CompNodeErrorProviderCheckFont.h"
#include "control/errors/ErrorMessageGetter.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMgrImpl.h"
#include "control/errors/FuncNodeErrorProvider.h"
#include "control/errors/FuncNodeErrorProviderOutputNodeType.h"
#include "control/errors/GraphOutputErrorProviders.h"
#include "control/errors/ModuleNodeErrorProviderCheckRanges.h"
#include "control/errors/PackageErrorProvider.h"
#include "control/errors/ResourceErrorProviderCheckColorSpace.h"
#include "control/errors/ResourceErrorProviderCheckLinkedFile.h"
#include "control/errors/UVSetMaterialMapErrorProvider.h"

#include "core/components/ComponentsTable.h"

#include <QTimerEvent>

namespace Zelk::QLMDataControl::Errors {

ErrorMgr::ErrorMgr(const QSharedPointer<DataNotifier>& notifier, const QSharedPointer<DependenciesDictionary>& dependencies)
    : impl(new ErrorMgrImpl(QPointer<ErrorMgr>(this), dependencies))
    , dataNotifier(notifier)
{
    registerFactory(new DataStaticFactory<GraphRootErrorProvider>());
    registerFactory(new DataStaticFactory<CompNodeErrorProviderCheckFont>());
    registerFactory(new DataStaticFactory<PackageErrorProvider>());
    registerFactory(new DataDynamicFactory<ResourceErrorProviderCheckLinkedFile>());
    registerFactory(new DataStaticFactory<ResourceErrorProviderCheckColorSpace>());
    registerFactory(new DataStaticFactory<UVSetMaterialMapErrorProvider>());
    registerFactory(new DataStaticFactory<FuncNodeErrorProvider>());
    registerFactory(new DataStaticFactory<FuncGraphErrorProviderCheckOutput>());
    registerFactory(new DataStaticFactory<FxMapGraphErrorProviderCheckOutput>());
    // Getters are asked in the order of this list and the first that accepts wins; the default one
    // serves all other objects.
    getters.push_back(std::make_shared<ErrorMessageGetterUpToParameter>());
    defaultGetter = std::make_shared<ErrorMessageGetterAllChildren>();
}

ErrorMgr::~ErrorMgr()
{
    // The factories leave the notifier first, so that it holds no functor of a manager whose
    // implementation is already deleted.
    removeProviderFactories();
    getters.clear();
    defaultGetter.reset();
    delete impl;
}

// Takes ownership of the factory: it is kept for removeProviderFactories(), or deleted at once
// when the notifier is already gone.
void ErrorMgr::registerFactory(DataNotifier::Functor* factory)
{
    if (const QSharedPointer<DataNotifier> notifier = dataNotifier.toStrongRef()) {
        notifier->addFunctor(factory);
        functors.push_back(factory);
    } else {
        delete factory;
    }
}

void ErrorMgr::removeProviderFactories()
{
    if (const QSharedPointer<DataNotifier> notifier = dataNotifier.toStrongRef())
        for (DataNotifier::Functor* factory : functors) {
            // Removal comes before deletion, or the notifier would be left with a dangling
            // pointer.
            notifier->removeFunctor(factory);
            delete factory;
        }
    functors.clear();
}

void ErrorMgr::queueListener(ErrorMessageListener* listener)
{
    impl->queueListener(listener);
}

void ErrorMgr::unqueueListener(ErrorMessageListener* listener)
{
    impl->unqueueListener(listener);
}

std::shared_ptr<ErrorMessageGetter> ErrorMgr::getMessageGetter(const Data::DataPointerBox<Data::BaseObject>& object) const
{
    for (const auto& getter : getters)
        if (getter->accepts(object))
            return getter;
    return defaultGetter;
}

void ErrorMgr::processQueue()
{
    impl->runBatch();
}

bool ErrorMgr::isQueueEmpty() const
{
    return impl->isQueueEmpty();
}

bool ErrorMgr::hasPendingWork() const
{
    // An empty queue is not enough: linked files waiting for another test and unresolved reference
    // watchers count as pending work too.
    return !impl->isQueueEmpty() || ResourceErrorProviderCheckLinkedFile::pendingReTests() > 0
        || impl->getReferenceProvider().hasUnresolvedWatchers();
}

std::unique_ptr<QObject> ErrorMgr::createOutputNodeTypeProvider(FuncNodeController& controller)
{
    return std::make_unique<FuncNodeErrorProviderOutputNodeType>(&controller);
}

std::unique_ptr<QObject>
ErrorMgr::createRangeProvider(Dyx::ModuleDataControl::ModuleNodeController& controller,
                              std::shared_ptr<Dyx::ModuleDataControl::ModuleRangedValueController> ranged)
{
    // The provider needs a shared pointer to this manager. Building one from the raw pointer would
    // start a second, independent owner count, so the registered one is looked up; a manager that
    // is not registered yields no provider.
    QSharedPointer<ErrorMgr> self;
    {
        auto* registry = Core::ComponentsTable::instance();
        QMutexLocker lock(&registry->mutex);
        for (const QSharedPointer<ErrorMgr>& registered : registry->table.allOf<ErrorMgr>())
            if (registered.data() == this)
                self = registered;
    }
    if (!self)
        return nullptr;
    return std::make_unique<Dyx::ModuleDataControl::Errors::ModuleNodeErrorProviderCheckRanges>(self, &controller,
                                                                                                 std::move(ranged));
}

// Implementation ----------------------------------------------------------------------------

ErrorMgrImpl::ErrorMgrImpl(QPointer<ErrorMgr> manager, QSharedPointer<DependenciesDictionary> dependencies)
    : resourceReferenceProvider(std::move(manager), std::move(dependencies))
{
}

ErrorMgrImpl::~ErrorMgrImpl()
{
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
}

void ErrorMgrImpl::queueListener(ErrorMessageListener* listener)
{
    if (!listener)
        return;
    // The mark keeps a listener from standing in the queue twice, without a search.
    if (!listener->queued) {
        listener->queued = true;
        // Inserts before the first queued ancestor, or at the end if there is none. With a graph
        // and its package queued, a node of that graph goes to the front, so the graph is computed
        // once, after its node.
        auto at = queue.begin();
        for (; at != queue.end(); ++at) {
            bool ancestor = false;
            for (ErrorMessageListener* up = listener->getParent(); up && !ancestor; up = up->getParent())
                ancestor = up == *at;
            if (ancestor)
                break;
        }
        queue.insert(at, listener);
    }
    // A running timer is not restarted, so a steady flow of findings cannot put the batch off. The
    // id 0 means that no timer runs.
    if (timerId == 0)
        timerId = startTimer(500, Qt::CoarseTimer);
}

void ErrorMgrImpl::unqueueListener(ErrorMessageListener* listener)
{
    for (auto at = queue.begin(); at != queue.end(); ++at)
        if (*at == listener) {
            listener->queued = false;
            queue.erase(at);
            return;
        }
}

void ErrorMgrImpl::runBatch()
{
    // Runs until the queue is empty rather than over a snapshot, because update() queues parents
    // while the batch is going on.
    while (!queue.empty()) {
        ErrorMessageListener* listener = queue.front();
        queue.pop_front();
        // Taken out and unmarked before update(), so that an invalidation during the update can
        // queue the listener again.
        listener->queued = false;
        if (!listener->update())
            continue;
        const auto& object = listener->getObject();
        if (!object)
            continue;
        // A change under a parameter makes sure that the parameter has a listener of its own. A
        // new one places itself between this listener and those above, and they then receive the
        // parameter's message instead of the single findings. It queues itself on creation and is
        // handled in this same loop.
        if (auto* parameter = Data::findAncestor<QLMData::Content::Parameter>(object.get()))
            ErrorMessageListener::findOrCreate(parameter);
    }
    // Nothing is left to do, so the timer stops until queueListener() starts the next one.
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
}

void ErrorMgrImpl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId)
        runBatch();
}

} // namespace Zelk::QLMDataControl::Errors
