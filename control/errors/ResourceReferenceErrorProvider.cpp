#include "control/errors/ResourceReferenceErrorProvider.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/ContentObjectBase.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/urls/ObjectFromUrl.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/errors/ErrorMessageProxy.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/ErrorMgr.h"

#include <QObject>
#include <QTimerEvent>

#include <boost/signals2/connection.hpp>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;

// The watchers of this file; a named namespace, since the provider's Impl holds them.
namespace ReferenceWatching {

const std::string s_hasReferencersKey("ResourceWatcherHasReferencers");
const std::string s_referenceValidKey("ResourceWatcherIsReferenceValid");

bool isLive(const ObjectBox& box)
{
    return box && box->isInDataTree();
}

bool isInside(const Data::BaseObject* object, const Data::BaseObject* ancestor)
{
    for (; object; object = object->parent())
        if (object == ancestor)
            return true;
    return false;
}

class ResourceWatcher;

// Retries, every second, the URLs whose watchers designate nothing.
class DataUrlChecker : public QObject
{
public:
    ~DataUrlChecker() override
    {
        if (timerId > 0)
            killTimer(timerId);
    }

    void addPending(ResourceWatcher* watcher)
    {
        pending.insert(watcher);
        if (timerId == 0)
            timerId = startTimer(1000, Qt::CoarseTimer);
    }
    void removePending(ResourceWatcher* watcher) { pending.erase(watcher); }
    bool hasNew() const { return newWatchers > 0; }

    int newWatchers = 0;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int timerId = 0;
    std::unordered_set<ResourceWatcher*> pending;
};

// One referenced URL: its referencing objects and, while the URL resolves, the object it
// designates.
class ResourceWatcher
{
public:
    ResourceWatcher(QPointer<ErrorMgr> manager, std::shared_ptr<DataUrlChecker> checker, QString url)
        : errorMgr(std::move(manager))
        , urlChecker(std::move(checker))
        , url(std::move(url))
    {
        deletedListener.connect([this](const Data::DataMessage&) { setTarget(ObjectBox()); });
        identifierListener.connect([this](const Data::DataMessage&) { resolveUrl(); });
        ++urlChecker->newWatchers;
        urlChecker->addPending(this);
    }

    ~ResourceWatcher()
    {
        if (!target)
            --urlChecker->newWatchers;
        urlChecker->removePending(this);
        if (target && isLive(*target))
            detachListeners(target->get());
    }

    void addReferencer(const ObjectBox& object)
    {
        referencers.push_back(object);
        if (errorMgr)
            setErrorMessage(object, getReferencedDataMessage(object), s_hasReferencersKey);
        if (referencers.size() == 1)
            updateReferencedByMessage();
        updateReferenceValidMessages();
    }

    void removeReferencer(const ObjectBox& object)
    {
        for (auto entry = referencers.begin(); entry != referencers.end(); ++entry)
            if (entry->get() == object.get()) {
                referencers.erase(entry);
                setErrorMessage(object, nullptr, s_referenceValidKey);
                if (referencers.empty())
                    updateReferencedByMessage();
                return;
            }
    }

    bool hasReferencers() const { return !referencers.empty(); }

    void resolveUrl() { setTarget(ObjectBox(getObjectFromUrl(url))); }

private:
    void setTarget(ObjectBox box)
    {
        if (target && target->get() == box.get())
            return;
        if (!target)
            --urlChecker->newWatchers;
        else if (isLive(*target))
            detachListeners(target->get());
        proxy.reset();
        target = box;
        if (isLive(box)) {
            attachListeners(box.get());
            urlChecker->removePending(this);
            proxy = std::make_shared<ErrorMessageProxy>(box);
            // The proxy, and its slots with it, go with the watcher or its next target.
            proxy->errorMessageChangedSignal.connect([this](const ObjectBox&) { updateReferencedDataMessages(); });
            updateReferencedDataMessages();
        } else {
            urlChecker->addPending(this);
        }
        updateReferencedByMessage();
        updateReferenceValidMessages();
    }

    void attachListeners(Data::BaseObject* object)
    {
        object->addListener(&deletedListener);
        if (auto* content = dynamic_cast<QLMData::Content::ContentObjectBase*>(object))
            content->identifier.addListener(&identifierListener);
    }

    void detachListeners(Data::BaseObject* object)
    {
        object->removeListener(&deletedListener);
        if (auto* content = dynamic_cast<QLMData::Content::ContentObjectBase*>(object))
            content->identifier.removeListener(&identifierListener);
    }

    void updateReferencedByMessage()
    {
        if (!target || !isLive(*target))
            return;
        setErrorMessage(*target,
                        hasReferencers() ? QSharedPointer<Msg>::create(QObject::tr("Referenced by loaded data(s)"), Msg::Important)
                                         : nullptr,
                        s_hasReferencersKey);
    }

