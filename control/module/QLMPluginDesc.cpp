#include "control/module/QLMPluginDesc.h"

#include "core/components/ComponentsTable.h"
#include "module/CompoundDesc.h"
#include "module/QlmTypeFlags.h"
#include "control/module/SyncModuleQLMInstance.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/values/ModuleValueFromAny.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/InputController.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/controllers/parameters/UsageController.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

#include <QCoreApplication>

#include <boost/signals2/signal.hpp>

namespace Dyx::ModuleDataControl {

using Zelk::Module::PropertyDesc;
using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::EntryInputController;
using Zelk::QLMDataControl::OutputController;
using Zelk::QLMDataControl::ParameterController;
using Zelk::QLMDataControl::TweakInputController;
using Watched = boost::signals2::signal<void()>;

namespace {

std::shared_ptr<PropertyDesc> makeDesc(const std::string& name, unsigned int typeFlags)
{
    return std::make_shared<PropertyDesc>(name, Zelk::QLMDataControl::moduleTypesFromDescType(typeFlags));
}

void setDefaultFromAny(PropertyDesc& desc, const boost::any& value)
{
    if (const auto data = Zelk::QLMDataControl::moduleDataFromAny(&value))
        desc.setDefaultValue(data.get());
}

std::string firstUsage(const Zelk::QLMDataControl::UsagesController* usages)
{
    const auto controllers = usages ? usages->getUsageControllers() : std::vector<Zelk::QLMDataControl::UsageController*>();
    return controllers.empty() ? std::string() : controllers.front()->getName();
}

std::shared_ptr<PropertyDesc> makePropertyDesc(const ParameterController& parameter, Watched*& watch)
{
    const auto* desc = parameter.getDesc();
    auto property = makeDesc(parameter.getKind() == 0 ? "$" + desc->identifier : desc->identifier, parameter.getType());
    setDefaultFromAny(*property, desc->defaultValue);
    auto& annotations = property->annotations.entries;
    Zelk::Module::setPinVisible(annotations, false);
    Zelk::Module::setDisplayGroup(annotations, QObject::tr("QLM Graph Base Parameters").toStdString());
    Zelk::Module::setDisplayName(annotations, desc->label);
    watch = nullptr;
    return property;
}

std::shared_ptr<PropertyDesc> makePropertyDesc(TweakInputController& input, Watched*& watch)
{
    auto property = makeDesc(input.getIdentifierStdString(), input.getType());
    // A drop-down input offers its items as the entries of an enum.
    const auto items = input.getDropDownListItems();
    auto types = property->acceptedTypes.types();
    if (!items.empty() && !types.empty()) {
        auto enumDesc = std::make_shared<Zelk::Module::EnumDesc>(std::string());
        for (const auto& [value, label] : items)
            enumDesc->addEntry(label, value);
        types.front() = Zelk::Module::Type::fromEnumDesc(enumDesc, 0);
        property = std::make_shared<PropertyDesc>(property->name, types);
    }
    setDefaultFromAny(*property, input.getDefaultValue());
    auto& annotations = property->annotations.entries;
    Zelk::Module::setPinVisible(annotations, false);
    Zelk::Module::setDisplayName(annotations, input.getLabel().toStdString());
    Zelk::Module::setDescription(annotations, input.getDescription().toStdString());
    const QString group = input.getGroup();
    const QString inputs = QObject::tr("QLM Graph Inputs");
    Zelk::Module::setDisplayGroup(annotations, (group.isEmpty() ? inputs : inputs + QLatin1Char('/') + group).toStdString());
    watch = &input.changed;
    return property;
}

std::shared_ptr<PropertyDesc> makePropertyDesc(EntryInputController& input, Watched*& watch)
{
    auto property = makeDesc(input.getIdentifierStdString(), input.getType());
    auto& annotations = property->annotations.entries;
    Zelk::Module::setAnnotation(annotations, "gui::properties_hidden", "1");
    Zelk::Module::setDisplayName(annotations, input.getLabel().toStdString());
    Zelk::Module::setDescription(annotations, input.getDescription().toStdString());
    Zelk::Module::setDisplayGroup(annotations, input.getGroup().toStdString());
    Zelk::Module::setUsage(annotations, firstUsage(input.getUsagesController()));
    watch = &input.changed;
    return property;
}

std::shared_ptr<PropertyDesc> makePropertyDesc(OutputController& output, Watched*& watch)
{
    auto property = makeDesc(output.getIdentifier().toStdString(), output.getType());
    auto& annotations = property->annotations.entries;
    Zelk::Module::setDisplayName(annotations, output.getLabel().toStdString());
    Zelk::Module::setDescription(annotations, output.getDescription().toStdString());
    Zelk::Module::setDisplayGroup(annotations, output.getGroup().toStdString());
    Zelk::Module::setUsage(annotations, firstUsage(output.getUsagesController()));
    watch = &output.changed;
    return property;
}

template <class T>
QList<T*> listOf(unsigned int count, T* (Zelk::QLMDataControl::InputsController::*at)(unsigned int) const,
                 const Zelk::QLMDataControl::InputsController& inputs)
{
    QList<T*> result;
    for (unsigned int position = 0; position < count; ++position)
        result.append((inputs.*at)(position));
    return result;
}

} // namespace

QLMPluginDesc::QLMPluginDesc(const std::string& path, GraphBox graph_)
    : PluginDesc(path, "qlminstance")
    , graph(std::move(graph_))
{
    graphConnections.reserve(4);
    CompGraphController* controller = getGraphController();
    if (!controller)
        return;
    rebuildInputs();
    rebuildOutputs();
    graphConnections.emplace_back(controller->getInputsController()->inputsChanged.connect([this] { rebuildInputs(); }));
    graphConnections.emplace_back(
        controller->getParametersController()->parameterControllerAdded.connect([this](unsigned int) { rebuildInputs(); }));
    graphConnections.emplace_back(controller->outputsChangedSignal.connect([this] { rebuildOutputs(); }));
}

QLMPluginDesc::~QLMPluginDesc()
{
    outputConnections.clear();
    inputConnections.clear();
    graphConnections.clear();
    graph = GraphBox();
}

CompGraphController* QLMPluginDesc::getGraphController() const
{
    if (!graph || !graph->isInDataTree())
        return nullptr;
    return Zelk::QLMDataControl::GraphControllerListener::sGetCompGraphController(graph);
}

template <class Controllers>
void QLMPluginDesc::appendDescsToMap(const Controllers& controllers, PropertyMap& built, int& position,
                                     void (QLMPluginDesc::*onChanged)(const std::string&, std::shared_ptr<PropertyDesc>),
                                     std::vector<boost::signals2::scoped_connection>& connections, PropertyMap& liveMap)
{
    for (auto* controller : controllers) {
        Watched* watch = nullptr;
        if (!built.add(makePropertyDesc(*controller, watch)))
            continue;
        if (watch) {
            const int held = position;
            connections.emplace_back(watch->connect([this, controller, held, onChanged, &liveMap] {
                Watched* ignored = nullptr;
                auto desc = makePropertyDesc(*controller, ignored);
                const auto& ordered = liveMap.ordered();
                if (held < 0 || std::size_t(held) >= ordered.size())
                    return;
                // A copy: the replacement releases the description that holds the name.
                const std::string name = ordered[std::size_t(held)]->name;
                (this->*onChanged)(name, std::move(desc));
            }));
        }
        ++position;
    }
}

void QLMPluginDesc::rebuildInputs()
{
    CompGraphController* controller = getGraphController();
    if (!controller)
        return;
    inputConnections.clear();
    PropertyMap built;
    int position = 0;
    for (auto& common : Behavior::SyncModuleQLMInstance::commonParameters())
        if (built.add(std::move(common)))
            ++position;
    const auto* inputsController = controller->getInputsController();
    appendDescsToMap(controller->getParametersController()->getParameterControllers(), built, position,
                     &QLMPluginDesc::replaceInputDesc, inputConnections, inputs);
    appendDescsToMap(listOf(inputsController->getTweakInputCount(), &Zelk::QLMDataControl::InputsController::getTweakInputAt,
                            *inputsController),
                     built, position, &QLMPluginDesc::replaceInputDesc, inputConnections, inputs);
    appendDescsToMap(listOf(inputsController->getEntryInputCount(), &Zelk::QLMDataControl::InputsController::getEntryInputAt,
                            *inputsController),
                     built, position, &QLMPluginDesc::replaceInputDesc, inputConnections, inputs);
    inputs = std::move(built);
    inputsChanged.emitSignal();
}

void QLMPluginDesc::rebuildOutputs()
{
    CompGraphController* controller = getGraphController();
    if (!controller)
        return;
    outputConnections.clear();
    PropertyMap built;
    int position = 0;
    appendDescsToMap(controller->getOutputControllers(), built, position, &QLMPluginDesc::replaceOutputDesc,
                     outputConnections, outputs);
    outputs = std::move(built);
    outputsChanged.emitSignal();
}

void QLMPluginDesc::replaceInputDesc(const std::string& name, std::shared_ptr<PropertyDesc> desc)
{
    const std::string newName = desc->name;
    inputs.replace(name, std::move(desc));
    inputUpdated.emitSignal(name, newName);
}

void QLMPluginDesc::replaceOutputDesc(const std::string& name, std::shared_ptr<PropertyDesc> desc)
{
    const std::string newName = desc->name;
    outputs.replace(name, std::move(desc));
    outputUpdated.emitSignal(name, newName);
}

std::shared_ptr<QLMPluginDesc> createQLMPluginDesc(const std::string& path)
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    if (!manager)
        return nullptr;
    const auto& list = manager->getRootBox();
    if (!list || !list->isInDataTree())
        return nullptr;
    const auto object = Zelk::QLMDataControl::PkgUrl::resolve(list.get(), QString::fromStdString(path));
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(object.get());
    if (!graph || !graph->isInDataTree())
        return nullptr;
    return std::make_shared<QLMPluginDesc>(path, QLMPluginDesc::GraphBox(graph));
}

} // namespace Dyx::ModuleDataControl
