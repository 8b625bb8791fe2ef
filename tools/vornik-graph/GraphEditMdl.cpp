/*
 * Carries out edits on MDL graphs through their controllers and prints such graphs. An edit
 * resolves its nodes from uids or "@<n>" references, asks the graph's controller for the change,
 * and returns a reason when it is refused. The uids of new nodes go into a list that the caller
 * records after the call, so the references seen during an edit are those of earlier edits. Making
 * a graph hands it back for the caller to select, and the optional conversions have to be
 * registered before the edits that link nodes.
 */
#include "GraphEditMdl.h"

#include "package/mdl/MDLGraph.h"
// This tool is built without Qt's keyword macros; the module controllers' headers use
// "signals".
#define signals Q_SIGNALS
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/graphs/MDLGraphNodeGeneratorProvider.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/qlm/resources/ResourceListener.h"
#undef signals
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include "core/components/ComponentsTable.h"
#include "module/GraphDefinition.h"
#include "control/qlm/values/ValueVariant.h"

#include <cstring>
#include <iostream>

using Dyx::MDLData::Content::MDLGraph;
using Dyx::MDLData::Content::MDLGraphNode;
using Dyx::MDLDataControl::MDLGraphController;
using Dyx::MDLDataControl::MDLGraphNodeController;

namespace VornikGraph {

namespace {

// The lookup needs a pointer to a mutable graph, so const is cast away here, once, for both
// editing and printing.
MDLGraphController* controllerOf(const MDLGraph& graph)
{
    return MDLGraphController::sGetController(MDLGraphController::GraphBox(const_cast<MDLGraph*>(&graph)));
}

// Reads the same two forms as the compositing edits, a plain uid or "@<n>" counted from 1. With
// created holding 4 and 9, "@1" gives 4 and "@3" is refused. The uid is then looked up in this
// graph, and node is not null when no reason is returned.
std::optional<QString> readNode(MDLGraphController& graph, const QString& text, const std::vector<unsigned int>& created,
                                MDLGraphNodeController*& node)
{
    bool ok = false;
    unsigned int uid = 0;
    if (text.startsWith(QLatin1Char('@'))) {
        const qsizetype index = text.mid(1).toLongLong(&ok);
        if (!ok || index < 1 || index > static_cast<qsizetype>(created.size()))
            return QStringLiteral("no node created as %1").arg(text);
        uid = created[static_cast<std::size_t>(index - 1)];
    } else if (uid = text.toUInt(&ok); !ok) {
        // The plain number is converted in the condition itself, so this branch is entered just
        // when the text has no '@' and is not an unsigned number.
        return QStringLiteral("not a node uid: %1").arg(text);
    }
    node = dynamic_cast<MDLGraphNodeController*>(graph.getNodeController(uid));
    return node ? std::nullopt : std::optional<QString>(QStringLiteral("no node %1").arg(uid));
}

// The kind --print names: the implementation's class.
std::string nodeKind(const MDLGraphNode& node)
{
    using namespace Dyx::MDLData::Content;
    Zelk::Data::BaseObject* implementation = node.implementation.value();
    if (auto* instance = dynamic_cast<MDLGraphNodeImplementationMDLInstance*>(implementation)) {
        // A resource node: a resource constructor naming a resource of the package.
        const std::string& path = instance->path.value();
        // The opening parenthesis is part of the test, so a definition whose name merely begins
        // like one of the three constructors does not match.
        const bool constructor = path.starts_with("mdl::texture_2d(") || path.starts_with("mdl::bsdf_measurement(")
                                 || path.starts_with("mdl::light_profile(");
        for (Zelk::Data::BaseObject* child : instance->operands)
            if (auto* name = dynamic_cast<MDLOperandValue*>(child); constructor && name && name->name.value() == "name"
                                                                   && name->value.value().starts_with("pkg://"))
                return "resource " + name->value.value();
        return "definition " + path;
    }
    // A constant is described by the type of its first operand; without operands the word stands
    // with nothing after it.
    if (auto* constant = dynamic_cast<MDLGraphNodeImplementationConstant*>(implementation))
        return "constant " + (constant->operands.size() ? constant->operands.itemAt(0)->type.value() : std::string());
    if (auto* instance = dynamic_cast<MDLGraphNodeImplementationQLMInstance*>(implementation))
        return "qlminstance " + instance->path.value();
    if (auto* instance = dynamic_cast<MDLGraphNodeImplementationMDLGraphInstance*>(implementation))
        return "mdlinstance " + instance->path.value();
    if (dynamic_cast<MDLGraphNodeImplementationSelector*>(implementation))
        return "selector";
    if (dynamic_cast<MDLGraphNodeImplementationPassthrough*>(implementation))
        return "passthrough";
    // Also reached when the node has no implementation, since each cast of a null pointer gives
    // null.
    return "unknown";
}

// The value text of a QLM parameter's holder ("" without one).
template <class... Holders>
std::string holderText(const Dyx::MDLData::Content::ParameterValue& value)
{
    // The fold tries the holder types in the order given and stops at the first that fits, setting
    // text on the way. For a value held as ValueInt2, ValueBool and ValueInt1 give null, ValueInt2
    // supplies the text and the later types are not tried.
    std::string text;
    (void)((value.valueAs<Holders>() ? (text = Zelk::QLMDataControl::variantToString(
                                             Zelk::QLMDataControl::anyToVariant(boost::any(value.valueAs<Holders>()->value())))
                                             .toStdString(),
                                         true)
                                     : false)
           || ...);
    return text;
}

std::string parameterValueText(const Dyx::MDLData::Content::MDLParameter& parameter)
{
    using namespace Dyx::MDLData::Content;
    // A value in a holder outside this list prints as an empty text, so a new type has to be added
    // here to show up.
    return holderText<ValueBool, ValueInt1, ValueInt2, ValueInt3, ValueInt4, ValueFloat1, ValueFloat2, ValueFloat3, ValueFloat4,
                      ValueString>(parameter.value);
}

} // namespace

// Applies one edit to an MDL graph. Uids appended to made count even when a reason is returned,
// because the nodes exist all the same and the caller must number them.
std::optional<QString> applyMdlEdit(Zelk::Data::BaseObject& graph, Zelk::QLMData::Content::Package& package, const QString& option,
                                    const QString& argument, const std::vector<unsigned int>& createdUids,
                                    std::vector<unsigned int>& made)
{
    auto* mdl = dynamic_cast<MDLGraph*>(&graph);
    MDLGraphController* controller = mdl ? controllerOf(*mdl) : nullptr;
    if (!controller)
        return QStringLiteral("not an MDL graph");
    if (option == QLatin1String("--add-node")) {
        MDLGraphNodeController* node = nullptr;
        // One URL form serves both kinds of instance, and the type of the object found decides: an
        // MDL graph is tried first, then a QLM graph, and anything else is refused.
        if (argument.startsWith(Zelk::QLMDataControl::PkgUrl::prefix())) {
            Zelk::Data::BaseObject* found = Zelk::QLMDataControl::PkgUrl::resolve(&package, argument).get();
            if (auto* mdlGraph = dynamic_cast<MDLGraph*>(found)) {
                // No node coming back is taken to mean a cycle, so unlike the compositing code
                // there is no separate test beforehand.
                node = controller->addGraphInstanceNode(MDLGraphController::GraphBox(mdlGraph));
                if (!node)
                    return QStringLiteral("the instance would make a cycle");
                made.push_back(node->getUid());
                return std::nullopt;
            }
            auto* qlmGraph = dynamic_cast<Zelk::QLMData::Content::Graph*>(found);
            if (!qlmGraph)
                return QStringLiteral("no QLM or MDL graph at %1").arg(argument);
            node = controller->addQLMGraphInstanceNode(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>(qlmGraph));
            if (!node)
                return QStringLiteral("no node was made");
            made.push_back(node->getUid());
            return std::nullopt;
        }
        if (argument.startsWith(QLatin1String("resource:"))) {
            // The path is given without the URL prefix, which is put in front before resolving:
            // "resource:textures/wood" looks up "textures/wood" in the package.
            const QString path = argument.mid(int(std::strlen("resource:")));
            auto* resource = dynamic_cast<Zelk::QLMData::Content::Resource*>(
                Zelk::QLMDataControl::PkgUrl::resolve(&package, Zelk::QLMDataControl::PkgUrl::prefix() + path).get());
            if (!resource)
                return QStringLiteral("no resource %1").arg(path);
            node = controller->addResourceNode(Zelk::QLMDataControl::ResourceListener::sGetListener(
                Zelk::QLMDataControl::ResourceListener::ResourceBox(resource)));
            if (!node)
                return QStringLiteral("no MDL resource node for the resource %1 (of type %2)")
                    .arg(path, QString::fromStdString(resource->type.value()));
            made.push_back(node->getUid());
            return std::nullopt;
        }
        // Atomic kinds go first, so a name that is both an atomic kind and an MDL definition makes
        // the atomic node. The second lookup runs only when the first made nothing.
        node = controller->addAtomicNode(argument.toStdString());
        if (!node)
            node = controller->addMDLNode(argument.toStdString(), nullptr);
        if (!node)
            return QStringLiteral("no MDL type, definition or atomic kind %1").arg(argument);
        made.push_back(node->getUid());
        return std::nullopt;
    }
    if (option == QLatin1String("--link")) {
        const QStringList parts = argument.split(QLatin1Char(','));
        // Exactly three parts: the source's first output is always used here, so there is no
        // output uid to give.
        if (parts.size() != 3)
            return QStringLiteral("expected <src>,<dst>,<input>");
        MDLGraphNodeController* source = nullptr;
        MDLGraphNodeController* target = nullptr;
        if (auto error = readNode(*controller, parts[0], createdUids, source))
            return error;
        if (auto error = readNode(*controller, parts[1], createdUids, target))
            return error;
        Zelk::QLMDataControl::InputConnectorController* input = target->getInputConnectorByIdentifier(parts[2].toStdString());
        // Tested before front() is called, which must not be used on an empty list.
        if (!input || source->getOutputConnectors().isEmpty())
            return QStringLiteral("no input %1 on node %2 or no output on node %3").arg(parts[2]).arg(target->getUid()).arg(source->getUid());
        const MDLGraphController::LinkResult result = controller->createLink(source->getOutputConnectors().front(), input);
        // One link can make several nodes. They are listed in the order given and before the link
        // result is looked at, so a refused link still reports what it made.
        for (const MDLGraphNodeController* node : result.created)
            made.push_back(node->getUid());
        return result.linked ? std::nullopt : std::optional<QString>(result.reason);
    }
    if (option == QLatin1String("--constant-from")) {
        const QStringList parts = argument.split(QLatin1Char(','));
        if (parts.size() != 2)
            return QStringLiteral("expected <uid>,<input>");
        MDLGraphNodeController* owner = nullptr;
        if (auto error = readNode(*controller, parts[0], createdUids, owner))
            return error;
        const auto parameter = owner->getParameterController(parts[1].toStdString());
        if (!parameter)
            return QStringLiteral("no parameter %1 on node %2").arg(parts[1]).arg(owner->getUid());
        // The new node is made from the parameter of the owner node, which therefore has to exist
        // under that identifier; the uid reported is that of the constant, not of the owner.
        MDLGraphNodeController* node = controller->createConstantNodeFromParameter(parameter, std::string());
        if (!node)
            return QStringLiteral("no node can be made for %1").arg(parts[1]);
        made.push_back(node->getUid());
        return std::nullopt;
    }
    // Edits that compositing graphs accept but MDL graphs do not, such as --unlink or --move-node,
    // end here as refusals, and so the run goes on.
    return QStringLiteral("%1 is not available for MDL graphs in this build").arg(option);
}

std::optional<QString> newMdlGraph(Zelk::QLMData::Content::Package& package, const QString& identifier,
                                   Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& graph, std::vector<unsigned int>& made)
{
    // "<identifier>[,<graph definition id>]": the graph then follows that definition.
    const qsizetype comma = identifier.indexOf(QLatin1Char(','));
    // "mat,def" gives the graph identifier "mat" and the definition id "def". Without a comma the
    // id is empty, and left(-1) below returns the whole text as the identifier.
    const Zelk::Module::GraphDefinition definition(comma < 0 ? std::string() : identifier.mid(comma + 1).toStdString());
    MDLGraphController* controller = MDLGraphController::createMDLGraph(MDLGraphController::ObjectBox(&package),
                                                                         identifier.left(comma), true, &definition);
    if (!controller)
        return QStringLiteral("no MDL graph was made");
    // Handed back before the root is looked for: the graph is already in place when the root turns
    // out to be missing, and the caller can then select it in spite of the error.
    graph = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(controller->getGraph().get());
    const MDLGraphNodeController* root = controller->getMDLRootNodeController();
    if (!root)
        return QStringLiteral("the material constructor was not found: the graph has no root");
    made.push_back(root->getUid());
    return std::nullopt;
}

// Called once per run, and just when --conversions was given, ahead of the first edit.
void registerMdlConversions()
{
    Zelk::Core::ComponentsTable::instance()->add(new Dyx::MDLDataControl::MDLGraphNodeGeneratorProvider);
}

// Uses the line format of the compositing graphs, so both kinds read alike, and adds parameter
// lines for instances of QLM graphs. A graph without a controller prints nothing.
void printMdlGraph(const MDLGraph& graph)
{
    const MDLGraphController* controller = controllerOf(graph);
    if (!controller)
        return;
    for (Zelk::QLMDataControl::NodeController* node : controller->getNodeControllers()) {
        const auto* content = dynamic_cast<const MDLGraphNode*>(node->getData().get());
        if (!content)
            continue;
        std::cout << "node " << node->getUid() << ' ' << nodeKind(*content) << '\n';
        for (const Zelk::QLMDataControl::InputConnectorController* input : node->getInputConnectors()) {
            std::cout << "  in " << input->getIdentifier();
            for (const Zelk::QLMDataControl::ConnectorController* linked : input->getConnectedConnectors())
                std::cout << " <- " << linked->getOwner()->getUid();
            std::cout << '\n';
        }
        using Dyx::MDLData::Content::MDLGraphNodeImplementationQLMInstance;
        if (const auto* instance = content->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>())
            for (const Zelk::Data::BaseObject* child : instance->qlmParameters) {
                // The cast is not checked at run time: it relies on qlmParameters holding
                // MDLParameter objects and nothing else. A parameter left at its default prints
                // like "  param scale 2 default".
                const auto* parameter = static_cast<const Dyx::MDLData::Content::MDLParameter*>(child);
                std::cout << "  param " << parameter->name.value() << ' ' << parameterValueText(*parameter)
                          << (parameter->isDefaultValue.value() ? " default" : "") << '\n';
            }
    }
}

} // namespace VornikGraph
