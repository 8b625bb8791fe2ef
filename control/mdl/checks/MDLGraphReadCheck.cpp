/*
 * Refuses or warns of what an MDL graph holds that an export would lose, drop or replace:
 * unreadable values, links to nodes, inputs or outputs that do not exist, missing arguments, a
 * root that names no node. The two entry points, one for failures and one for warnings, first
 * gather the graph and the MDL graphs reached through its instance nodes, then run one ReadCheck
 * over each. Failures stop at the first line found, while warnings are collected from all those
 * graphs. Type names, definitions and trial values come from the current MDL context; where it or
 * a definition cannot be had, the checks that need it answer nothing rather than refuse. The
 * graphs are read and not changed.
 */
#include "control/mdl/checks/MDLGraphReadCheck.h"

#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/checks/QLMInstanceValueCheck.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "package/content/graphs/Graph.h"
#include "control/mdl/parameters/OperandData.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "core/text/NearNames.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/parameters/ElementParameter.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/values/MDLData.h"
#include "package/mdl/MDLGraph.h"

#include <QObject>

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMData::Content::Connection;
using Zelk::QLMData::Content::OutputBridging;
using Zelk::QLMData::Content::OutputBridgings;

namespace {

// What get reads of the implementation as the first of its kinds it is; nullptr for none.
template <class First, class... Rest, class Get>
auto memberOfKind(const Zelk::Data::BaseObject* implementation, Get get) -> decltype(get(std::declval<const First&>()))
{
    // The kinds are tried in the order of the template arguments, and the first cast that succeeds
    // wins. A null implementation fails each cast and ends in nullptr. The return type comes from
    // get applied to the first kind, so what get yields for the later kinds must convert to it;
    // the callers return a pointer to a member of the same type in each kind.
    if (const auto* kind = dynamic_cast<const First*>(implementation))
        return get(*kind);
    // The branch has to be decided at compile time: once the last kind is reached Rest is empty,
    // and a call with no First left would not compile.
    if constexpr (sizeof...(Rest) > 0)
        return memberOfKind<Rest...>(implementation, get);
    else
        return nullptr;
}

QString quoted(const std::string& text)
{
    return QLatin1Char('\'') + QString::fromStdString(text) + QLatin1Char('\'');
}

QString graphPathOf(const MDLGraph& graph)
{
    // The const is cast away because the box is built from a mutable pointer; the graph is wanted
    // here for its path alone.
    return QString::fromStdString(MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLGraph*>(&graph))));
}

// How a value of the type is written, for the line that refuses one; empty for the types
// whose text is taken as it is (strings, resources, distribution functions).
QString writtenForm(const Zelk::IRay::MDLTypeBase& type)
{
    using namespace Zelk::IRay;
    if (dynamic_cast<const MDLTypeBoolean*>(&type))
        return QObject::tr("true or false");
    if (dynamic_cast<const MDLTypeInteger*>(&type))
        return QObject::tr("an integer");
    if (dynamic_cast<const MDLTypeFloat*>(&type) || dynamic_cast<const MDLTypeDouble*>(&type))
        return QObject::tr("a number ('.' as the decimal point)");
    if (dynamic_cast<const MDLTypeColor*>(&type))
        return QObject::tr("three numbers, r;g;b (or r g b)");
    if (const auto* vector = dynamic_cast<const MDLTypeVector*>(&type))
        return QObject::tr("%1 components, a;b;... (or a b ...)").arg(vector->getSize());
    // The count is that of all the cells: a type of 3 columns and 2 rows asks for 6 numbers.
    if (const auto* matrix = dynamic_cast<const MDLTypeMatrix*>(&type))
        return QObject::tr("%1 numbers, column after column, separated by ';'").arg(matrix->getColumns() * matrix->getRows());
    if (const auto* enumeration = dynamic_cast<const MDLTypeEnum*>(&type)) {
        QStringList codes;
        // Code and name are both shown, since the text of the operand has to hold the code while
        // an author knows the name: enumerators a = 0 and b = 1 are listed as "0 (a), 1 (b)".
        for (const MDLTypeEnum::Enumerator& value : enumeration->getEnumerators())
            codes << QStringLiteral("%1 (%2)").arg(value.value).arg(QString::fromStdString(value.name));
        return QObject::tr("the code of one of its values: %1").arg(codes.join(QStringLiteral(", ")));
    }
    // The empty answer steers two callers. Through heldForm it makes unreadableValue accept the
    // text without trying it, and typeMismatch takes a type without a form, unless it is a
    // resource, as one not written as text. Giving a further type a form here therefore switches
    // on both checks for it.
    return QString();
}

// How a value held in one operand's text is written: as above, or for an array or a struct
// (usually operands of their own) its parts in brackets.
QString heldForm(const Zelk::IRay::MDLTypeBase& type)
{
    using namespace Zelk::IRay;
    // Arrays and structs are asked about first because writtenForm has no form for them, and an
    // empty form would let their text pass unread.
    if (dynamic_cast<const MDLTypeArray*>(&type))
        return QObject::tr("its elements one after another, each in brackets: [a][b]...");
    if (dynamic_cast<const MDLTypeStruct*>(&type))
        return QObject::tr("its fields in order, each in brackets: [a][b]...");
    return writtenForm(type);
}

