#include "app/Services.h"

#include "app/RenderDeviceLaunch.h"

#include "core/settings/ApplicationSettings.h"
#include "core/commands/CommandManager.h"
#include "core/FontDatabase.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliasesMgr.h"
#include "data/modification/DataModifierAsync.h"
#include "image/dds/DDSSurfaceCodec.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/psd/PSDSurfaceCodec.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "package/mdl/MDLDataFactory.h"
#include "control/mdl/MDLDataComponent.h"
#include "control/mdl/resources/MDLResources.h"
#include "export/MDLGraphNodeEvaluatorCache.h"
#include "mdl/wrapper/context/Component.h"
#include "scene/packages/StoredSceneTiles.h"
#include "control/updaters/Updaters.h"
#include "rendering/EngineComponent.h"
#include "rendering/graph/GraphRenderManager.h"
#include "rendering/vumo/VumoComponent.h"

namespace Vornik {

using Zelk::Core::ComponentsTable;

Services::Services(const std::string& sdkLibraryPath)
{
    // First: the render engine comes up beside everything registered before it.
    RenderDeviceLaunch renderDevice;
    build(sdkLibraryPath, &renderDevice, Parts::Everything);
}

Services::Services(const std::string& sdkLibraryPath, RenderDeviceLaunch& renderDevice)
{
    build(sdkLibraryPath, &renderDevice, Parts::Everything);
}

Services::Services(const std::string& sdkLibraryPath, Parts parts)
{
    switch (parts) {
    case Parts::Nothing:
        break;
    case Parts::MdlRuntime: {
        ComponentsTable::Holder* registry = ComponentsTable::instance();
        registry->add(new Zelk::Core::UrlAliasesMgr);
        registerMdlRuntime(registry, sdkLibraryPath);
        break;
    }
    case Parts::WithoutRenderDevice:
    case Parts::CompositingRender:
        build(sdkLibraryPath, nullptr, parts);
        break;
    case Parts::Everything: {
        RenderDeviceLaunch renderDevice;
        build(sdkLibraryPath, &renderDevice, parts);
        break;
    }
    }
}

void Services::build(const std::string& sdkLibraryPath, RenderDeviceLaunch* renderDevice, Parts parts)
{
    // Before any package is read: package reading creates its updaters once.
    Zelk::QLMDataControl::installUpdaters();
    registerSurfaceCodecs();
    registerComponents(sdkLibraryPath, renderDevice, parts);
}

Services::~Services()
{
    if (!openPackagesLeftToProcessEnd)
        unregisterOpenPackages();
    // Components go last registered first, each with the registry's lock free.
    ComponentsTable::instance()->clear();
    Zelk::Core::ApplicationSettings::instance().destroy();
}

// The codec manager takes the first factory that handles a format, so the order matters:
// FreeImage never claims PSD, which our own codec writes.
void Services::registerSurfaceCodecs()
{
    using namespace Zelk::Image::Codec;
    SurfaceCodecManager::instance()->addFactory(QSharedPointer<SurfaceCodecFactory>(new DDSSurfaceCodecFactory()));
    SurfaceCodecManager::instance()->addFactory(
        QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
    SurfaceCodecManager::instance()->addFactory(QSharedPointer<SurfaceCodecFactory>(new PSDSurfaceCodecFactory()));
}

namespace {

// The runtime loads the FreeImage plug-in (id 0) and searches the program's own MDL modules.
Dyx::Editor::Components::IRay::Component::Settings mdlComponentSettings(const std::string& sdkLibraryPath)
{
    Dyx::Editor::Components::IRay::Component::Settings settings;
    if (const std::optional<QDir> resources = Zelk::Core::ApplicationSettings::instance().getResourcesDir())
        settings.mdlPath = resources->absoluteFilePath(QStringLiteral("view3d/iray")).toStdString();
    settings.sdkLibraryPath = sdkLibraryPath;
    settings.plugins = {0};
    return settings;
}

} // namespace

void Services::registerMdlRuntime(ComponentsTable::Holder* registry, const std::string& sdkLibraryPath)
{
    registry->add(new Dyx::Editor::Components::IRay::Component(mdlComponentSettings(sdkLibraryPath)));
}

// The order matters: components are released in reverse order at teardown.
void Services::registerComponents(const std::string& sdkLibraryPath, RenderDeviceLaunch* renderDevice, Parts parts)
{
    const bool compositingRender = parts == Parts::CompositingRender;
    ComponentsTable::Holder* registry = ComponentsTable::instance();
    registry->add(new Zelk::Core::UrlAliasesMgr);
    const auto commandManager = registry->add(new Zelk::Core::CommandManager(nullptr));
    registry->add(new Zelk::Data::DataModifierAsync(commandManager));
    // Without it the MDL components below find no runtime and stay idle.
    if (!compositingRender)
        registerMdlRuntime(registry, sdkLibraryPath);
    registerPackageComponents(registry);
    // After the data notifier. Text nodes find their fonts here when a graph is cooked; the
    // font folders are scanned on the first lookup, so a run without text pays nothing.
    registry->add(new Zelk::Font::FontDatabase);
    // No shared surface cache: the manager's renders keep their own.
    const auto graphRenders = registry->add(new Dyx::DataRendering::GraphRenderManager(nullptr));
    graphRenders->setCookSizeLimit(15);
    // The render engine with its device, launched when the services began. The engine
    // component keeps it until its own end, so it goes after it. An engine whose start
    // failed (logged), or none launched, leaves the engine component without a device.
    QSharedPointer<Zelk::VumoUtils::VumoComponent> device;
    if (Zelk::VumoUtils::VumoComponent* const started = renderDevice ? renderDevice->take() : nullptr)
        device = registry->add(started);
    if (!compositingRender) {
        const auto engineComponent = registry->add(new Dyx::DataRendering::EngineComponent(device));
        // The back end's memory budget for cached results: 2 GiB.
        engineComponent->setHardResourcesField(0x80000000u);
    }
    // Through it the package reader builds the MDL graphs of package content.
    registry->add(new Dyx::MDLData::MDLDataFactory);
    // Hands out the controllers of MDL graphs.
    registry->add(new Dyx::MDLDataControl::MDLDataComponent);
    // Adds the light-profile and measured-BSDF resource formats.
    registry->add(new Dyx::MDLDataControl::MDLResources);
    // Hands out the evaluators of MDL graph nodes.
    registry->add(new Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache);
    // The UV tile provider's "all" entries cover the tiles the packages store for their scenes.
    registry->add(new Zelk::QLMDataControl::StoredSceneTiles);
}

} // namespace Vornik
