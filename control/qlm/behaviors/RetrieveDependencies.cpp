/*
 * Reports to the dependencies dictionary the resource URLs held by filters, input bridges, graph
 * instances and function-instance nodes. For a parameter list, attach sets the watched names and
 * watchParameters builds a mirror with one entry per parameter, null where the name is not
 * watched; later list messages replay their edit scripts on that mirror. A non-null entry listens
 * both to the union that holds the value and to the string inside it, and reports through its
 * owner. Single strings take the shorter path of RetrieveValueDependency. Names must be set before
 * watchParameters, because they are read only when an entry is made.
 */
#include "control/qlm/behaviors/RetrieveDependencies.h"

#include "data/listener/DataMessage.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"

namespace Zelk::QLMDataControl::Behavior {

using QLMData::Content::Parameter;
using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
using StringBox = Data::DataPointerBox<Data::Attribute<std::string>>;

namespace {

// The watched parameter name of each filter kind that refers to a resource by URL.
const char* watchedNameOfKind(int kind)
{
    // A null result makes retrieveFromFilter add no name, so a filter of another kind gets a
    // mirror of null entries.
    switch (kind) {
    case QLMData::Desc::BLEND:
        return "maskvectorresourcepath";
    case QLMData::Desc::SVG:
        return "vectorresourcepath";
    case QLMData::Desc::BITMAP:
        return "bitmapresourcepath";
    case QLMData::Desc::TEXT:
        return "fontdata";
    default:
        return nullptr;
    }
}

} // namespace

bool isFunctionInstanceNode(const Data::BaseObject* object)
{
    // The cast yields null for a null object as well as for another type, so both answer false.
    const auto* node = dynamic_cast<const QLMData::Content::FuncNode*>(object);
    if (!node)
        return false;
    const auto description =
        DataDescAccessor::instance()->getFunctions().getFunctionByIdentifier(node->function.value());
    // An unknown function is no instance; the cook refuses its graph, naming the node, the
    // function and the nearest built-in names.
    return description && description->typeId == QLMData::Desc::FUNCTION_INSTANCE;
}

Data::Attribute<std::string>* functionInstanceUrl(QLMData::Content::FuncNode& node)
{
    // The static_cast relies on the list holding FuncData; the constant itself is tested, so one
    // that is not a string gives null.
    auto* data = static_cast<QLMData::Content::FuncData*>(node.funcDatas.at(0));
    return data ? dynamic_cast<Data::Attribute<std::string>*>(data->constantValue.value()) : nullptr;
}

// Parameter lists.

RetrieveParameterDependency::~RetrieveParameterDependency()
{
    // Null entries need no test, since deleting null does nothing.
    for (ParameterListening* listening : listenings)
        delete listening;
    listenings.clear();
    detachFromList();
}

void RetrieveParameterDependency::detachFromList()
{
    // The list is null before the first watchParameters. A filter change gets here twice in a row,
    // through clearWatchedNames and watchParameters, so removeListener has to accept a listener
    // that is already gone.
    if (parameters && parameters->isInDataTree())
        parameters->removeListener(&listListener);
}

void RetrieveParameterDependency::clearWatchedNames()
{
    detachFromList();
    watchedNames.clear();
}

void RetrieveParameterDependency::watchParameters(QLMData::Content::FilterParamsList& list)
{
    // Must run before parameters is reassigned, because it detaches from the list stored there.
    detachFromList();
    // Watchers made for other names go, with their reports: the mirror must stay one entry
    // per parameter for the edit scripts to apply by position.
    for (ParameterListening* listening : listenings)
        destroyParameterListening(listening);
    listenings.clear();
    parameters = &list;
    list.addListener(&listListener);
    // The mirror is empty here, so the first fill takes the same path as later edits. Three
    // parameters of which the second is watched give null, an entry, null.
    applyParameterChanges(Data::IndexChangeList(static_cast<int>(list.size())), list);
}

void RetrieveParameterDependency::onParametersChanged(const Data::DataMessage& message)
{
    if (auto* list = dynamic_cast<Data::ContainerListBase*>(message.object.get()))
        applyParameterChanges(message.edits, *list);
}

void RetrieveParameterDependency::applyParameterChanges(const Data::IndexChangeList& script,
                                                        Data::ContainerListBase& list)
{
    // A moved parameter keeps its entry object with its listeners and its report; only insertions
    // and removals reach the two lambdas.
    Data::mirrorIndexChanges(
        list, script, listenings,
        [this](Data::BaseObject* child) { return createParameterListening(*static_cast<Parameter*>(child)); },
        [this](ParameterListening* listening) { destroyParameterListening(listening); });
}

RetrieveParameterDependency::ParameterListening*
RetrieveParameterDependency::createParameterListening(Parameter& parameter)
{
    // The name must occur exactly once among the watched ones. It is read only here, so an entry
    // is not remade when its parameter is renamed.
    const auto count = std::count(watchedNames.begin(), watchedNames.end(), parameter.name.value());
    return count == 1 ? new ParameterListening(parameter, this) : nullptr;
}

void RetrieveParameterDependency::destroyParameterListening(ParameterListening* listening)
{
    if (!listening)
        return;
    // The report is withdrawn here because the entry's own destructor withdraws nothing. It must
    // happen before the delete, which also ends the parameter reference.
    if (const auto& parameter = listening->getParameter())
        removeDependency(
            ObjectBox(dynamic_cast<QLMData::Content::ConstantValueString*>(parameter->paramValue.value())));
    delete listening;
}

RetrieveParameterDependency::ParameterListening::ParameterListening(Parameter& parameter,
                                                                    RetrieveParameterDependency* owner)
    : parameter(&parameter)
    , owner(owner)
{
    // The union listener hears of later replacements; the direct watchValue call reports the value
    // that is already there.
    unionListener.connect(this, &ParameterListening::onParamValueChanged);
    parameter.paramValue.addListener(&unionListener);
    watchValue(parameter.paramValue);
}

RetrieveParameterDependency::ParameterListening::~ParameterListening() = default;

void RetrieveParameterDependency::ParameterListening::watchValue(QLMData::Content::ParamValue& paramValue)
{
    valueListener.reset();
    // A replaced value may still live in the undo journal: its report goes with the watch.
    if (watched)
        owner->removeDependency(ObjectBox(watched.get()));
    auto* value = dynamic_cast<Data::Attribute<std::string>*>(paramValue.value());
    // Both fields are set before the null test, so a value that is not a string clears them and
    // the next call has no old string to withdraw. The raw address is only handed on to
    // reportValueChange, not dereferenced here.
    watched = value;
    watchedAt = value;
    if (!value)
        return;
    valueListener = std::make_unique<Data::ListenerBridge<1, 6>>();
    valueListener->connect(this, &ParameterListening::onValueChanged);
    value->addListener(valueListener.get());
    owner->addDependency(StringBox(value));
}

void RetrieveParameterDependency::ParameterListening::onParamValueChanged(const Data::DataMessage& message)
{
    if (auto* paramValue = dynamic_cast<QLMData::Content::ParamValue*>(message.object.get()))
        watchValue(*paramValue);
}

void RetrieveParameterDependency::ParameterListening::onValueChanged(const Data::DataMessage& message)
{
    owner->reportValueChange(message, watchedAt);
}

// Filters and input bridges.

RetrieveCompFilterDependency::~RetrieveCompFilterDependency() = default;

void RetrieveCompFilterDependency::attach(Target& compFilter, Data::ModificationContext*)
{
    // Registered once here, since a filter change comes back through retrieveFromFilter and not
    // through attach.
    compFilter.filter.addListener(&filterListener);
    retrieveFromFilter(compFilter);
}

// Rebuilds the whole mirror for the current filter. Going from a BITMAP to a TEXT filter drops
// "bitmapresourcepath", adds "fontdata" and makes every entry anew, even if the parameter list
// itself did not change.
void RetrieveCompFilterDependency::retrieveFromFilter(Target& compFilter)
{
    const auto description =
        DataDescAccessor::instance()->getFilters().getFilterByIdentifier(compFilter.filter.value());
    clearWatchedNames();
    // A filter without description watches nothing; its mirror still follows the list.
    if (const char* name = description ? watchedNameOfKind(description->typeId) : nullptr)
        addWatchedName(name);
    watchParameters(compFilter.parameters);
}

void RetrieveCompFilterDependency::onFilterChanged(const Data::DataMessage& message)
{
    // The message object is the filter attribute, so its parent is the CompFilter to read again.
    if (auto* compFilter = dynamic_cast<Target*>(message.object ? message.object->parent() : nullptr))
        retrieveFromFilter(*compFilter);
}

RetrieveCompInputBridgeDependency::~RetrieveCompInputBridgeDependency() = default;

void RetrieveCompInputBridgeDependency::attach(Target& bridge, Data::ModificationContext*)
{
    // The name is fixed, so unlike a filter a bridge needs no listener that chooses it again.
    addWatchedName("bitmapresourcepath");
    watchParameters(bridge.parameters);
}

// Single values.

RetrieveValueDependency::~RetrieveValueDependency()
{
    // Empty when watch never ran, as for a function-instance node without a URL string.
    if (value)
        removeDependency(ObjectBox(value.get()));
}

// Meant for one call per behaviour: a second would overwrite value without withdrawing the first
// report.
void RetrieveValueDependency::watch(Data::Attribute<std::string>& attribute)
{
    attribute.addListener(&valueListener);
    value = &attribute;
    valueAt = &attribute;
    addDependency(value);
}

void RetrieveValueDependency::onValueChanged(const Data::DataMessage& message)
{
    reportValueChange(message, valueAt);
}

void RetrieveCompInstanceDependency::attach(Target& instance, Data::ModificationContext*)
{
    watch(instance.path);
}

void RetrieveFunctionInstanceDependency::attach(Target& node, Data::ModificationContext*)
{
    // A node without a string constant to read has nothing to report.
    if (Data::Attribute<std::string>* url = functionInstanceUrl(node))
        watch(*url);
}

} // namespace Zelk::QLMDataControl::Behavior