// The built-in type names, for the nearest to a misspelt one.
const QStringList& builtinTypeNames()
{
    // The list is built once, on the first call, and shared by later ones. The names carry the
    // "mdl::" prefix because they are compared with the type text of operands, which is written
    // with it, as in 'mdl::float'.
    static const QStringList names = [] {
        QStringList list;
        for (const char* name : {"bool",
                                 "bool2",
                                 "bool3",
                                 "bool4",
                                 "int",
                                 "int2",
                                 "int3",
                                 "int4",
                                 "float",
                                 "float2",
                                 "float3",
                                 "float4",
                                 "double",
                                 "double2",
                                 "double3",
                                 "double4",
                                 "float2x2",
                                 "float2x3",
                                 "float2x4",
                                 "float3x2",
                                 "float3x3",
                                 "float3x4",
                                 "float4x2",
                                 "float4x3",
                                 "float4x4",
                                 "double2x2",
                                 "double2x3",
                                 "double2x4",
                                 "double3x2",
                                 "double3x3",
                                 "double3x4",
                                 "double4x2",
                                 "double4x3",
                                 "double4x4",
                                 "string",
                                 "color",
                                 "texture_2d",
                                 "texture_3d",
                                 "texture_cube",
                                 "texture_ptex",
                                 "light_profile",
                                 "bsdf_measurement",
                                 "bsdf",
                                 "edf",
                                 "vdf",
                                 "hair_bsdf",
                                 "material",
                                 "material_surface",
                                 "material_emission",
                                 "material_volume",
                                 "material_geometry",
                                 "intensity_mode"})
            list << QStringLiteral("mdl::") + QLatin1String(name);
        return list;
    }();
    return names;
}

// Why the operand's type name names no type ("operand 'x' of type ..., which is no MDL type"),
// or none when it names one (or no type can be looked up). Its value would be lost.
std::optional<QString> unknownType(const MDLOperandBase& operand)
{
    Zelk::IRay::Context* context = currentIRayContext();
    // Without a context or its type manager a failed lookup proves nothing about the name, so the
    // operand is let through instead of being blamed.
    if (!context || !context->getTypeMgr() || getIRayTypeOfOperand(operand))
        return std::nullopt;
    // Both texts go into one arg call, which fills the markers in a single pass: a "%2" that
    // happens to stand in an operand's name stays plain text.
    QString text = QObject::tr("operand %1 of type %2, which is no MDL type")
                       .arg(quoted(operand.name.value()), quoted(operand.type.value()));
    QStringList near = Zelk::Core::nearNames(QString::fromStdString(operand.type.value()), builtinTypeNames());
    // Each candidate gets its own quotes before joining, so two of them read "did you mean
    // 'mdl::float2' or 'mdl::float3'?".
    for (QString& name : near)
        name = u'\'' + name + u'\'';
    if (!near.isEmpty())
        text += QObject::tr(": did you mean %1?").arg(near.join(QObject::tr(" or ")));
    return text;
}

// Why the operand's text is no value of its type ("operand 'x' of type ... holding ..."), or none
// when it reads whole.
std::optional<QString> unreadableValue(const MDLOperandValue& operand)
{
    const auto type = getIRayTypeOfOperand(operand);
    if (!type)
        return std::nullopt; // named by unknownType
    const QString form = heldForm(*type);
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    // The value is a scratch one of the operand's type, made to try the text on and then dropped.
    // An empty form leaves it null, which is how strings and resources get past the test below; so
    // does a missing factory.
    const auto data = factory && !form.isEmpty() ? factory->createData(type) : nullptr;
    if (!data || data->fromString(operand.value.value()))
        return std::nullopt;
    return QObject::tr("operand %1 of type %2 holding %3, which is no value of that type: write %4")
        .arg(quoted(operand.name.value()), quoted(operand.type.value()), quoted(operand.value.value()), form);
}

// Why an array or struct operand is of a type whose values are no array or struct (a struct
// operand typed 'mdl::float'): the export would walk the two apart and write the type's
// default. None when the shapes fit, for a value operand, and when no value can be made.
std::optional<QString> shapeMisfit(const MDLOperandBase& operand)
{
    const bool array = dynamic_cast<const MDLOperandArray*>(&operand) != nullptr;
    if (!array && !dynamic_cast<const MDLOperandStruct*>(&operand))
        return std::nullopt;
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    const auto type = getIRayTypeOfOperand(operand);
    const auto data = factory && type ? factory->createData(type) : nullptr;
    // A null data gives a null pointer here, so the cast needs no test of its own before it.
    const auto* structure = dynamic_cast<const Zelk::IRay::MDLStruct*>(data.get());
    // An array operand fits when the trial value is an array, and a struct operand when it is a
    // struct that also knows its struct type. For a struct operand typed 'mdl::float' the trial
    // value is neither, structure stays null, and the operand is refused.
    if (!data || (array ? dynamic_cast<const Zelk::IRay::MDLArray*>(data.get()) != nullptr
                        : structure && structure->getStructType()))
        return std::nullopt;
    return QObject::tr("operand %1 of type %2 written as %3, which no value of that type is")
        .arg(quoted(operand.name.value()), quoted(operand.type.value()),
             array ? QObject::tr("an array") : QObject::tr("a struct"));
}

