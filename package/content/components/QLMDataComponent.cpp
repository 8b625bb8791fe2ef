#include "package/content/components/QLMDataComponent.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/components/ObjectUrl.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
using Data::BaseObject;

QList<QSharedPointer<DataComponent>> registeredDataComponents()
{
    return Core::ComponentsTable::getAll<DataComponent>();
}

ObjectBox findBoxByUid(BaseObject* object, unsigned int uid)
{
    for (const auto& component : registeredDataComponents()) {
        const ObjectBox box = component->findBoxByUid(object, uid);
        if (box && box->isInDataTree())
            return box;
    }
    return {};
}

QString getObjectUrl(const ObjectBox& box, bool* handled)
{
    QString url;
    bool known = false;
    for (const auto& component : registeredDataComponents()) {
        url = component->getObjectUrl(box, &known);
        if (known)
            break;
    }
    if (handled)
        *handled = known;
    return url;
}

QLMDataComponent::QLMDataComponent(const QSharedPointer<PackageUrlServices>& urlServices)
    : m_urlServices(urlServices)
{
}

QLMDataComponent::~QLMDataComponent() = default;

bool QLMDataComponent::isGraph(const ObjectBox& box) const
{
    return box && box->isInDataTree() && dynamic_cast<const Graph*>(box.get());
}

QString QLMDataComponent::getObjectUrl(const ObjectBox& box, bool* handled) const
{
    const QSharedPointer<PackageUrlServices> services = m_urlServices.toStrongRef();
    if (!box || !services) {
        if (handled)
            *handled = false;
        return {};
    }
    QString url = services->packageUrlOf(box.get());
    bool known = true;
    for (const auto& [key, value] : ObjectUrl::queryItemsOf(box.get(), known))
        services->setQueryItemInPlace(url, key, value);
    if (handled)
        *handled = known;
    return url;
}

BaseObject* QLMDataComponent::getObjectFromUrl(const ObjectBox& root, const QString& objectUrl) const
{
    const QSharedPointer<PackageUrlServices> services = m_urlServices.toStrongRef();
    if (!services)
        return nullptr;
    return ObjectUrl::resolve(root.get(), [&](const QString& key, QString& value) {
        return services->getQueryItemValue(objectUrl, key, value);
    });
}

ObjectBox QLMDataComponent::findBoxByUid(BaseObject* object, unsigned int uid) const
{
    if (auto* group = dynamic_cast<Group*>(object)) {
        if (group->uid.value() == uid)
            return ObjectBox(group);
        // Through every component, so that elements of other models inside folders are
        // found; this one alone while none is registered.
        const bool anyRegistered = !registeredDataComponents().isEmpty();
        for (BaseObject* element : group->content) {
            const ObjectBox found = anyRegistered ? QLMDataControl::findBoxByUid(element, uid) : findBoxByUid(element, uid);
            if (found)
                return found;
        }
        return {};
    }
    if (dynamic_cast<Graph*>(object) || dynamic_cast<Function*>(object) || dynamic_cast<Resource*>(object)) {
        if (static_cast<ContentObjectBase*>(object)->uid.value() == uid)
            return ObjectBox(object);
    }
    return {};
}

unsigned int QLMDataComponent::getUid(const ObjectBox& box) const
{
    BaseObject* object = box.get();
    if (dynamic_cast<Graph*>(object) || dynamic_cast<Group*>(object) || dynamic_cast<Function*>(object) ||
        dynamic_cast<Resource*>(object))
        return static_cast<ContentObjectBase*>(object)->uid.value();
    return 0;
}

ObjectBox QLMDataComponent::getBoxFromUrl(const QUrl& url) const
{
    const QSharedPointer<PackageUrlServices> services = m_urlServices.toStrongRef();
    if (!services)
        return {};
    using Kind = PackageUrlServices::BoxKind;
    for (const Kind kind : {Kind::CompOutput, Kind::Node, Kind::Resource, Kind::GraphOutput, Kind::Package, Kind::Graph}) {
        const ObjectBox box = services->boxFromUrl(kind, url);
        if (box && box->isInDataTree())
            return box;
    }
    return {};
}

QUrl QLMDataComponent::getBoxUrl(const ObjectBox& box) const
{
    const QSharedPointer<PackageUrlServices> services = m_urlServices.toStrongRef();
    if (!services || !box)
        return {};
    using Kind = PackageUrlServices::BoxKind;
    const BaseObject* object = box.get();
    if (dynamic_cast<const CompNode*>(object))
        return services->urlOfBox(Kind::Node, box);
    if (dynamic_cast<const Resource*>(object))
        return services->urlOfBox(Kind::Resource, box);
    if (dynamic_cast<const GraphOutput*>(object))
        return services->urlOfBox(Kind::GraphOutput, box);
    if (dynamic_cast<const Package*>(object))
        return services->urlOfBox(Kind::Package, box);
    if (dynamic_cast<const CompOutput*>(object))
        return services->urlOfBox(Kind::CompOutput, box);
    if (dynamic_cast<const Graph*>(object))
        return services->urlOfBox(Kind::Graph, box);
    return {};
}

namespace {

template <class T, class... Others>
BaseObject* emptyCopyOf(const BaseObject* object)
{
    if (dynamic_cast<const T*>(object))
        return new T;
    if constexpr (sizeof...(Others) > 0)
        return emptyCopyOf<Others...>(object);
    else
        return nullptr;
}

} // namespace

BaseObject* QLMDataComponent::createEmptyCopy(const ObjectBox& box) const
{
    // A scene resource is tested before the resource it derives from.
    return emptyCopyOf<ResourceScene, Resource, CompNode, Graph, Group, Package, Function>(box.get());
}

GraphController* QLMDataComponent::getGraphController(const ObjectBox&) const
{
    return nullptr;
}

} // namespace Zelk::QLMDataControl