    void updateReferenceValidMessages()
    {
        QSharedPointer<Msg> message;
        if (target && !isLive(*target)) {
            QString shown = url;
            PkgUrl::removeDependency(shown);
            message = QSharedPointer<Msg>::create(QObject::tr("Referenced resource not found: ") + shown, Msg::Warning);
        }
        for (const ObjectBox& referencer : std::vector<ObjectBox>(referencers))
            setErrorMessage(referencer, message, s_referenceValidKey);
    }

    // Null for a referencer inside the referenced data: that data's findings hold the
    // referencer's own, which would justify themselves for ever.
    QSharedPointer<Msg> getReferencedDataMessage(const ObjectBox& referencer) const
    {
        if (!proxy || !target || isInside(referencer.get(), target->get()))
            return nullptr;
        std::optional<ErrorData> data = proxy->getErrorData();
        if (!data)
            return nullptr;
        switch (data->getMaxType()) {
        case Msg::Warning:
            return QSharedPointer<Msg>::create(QObject::tr("The referenced data has some warnings"), Msg::Warning);
        case Msg::Error:
            return QSharedPointer<Msg>::create(QObject::tr("The referenced data has some errors"), Msg::Error);
        default:
            return nullptr;
        }
    }

    void updateReferencedDataMessages()
    {
        if (!errorMgr)
            return;
        for (const ObjectBox& referencer : std::vector<ObjectBox>(referencers))
            setErrorMessage(referencer, getReferencedDataMessage(referencer), s_hasReferencersKey);
    }

    QPointer<ErrorMgr> errorMgr;
    std::shared_ptr<DataUrlChecker> urlChecker;
    QString url;
    std::optional<ObjectBox> target;
    std::vector<ObjectBox> referencers;
    std::shared_ptr<ErrorMessageProxy> proxy;
    Data::ListenerBridge<8, 4> deletedListener;
    Data::ListenerBridge<8, 2> identifierListener;
};

void DataUrlChecker::timerEvent(QTimerEvent*)
{
    // Resolving may take a watcher out of the set or put one in.
    const std::vector<ResourceWatcher*> snapshot(pending.begin(), pending.end());
    for (ResourceWatcher* watcher : snapshot)
        if (pending.count(watcher))
            watcher->resolveUrl();
    if (pending.empty()) {
        killTimer(timerId);
        timerId = 0;
    }
}

} // namespace ReferenceWatching

using ReferenceWatching::DataUrlChecker;
using ReferenceWatching::ResourceWatcher;

class ResourceReferenceErrorProvider::Impl
{
public:
    Impl(QPointer<ErrorMgr> manager, QSharedPointer<DependenciesDictionary> dictionary)
        : errorMgr(std::move(manager))
        , dependencies(std::move(dictionary))
        , urlChecker(std::make_shared<DataUrlChecker>())
    {
        if (!dependencies)
            return;
        addedConnection = dependencies->dependencyAdded.connect(
            [this](const QString& url, const ObjectBox& object) { addReference(url, object); });
        removedConnection = dependencies->dependencyRemoved.connect(
            [this](const QString& url, const ObjectBox& object) { removeReference(url, object); });
    }

    ~Impl()
    {
        addedConnection.disconnect();
        removedConnection.disconnect();
        watchers.clear();
    }

    bool hasUnresolved() const { return urlChecker->hasNew(); }

private:
    void addReference(const QString& url, const ObjectBox& object)
    {
        std::unique_ptr<ResourceWatcher>& watcher = watchers[url];
        if (!watcher)
            watcher = std::make_unique<ResourceWatcher>(errorMgr, urlChecker, url);
        watcher->addReferencer(object);
    }

    void removeReference(const QString& url, const ObjectBox& object)
    {
        const auto found = watchers.find(url);
        if (found == watchers.end())
            return;
        found->second->removeReferencer(object);
        if (!found->second->hasReferencers())
            watchers.erase(found);
    }

    QPointer<ErrorMgr> errorMgr;
    QSharedPointer<DependenciesDictionary> dependencies;
    boost::signals2::scoped_connection addedConnection;
    boost::signals2::scoped_connection removedConnection;
    std::unordered_map<QString, std::unique_ptr<ResourceWatcher>> watchers;
    std::shared_ptr<DataUrlChecker> urlChecker;
};

ResourceReferenceErrorProvider::ResourceReferenceErrorProvider(QPointer<ErrorMgr> manager,
                                                               QSharedPointer<DependenciesDictionary> dependencies)
    : impl(std::make_unique<Impl>(std::move(manager), std::move(dependencies)))
{
}

ResourceReferenceErrorProvider::~ResourceReferenceErrorProvider() = default;

bool ResourceReferenceErrorProvider::hasUnresolvedWatchers() const
{
    return impl->hasUnresolved();
}

} // namespace Zelk::QLMDataControl::Errors