// The first value of the operand tree that its type cannot read, as the part of a line after
// the node.
std::optional<QString> findUnreadable(const MDLOperandBase& operand)
{
    // The type name is tried first because the two checks after it answer none when the type is
    // unknown; in another order a misspelt type would pass them unnoticed until here. The shape
    // comes before the children, so a misfit is told of the outer operand and not of some part of
    // it.
    if (std::optional<QString> why = unknownType(operand))
        return why;
    if (std::optional<QString> why = shapeMisfit(operand))
        return why;
    if (const auto* value = dynamic_cast<const MDLOperandValue*>(&operand))
        return unreadableValue(*value);
    // An operand that is neither a value, an array nor a struct leaves this null: its type name
    // has been checked by then, and there is nothing further to read.
    const MDLOperandList* children = nullptr;
    if (const auto* array = dynamic_cast<const MDLOperandArray*>(&operand))
        children = &array->items;
    else if (const auto* structure = dynamic_cast<const MDLOperandStruct*>(&operand))
        children = &structure->members;
    // The walk is depth first in stored order and stops at the first bad part. The line names that
    // inner operand, not the array or struct around it.
    if (children)
        for (const Zelk::Data::BaseObject* child : *children)
            if (std::optional<QString> why = findUnreadable(*static_cast<const MDLOperandBase*>(child)))
                return why;
    return std::nullopt;
}

std::optional<QString> findUnreadable(const MDLAnnotationList& annotations)
{
    // The inner text begins with "operand ...", so it can be set after "with the". No node or
    // graph is named here because both kinds of caller add their own: failure() the graph's path,
    // nodeFailure's caller the node.
    for (const Zelk::Data::BaseObject* child : annotations) {
        const auto* annotation = static_cast<const MDLAnnotation*>(child);
        for (const Zelk::Data::BaseObject* operand : annotation->operands)
            if (std::optional<QString> why = findUnreadable(*static_cast<const MDLOperandBase*>(operand)))
                return QObject::tr("has the annotation %1 with the %2").arg(quoted(annotation->mdlPath.value()), *why);
    }
    return std::nullopt;
}

// The operands that set parameters of a definition or of an instanced graph.
const MDLOperandList* argumentsOf(const Zelk::Data::BaseObject* implementation)
{
    // A constant has operands too, but they are the value it delivers and set no parameter, hence
    // the null. Callers also use the answer as a plain yes or no to whether the operands are
    // arguments; compositing-graph instances answer null as well, as nodeOperands does not list
    // them.
    return dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation) ? nullptr : nodeOperands(implementation);
}

const OutputBridgings* bridgingsOf(const Zelk::Data::BaseObject* implementation)
{
    // Null means the kind of node has no bridgings at all, as a constant. linkFailure counts that
    // as zero bridged outputs, the same as an empty list.
    return memberOfKind<MDLGraphNodeImplementationQLMInstance, MDLGraphNodeImplementationMDLInstance,
                        MDLGraphNodeImplementationMDLGraphInstance>(
        implementation, [](const auto& kind) { return &kind.outputBridgings; });
}

QString describeBridgings(const OutputBridgings& bridgings)
{
    QStringList outputs;
    for (const Zelk::Data::BaseObject* child : bridgings) {
        const auto* bridging = static_cast<const OutputBridging*>(child);
        // Two outputs read as "3 ('color'), 4 ('mask')": the uid comes first because that is what
        // a link has to name.
        outputs << QStringLiteral("%1 (%2)").arg(bridging->uid.value()).arg(quoted(bridging->identifier.value()));
    }
    return outputs.join(QStringLiteral(", "));
}

QStringList inputNames(const MDLGraphNodeController& controller)
{
    QStringList names;
    for (const auto* input : controller.getInputConnectors())
        names << QString::fromStdString(input->getIdentifier());
    return names;
}

// Whether the node's inputs are known: an instance of a definition that is not loaded has none.
bool knowsInputs(const MDLGraphNodeController* controller)
{
    const auto* instance = dynamic_cast<const MDLGraphNodeControllerInstance*>(controller);
    // A controller that is no definition instance counts as knowing its inputs. A true answer also
    // means the pointer is not null, and callers use it right after on that ground.
    return controller && (!instance || instance->getDefinitionKind() != MDLGraphNodeControllerInstance::NoDefinition);
}

QString nearestOf(const std::string& typed, const QStringList& names)
{
    const QStringList near = Zelk::Core::nearNames(QString::fromStdString(typed), names);
    // The text is empty when no name is near, so callers append it without asking. The outer
    // quotes stand in the pattern and the inner ones in the separator: two names give "'a' or
    // 'b'".
    return near.isEmpty() ? QString() : QObject::tr(": did you mean '%1'?").arg(near.join(QStringLiteral("' or '")));
}

// Checks one graph, without following its instances into other graphs. It keeps references to the
// controller and its graph, so both must outlive it; the callers use it as a temporary within one
// statement.
class ReadCheck
{
public:
    // The controller must have a graph, as it is dereferenced here. graphsReached guarantees that
    // by leaving out controllers without one.
    explicit ReadCheck(MDLGraphController& controller) : controller(controller), graph(*controller.getGraph()) {}

    std::optional<QString> failure()
    {
        // Annotations of the graph belong to no node, so this line is built with the graph's path
        // instead of through describeNodeFailure.
        if (std::optional<QString> why = findUnreadable(graph.annotations))
            return QObject::tr("MDL Graph '%1': %2").arg(graphPathOf(graph), *why);
        // All nodes are entered before any is checked, because a link may name a node that stands
        // later in the list. Uids must be unique for that lookup, and for the one of controllers
        // by uid, to mean one node: with the uids 3, 5, 3 the second 3 is refused.
        std::unordered_map<unsigned int, const MDLGraphNode*> nodes;
        for (const Zelk::Data::BaseObject* child : graph.nodes) {
            const auto* node = static_cast<const MDLGraphNode*>(child);
            if (!nodes.emplace(node->uid.value(), node).second)
                return describeNodeFailure(*node, QObject::tr("has the uid of another node of the graph: each node's uid "
                                                              "is its own"));
        }
        for (const Zelk::Data::BaseObject* child : graph.nodes) {
            const auto* node = static_cast<const MDLGraphNode*>(child);
            if (std::optional<QString> why = nodeFailure(*node, nodes))
                return describeNodeFailure(*node, *why);
            if (std::optional<QString> why = exposedNameFault(*node))
                return describeNodeFailure(*node, *why);
        }
        // The root is looked at last, so a fault inside a node is told before one of the output.
        return findUnknownRoot(graph);
    }

