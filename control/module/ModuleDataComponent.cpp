/*
 * Translates between module graph objects and the two address forms that name them: a package URL
 * whose query items pick a node or GUI object, and a file URL made of the package's path and the
 * graph's uid. Each form has a method for either direction, and objects below the package are told
 * apart by uid, not by identifier. A lookup that fails gives null, an empty box or an empty URL,
 * and only the file URL methods log why. The component's one piece of state is the graph
 * definition, which serves the lookup of type names alone.
 */
#include "control/module/ModuleDataComponent.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/text/NumberText.h"
#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleGraphController.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFileInfo>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::ObjectBox;
using Zelk::QLMDataControl::PkgUrl;

namespace {

const Zelk::Core::Log::ChannelLogger& logger()
{
    static const Zelk::Core::Log::ChannelLogger channel("MDLData");
    return channel;
}

// The null test has to come first, because the tree test dereferences the box.
bool isLive(const ObjectBox& box)
{
    return box && box->isInDataTree();
}

// A decimal unsigned number; 0 when the text is none.
unsigned int parseUid(const QString& text)
{
    return Zelk::Core::parseUInt(text.toStdString());
}

// The MDL graph with the uid in the content of a package or folder, at any depth.
MDLGraph* findGraphByUid(const Zelk::Data::ContainerListBase& content, unsigned int uid)
{
    // The search is depth first in list order, so a group's content is searched before the
    // siblings after it, and the first match wins.
    for (Zelk::Data::BaseObject* element : content) {
        if (auto* graph = dynamic_cast<MDLGraph*>(element); graph && graph->uid.value() == uid)
            return graph;
        // A group without a match does not end the search: for uid 9 in [group {7}, 9], the group
        // yields null and the loop goes on to the second element.
        if (auto* group = dynamic_cast<Zelk::QLMData::Content::Group*>(element))
            if (MDLGraph* found = findGraphByUid(group->content, uid))
                return found;
    }
    return nullptr;
}

} // namespace

ModuleDataComponent::ModuleDataComponent(std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition_)
    : graphDefinition(std::move(graphDefinition_))
{
}

ModuleDataComponent::~ModuleDataComponent() = default;

bool ModuleDataComponent::isGraph(const ObjectBox& box) const
{
    return isLive(box) && dynamic_cast<const MDLGraph*>(box.get());
}

QString ModuleDataComponent::getObjectUrl(const ObjectBox& box, bool* handled) const
{
    // Set to true up front and taken back only for an object that is neither a node nor a graph;
    // such an object still gets its plain package URL.
    if (handled)
        *handled = true;
    QString url = PkgUrl::fromObject(box.get());
    if (const auto* node = dynamic_cast<const MDLGraphNode*>(box.get())) {
        PkgUrl::setQueryItemInPlace(url, QStringLiteral("typeParam"), QStringLiteral("MDLNodeType"));
        PkgUrl::setQueryItemInPlace(url, QStringLiteral("MDLNodeUidParam"), QString::number(node->uid.value()));
    } else if (!dynamic_cast<const MDLGraph*>(box.get()) && handled) {
        *handled = false;
    }
    return url;
}

Zelk::Data::BaseObject* ModuleDataComponent::getObjectFromUrl(const ObjectBox& root, const QString& objectUrl) const
{
    QString type;
    PkgUrl::getQueryItemValue(objectUrl, QStringLiteral("typeParam"), type);
    if (!root)
        return nullptr;
    auto* graph = dynamic_cast<MDLGraph*>(root.get());
    if (graph && type == QLatin1String("MDLNodeType")) {
        QString text;
        PkgUrl::getQueryItemValue(objectUrl, QStringLiteral("MDLNodeUidParam"), text);
        // Text that is no number becomes uid 0, which is then compared like any other uid.
        const unsigned int uid = parseUid(text);
        // The cast is unchecked, so it relies on the list holding nothing but MDLGraphNode
        // objects.
        for (Zelk::Data::BaseObject* node : graph->nodes)
            if (static_cast<MDLGraphNode*>(node)->uid.value() == uid)
                return node;
    } else if (graph && type == QLatin1String("GUIObjectType")) {
        QString text;
        PkgUrl::getQueryItemValue(objectUrl, QStringLiteral("GuiObjectUidParam"), text);
        const unsigned int uid = parseUid(text);
        for (Zelk::Data::BaseObject* object : graph->guiObjects)
            if (static_cast<Zelk::QLMData::Content::GUIObject*>(object)->uid.value() == uid)
                return object;
    }
    // Also reached when the URL names no type or when no uid matched above: the answer is then the
    // graph itself, except for one with an Mtlx implementation, which yields null.
    if (graph && !graph->implementation.valueAs<MtlxGraphImplementation>())
        return graph;
    return nullptr;
}

