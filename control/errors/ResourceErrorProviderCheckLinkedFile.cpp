#include "control/errors/ResourceErrorProviderCheckLinkedFile.h"

#include "core/watchers/FileStatusWatcher.h"
#include "core/watchers/FileSystemWatcher.h"
#include "data/listener/Listener.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "control/errors/AliasHint.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMessages.h"

#include <QFileInfo>
#include <QObject>
#include <QTimerEvent>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

namespace {

const std::string& providerKey()
{
    static const std::string key("ResourceErrorProviderCheckLinkedFile");
    return key;
}

int s_pendingReTests = 0;

} // namespace

class ResourceErrorProviderCheckLinkedFile::Impl : public QObject
{
public:
    explicit Impl(const Data::DataPointerBox<Resource>& resource);
    ~Impl() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void onPathChanged(const Data::DataMessage* message);
    void scheduleReTest();
    void stopTimer();
    void reTest();
    bool isLive() const { return resource && resource->isInDataTree(); }

    Data::DataPointerBox<Resource> resource;
    std::unique_ptr<Core::FileSystemWatcher> watcher;
    int timerId = 0;
    Data::ListenerBridge<7, 3> pathListener;
    Data::DataPointerBox<Data::BaseObject> watchedAttribute;
};

ResourceErrorProviderCheckLinkedFile::Impl::Impl(const Data::DataPointerBox<Resource>& resourceBox)
    : resource(resourceBox)
{
    pathListener.connect([this](const Data::DataMessage& message) { onPathChanged(&message); });
    Data::BaseObject* attribute = &resource->filepath;
    if (ResourceListener::sGetSourceKind(resource) == 1)
        attribute = &resource->source.valueAs<ExternalCopy>()->filename;
    attribute->addListener(&pathListener);
    watchedAttribute = attribute;
    onPathChanged(nullptr);
}

ResourceErrorProviderCheckLinkedFile::Impl::~Impl()
{
    stopTimer();
    if (watchedAttribute && watchedAttribute->isInDataTree())
        watchedAttribute->removeListener(&pathListener);
}

void ResourceErrorProviderCheckLinkedFile::Impl::onPathChanged(const Data::DataMessage*)
{
    ResourceListener* listener = isLive() ? ResourceListener::sGetListener(resource) : nullptr;
    const QString path = listener ? listener->getFilePath() : QString();
    watcher.reset();
    if (!path.isEmpty()) {
        // Watched where the resolver looks: relative paths and aliases resolved.
        QString resolved = resolveResourceFilePath(Core::UVTileCoordinate::invalid, resource);
        if (resolved.isEmpty())
            resolved = path;
        watcher = std::make_unique<Core::FileSystemWatcher>();
        watcher->addPaths(Core::getPathChainToDirectory(QFileInfo(resolved).absoluteFilePath()));
        QObject::connect(watcher.get(), &Core::FileSystemWatcher::directoryChanged, this, [this] {
            if (timerId == 0)
                scheduleReTest();
        });
    }
    if (timerId == 0)
        scheduleReTest();
}

void ResourceErrorProviderCheckLinkedFile::Impl::scheduleReTest()
{
    timerId = startTimer(500, Qt::CoarseTimer);
    if (timerId != 0)
        ++s_pendingReTests;
}

void ResourceErrorProviderCheckLinkedFile::Impl::stopTimer()
{
    if (timerId == 0)
        return;
    killTimer(timerId);
    timerId = 0;
    --s_pendingReTests;
}

void ResourceErrorProviderCheckLinkedFile::Impl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId)
        return;
    reTest();
    stopTimer();
}

void ResourceErrorProviderCheckLinkedFile::Impl::reTest()
{
    if (!isLive())
        return;
    QSharedPointer<Msg> message;
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    if (listener && !listener->exists()) {
        const QString path = listener->getFilePath();
        const QString headline = listener->isUdim() ? QObject::tr("No file that match this resource can be found: ")
                                                    : QObject::tr("Linked file not found: ");
        addChildMessage(message, headline + path, Msg::Warning);
        appendChildMessage(message, createCheckAliasesMessage({path}, Msg::Warning));
    }
    Data::BaseObject* target = &resource->filepath;
    if (auto* copy = resource->source.valueAs<ExternalCopy>())
        target = &copy->filename;
    setErrorMessage(ObjectBox(target), message, providerKey());
}

ResourceErrorProviderCheckLinkedFile::ResourceErrorProviderCheckLinkedFile() = default;
ResourceErrorProviderCheckLinkedFile::~ResourceErrorProviderCheckLinkedFile() = default;

bool ResourceErrorProviderCheckLinkedFile::isApplicable(const Data::BaseObject& object)
{
    auto* resource = dynamic_cast<Resource*>(const_cast<Data::BaseObject*>(&object));
    if (!resource)
        return false;
    const ResourceListener::ResourceBox box(resource);
    ResourceListener::sGetListener(box);
    return ResourceListener::sGetSourceKind(box) != 2;
}

void ResourceErrorProviderCheckLinkedFile::attach(Resource& resource, Data::ModificationContext*)
{
    impl = std::make_unique<Impl>(Data::DataPointerBox<Resource>(&resource));
}

int ResourceErrorProviderCheckLinkedFile::pendingReTests()
{
    return s_pendingReTests;
}

} // namespace Zelk::QLMDataControl::Errors