    QStringList warnings()
    {
        QStringList lines;
        for (const Zelk::Data::BaseObject* child : graph.nodes) {
            const auto* node = static_cast<const MDLGraphNode*>(child);
            // Unlike failure(), this goes on after a finding, and one node can add several lines:
            // first those of its compositing-graph inputs, then at most one on ranges, then one
            // for each operand without a parameter.
            lines << instanceWarnings(*node);
            if (std::optional<QString> why = rangeWarning(*node))
                lines << describeNodeFailure(*node, *why);
            // Null for constants and compositing-graph instances, which are done after the two
            // checks above.
            const MDLOperandList* arguments = argumentsOf(node->implementation.value());
            const MDLGraphNodeController* nodeController = controllerOf(*node);
            // An array constructor's operands are its elements in order (value0, value1, ...),
            // which its numbered inputs feed: no name of theirs is a parameter's.
            if (!arguments || !knowsInputs(nodeController) ||
                dynamic_cast<const MDLGraphNodeControllerArrayConstructor*>(nodeController))
                continue;
            for (const Zelk::Data::BaseObject* operand : *arguments) {
                const std::string& name = static_cast<const MDLOperandBase*>(operand)->name.value();
                // A negative index means the node has no input of that name. This is asked only
                // where the inputs are known; for a definition that is not loaded each operand
                // would otherwise be reported as left out.
                if (nodeController->getInputConnectorIndex(name) < 0)
                    lines << describeNodeFailure(*node, QObject::tr("has the operand %1, which is no parameter of the node: "
                                                                    "its value is left out%2")
                                                            .arg(quoted(name), nearestOf(name, inputNames(*nodeController))));
            }
        }
        return lines;
    }

private:
    // An exposed constant is a parameter of the material under its operand's name, which MDL
    // takes only as an identifier.
    static std::optional<QString> exposedNameFault(const MDLGraphNode& node)
    {
        const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(node.implementation.value());
        // The count is tested before the first operand is taken, and a constant with none or
        // several has no single name to judge. Constants that are not exposed may have any name.
        if (!constant || !constant->isExposed.value() || constant->operands.size() != 1)
            return std::nullopt;
        const std::string& name = static_cast<const MDLOperandBase*>(*constant->operands.begin())->name.value();
        // The name is tried as it stands, and the corrected form is computed just for the
        // suggestion in the line: the graph keeps its name, and the author has to rename it.
        if (Zelk::IRay::isIdentifier(name))
            return std::nullopt;
        return QObject::tr(
                   "exposes the parameter %1, which is no MDL identifier (an ASCII letter, then letters, digits "
                   "and '_', no reserved word such as 'color' or 'material'): rename the operand, as '%2'")
            .arg(quoted(name), QString::fromStdString(Zelk::IRay::toIdentifier(name, "p")));
    }

    // An exposed number whose value lies outside its own hard_range, or a range whose low bound
    // is above its high one: the compiler warns of it and an editor clamps the value, but the
    // material is written as the package gives it.
    static std::optional<QString> rangeWarning(const MDLGraphNode& node)
    {
        const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(node.implementation.value());
        // One operand is required since the range is compared with one number. The isExposed flag
        // is not asked for here.
        if (!constant || constant->operands.size() != 1)
            return std::nullopt;
        const auto* value = dynamic_cast<const MDLOperandValue*>(*constant->operands.begin());
        bool number = false;
        // The flag stays false for an operand that is no plain value and for text that is not one
        // number, such as a colour's three components, and such constants end here without a
        // warning.
        const double given = value ? QString::fromStdString(value->value.value()).toDouble(&number) : 0.0;
        if (!number)
            return std::nullopt;
        for (const Zelk::Data::BaseObject* child : constant->annotations) {
            const auto* annotation = static_cast<const MDLAnnotation*>(child);
            const QString path = QString::fromStdString(annotation->mdlPath.value());
            // The prefix ends with the opening bracket of the signature, so the annotation matches
            // whatever its parameter types are, while a longer name that merely begins the same
            // does not.
            const bool hard = path.startsWith(QLatin1String("mdl::anno::hard_range("));
            if ((!hard && !path.startsWith(QLatin1String("mdl::anno::soft_range("))) ||
                annotation->operands.size() != 2)
                continue;
            QStringList bounds;
            for (const Zelk::Data::BaseObject* bound : annotation->operands)
                if (const auto* text = dynamic_cast<const MDLOperandValue*>(bound))
                    bounds << QString::fromStdString(text->value.value());
            bool lowRead = false;
            bool highRead = false;
            // value() answers an empty string for a bound that is missing because its operand is
            // no plain value, and an empty string does not read as a number. So when both flags
            // are true the list has two entries, and indexing it in the lines below stays in
            // range.
            const double low = bounds.value(0).toDouble(&lowRead);
            const double high = bounds.value(1).toDouble(&highRead);
            // Reversed bounds are tested first, for both kinds of range: with a hard_range of 5 to
            // 1 the value 3 would otherwise be called outside it, though the range is what is
            // wrong.
            if (lowRead && highRead && low > high)
                return QObject::tr("gives %1 the %2 %3 to %4, whose low bound is above its high one: it is written as "
                                   "given, and MDL tools warn of it")
                    .arg(quoted(value->name.value()),
                         hard ? QStringLiteral("hard_range") : QStringLiteral("soft_range"), bounds[0], bounds[1]);
            // The bounds themselves belong to the range: for 0 to 1 the value 1 passes and 1.5 is
            // warned of. A value outside a soft_range is left without a warning. The first finding
            // ends the search, so later annotations are not looked at.
            if (hard && lowRead && highRead && (given < low || given > high))
                return QObject::tr("gives %1 the value %2, outside its hard_range %3 to %4: it is written as given, "
                                   "and MDL tools warn of it")
                    .arg(quoted(value->name.value()), QString::fromStdString(value->value.value()), bounds[0],
                         bounds[1]);
        }
        return std::nullopt;
    }

