#include "control/module/SyncModuleQLMInstance.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "data/modification/ModificationContext.h"
#include "package/mdl/MDLGraph.h"
#include "module/QlmTypeFlags.h"
#include "control/module/OperandValues.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/values/GraphInputDefaults.h"
#include "control/qlm/urls/GraphReferenceFollower.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/values/ModuleValueFromAny.h"
#include "control/qlm/controllers/parameters/ParametersController.h"

#include <QCoreApplication>

#include <algorithm>
#include <list>

namespace Dyx::ModuleDataControl::Behavior {

using namespace MDLData::Content;
using Zelk::Data::DataMessage;
using Zelk::Data::ModificationContext;
using Zelk::QLMData::Content::Connection;
using Zelk::QLMData::Content::Graph;
using Zelk::QLMData::Content::GraphOutput;
using Zelk::QLMData::Content::ParamInput;
using NameBox = Zelk::Data::DataPointerBox<Zelk::Data::Attribute<std::string>>;

namespace {

std::string tr(const char* text)
{
    return QCoreApplication::translate("Dyx::ModuleDataControl::Behavior::SyncModuleQLMInstance", text).toStdString();
}

std::shared_ptr<Zelk::Module::PropertyDesc> makeInternalProperty(const std::string& name, const Zelk::Module::Value& value)
{
    auto property = std::make_shared<Zelk::Module::PropertyDesc>("$intern:" + name, value.getType());
    property->setDefaultValue(value.data());
    return property;
}

std::unique_ptr<Zelk::Module::Value::Data> makePropertyDefault(unsigned int typeFlags, const boost::any& qlmValue)
{
    if (!qlmValue.empty())
        if (auto data = Zelk::QLMDataControl::moduleDataFromAny(&qlmValue))
            return data;
    const std::vector<Zelk::Module::Type> types = Zelk::QLMDataControl::moduleTypesFromDescType(typeFlags);
    return types.empty() ? nullptr : Zelk::Module::Value::Data::create(types.front());
}

Zelk::Module::Type typeOf(const Zelk::Module::Value::Data* data)
{
    return data ? data->type : Zelk::Module::Type();
}

bool isInTree(const Zelk::Data::BaseObject* object)
{
    return object && object->isInDataTree();
}

} // namespace

// Follows one graph input's identifier with the name of the operand standing for it.
struct NameListener
{
    Zelk::Data::ListenerBridge<1, 2> bridge;
    NameBox operandName;
    NameBox inputName;

    ~NameListener()
    {
        if (inputName)
            inputName->removeListener(&bridge);
        operandName = NameBox();
    }
};

struct SyncModuleQLMInstance::Impl
{
    Impl()
        : reference([this](Graph* followed) { connectToGraph(followed); })
    {
    }
    ~Impl()
    {
        nameListeners.clear();
        outputUids.clear();
        detachGraph();
    }

    void connectToGraph(Graph* followed);
    void detachGraph();
    void onGraphInputsChanged(const DataMessage& message);
    void onGraphOutputsChanged(const DataMessage& message);
    void listenToName(const NameBox& name);
    void followNames();
    void synchronize(ModificationContext& context);
    void removeOutputConnections(ModificationContext& context, unsigned int outputUid);

