/*
 * Describes an MDL graph as a node kind by turning the graph controller's input and output entries
 * into typed properties. A package URL is resolved to a graph among the open packages, the
 * constructor then walks both listeners, and an entry takes its name from its identifier and its
 * type from the first parameter of the node behind it. Entries that are gone, untyped or unnamed
 * are left out, and failed lookups come back as empty results.
 */
#include "control/module/ModuleGraphPluginDesc.h"

#include "core/components/ComponentsTable.h"
#include "module/ScopedName.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleNodeController.h"
#include "control/module/ModuleParameterController.h"
#include "control/module/ModuleParametersController.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

ModuleGraphPluginDesc::ModuleGraphPluginDesc(std::string identifier, GraphBox graph_)
    : PluginDesc(identifier, "mdl_graph_instance")
    , graph(std::move(graph_))
{
    // Without a controller the description still exists but has no properties.
    ModuleGraphController* controller = graph ? ModuleGraphController::sGetController(graph) : nullptr;
    if (!controller)
        return;
    addGraphIOProperties(Zelk::Module::IOTypeInput, controller->getInputsListener());
    addGraphIOProperties(Zelk::Module::IOTypeOutput, controller->getOutputsListener());
}

ModuleGraphPluginDesc::~ModuleGraphPluginDesc()
{
    graph = GraphBox();
}

void ModuleGraphPluginDesc::addGraphIOProperties(Zelk::Module::IOType ioType, const ModuleGraphIOListener& listener)
{
    for (const ModuleGraphIOListener::GraphIO& entry : listener.getGraphIOs()) {
        auto property = createGraphIOPropertyDesc(ioType, entry);
        if (!property)
            continue;
        if (ioType == Zelk::Module::IOTypeInput) {
            // The signal follows a property the list has accepted; a refused one stays silent.
            if (inputs.add(std::move(property)))
                inputsChanged.emitSignal();
        } else if (outputs.add(std::move(property))) {
            outputsChanged.emitSignal();
        }
    }
}

ModuleGraphPluginDesc::GraphBox findMDLGraph(const std::string& url)
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    if (!manager)
        return {};
    const auto& list = manager->getRootBox();
    if (!list || !list->isInDataTree())
        return {};
    const auto object = Zelk::QLMDataControl::PkgUrl::resolve(list.get(), QString::fromStdString(url));
    // A URL that leads to something other than an MDL graph ends as an empty box through the cast.
    return ModuleGraphPluginDesc::GraphBox(dynamic_cast<MDLGraph*>(object.get()));
}

std::shared_ptr<ModuleGraphPluginDesc> createModuleGraphPluginDesc(const std::string& url)
{
    ModuleGraphPluginDesc::GraphBox graph = findMDLGraph(url);
    if (!graph || !graph->isInDataTree())
        return nullptr;
    return std::make_shared<ModuleGraphPluginDesc>(url, std::move(graph));
}

std::string getGraphIOPropertyName(Zelk::Module::IOType ioType, const ModuleGraphIOListener::GraphIO& io)
{
    if (ioType != Zelk::Module::IOTypeInput && ioType != Zelk::Module::IOTypeOutput)
        return std::string();
    return io.getIdentifier();
}

Zelk::Module::Type getGraphIOType(const Zelk::QLMDataControl::BaseNodeController* nodeController)
{
    const auto* node = dynamic_cast<const ModuleNodeController*>(nodeController);
    if (!node)
        return {};
    // Parameter 0 of the node supplies the type for graph inputs and outputs alike. Each link in
    // this chain may be absent; the result is then the empty type, and createGraphIOPropertyDesc
    // drops an entry whose kind is KindNone.
    const auto& parameters = node->getParametersController();
    const auto first = parameters ? parameters->getParameterController(0) : nullptr;
    const auto property = first ? first->getPropertyDesc() : nullptr;
    return property ? property->type : Zelk::Module::Type();
}

std::shared_ptr<Zelk::Module::PropertyDesc> createGraphIOPropertyDesc(Zelk::Module::IOType ioType,
                                                                      const ModuleGraphIOListener::GraphIO& io)
{
    // An expired entry is turned away first, since its node controller and identifier are read
    // below.
    if (io.isExpired())
        return nullptr;
    const Zelk::Module::Type type = getGraphIOType(io.nodeController);
    if (type.kind == Zelk::Module::KindNone)
        return nullptr;
    std::string name = getGraphIOPropertyName(ioType, io);
    if (name.empty())
        return nullptr;
    auto property = std::make_shared<Zelk::Module::PropertyDesc>(std::move(name), type);
    property->acceptedTypes.setSingle(type);
    if (io.annotations)
        io.annotations->fillPropertyAnnotations(property->annotations);
    return property;
}

std::optional<unsigned int> getGraphOutputNodeUid(const std::string& url, const std::string& identifier)
{
    // The URL is normalized here, while findMDLGraph itself resolves the text it is given.
    const ModuleGraphPluginDesc::GraphBox graph = findMDLGraph(Zelk::Module::normalizeScopedName(url));
    if (!graph || !graph->isInDataTree())
        return std::nullopt;
    for (Zelk::Data::BaseObject* child : graph->outputs) {
        const auto* output = static_cast<const MDLOutput*>(child);
        // The first match wins if two outputs share an identifier.
        if (output->identifier.value() == identifier)
            return output->nodeUid.value();
    }
    return std::nullopt;
}

} // namespace Dyx::ModuleDataControl