    // The values and bridgings a compositing-graph instance gives inputs its graph lacks.
    QStringList instanceWarnings(const MDLGraphNode& node) const
    {
        const auto* instance = dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(node.implementation.value());
        const auto* controller = dynamic_cast<const MDLGraphNodeControllerQLMGraphInstance*>(controllerOf(node));
        const auto* compositing = controller ? controller->getQLMGraphController() : nullptr;
        const Zelk::QLMData::Content::Graph* referenced = compositing ? compositing->getGraph().get() : nullptr;
        // When the compositing graph cannot be reached its inputs are unknown, and comparing with
        // an empty list would report each value and bridging as left out.
        if (!instance || !referenced)
            return {};
        QStringList inputs;
        for (const Zelk::Data::BaseObject* child : referenced->paraminputs)
            inputs << QString::fromStdString(static_cast<const Zelk::QLMData::Content::ParamInput*>(child)->identifier.value());
        QStringList lines;
        // Values and bridgings share one sentence, with their wording passed in: "gives a value to
        // the input 'x' of the compositing graph ...". The names in hand also serve to suggest a
        // near one.
        const auto warnAbout = [&](const char* what, const std::string& name) {
            if (!inputs.contains(QString::fromStdString(name)))
                lines << describeNodeFailure(node, QObject::tr("gives %1 %2 of the compositing graph '%3', which has no "
                                                               "such input: it is left out%4")
                                                       .arg(QLatin1String(what), quoted(name),
                                                            QString::fromStdString(instance->path.value()),
                                                            nearestOf(name, inputs)));
        };
        for (const Zelk::Data::BaseObject* child : instance->qlmParameters)
            warnAbout("a value to the input", static_cast<const MDLParameter*>(child)->name.value());
        for (const Zelk::Data::BaseObject* child : instance->inputBridgings)
            warnAbout("a bridging to the input", static_cast<const InputBridging*>(child)->identifier.value());
        return lines;
    }

    const MDLGraphNodeController* controllerOf(const MDLGraphNode& node) const
    {
        // Null when the graph holds no controller for the uid or holds one of another kind.
        // Callers test for it, directly or through knowsInputs or a cast.
        return dynamic_cast<const MDLGraphNodeController*>(controller.getNodeController(node.uid.value()));
    }