    Zelk::Data::DataPointerBox<MDLGraphNode> node;
    Zelk::Data::DataPointerBox<Implementation> implementation;
    GraphBox graph;
    std::unique_ptr<Zelk::Data::ListenerBridge<2, 153>> inputsListener;
    std::unique_ptr<Zelk::Data::ListenerBridge<2, 153>> outputsListener;
    Zelk::QLMDataControl::GraphReferenceFollower reference;
    std::list<unsigned int> outputUids;
    std::list<NameListener> nameListeners;
};

SyncModuleQLMInstance::SyncModuleQLMInstance()
    : impl(std::make_unique<Impl>())
{
}

SyncModuleQLMInstance::~SyncModuleQLMInstance() = default;

bool SyncModuleQLMInstance::isApplicable(const Zelk::Data::BaseObject* object)
{
    const auto* implementation = dynamic_cast<const Implementation*>(object);
    return implementation && resolveGraph(*implementation);
}

SyncModuleQLMInstance::GraphBox SyncModuleQLMInstance::resolveGraph(const Implementation& implementation)
{
    return Zelk::QLMDataControl::GraphReferenceFollower::resolve(implementation, implementation.path.value());
}

std::vector<std::shared_ptr<Zelk::Module::PropertyDesc>> SyncModuleQLMInstance::commonParameters()
{
    const std::string group = tr("Common Parameters");
    struct Row
    {
        const char* name;
        const char* label;
        const char* description;
        Zelk::Module::Value value;
        bool propertiesHidden;
        bool pinHidden;
    };
    const Row rows[] = {
        {"tiling", "Tiling", "The <b>Tiling</b> parameter defines the input's tiling behavior.", Zelk::Module::Value(1.0f),
         false, true},
        {"directx_normal", "DirectX Normal", "Normals orientation. Use <i>True</i> for DirectX; <i>False</i> for OpenGL.",
         Zelk::Module::Value(true), true, true},
        {"use_physical_size", "Use Physical Size", "Use the physical size of the Quelm graph.", Zelk::Module::Value(false),
         false, true},
        {"uvw", "UVW", "Custom UVW Plugin.", Zelk::Module::Value(std::shared_ptr<Zelk::Module::Plugin>()), true, false},
    };
    std::vector<std::shared_ptr<Zelk::Module::PropertyDesc>> result;
    result.reserve(4);
    for (const Row& row : rows) {
        auto property = makeInternalProperty(row.name, row.value);
        auto& annotations = property->annotations.entries;
        Zelk::Module::setDisplayName(annotations, tr(row.label));
        Zelk::Module::setDescription(annotations, tr(row.description));
        Zelk::Module::setDisplayGroup(annotations, group);
        if (row.propertiesHidden)
            Zelk::Module::setAnnotation(annotations, "gui::properties_hidden", "1");
        if (row.pinHidden)
            Zelk::Module::setPinVisible(annotations, false);
        result.push_back(std::move(property));
    }
    return result;
}

std::vector<SyncModuleQLMInstance::PropertyEntry> SyncModuleQLMInstance::collectProperties(const Graph& graph)
{
    std::vector<PropertyEntry> entries;
    for (const auto& common : commonParameters())
        entries.push_back({common->name, {}, common->defaultValue.data() ? common->defaultValue.data()->clone() : nullptr});

    using Zelk::QLMDataControl::ParametersController;
    const ParametersController parameters(
        Zelk::Data::DataPointerBox<ParametersController::ParameterList>(
            const_cast<Zelk::QLMData::Content::GraphParametersList*>(&graph.baseParameters)),
        ParametersController::Sets{Zelk::QLMDataControl::DataDescAccessor::instance()->getBaseParameters()}, false);
    for (const Zelk::QLMDataControl::ParameterController* parameter : parameters.getParameterControllers()) {
        const std::string& identifier = parameter->getDesc()->identifier;
        entries.push_back({parameter->getKind() == 0 ? "$" + identifier : identifier, {},
                           makePropertyDefault(parameter->getType(), parameter->getValue())});
    }

    for (const bool connectable : {false, true})
        for (Zelk::Data::BaseObject* child : graph.paraminputs) {
            auto* input = static_cast<ParamInput*>(child);
            if (input->isConnectable.value() != connectable)
                continue;
            entries.push_back({input->identifier.value(), NameBox(&input->identifier),
                               makePropertyDefault(input->type.value(), Zelk::QLMDataControl::makeParamInputDefaultValue(*input))});
        }
    return entries;
}

void SyncModuleQLMInstance::attach(Implementation& implementation)
{
    impl->implementation = Zelk::Data::DataPointerBox<Implementation>(&implementation);
    Zelk::Data::BaseObject* unionObject = implementation.parent();
    impl->node = Zelk::Data::DataPointerBox<MDLGraphNode>(
        unionObject ? dynamic_cast<MDLGraphNode*>(unionObject->parent()) : nullptr);
    impl->reference.attach(implementation.path);
}

const SyncModuleQLMInstance::GraphBox& SyncModuleQLMInstance::getGraph() const
{
    return impl->graph;
}

void SyncModuleQLMInstance::Impl::detachGraph()
{
    if (Graph* current = graph.get()) {
        if (inputsListener)
            current->paraminputs.removeListener(inputsListener.get());
        if (outputsListener)
            current->graphOutputs.removeListener(outputsListener.get());
    }
    inputsListener.reset();
    outputsListener.reset();
    graph = GraphBox();
}

void SyncModuleQLMInstance::Impl::connectToGraph(Graph* followed)
{
    // A graph that left the tree lost its listeners: the behaviour idles until the path
    // designates a graph in the tree again (the same one brought back, or another).
    nameListeners.clear();
    outputUids.clear();
    detachGraph();
    if (!implementation || !followed)
        return;
    graph = GraphBox(followed);
    inputsListener = std::make_unique<Zelk::Data::ListenerBridge<2, 153>>();
    inputsListener->connect(this, &Impl::onGraphInputsChanged);
    graph->paraminputs.addListener(inputsListener.get());
    outputsListener = std::make_unique<Zelk::Data::ListenerBridge<2, 153>>();
    outputsListener->connect(this, &Impl::onGraphOutputsChanged);
    graph->graphOutputs.addListener(outputsListener.get());
    followNames();
    for (Zelk::Data::BaseObject* output : graph->graphOutputs)
        outputUids.push_back(static_cast<GraphOutput*>(output)->uid.value());
}

void SyncModuleQLMInstance::Impl::followNames()
{
    nameListeners.clear();
    if (!graph)
        return;
    for (const PropertyEntry& entry : collectProperties(*graph))
        if (entry.nameAttribute)
            listenToName(entry.nameAttribute);
}

void SyncModuleQLMInstance::Impl::listenToName(const NameBox& name)
{
    if (!implementation || !name)
        return;
    MDLOperandBase* operand = nullptr;
    for (Zelk::Data::BaseObject* child : implementation->operands)
        if (auto* candidate = static_cast<MDLOperandBase*>(child); candidate->name.value() == name->value()) {
            operand = candidate;
            break;
        }
    if (!operand)
        return;
    NameListener& listener = nameListeners.emplace_back();
    listener.operandName = NameBox(&operand->name);
    listener.inputName = name;
    listener.bridge.connect([this, &listener](const DataMessage& message) {
        // Undo and redo put the operand's name back themselves.
        if (!message.context || message.context->isReverting() || !listener.operandName || !listener.inputName)
            return;
        const std::string oldName = listener.operandName->value();
        const std::string& newName = listener.inputName->value();
        if (oldName == newName)
            return;
        listener.operandName->setValue(*message.context, newName);
        // The links into the input are stored under its name: they follow it.
        if (MDLGraphNode* owner = node.get())
            for (Zelk::Data::BaseObject* child : owner->connections)
                if (auto* connection = static_cast<Connection*>(child); connection->identifier.value() == oldName)
                    connection->identifier.setValue(*message.context, newName);
    });
    name->addListener(&listener.bridge);
}

void SyncModuleQLMInstance::Impl::onGraphInputsChanged(const DataMessage& message)
{
    if (!graph || !isInTree(graph.get()) || !implementation)
        return;
    if (!message.context || message.context->isReverting()) {
        // Undo and redo restore the operands themselves: only the name listeners follow.
        followNames();
        return;
    }
    synchronize(*message.context);
}

void SyncModuleQLMInstance::Impl::synchronize(ModificationContext& context)
{
    const std::vector<PropertyEntry> entries = collectProperties(*graph);
    auto& operands = implementation->operands;
    const auto findEntry = [&entries](const std::string& name) {
        return std::find_if(entries.begin(), entries.end(), [&name](const PropertyEntry& entry) { return entry.name == name; });
    };

    // Operands of properties the graph no longer has go, with the links into them; the others
    // take the type of their property where it changed.
    for (auto it = operands.begin(); it != operands.end();) {
        auto* operand = static_cast<MDLOperandBase*>(*it);
        ++it;
        const auto entry = findEntry(operand->name.value());
        if (entry == entries.end()) {
            if (MDLGraphNode* owner = node.get()) {
                std::vector<Zelk::Data::BaseObject*> links;
                for (Zelk::Data::BaseObject* child : owner->connections)
                    if (static_cast<Connection*>(child)->identifier.value() == operand->name.value())
                        links.push_back(child);
                for (Zelk::Data::BaseObject* link : links)
                    owner->connections.erase(context, link);
            }
            nameListeners.remove_if([operand](const NameListener& listener) { return listener.operandName.get() == &operand->name; });
            operands.erase(context, operand);
            continue;
        }
        const Zelk::Module::Type wanted = typeOf(entry->defaultValue.get());
        if (wanted == getOperandType(*operand))
            continue;
        operand->type.setValue(context, wanted.toString());
        if (auto* valueOperand = dynamic_cast<MDLOperandValue*>(operand)) {
            const Zelk::Module::Value value(entry->defaultValue ? entry->defaultValue->clone() : nullptr);
            valueOperand->value.setValue(context, value.toTypedString(nullptr, true));
        }
    }

    // The operands of the properties stand first, in property order; missing ones are made.
    auto cursor = operands.begin();
    for (const PropertyEntry& entry : entries) {
        auto match = std::find_if(cursor, operands.end(), [&entry](const Zelk::Data::BaseObject* child) {
            return static_cast<const MDLOperandBase*>(child)->name.value() == entry.name;
        });
        if (match == operands.end()) {
            const Zelk::Module::Value value(entry.defaultValue ? entry.defaultValue->clone() : nullptr);
            if (MDLOperandValue* operand = makeOperandValueIfSet(entry.name, value, true, false)) {
                operands.insertBefore(context, cursor, operand);
                if (entry.nameAttribute)
                    listenToName(entry.nameAttribute);
            }
        } else if (match == cursor) {
            ++cursor;
        } else {
            operands.moveBefore(context, match, cursor);
        }
    }
}

void SyncModuleQLMInstance::Impl::onGraphOutputsChanged(const DataMessage& message)
{
    if (!graph || !isInTree(graph.get()) || message.object.get() != &graph->graphOutputs)
        return;
    // Undo and redo restore the links themselves: then the mirror only follows.
    ModificationContext* context = message.context && !message.context->isReverting() ? message.context : nullptr;
    Zelk::Data::mirrorIndexChanges(
        graph->graphOutputs, message.edits, outputUids,
        [](Zelk::Data::BaseObject* child) { return static_cast<GraphOutput*>(child)->uid.value(); },
        [&](unsigned int uid) {
            if (context)
                removeOutputConnections(*context, uid);
        });
}

void SyncModuleQLMInstance::Impl::removeOutputConnections(ModificationContext& context, unsigned int outputUid)
{
    MDLGraphNode* owner = node.get();
    Zelk::Data::BaseObject* list = owner ? owner->parent() : nullptr;
    auto* nodes = dynamic_cast<Zelk::Data::ContainerListBase*>(list);
    if (!nodes)
        return;
    const unsigned int uid = owner->uid.value();
    for (Zelk::Data::BaseObject* child : *nodes) {
        auto& connections = static_cast<MDLGraphNode*>(child)->connections;
        std::vector<Zelk::Data::BaseObject*> leaving;
        for (Zelk::Data::BaseObject* item : connections) {
            const auto* connection = static_cast<const Connection*>(item);
            if (connection->connRef.value() == uid && connection->connRefOutput.value() == outputUid)
                leaving.push_back(item);
        }
        for (Zelk::Data::BaseObject* item : leaving)
            connections.erase(context, item);
    }
}

} // namespace Dyx::ModuleDataControl::Behavior
