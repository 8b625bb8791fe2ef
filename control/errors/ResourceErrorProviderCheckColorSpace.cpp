#include "control/errors/ResourceErrorProviderCheckColorSpace.h"

#include "colour/ColorManagementEngine.h"
#include "colour/ColorManagementEngineProvider.h"
#include "core/components/ComponentsTable.h"

#include <QObject>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using QLMData::Content::Resource;

namespace {

bool s_enabled = false;
bool s_decided = false;

std::shared_ptr<ColorManagement::ColorManagementEngine> currentEngine(bool& serviceFound)
{
    QSharedPointer<IColorManagementEngineProvider> service;
    {
        auto* registry = Core::ComponentsTable::instance();
        QMutexLocker lock(&registry->mutex);
        service = registry->table.getFirst<IColorManagementEngineProvider>();
    }
    serviceFound = !service.isNull();
    return service ? service->getColorManagementEngine() : nullptr;
}

} // namespace

ResourceErrorProviderCheckColorSpace::ResourceErrorProviderCheckColorSpace()
    : SingleDataErrorProvider("ResourceErrorProviderCheckColorSpace")
{
}

bool ResourceErrorProviderCheckColorSpace::isEnabled()
{
    if (!s_decided) {
        bool serviceFound = false;
        const auto engine = currentEngine(serviceFound);
        if (!serviceFound) {
            s_enabled = false;
            s_decided = true;
        } else if (engine) {
            s_enabled = engine->getConfigurationName() != "legacy";
            s_decided = true;
        }
    }
    return s_enabled;
}

void ResourceErrorProviderCheckColorSpace::forgetDecision()
{
    s_enabled = false;
    s_decided = false;
}

bool ResourceErrorProviderCheckColorSpace::isApplicable(const Data::BaseObject& object)
{
    if (!isEnabled())
        return false;
    const auto* resource = dynamic_cast<const Resource*>(&object);
    return resource && resource->type.value() == "bitmap";
}

Data::Attribute<std::string>* ResourceErrorProviderCheckColorSpace::getMember(Resource& resource) const
{
    return &resource.colorSpace;
}

QSharedPointer<Msg> ResourceErrorProviderCheckColorSpace::check(Data::Attribute<std::string>& colorSpace) const
{
    const std::string& name = colorSpace.value();
    if (name.empty())
        return nullptr;
    bool serviceFound = false;
    const auto engine = currentEngine(serviceFound);
    if (!engine || engine->isColorSpaceSupported(name))
        return nullptr;
    return QSharedPointer<Msg>::create(QObject::tr("Color Space not found: ") + QString::fromStdString(name), Msg::Warning);
}

} // namespace Zelk::QLMDataControl::Errors