    // Answers the part of the line after the node's name, which failure() puts in front. The order
    // matters in one place: the links are checked and collected first, because the checks after
    // them need to know which inputs are fed.
    std::optional<QString> nodeFailure(const MDLGraphNode& node,
                                       const std::unordered_map<unsigned int, const MDLGraphNode*>& nodes)
    {
        const Zelk::Data::BaseObject* implementation = node.implementation.value();
        if (const OutputBridgings* bridgings = bridgingsOf(implementation)) {
            // A link picks an output by its uid, so two bridgings under one uid would leave open
            // which output is meant.
            std::unordered_set<unsigned int> uids;
            for (const Zelk::Data::BaseObject* child : *bridgings)
                if (const unsigned int uid = static_cast<const OutputBridging*>(child)->uid.value(); !uids.insert(uid).second)
                    return QObject::tr("bridges two outputs under the uid %1: its outputs are %2")
                        .arg(uid)
                        .arg(describeBridgings(*bridgings));
        }
        // A compositing graph's output is bridged by its identifier: a second bridging of it
        // is a slip for another output.
        if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(implementation)) {
            // emplace leaves the first entry as it was when the identifier is already there, so
            // the line can show both uids: an output bridged under 1 and again under 4 is reported
            // with 1, then 4.
            std::unordered_map<std::string, unsigned int> bridged;
            for (const Zelk::Data::BaseObject* child : instance->outputBridgings)
                if (const auto* bridging = static_cast<const OutputBridging*>(child);
                    !bridged.emplace(bridging->identifier.value(), bridging->uid.value()).second)
                    return QObject::tr("bridges the output %1 twice, under the uids %2 and %3: each output of the "
                                       "compositing graph takes one bridging")
                        .arg(quoted(bridging->identifier.value()))
                        .arg(bridged.at(bridging->identifier.value()))
                        .arg(bridging->uid.value());
        }
        if (const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
            if (std::optional<QString> why = findUnreadable(constant->annotations))
                return why;
        const MDLGraphNodeController* nodeController = controllerOf(node);
        // Maps each fed input to its link. It shows a second link into the same input, and later
        // tells the element, selector, parameter and operand checks which inputs need no value of
        // their own.
        std::map<std::string, const Connection*> linked;
        for (const Zelk::Data::BaseObject* child : node.connections) {
            const auto* link = static_cast<const Connection*>(child);
            // The link is checked by itself before it is compared with the others, so a link to a
            // node that does not exist is told as that and not as a double one.
            if (std::optional<QString> why = linkFailure(*link, nodes, nodeController))
                return why;
            // On a repeated input, first points at the entry made by the earlier link, which gives
            // the line both source nodes.
            if (const auto [first, added] = linked.emplace(link->identifier.value(), link); !added)
                return QObject::tr("links both node %1 and node %2 into %3: an input takes one link")
                    .arg(first->second->connRef.value())
                    .arg(link->connRef.value())
                    .arg(quoted(link->identifier.value()));
        }
        if (dynamic_cast<const MDLGraphNodeControllerArrayConstructor*>(nodeController))
            if (std::optional<QString> why = elementGap(linked))
                return why;
        // A selector of nothing would read the field's zero.
        if (const auto* selector = dynamic_cast<const MDLGraphNodeImplementationSelector*>(implementation);
            selector && !linked.count("input"))
            return QObject::tr("leaves its input 'input' unlinked, from which it selects the field %1 of a %2: link a "
                               "node that returns the struct into it")
                .arg(quoted(selector->name.value()), quoted(selector->structType.value()));
        // Of two values of one input, the instance would take one and drop the other unsaid.
        if (const auto* instance = dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(implementation)) {
            std::unordered_set<std::string> given;
            for (const Zelk::Data::BaseObject* child : instance->qlmParameters)
                if (const std::string& name = static_cast<const MDLParameter*>(child)->name.value();
                    !given.insert(name).second)
                    return QObject::tr("gives the input %1 two values: an input takes one").arg(quoted(name));
            const auto* qlm = dynamic_cast<const MDLGraphNodeControllerQLMGraphInstance*>(nodeController);
            const auto* compositing = qlm ? qlm->getQLMGraphController() : nullptr;
            // Null is passed for the graph when its controller is not available, so the instance's
            // values are still checked then.
            if (std::optional<QString> why =
                    qlmInstanceValueFault(*instance, compositing ? compositing->getGraph().get() : nullptr))
                return why;
        }
        if (std::optional<QString> why = unsetParameter(implementation, linked, nodeController))
            return why;
        if (const MDLOperandList* operands = nodeOperands(implementation))
            for (const Zelk::Data::BaseObject* child : *operands) {
                const auto* operand = static_cast<const MDLOperandBase*>(child);
                // A linked argument's stored value is not used; a constant delivers its value.
                if (linked.count(operand->name.value()) && argumentsOf(implementation))
                    continue;
                // Readability comes first because typeMismatch has nothing to compare when the
                // operand's type is unknown. The first of the three checks that objects ends the
                // node.
                if (std::optional<QString> why = findUnreadable(*operand))
                    return QObject::tr("has the %1").arg(*why);
                if (std::optional<QString> why = colorSpaceFault(*operand))
                    return why;
                if (std::optional<QString> why = typeMismatch(*operand, implementation, nodeController))
                    return why;
            }
        return std::nullopt;
    }