ObjectBox ModuleDataComponent::findBoxByUid(Zelk::Data::BaseObject* object, unsigned int uid) const
{
    // Tests only the object it is given and does not descend into it, so walking a tree is up to
    // the caller.
    auto* graph = dynamic_cast<MDLGraph*>(object);
    return graph && graph->uid.value() == uid ? ObjectBox(graph) : ObjectBox();
}

unsigned int ModuleDataComponent::getUid(const ObjectBox& box) const
{
    // A result of 0 can also mean that the box holds no graph.
    const auto* graph = dynamic_cast<const MDLGraph*>(box.get());
    return graph ? graph->uid.value() : 0;
}

ObjectBox ModuleDataComponent::getBoxFromUrl(const QUrl& url) const
{
    // For a local path /data/a.pkg/42, baseName() gives "42", the uid, and path() gives
    // /data/a.pkg, the package. baseName() stops at the first dot, so 42.x also reads as 42.
    const QFileInfo file(url.toLocalFile());
    bool ok = false;
    const unsigned int uid = file.baseName().toUInt(&ok, 10);
    if (!ok) {
        logger().warning(QStringLiteral("Couldn't extract graphUid from url !"));
        return {};
    }
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    // Without a manager the package box stays empty and ends in the same warning as an unknown
    // package.
    const auto package = manager ? manager->getPackageByUrl(QFileInfo(file.path()).absoluteFilePath())
                                 : Zelk::QLMDataControl::PackagesListManager::PackageBox();
    if (!package || !package->isInDataTree()) {
        logger().warning(QStringLiteral("Package cannot be found !"));
        return {};
    }
    MDLGraph* graph = findGraphByUid(package->content, uid);
    if (!graph || !graph->isInDataTree()) {
        logger().warning(QStringLiteral("Graph cannot be found !"));
        return {};
    }
    return ObjectBox(graph);
}

QUrl ModuleDataComponent::getBoxUrl(const ObjectBox& box) const
{
    if (!isLive(box)) {
        logger().warning(QStringLiteral("Can't get url from invalid box."));
        return {};
    }
    const auto packageController = Zelk::QLMDataControl::PackageListener::getControllerForObject(box);
    if (!packageController) {
        logger().warning(QStringLiteral("Cannot find a parent package for the given box"));
        return {};
    }
    const QString packagePath = packageController->getFilePath();
    if (packagePath.isEmpty())
        logger().warning(QStringLiteral("Package url is empty !"));
    auto* graph = dynamic_cast<MDLGraph*>(box.get());
    if (!graph || !ModuleGraphController::sGetController(ModuleGraphController::GraphBox(graph)))
        return {};
    // The reverse of getBoxFromUrl: package path /data/a.pkg and uid 42 give /data/a.pkg/42.
    return QUrl::fromLocalFile(QDir(packagePath).absoluteFilePath(QString::number(graph->uid.value())));
}

Zelk::Data::BaseObject* ModuleDataComponent::createEmptyCopy(const ObjectBox& box) const
{
    // Nothing is taken over from the box, which only decides whether a graph is made. The new
    // graph is in no data tree, and the caller receives it as a raw pointer.
    return dynamic_cast<const MDLGraph*>(box.get()) ? new MDLGraph() : nullptr;
}

Zelk::Module::Type ModuleDataComponent::getTypeFromString(const std::string& name) const
{
    const std::shared_ptr<Zelk::Module::ModuleMgr> manager = graphDefinition ? graphDefinition->getModuleMgr() : nullptr;
    if (!manager)
        return {};
    Zelk::Module::Type result;
    // The callback returns true to go on to the next module and false to stop, so the first module
    // that knows the name decides. Modules that have expired are passed over.
    manager->forAllModules([&](const std::weak_ptr<Zelk::Module::Module>& weak) {
        const auto module = weak.lock();
        if (!module)
            return true;
        const auto found = module->namedTypes.find(name);
        if (found == module->namedTypes.end())
            return true;
        result = found->second;
        return false;
    });
    return result;
}

} // namespace Dyx::ModuleDataControl
