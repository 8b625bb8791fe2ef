#pragma once
// Builds and registers the service components at start-up, in a fixed order.

#include "core/components/ComponentsTable.h"
#include "control/qlm/packages/PackageDependencyRef.h"

#include <QHash>
#include <QList>
#include <QString>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Core {
class IXmlValueConverter;
class UrlAliases;
}
namespace Zelk::QLMDataControl {
class PackagesListManager;
}

namespace Vornik {

class RenderDeviceLaunch;

// Builds the authoring core at start-up: the service components, registered in the
// process-wide component registry in a fixed order. Everything else reaches them
// through the registry. Destroying it unregisters the open packages, empties the registry
// and releases the application settings.
class Services
{
public:
    // What a run starts. Listing an archive's manifest needs nothing (the runtime's archive
    // reading is linked in); the other archive actions need the MDL runtime alone; a tool that reads
    // packages needs every service but the render engine's device (whose Vulkan start is
    // the longest part of a start). A compositing graph's cook and a render through an engine
    // component of the caller's own need neither the MDL runtime (its library, plug-ins and
    // module folders) nor the registered engine component with its render thread.
    enum class Parts { Nothing, MdlRuntime, WithoutRenderDevice, CompositingRender, Everything };

    // The path of the MDL SDK library ("sdk-library"); empty for the default one. The render
    // engine is launched here, or taken from a launch the caller began earlier.
    explicit Services(const std::string& sdkLibraryPath = std::string());
    Services(const std::string& sdkLibraryPath, RenderDeviceLaunch& renderDevice);
    // Everything but the device, the MDL runtime alone (the URL aliases beside it), or nothing.
    Services(const std::string& sdkLibraryPath, Parts parts);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Installed engine back ends as (file, version text), listed once per Services object.
    using EngineList = std::list<std::pair<QString, QString>>;
    EngineList getAvailableEngines();
    // The listed back end an engine id resolves to; both texts empty when none.
    std::pair<QString, QString> findEngine(const QString& engineId);
    void logAvailableEngines();
    // Makes the back end (an id or a file path) the current one; false with why in `reason`.
    [[nodiscard]] bool initEngine(const QString& engineIdOrPath, QString& reason);
    // Clears the render state of every graph render once an action is done with the engine.
    void resetGraphRenders();

    // Registers the package list, the dependency tracking, the QLM data component and the
    // data notifier with its behaviour factories; the command manager and the data modifier
    // are registered before them.
    static void registerPackageComponents(Zelk::Core::ComponentsTable::Holder* registry);
    // Unregisters every open package while every component is still registered.
    static void unregisterOpenPackages();
    // For a process about to end, its outputs written: the open packages, with the
    // controllers, evaluators and behaviours attached to them, are left to the operating
    // system instead of being unregistered and destroyed object by object when the services
    // go (seconds for a large package). The components still end as usual.
    void leaveOpenPackagesToProcessEnd();

    // Reads the files and, breadth first, the packages they depend on, then registers them
    // all at once. 0 on success, with loaded holding the records of the requested files;
    // otherwise the code of the first failed read (PackagesListManager::readPackage's), with
    // nothing registered.
    static int loadPackageWithDependencies(QList<Zelk::QLMDataControl::PackageDependencyRef>& loaded,
                                           const QList<QString>& files, const Zelk::Core::UrlAliases& aliases,
                                           bool withDependencies);

    // The first ring of open packages that depend on one another, from the record's package
    // on in the order their files list their dependencies: the ring's files, the first again
    // at the end; empty when there is none. The loading reads the packages of a ring once
    // each; an action refuses them.
    static QStringList findDependencyRing(const Zelk::QLMDataControl::PackageDependencyRef& record);
    // The record's package and every open package it depends on, directly or through others,
    // each once, nearest first; unread dependencies left out.
    static QList<Zelk::QLMDataControl::PackageDependencyRef>
    withDependencies(const Zelk::QLMDataControl::PackageDependencyRef& record);
    // The one error line of a ring of dependencies of any length, one package listing its own
    // file included.
    static void logDependencyRing(const QStringList& ring);

    // The converters that replace each alias prefix of the table by its folder, as package
    // reads of the actions use them.
    static std::vector<std::shared_ptr<Zelk::Core::IXmlValueConverter>>
    aliasConverters(const Zelk::Core::UrlAliases& aliases);

private:
    static void build(const std::string& sdkLibraryPath, RenderDeviceLaunch* renderDevice, Parts parts);
    static void registerSurfaceCodecs();
    static void registerMdlRuntime(Zelk::Core::ComponentsTable::Holder* registry, const std::string& sdkLibraryPath);
    static void registerComponents(const std::string& sdkLibraryPath, RenderDeviceLaunch* renderDevice, Parts parts);
    static int loadPackage(Zelk::QLMDataControl::PackageDependencyRef& record,
                           Zelk::QLMDataControl::PackagesListManager& manager,
                           const QHash<QString, Zelk::QLMDataControl::PackageDependencyRef::PackageBox>& readByUrl,
                           const Zelk::Core::UrlAliases& aliases);

    std::unique_ptr<EngineList> engineList;
    bool openPackagesLeftToProcessEnd = false;
};

} // namespace Vornik