    // A parameter without a default, neither linked nor given a value, would take the zero of
    // its type (a texture_2d() for a texture), which no author means.
    static std::optional<QString> unsetParameter(const Zelk::Data::BaseObject* implementation,
                                                 const std::map<std::string, const Connection*>& linked,
                                                 const MDLGraphNodeController* nodeController)
    {
        const auto* instance = dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation);
        const auto* calling = dynamic_cast<const MDLGraphNodeControllerInstance*>(nodeController);
        // Both the stored instance and its controller are needed, the one for the operands given
        // and the other for the definition's name. A definition that is not found leaves
        // parameters null, and the node is not judged here.
        const auto definition = instance && calling ? findDefinition(calling->getDefinitionDBName()) : nullptr;
        const auto& parameters = definition ? definition->getParametersController() : nullptr;
        if (!parameters)
            return std::nullopt;
        for (const auto& parameter : parameters->getParameterTable()) {
            const std::string& name = parameter->getName();
            if (linked.count(name) || parameters->getDefaultValue(name))
                continue;
            const MDLOperandBase* given = nullptr;
            // The loop does not stop at a match, so of several operands with the name the last one
            // is judged.
            for (const Zelk::Data::BaseObject* child : instance->operands)
                if (static_cast<const MDLOperandBase*>(child)->name.value() == name)
                    given = static_cast<const MDLOperandBase*>(child);
            // An empty resource path is dropped, as if no value were given.
            const auto* value = dynamic_cast<const MDLOperandValue*>(given);
            // An empty text counts as missing for a resource parameter alone: an empty string
            // given to a string parameter is a value. An array, a struct or another kind of
            // operand counts as given whatever it holds.
            if (given && !(value && value->value.value().empty() &&
                           dynamic_cast<const Zelk::IRay::MDLTypeResource*>(parameter->getType().get())))
                continue;
            return QObject::tr(
                       "leaves the parameter %1 (of type '%2') without a value, and it has no default: link a node "
                       "into it or give it a value")
                .arg(quoted(name), QString::fromStdString(Zelk::IRay::toDBName(parameter->getType()->getName())));
        }
        return std::nullopt;
    }

    // An array constructor's elements are its inputs "element", "element:1", ... in order: one
    // left unfed between fed ones would be an element of zeros.
    static std::optional<QString> elementGap(const std::map<std::string, const Connection*>& linked)
    {
        // A set sorts the positions and drops repeats, which the count below depends on. Links
        // into "element:3", "element" and "element:1" give 0, 1, 3.
        std::set<unsigned int> positions;
        for (const auto& [identifier, link] : linked) {
            const QString name = QString::fromStdString(identifier);
            bool numbered = false;
            // The part after the first colon is empty for plain "element", so it does not read as
            // a number and is handled by name as position 0. Identifiers of any other form add no
            // position.
            const unsigned int position = name.section(u':', 1).toUInt(&numbered);
            if (name == QLatin1String("element"))
                positions.insert(0);
            else if (name.startsWith(QLatin1String("element:")) && numbered)
                positions.insert(position);
        }
        unsigned int expected = 0;
        for (const unsigned int position : positions) {
            // Since the positions rise and expected grows by one with each match, the first
            // difference is the first gap. For 0, 1, 3 the third step has position 3 and expected
            // 2, and the line names 'element:3' and 'element:2'. Inputs left out after the last
            // fed one are no gap, and neither are no links at all.
            if (position != expected)
                return QObject::tr(
                           "links into '%1' but not into '%2': an array constructor's inputs are its elements in "
                           "order, each fed")
                    .arg(position == 0 ? QStringLiteral("element") : QStringLiteral("element:%1").arg(position),
                         expected == 0 ? QStringLiteral("element") : QStringLiteral("element:%1").arg(expected));
            ++expected;
        }
        return std::nullopt;
    }

    // A texture's gamma follows its bitmap's declared colour space: an unknown name would pass
    // for linear.
    static std::optional<QString> colorSpaceFault(const MDLOperandBase& operand)
    {
        const auto* value = dynamic_cast<const MDLOperandValue*>(&operand);
        // The type is compared as written, so just operands typed exactly 'mdl::texture_2d' are
        // looked at. An empty text names no bitmap that could declare a colour space.
        if (!value || value->type.value() != "mdl::texture_2d" || value->value.value().empty())
            return std::nullopt;
        const QString written = QString::fromStdString(value->value.value());
        return declaredColorSpaceFault(resolveAgainstPackage(written, value), written);
    }

    // An argument typed otherwise than the parameter it sets would be converted to nothing.
    static std::optional<QString> typeMismatch(const MDLOperandBase& operand,
                                               const Zelk::Data::BaseObject* implementation,
                                               const MDLGraphNodeController* nodeController)
    {
        // The operand of a constant sets no parameter, so there is no expected type to hold it
        // against.
        if (!argumentsOf(implementation) || !nodeController)
            return std::nullopt;
        const auto expected = nodeController->getInputType(operand.name.value());
        const auto given = getIRayTypeOfOperand(operand);
        // Only values written as text are converted, resource paths among them: calls,
        // references and arrays (sized where they are bound) are not.
        const bool text =
            given && (!writtenForm(*given).isEmpty() || dynamic_cast<const Zelk::IRay::MDLTypeResource*>(given.get()));
        // Both names pass through toDBName so that they are compared in one form. The match must
        // be exact: an operand typed 'mdl::int' for a parameter of type 'mdl::float' is refused,
        // even though its text would read as a float. An unknown type on either side ends the
        // check.
        if (!expected || !text || Zelk::IRay::toDBName(expected->getName()) == Zelk::IRay::toDBName(given->getName()))
            return std::nullopt;
        return QObject::tr("has the operand %1 of type %2, but its parameter is of type '%3'")
            .arg(quoted(operand.name.value()), quoted(operand.type.value()),
                 QString::fromStdString(Zelk::IRay::toDBName(expected->getName())));
    }

    // A constant linked into a resource parameter of another resource type would be written as
    // an empty resource (a texture_3d into a texture_2d): named as a mismatched operand is.
    static std::optional<QString> linkedTypeMismatch(const Connection& link, const MDLGraphNode& source,
                                                     const MDLGraphNodeController* nodeController)
    {
        const auto* constant = dynamic_cast<const MDLGraphNodeImplementationConstant*>(source.implementation.value());
        // The source must deliver one value for its type to be known from its operand. The node's
        // inputs must be known too, which also rules out a null controller for the call below.
        if (!constant || constant->operands.size() != 1 || !knowsInputs(nodeController))
            return std::nullopt;
        const auto& operand = *static_cast<const MDLOperandBase*>(*constant->operands.begin());
        const auto expected = nodeController->getInputType(link.identifier.value());
        const auto given = getIRayTypeOfOperand(operand);
        // Both sides have to be resources: a number linked into a parameter of another number type
        // passes here. A null type on either side fails the cast, so the names are read in the
        // next test with both types present.
        const bool resources = dynamic_cast<const Zelk::IRay::MDLTypeResource*>(expected.get()) &&
                               dynamic_cast<const Zelk::IRay::MDLTypeResource*>(given.get());
        if (!resources || Zelk::IRay::toDBName(expected->getName()) == Zelk::IRay::toDBName(given->getName()))
            return std::nullopt;
        return QObject::tr("links node %1 of type %2 into %3, but its parameter is of type '%4'")
            .arg(link.connRef.value())
            .arg(quoted(operand.type.value()), quoted(link.identifier.value()),
                 QString::fromStdString(Zelk::IRay::toDBName(expected->getName())));
    }

    std::optional<QString> linkFailure(const Connection& link,
                                       const std::unordered_map<unsigned int, const MDLGraphNode*>& nodes,
                                       const MDLGraphNodeController* nodeController) const
    {
        const QString input = quoted(link.identifier.value());
        const auto source = nodes.find(link.connRef.value());
        // The source is looked up first, since the tests of its outputs further down need the node
        // itself.
        if (source == nodes.end())
            return QObject::tr("links node %1 into %2, but the graph has no node %1").arg(link.connRef.value()).arg(input);
        if (knowsInputs(nodeController) && nodeController->getInputConnectorIndex(link.identifier.value()) < 0)
            return QObject::tr("links node %1 into %2, which is no input of the node%3")
                .arg(link.connRef.value())
                .arg(input, nearestOf(link.identifier.value(), inputNames(*nodeController)));
        const OutputBridgings* bridgings = bridgingsOf(source->second->implementation.value());
        const std::size_t outputCount = bridgings ? bridgings->size() : 0;
        // 0 stands for a link that names no output, which is enough while the source has at most
        // one. With outputs 3 and 4 bridged, a link without a number is refused, one naming 4
        // passes and one naming 7 is refused.
        const unsigned int output = link.connRefOutput.value();
        if (output == 0) {
            if (outputCount > 1)
                return QObject::tr("links node %1 into %2 without naming which of its outputs (connRefOutput): it bridges %3")
                    .arg(link.connRef.value())
                    .arg(input, describeBridgings(*bridgings));
            // The types are compared on this path alone, and that covers constants: they bridge no
            // outputs, so a link that names an output of one is refused below.
            return linkedTypeMismatch(link, *source->second, nodeController);
        }
        // This also covers a source without a list of bridgings: the count is 0 whenever the
        // pointer is null, so the loop below runs on a real list.
        if (outputCount == 0)
            return QObject::tr("links output %1 of node %2 into %3, but node %2 has one output and bridges none: leave "
                               "out connRefOutput")
                .arg(output)
                .arg(link.connRef.value())
                .arg(input);
        for (const Zelk::Data::BaseObject* child : *bridgings)
            if (static_cast<const OutputBridging*>(child)->uid.value() == output)
                return std::nullopt;
        return QObject::tr("links output %1 of node %2 into %3, but node %2 bridges no output %1: its outputs are %4")
            .arg(output)
            .arg(link.connRef.value())
            .arg(input, describeBridgings(*bridgings));
    }

    MDLGraphController& controller;
    const MDLGraph& graph;
};

