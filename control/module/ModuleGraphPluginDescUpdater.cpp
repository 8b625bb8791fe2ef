/*
 * Carries changes in a graph's inputs and outputs over to a plug-in description that others share.
 * The watcher base raises added, removed, moved, renamed and changed signals; the constructor
 * wires each to a method that picks the input or output list, edits it and then emits the
 * description's matching signal. Emission comes after the edit, so receivers such as the node
 * controller read the new state. With no description the handlers return without effect.
 */
#include "control/module/ModuleGraphPluginDescUpdater.h"

#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleGraphPluginDesc.h"

#include <vector>

namespace Dyx::ModuleDataControl {

using Zelk::Module::IOType;

ModuleGraphPluginDescUpdater::ModuleGraphPluginDescUpdater(ModuleGraphController* graphController,
                                                           std::shared_ptr<Zelk::Module::PluginDesc> desc_)
    : ModuleGraphIOWatcher(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graphController->getGraph().get()))
    , desc(std::move(desc_))
{
    graphIOAddedSignal.connect([this](IOType ioType, const PropertyPtr& property, std::optional<std::size_t> position) {
        addProperty(ioType, property, position);
    });
    graphIORemovedSignal.connect([this](IOType ioType, const std::string& name) {
        // An input is removed by the name the signal carries; outputs are compared with the
        // graph's present entries instead.
        if (ioType == Zelk::Module::IOTypeOutput)
            pruneOutputs();
        else
            removeProperty(ioType, name);
    });
    graphIOMovedSignal.connect([this](IOType ioType, const PropertyPtr& property, std::optional<std::size_t> position) {
        if (property)
            moveProperty(ioType, property->name, position);
    });
    graphIORenamedSignal.connect([this](IOType ioType, const PropertyPtr& property, const std::string& oldName) {
        updateProperty(ioType, oldName, property);
    });
    graphIOChangedSignal.connect([this](IOType ioType, const PropertyPtr& property) {
        // A change that keeps the name takes the same path as a rename, with old and new name
        // equal.
        if (property)
            updateProperty(ioType, property->name, property);
    });
}

ModuleGraphPluginDescUpdater::~ModuleGraphPluginDescUpdater()
{
    desc.reset();
}

// The pointer leads into desc, so it holds only while desc does. Null covers both a missing
// description and a side other than input or output, which spares the callers separate checks.
Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc>* ModuleGraphPluginDescUpdater::listOf(IOType ioType) const
{
    if (!desc)
        return nullptr;
    if (ioType == Zelk::Module::IOTypeInput)
        return &desc->inputs;
    if (ioType == Zelk::Module::IOTypeOutput)
        return &desc->outputs;
    return nullptr;
}

// Call it only after listOf has returned a list: desc is used unchecked, and a side that is not
// input is taken as output.
void ModuleGraphPluginDescUpdater::emitListChanged(IOType ioType) const
{
    if (ioType == Zelk::Module::IOTypeInput)
        desc->inputsChanged.emitSignal();
    else
        desc->outputsChanged.emitSignal();
}

void ModuleGraphPluginDescUpdater::addProperty(IOType ioType, const PropertyPtr& property, std::optional<std::size_t> position)
{
    auto* list = listOf(ioType);
    if (list && property && list->add(property, position))
        emitListChanged(ioType);
}

void ModuleGraphPluginDescUpdater::removeProperty(IOType ioType, const std::string& name)
{
    auto* list = listOf(ioType);
    if (list && !name.empty() && list->remove(name))
        emitListChanged(ioType);
}

void ModuleGraphPluginDescUpdater::pruneOutputs()
{
    ModuleGraphController* controller = getGraphController();
    if (!controller || !desc)
        return;
    const auto& entries = controller->getOutputsListener().getGraphIOs();
    std::size_t live = 0;
    for (const ModuleGraphIOListener::GraphIO& entry : entries)
        live += entry.isExpired() ? 0 : 1;
    // Counts agreeing is taken as nothing to do: the rebuild below is the costly part.
    if (live == desc->outputs.size())
        return;
    Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc> current;
    for (const ModuleGraphIOListener::GraphIO& entry : entries)
        current.add(createGraphIOPropertyDesc(Zelk::Module::IOTypeOutput, entry));
    std::vector<std::string> gone;
    // Names are collected first because remove would change the list this loop walks.
    for (const auto& property : desc->outputs.ordered())
        if (!current.get(property->name))
            gone.push_back(property->name);
    for (const std::string& name : gone)
        if (desc->outputs.remove(name))
            desc->outputsChanged.emitSignal();
}

void ModuleGraphPluginDescUpdater::moveProperty(IOType ioType, const std::string& name, std::optional<std::size_t> position)
{
    auto* list = listOf(ioType);
    if (!list || name.empty())
        return;
    // The stored property itself goes back in, so its holders keep the same object. The shared
    // pointer keeps it alive between remove and add, and position applies to the list without it.
    const PropertyPtr stored = list->get(name);
    if (!stored || !list->remove(name))
        return;
    list->add(stored, position);
    emitListChanged(ioType);
}

void ModuleGraphPluginDescUpdater::updateProperty(IOType ioType, const std::string& oldName, const PropertyPtr& property)
{
    auto* list = listOf(ioType);
    if (!list || oldName.empty() || !property)
        return;
    // The entry is found by its old name, and the signal passes both names so that a connector
    // known by the old one can be renamed in place.
    list->replace(oldName, property);
    if (ioType == Zelk::Module::IOTypeInput)
        desc->inputUpdated.emitSignal(oldName, property->name);
    else
        desc->outputUpdated.emitSignal(oldName, property->name);
}

} // namespace Dyx::ModuleDataControl