// The graph and the MDL graphs it instances, each once, the graph first.
std::vector<MDLGraphController*> graphsReached(MDLGraphController* graph)
{
    std::vector<MDLGraphController*> reached;
    // Keyed by the graph and not by its controller, so a graph reached twice is checked once, and
    // graphs that instance each other do not keep the loop going.
    std::unordered_set<const MDLGraph*> seen;
    if (graph && graph->getGraph() && seen.insert(graph->getGraph().get()).second)
        reached.push_back(graph);
    // The vector is both the result and the queue of graphs still to search. It grows inside the
    // loop, which is why it is walked by index: push_back can move its elements and would break an
    // iterator. If A instances B and C, and B instances C and A, the result is A, B, C. For a null
    // graph it is empty, and both entry points then report nothing.
    for (std::size_t i = 0; i < reached.size(); ++i)
        for (const Zelk::Data::BaseObject* child : reached[i]->getGraph()->nodes) {
            const auto* node = static_cast<const MDLGraphNode*>(child);
            const auto* instance =
                dynamic_cast<const MDLGraphNodeControllerMDLGraphInstance*>(reached[i]->getNodeController(node->uid.value()));
            MDLGraphController* referenced = instance ? instance->getReferencedMDLGraphController() : nullptr;
            if (referenced && referenced->getGraph() && seen.insert(referenced->getGraph().get()).second)
                reached.push_back(referenced);
        }
    return reached;
}

} // namespace

const MDLOperandList* nodeOperands(const Zelk::Data::BaseObject* implementation)
{
    // Constants are included here, unlike in argumentsOf, so a caller that wants every stored
    // value gets theirs as well. Other kinds of node, and a null implementation, answer null.
    return memberOfKind<MDLGraphNodeImplementationConstant, MDLGraphNodeImplementationMDLInstance,
                        MDLGraphNodeImplementationMDLGraphInstance>(
        implementation, [](const auto& kind) { return &kind.operands; });
}

std::optional<QString> findUnknownRoot(const MDLGraph& graph)
{
    std::set<unsigned int> uids;
    QStringList names;
    // The uids are collected before any output is looked at: the set for the test, the names in
    // stored order for the line.
    for (const Zelk::Data::BaseObject* node : graph.nodes) {
        uids.insert(static_cast<const MDLGraphNode*>(node)->uid.value());
        names << QString::number(static_cast<const MDLGraphNode*>(node)->uid.value());
    }
    for (const Zelk::Data::BaseObject* child : graph.outputs) {
        const unsigned int root = static_cast<const MDLOutput*>(child)->nodeUid.value();
        // A graph without outputs passes, as there is no root to look for. With the nodes 1 and 2,
        // an output that names 5 is refused with the list "1, 2".
        if (!uids.contains(root))
            return QObject::tr("MDL Graph '%1': its output (mdl_output) names the node %2 as its root, which the graph "
                               "does not have: its nodes are %3")
                .arg(graphPathOf(graph))
                .arg(root)
                .arg(names.isEmpty() ? QObject::tr("none") : names.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

std::optional<QString> findReadFailure(MDLGraphController* graph)
{
    // The graph itself is the first in the list, so its own faults are told before those of the
    // graphs it instances.
    for (MDLGraphController* reached : graphsReached(graph))
        if (std::optional<QString> failure = ReadCheck(*reached).failure())
            return failure;
    return std::nullopt;
}

QStringList findReadWarnings(MDLGraphController* graph)
{
    QStringList lines;
    // This runs without asking whether findReadFailure found something, so the checks behind it
    // must cope with a graph that would be refused, for instance with nodes that have no
    // controller.
    for (MDLGraphController* reached : graphsReached(graph))
        lines << ReadCheck(*reached).warnings();
    return lines;
}

} // namespace Dyx::MDLDataControl
