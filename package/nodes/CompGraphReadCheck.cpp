/*
 * Checks a graph read from a package for values, links and names that would be lost, refused or
 * misread later, and reports the first one found as a sentence. The fault helpers return nothing
 * when they find no fault and otherwise the tail of a message; their callers put the place in
 * front, so the text grows from parameter to cell, node and graph. Filters and base parameters are
 * judged by the descriptions that DataDescAccessor gives. compGraphReadFault covers a graph by
 * itself, instancesFault also needs the package to find the graphs that instance nodes name, and
 * missingCellValueFault looks for cell values left out.
 */
#include "package/nodes/CompGraphReadCheck.h"

#include "core/text/NearNames.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/Package.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/values/ParamInput.h"
#include "package/content/values/Parameter.h"
#include "package/nodes/BaseParameters.h"
#include "package/nodes/ColorSpaces.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/FuncGraphReadCheck.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// Looks the text up under one fixed context. Pass the literal with its %1 markers still in it and
// fill them in afterwards, since a text that is already filled in would match no translation.
QString trRead(const char* text)
{
    return QCoreApplication::translate("CompGraphReadCheck", text);
}

// Serves names of several kinds, not inputs alone. Each name is trimmed, so the colour space
// "NormalXYZRight " is shown without its blank, and an empty list gives an empty text.
QString quotedInputs(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.trimmed() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

std::optional<QString> usageFault(const Graph& graph, const QString& where)
{
    for (const Data::BaseObject* object : graph.graphOutputs) {
        // The lists hand out base pointers. This cast, like the others over graph lists in this
        // file, is not checked at run time and relies on graphOutputs holding GraphOutput objects
        // alone.
        const auto* output = static_cast<const GraphOutput*>(object);
        for (const Data::BaseObject* child : output->usages) {
            const auto* usage = static_cast<const Usage*>(child);
            const std::string& name = usage->colorspace.value();
            // A usage that states no colour space is in order. A stated one is looked up without
            // regard to case or outer blanks, so "srgb" passes.
            if (name.empty() || QLMData::Desc::findColorSpaceName(name))
                continue;
            QStringList known;
            for (const std::string& space : QLMData::Desc::getColorSpaceNames())
                known << QString::fromStdString(space);
            // The four texts go in through a single arg call. Qt then replaces the markers in one
            // pass, so a "%2" inside an identifier from the package is not taken for a marker.
            return where + trRead(": output '%1' gives its usage '%2' the colour space '%3', which is no known colour space: "
                              "the known ones are %4 (in any case)")
                               .arg(QString::fromStdString(output->identifier.value()),
                                    QString::fromStdString(usage->name.value()), QString::fromStdString(name),
                                    quotedInputs(known));
        }
    }
    return std::nullopt;
}

// The parameter of the filter's sets, and whether it is one of its inputs.
const QLMData::Desc::DescParameter* findFilterParameter(const QLMData::Desc::Filter& filter, const std::string& name)
{
    // The sets are searched in the filter's order, and the first one that knows the name wins.
    for (const auto& set : filter.parametersSets())
        if (const QLMData::Desc::DescParameter* parameter = set->find(name))
            return parameter;
    return nullptr;
}

QStringList filterInputs(const QLMData::Desc::Filter& filter)
{
    // Links and plain values are described side by side in the same sets; isConnectable tells
    // which of them a link may name.
    QStringList names;
    for (const auto& set : filter.parametersSets())
        for (const auto& parameter : set->parameters())
            if (parameter->isConnectable)
                names << QString::fromStdString(parameter->identifier);
    return names;
}

// The first parameter of the list whose value is a code outside its choices (below freeCodes,
// from which codes name something else than a choice); `describe` gives a parameter's
// description by name.
template <class List, class Describe>
std::optional<QString> choiceFault(const List& parameters, const Describe& describe)
{
    for (const Data::BaseObject* object : parameters) {
        const auto* parameter = static_cast<const Parameter*>(object);
        // The description is null for a name it does not know. Such a parameter is passed over
        // here, not reported.
        const QLMData::Desc::DescParameter* described = describe(parameter->name.value());
        // Only a constant int1 can be held against the choices now. A parameter computed by a
        // function graph has no value yet, so it is left alone.
        const auto* value = parameter->paramValue.valueAs<ConstantValueInt1>();
        if (!described || !value)
            continue;
        // choicesMissing gives the choices as text when the code is none of them, and nothing when
        // the code is in order, so its result serves as both the test and the end of the message.
        if (const std::optional<QString> choices = described->choicesMissing(value->value()[0]))
            return trRead(" sets the parameter \"%1\" to %2, which is none of its choices: %3")
                .arg(QString::fromStdString(parameter->name.value()))
                .arg(value->value()[0])
                .arg(*choices);
    }
    return std::nullopt;
}

// An "outputsize" outside its range: set (relativeTo 0), it is the log2 of each side, 0 to the
// largest a graph renders; relative to the parent or the input, an offset within the range the
// description states. Pixels written for the log2 (512 for 9) would render at the largest size.
template <class List>
std::optional<QString> sizeFault(const List& parameters)
{
    // The base description is used for the parameters of filters as well as for those of the
    // graph, so both are held to the same range.
    const auto& base = DataDescAccessor::instance()->getBaseParameters();
    const QLMData::Desc::DescParameter* described = base->find("outputsize");
    for (const Data::BaseObject* object : parameters) {
        const auto* parameter = static_cast<const Parameter*>(object);
        // The mode is tested before the name, so a relativeTo of 3 is reported on "format" just as
        // on "outputsize". 0xFFFFFFFF means that no mode was stated, and it passes.
        const unsigned int mode = parameter->relativeTo.value();
        if (mode > 2 && mode != 0xFFFFFFFFu)
            return trRead(
                       " gives the parameter \"%1\" the relativeTo %2, which is no size mode: 0 (set), 1 (relative to "
                       "the parent graph), 2 (relative to the input)")
                .arg(QString::fromStdString(parameter->name.value()))
                .arg(mode);
        // From here on only a constant pair named "outputsize" is judged; a computed size is not.
        const auto* value = parameter->paramValue.valueAs<ConstantValueInt2>();
        if (!described || !value || parameter->name.value() != "outputsize")
            continue;
        // An unstated mode is not 0 and so counts as relative. With the values in BaseParameters,
        // a set size may run from 0 to 13 and a relative one from -12 to 12. Thus 9 9 passes as a
        // set size and 512 512 does not, while -1 0, half the width of the parent, passes only as
        // a relative one.
        const bool set = parameter->relativeTo.value() == 0;
        const int low = set ? 0 : described->guiProperty("min").toInt();
        const int high = set ? QLMData::Desc::LargestOutputSizeLog2 : described->guiProperty("max").toInt();
        const auto size = value->value();
        // Both sides must lie within the limits, which are themselves allowed: a set size of 13 13
        // passes, 13 14 does not.
        if (size[0] >= low && size[0] <= high && size[1] >= low && size[1] <= high)
            continue;
        // The reason at the end depends on the mode, because the same number means a size in one
        // case and an offset in the other.
        return trRead(" sets the parameter \"outputsize\" to %1 %2, outside %3 to %4: %5")
            .arg(size[0])
            .arg(size[1])
            .arg(low)
            .arg(high)
            .arg(set ? trRead("it is the log2 of each side (9 9 is 512 x 512 pixels)")
                     : trRead("relative (relativeTo %1), it is added to the log2 of the size it is relative to")
                           .arg(parameter->relativeTo.value() == 0xFFFFFFFFu
                                    ? QStringLiteral("unstated")
                                    : QString::number(parameter->relativeTo.value())));
    }
    return std::nullopt;
}

// The element of the constants of a type code; empty for a code no constant holds.
QString constantElement(unsigned int code)
{
    // The visitor calls the lambda with a zero of the C++ type that belongs to the code. Only the
    // type of that zero matters: it picks the constant class, whose static record holds the
    // element name.
    return QLMData::visitConstantType<QString>(
        code, [](auto zero) { return QLMData::ConstantClass<decltype(zero)>::staticMeta().name; });
}

// The first parameter of the list whose constant is of another type than its description
// says (a function graph is judged where it is cooked), or a code outside its choices.
template <class List, class Describe>
std::optional<QString> cellValueFault(const List& parameters, const Describe& describe)
{
    for (const Data::BaseObject* object : parameters) {
        const auto* parameter = static_cast<const Parameter*>(object);
        const QLMData::Desc::DescParameter* described = describe(parameter->name.value());
        // A parameter without a value and one holding something other than an attribute, such as a
        // function graph, both fail the cast below, since a dynamic_cast of null gives null.
        const Data::BaseObject* value = parameter->paramValue.value();
        if (!described || !dynamic_cast<const Data::AttributeBase*>(value))
            continue;
        // Either correspondence: copies of old packages hold an INTEGER1 as an unsigned int.
        const auto holdsType = [value](auto zero) {
            // The answer is wrapped in an optional so that the visit has three results: the type
            // fits, it does not fit, or the code belongs to no type and the lambda was not called.
            return std::optional<bool>(dynamic_cast<const Data::Attribute<decltype(zero)>*>(value) != nullptr);
        };
        const std::optional<bool> holds = QLMData::visitConstantType<std::optional<bool>>(described->type, holdsType);
        // An empty optional does not equal false, so a type code that no constant holds is not
        // reported. For a described INTEGER1 held as an unsigned int, the first test gives false
        // and the second true, and the value passes. A fault needs both to fail.
        if (holds == false && !QLMData::visitValueType<std::optional<bool>>(described->type, holdsType).value_or(false))
            return trRead(" gives the parameter \"%1\" a '%2', where it takes %3 ('%4')")
                .arg(QString::fromStdString(parameter->name.value()), value->meta().name,
                     QLMData::Desc::Type::typeName(described->type), constantElement(described->type));
    }
    // Choices are tested only once the whole list has the right types, so a wrong type in the last
    // parameter is reported before a wrong code in the first.
    return choiceFault(parameters, describe);
}

// A graph input's default of another type than the input would reach the engine, which
// refuses it.
std::optional<QString> inputDefaultFault(const Graph& graph)
{
    for (const Data::BaseObject* object : graph.paraminputs) {
        const auto* input = static_cast<const ParamInput*>(object);
        const unsigned int type = input->type.value();
        const Data::BaseObject* value = input->defaultValue.value();
        // The type is tested as a mask, so an input with either image bit is skipped, as is one
        // whose default is missing or is not a plain attribute.
        if ((type & (QLMData::Desc::Type::COLOR | QLMData::Desc::Type::GRAYSCALE)) ||
            !dynamic_cast<const Data::AttributeBase*>(value))
            continue;
        const auto holdsType = [value](auto zero) {
            return std::optional<bool>(dynamic_cast<const Data::Attribute<decltype(zero)>*>(value) != nullptr);
        };
        // Older packages hold a FLOAT1 as a plain float, an INTEGER1 as an unsigned int.
        const bool scalar =
            (type == QLMData::Desc::Type::FLOAT1 && dynamic_cast<const Data::Attribute<float>*>(value)) ||
            (type == QLMData::Desc::Type::INTEGER1 && dynamic_cast<const Data::Attribute<unsigned int>*>(value));
        // A default passes if it has one of the older scalar forms or fits either correspondence.
        // For a FLOAT1 holding a plain float, `scalar` is already true and neither visit runs. As
        // in cellValueFault, a code unknown to the first visit is not a fault.
        if (!scalar && QLMData::visitConstantType<std::optional<bool>>(type, holdsType) == false &&
            !QLMData::visitValueType<std::optional<bool>>(type, holdsType).value_or(false))
            return trRead(": its input '%1' of type %2 has the default '%3', where it takes '%4'")
                .arg(QString::fromStdString(input->identifier.value()), QLMData::Desc::Type::typeName(type),
                     value->meta().name, constantElement(type));
    }
    return std::nullopt;
}

// The values of a set without a default, quoted.
QString setParameterNames(const QLMData::Desc::ParametersSet& set)
{
    QStringList names;
    // The condition is the reverse of the one by which missingCellValue skips a parameter. Change
    // both together, or the message would list other values than the check demands.
    for (const auto& described : set.parameters())
        if (!described->isConnectable && described->defaultValue.empty() && described->valueList.empty())
            names << QString::fromStdString(described->identifier);
    return quotedInputs(names);
}

// The sets of the kind the filter describes, by name.
std::vector<const QLMData::Desc::ParametersSet*> setsOfKind(const QLMData::Desc::Filter& filter, int kind)
{
    // The pointers are borrowed from the filter's sets, so the result may be used only while the
    // filter is alive. It keeps the filter's order and is empty when no set is of the kind.
    std::vector<const QLMData::Desc::ParametersSet*> sets;
    for (const auto& set : filter.parametersSets())
        if (set->kind() == kind)
            sets.push_back(set.get());
    return sets;
}

// The comparison is exact, including case. Null means that the name is unknown, and the callers
// decide whether that is a fault.
const QLMData::Desc::ParametersSet* setNamed(const std::vector<const QLMData::Desc::ParametersSet*>& sets,
                                             const std::string& name)
{
    for (const QLMData::Desc::ParametersSet* set : sets)
        if (set->name() == name)
            return set;
    return nullptr;
}

QString setNames(const std::vector<const QLMData::Desc::ParametersSet*>& sets)
{
    QStringList names;
    for (const QLMData::Desc::ParametersSet* set : sets)
        names << QString::fromStdString(set->name());
    return quotedInputs(names);
}

// The first slip of the function graphs that parameters compute (a filter's, an FX-map node's).
template <class List>
std::optional<QString> functionFault(const List& parameters)
{
    for (const Data::BaseObject* object : parameters) {
        const auto* parameter = static_cast<const Parameter*>(object);
        // Constants are passed over. For a function graph, funcGraphReadFault finds the slip, and
        // the name of the parameter is put in front of its text.
        if (const auto* graph = parameter->paramValue.valueAs<FuncGraph>())
            if (std::optional<QString> why = funcGraphReadFault(*graph))
                return trRead(", parameter \"%1\": ").arg(QString::fromStdString(parameter->name.value())) + *why;
    }
    return std::nullopt;
}

// An FX-map entry of a kind the filter does not know, whose values and links would be lost. No
// updater renames a kind: one written by its label ("quadrant" for "paramset") is named so.
QString kindFault(const std::vector<const QLMData::Desc::ParametersSet*>& kinds, const std::string& type)
{
    // Callers come here after setNamed has found no kind, so a message is returned in either case.
    // The label is tried first, without regard to case, because it allows a more exact hint than
    // the full list of types.
    for (const QLMData::Desc::ParametersSet* kind : kinds)
        if (QString::fromStdString(kind->label()).compare(QString::fromStdString(type), Qt::CaseInsensitive) == 0)
            return trRead(" has the type '%1', which is no FX-map node type: '%1' is the label of the type '%2', "
                          "which a package names")
                .arg(QString::fromStdString(type), QString::fromStdString(kind->name()));
    return trRead(" has the type '%1', which is no FX-map node type: the types are %2")
        .arg(QString::fromStdString(type), setNames(kinds));
}

// An FX-map node that would draw something else than it says: a link from an output its type
// lacks (the link would be dropped), or values of another type than its own.
std::optional<QString> fxMapNodeFault(const FxMapNode& node, const QLMData::Desc::ParametersSet& set,
                                      const FxMapGraph& graph)
{
    // A link of an FX-map node is stored at the node it starts from, so its identifier names an
    // output. This is the reverse of linkFault, where the identifier names an input. The outputs a
    // type has are the connectable parameters of its set.
    QStringList outputs;
    for (const auto& parameter : set.parameters())
        if (parameter->isConnectable)
            outputs << QString::fromStdString(parameter->identifier);
    const QString type = QString::fromStdString(node.type.value());
    for (const Data::BaseObject* object : node.connections) {
        const auto* link = static_cast<const Connection*>(object);
        const QString output = QString::fromStdString(link->identifier.value());
        if (outputs.contains(output))
            continue;
        // Similar names are offered first; if none is near enough, the message lists all the
        // outputs of the type instead.
        const QStringList nearest = Core::nearNames(output, outputs);
        // The marker %1 occurs twice in the text, and the first arg call fills both places.
        return trRead(" ('%1') links node %2 from \"%3\", which is no output of the type '%1': %4")
            .arg(type)
            .arg(link->connRef.value())
            .arg(output, nearest.isEmpty() ? trRead("its outputs are %1").arg(quotedInputs(outputs))
                                           : trRead("did you mean %1?").arg(quotedInputs(nearest)));
    }
    // The node refers to its values by uid, so they are looked up among the value entries of the
    // same graph. The types are compared only for the entry whose uid matches.
    for (const Data::BaseObject* object : graph.paramsGraphDatas) {
        const auto* data = static_cast<const FxMapData*>(object);
        if (data->uid.value() == node.data.value() && data->type.value() != node.type.value())
            return trRead(
                       " ('%1') takes the values %2, which are of the type '%3': a node takes values of its own type")
                .arg(type)
                .arg(data->uid.value())
                .arg(QString::fromStdString(data->type.value()));
    }
    return std::nullopt;
}

// A value of the cell's set without a default that the cell does not give: a gradient key
// without its colour would be read as a key of zeros.
template <class List>
std::optional<QString> missingCellValue(const List& parameters, const QLMData::Desc::ParametersSet& set)
{
    for (const auto& described : set.parameters()) {
        // A cell may leave out a link, a value with a default and a value with a list of choices.
        // What remains has to be given.
        if (described->isConnectable || !described->defaultValue.empty() || !described->valueList.empty())
            continue;
        bool given = false;
        // Only the name counts here: a value of the wrong type still counts as given, because
        // cellValueFault judges the type.
        for (const Data::BaseObject* object : parameters)
            given = given || static_cast<const Parameter*>(object)->name.value() == described->identifier;
        if (!given)
            return trRead(" gives no \"%1\", which has no default: a cell gives each of %2")
                .arg(QString::fromStdString(described->identifier), setParameterNames(set));
    }
    return std::nullopt;
}

// The cells of a gradient or curve and the node values of an FX-map, read by the checks of a
// node's parameters: a set the filter does not take, a value of another type, a code outside
// its choices.
std::optional<QString> cellFault(const CompFilter& compFilter, const QLMData::Desc::Filter& filter)
{
    // Cells are matched against the filter's ArrayCell sets and FX-map entries against its
    // FxMapNode sets, so a set of another kind with the same name is not taken for either.
    const auto cellSets = setsOfKind(filter, QLMData::Desc::ParametersSet::ArrayCell);
    for (const Data::BaseObject* object : compFilter.paramsArrays) {
        const auto* array = static_cast<const ParamsArray*>(object);
        const QLMData::Desc::ParametersSet* set = setNamed(cellSets, array->name.value());
        const QString name = QString::fromStdString(array->name.value());
        // A set the filter does not take would be lost with what it holds (a gradient's keys).
        if (!set)
            return trRead(" has the cell set '%1', which the filter '%2' does not take: %3")
                .arg(name, QString::fromStdString(filter.identifier),
                     cellSets.empty() ? trRead("it takes no cells")
                                      : trRead("its cell sets are %1").arg(setNames(cellSets)));
        for (const Data::BaseObject* child : array->paramsArrayCells) {
            const auto* cell = static_cast<const ParamsArrayCell*>(child);
            // The name is looked up in this one set, not in the whole filter. A parameter
            // elsewhere in the filter may share the name and have another type.
            if (std::optional<QString> why =
                    cellValueFault(cell->parameters, [set](const std::string& id) { return set->find(id); }))
                return trRead(", cell set '%1', cell %2").arg(name).arg(cell->uid.value()) + *why;
        }
    }
    const auto nodeKinds = setsOfKind(filter, QLMData::Desc::ParametersSet::FxMapNode);
    for (const Data::BaseObject* object : compFilter.paramsGraphs) {
        const auto* graph = static_cast<const FxMapGraph*>(object);
        // The kinds of all nodes are settled before anything else in the graph is read. The last
        // loop below relies on this, as it uses the set of each node without testing it.
        for (const Data::BaseObject* child : graph->paramsGraphNodes)
            if (const auto* node = static_cast<const FxMapNode*>(child); !setNamed(nodeKinds, node->type.value()))
                return trRead(", FX-map node %1").arg(node->uid.value()) + kindFault(nodeKinds, node->type.value());
        for (const Data::BaseObject* child : graph->paramsGraphDatas) {
            const auto* data = static_cast<const FxMapData*>(child);
            const QLMData::Desc::ParametersSet* set = setNamed(nodeKinds, data->type.value());
            const QString type = QString::fromStdString(data->type.value());
            if (!set)
                return trRead(", FX-map values %1").arg(data->uid.value()) + kindFault(nodeKinds, data->type.value());
            // Constants are judged first, then the function graphs of the same entry.
            // cellValueFault passes over function graphs, so without the second call their slips
            // would not be reported.
            if (std::optional<QString> why =
                    cellValueFault(data->parameters, [set](const std::string& id) { return set->find(id); }))
                return trRead(", FX-map values %1 ('%2')").arg(data->uid.value()).arg(type) + *why;
            if (std::optional<QString> why = functionFault(data->parameters))
                return trRead(", FX-map values %1 ('%2')").arg(data->uid.value()).arg(type) + *why;
        }
        for (const Data::BaseObject* child : graph->paramsGraphNodes) {
            const auto* node = static_cast<const FxMapNode*>(child);
            // setNamed cannot return null here, because the first loop has already returned for a
            // node of unknown kind. This step needs the whole graph, since the values of a node
            // are stored apart from it.
            if (std::optional<QString> why = fxMapNodeFault(*node, *setNamed(nodeKinds, node->type.value()), *graph))
                return trRead(", FX-map node %1").arg(node->uid.value()) + *why;
        }
    }
    return std::nullopt;
}

std::optional<QString> linkFault(const CompNode& node, const QLMData::Desc::Filter& filter)
{
    const QStringList inputs = filterInputs(filter);
    // Holds the full identifiers, cell number included. "input:1" and "input:2" may therefore both
    // be linked, while a second link into "input:1" is reported.
    std::set<std::string> linked;
    for (const Data::BaseObject* object : node.connections) {
        const auto* link = static_cast<const Connection*>(object);
        const QString input = QString::fromStdString(link->identifier.value());
        // The cells of a list input are numbered after its name: "input:2".
        if (!inputs.contains(input) && !inputs.contains(input.section(QLatin1Char(':'), 0, 0))) {
            // The nearest names are sought for the full text as the link gives it, with a cell
            // number if it has one.
            const QStringList nearest = Core::nearNames(input, inputs);
            return trRead(" links node %1 into \"%2\", which is no input of the filter '%3': %4")
                .arg(link->connRef.value())
                .arg(input, QString::fromStdString(filter.identifier),
                     nearest.isEmpty() ? trRead("its inputs are %1").arg(quotedInputs(inputs))
                                       : trRead("did you mean %1?").arg(quotedInputs(nearest)));
        }
        // insert reports false in `second` when the identifier was there before, which is how the
        // second link into the same input shows.
        if (!linked.insert(link->identifier.value()).second)
            return trRead(" links two nodes into \"%1\": an input takes one link").arg(input);
    }
    return std::nullopt;
}

// An input bridge whose entry is an input of values, not of images: it would render black.
std::optional<QString> bridgeFault(const CompNode& node, const Graph& graph)
{
    // A node with another implementation is no bridge and has nothing to check.
    const CompInputBridge* bridge = node.compImplementation.valueAs<CompInputBridge>();
    if (!bridge)
        return std::nullopt;
    for (const Data::BaseObject* object : graph.paraminputs) {
        const auto* input = static_cast<const ParamInput*>(object);
        // The entry of a bridge is the uid of a graph input, not its identifier or its position in
        // the list.
        if (input->uid.value() != bridge->entry.value())
            continue;
        const unsigned int images = QLMData::Desc::Type::COLOR | QLMData::Desc::Type::GRAYSCALE;
        // A type of 0 passes along with the image types. An input of type FLOAT1 has neither image
        // bit and is reported.
        if (input->type.value() != 0 && !(input->type.value() & images))
            return trRead(" bridges the input '%1' (entry %2) as an image, but it is an input of %3 values: an input "
                          "bridge reads a COLOR or GRAYSCALE input")
                .arg(QString::fromStdString(input->identifier.value()))
                .arg(bridge->entry.value())
                .arg(QLMData::Desc::Type::typeName(input->type.value()));
    }
    return std::nullopt;
}

// The graph of the package at a "pkg:///folder/graph" URL; null for another form of URL or a
// path that names no graph.
const Graph* graphAtPath(const Package& package, const std::string& url)
{
    const QString path = QString::fromStdString(url);
    // Only a plain path inside this package can be followed. Another scheme, or a URL with a "?"
    // part, gives null, which instancesFault takes as nothing to check.
    if (!path.startsWith(QLatin1String("pkg:///")) || path.contains(QLatin1Char('?')))
        return nullptr;
    const Content* content = &package.content;
    const QStringList steps = path.mid(7).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // The scan does not stop at a match, so if two items at one level share an identifier, the
        // last of them counts.
        const ContentObjectBase* found = nullptr;
        for (const Data::BaseObject* object : *content)
            if (const auto* item = static_cast<const ContentObjectBase*>(object);
                item->identifier.value() == steps[i].toStdString())
                found = item;
        // At the last step the cast covers two cases at once: nothing was found, or what was found
        // is not a graph. Both give null.
        if (i + 1 == steps.size())
            return dynamic_cast<const Graph*>(found);
        const auto* group = dynamic_cast<const Group*>(found);
        if (!group)
            return nullptr;
        // Goes down one level, so the next step is looked up only among the items of this group.
        content = &group->content;
    }
    return nullptr;
}

// A value of an instance node that its graph's input does not take, or an output bridging
// that names no output of the graph or none of the node's outputs: the value would be
// dropped for the input's default, the links read nothing.
std::optional<QString> instanceFault(const CompNode& node, const Graph& instanced, const std::string& url)
{
    // Not tested for null: the caller must pass a node that is implemented by an instance, as
    // instancesFault does.
    const CompInstance* instance = node.compImplementation.valueAs<CompInstance>();
    // The inputs of the instanced graph are turned into small descriptions, with identifier and
    // type alone, so that cellValueFault can judge the node's values as it judges cells. The
    // vector owns them, and `describe` hands out pointers that are valid only while it exists.
    std::vector<std::unique_ptr<QLMData::Desc::DescParameter>> inputs;
    for (const Data::BaseObject* object : instanced.paraminputs) {
        const auto* input = static_cast<const ParamInput*>(object);
        inputs.push_back(std::make_unique<QLMData::Desc::DescParameter>());
        inputs.back()->identifier = input->identifier.value();
        inputs.back()->type = input->type.value();
    }
    const auto describe = [&](const std::string& name) -> const QLMData::Desc::DescParameter* {
        for (const auto& input : inputs)
            if (input->identifier == name)
                return input.get();
        return nullptr;
    };
    const QString of = trRead(", instance of '%1',").arg(QString::fromStdString(url));
    if (std::optional<QString> why = cellValueFault(instance->parameters, describe))
        return of + *why;
    QStringList outputs;
    for (const Data::BaseObject* object : instanced.graphOutputs)
        outputs << QString::fromStdString(static_cast<const GraphOutput*>(object)->identifier.value());
    // The uids of the node's own outputs, to which links from this node refer. Being a sorted set,
    // it also gives the message its uids in rising order.
    std::set<unsigned int> own;
    for (const Data::BaseObject* object : node.compOutputs)
        own.insert(static_cast<const CompOutput*>(object)->uid.value());
    for (const Data::BaseObject* object : instance->outputBridgings) {
        const auto* bridging = static_cast<const OutputBridging*>(object);
        const QString output = QString::fromStdString(bridging->identifier.value());
        // A bridging joins two sides: its identifier must name an output of the instanced graph,
        // and its uid one of the node's outputs. The graph's side is tested first.
        if (!outputs.contains(output))
            return of + trRead(" bridges the output '%1', which the graph does not have: its outputs are %2")
                            .arg(output, quotedInputs(outputs));
        // A node that lists no outputs of its own is not held to this test, since there is nothing
        // to compare the uid with.
        if (!own.empty() && !own.count(bridging->uid.value())) {
            QStringList uids;
            for (const unsigned int uid : own)
                uids << QString::number(uid);
            return of + trRead(" bridges the output '%1' under the uid %2, which is none of the node's outputs "
                               "(compOutputs): %3")
                            .arg(output)
                            .arg(bridging->uid.value())
                            .arg(uids.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> instancesFault(const Graph& graph, const Package& package, const QString& where)
{
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        const CompInstance* instance = node->compImplementation.valueAs<CompInstance>();
        // Null for a node that is no instance and for a path that graphAtPath cannot follow to a
        // graph of this package. Both are passed over without a message.
        const Graph* instanced = instance ? graphAtPath(package, instance->path.value()) : nullptr;
        // The conditional calls instanceFault only when the graph was found, which also guarantees
        // that `instance` is not null inside it.
        if (const std::optional<QString> why =
                instanced ? instanceFault(*node, *instanced, instance->path.value()) : std::nullopt)
            return where + trRead(": node %1").arg(node->uid.value()) + *why;
    }
    return std::nullopt;
}

// compGraphReadFault does not include this check, so a caller that wants cells tested for
// completeness has to call it as well.
std::optional<QString> missingCellValueFault(const Graph& graph, const QString& where)
{
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        const CompFilter* compFilter = node->compImplementation.valueAs<CompFilter>();
        // Null both for a node that is no filter and for a filter without a description; neither
        // can be judged here.
        const auto filter = compFilter ? filters.getFilterByIdentifier(compFilter->filter.value()) : nullptr;
        if (!filter)
            continue;
        const auto cellSets = setsOfKind(*filter, QLMData::Desc::ParametersSet::ArrayCell);
        for (const Data::BaseObject* child : compFilter->paramsArrays) {
            const auto* array = static_cast<const ParamsArray*>(child);
            const QLMData::Desc::ParametersSet* set = setNamed(cellSets, array->name.value());
            // An unknown cell set is skipped here because cellFault is the one that reports it.
            if (!set)
                continue;
            for (const Data::BaseObject* item : array->paramsArrayCells) {
                const auto* cell = static_cast<const ParamsArrayCell*>(item);
                if (std::optional<QString> why = missingCellValue(cell->parameters, *set))
                    return where +
                           trRead(": node %1, cell set '%2', cell %3")
                               .arg(node->uid.value())
                               .arg(QString::fromStdString(array->name.value()))
                               .arg(cell->uid.value()) +
                           *why;
            }
        }
    }
    return std::nullopt;
}

// The first fault ends the check, so the order decides which one is reported: colour spaces of the
// outputs, base parameters, sizes and input defaults come first, then the nodes in graph order.
// Later faults show only after the earlier ones are gone.
std::optional<QString> compGraphReadFault(const Graph& graph, const QString& where)
{
    if (std::optional<QString> fault = usageFault(graph, where))
        return fault;
    const auto& base = DataDescAccessor::instance()->getBaseParameters();
    if (std::optional<QString> fault =
            choiceFault(graph.baseParameters, [&](const std::string& name) { return base->find(name); }))
        return where + *fault;
    if (std::optional<QString> fault = sizeFault(graph.baseParameters))
        return where + *fault;
    if (std::optional<QString> fault = inputDefaultFault(graph))
        return where + *fault;
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        // Has to come before the filter test: a bridge node is not implemented by a filter, so the
        // `continue` below would skip it.
        if (std::optional<QString> fault = bridgeFault(*node, graph))
            return where + trRead(": node %1").arg(node->uid.value()) + *fault;
        const CompFilter* compFilter = node->compImplementation.valueAs<CompFilter>();
        const auto filter = compFilter ? filters.getFilterByIdentifier(compFilter->filter.value()) : nullptr;
        // Nodes without a described filter end here. Instances are among them; instancesFault
        // looks at those.
        if (!filter)
            continue;
        // From here each check runs only while no fault has been found, so the first message is
        // kept. The names are looked up across all sets of the filter, unlike those of cells,
        // which belong to one set.
        std::optional<QString> fault = choiceFault(
            compFilter->parameters, [&](const std::string& name) { return findFilterParameter(*filter, name); });
        if (!fault)
            fault = sizeFault(compFilter->parameters);
        if (!fault)
            fault = cellFault(*compFilter, *filter);
        if (!fault)
            fault = linkFault(*node, *filter);
        if (!fault)
            fault = functionFault(compFilter->parameters);
        // The place is added here once for all five filter checks, whose texts therefore begin
        // with a blank or a comma. A result could read "<where>: node 12 sets the parameter ...".
        if (fault)
            return where + trRead(": node %1").arg(node->uid.value()) + *fault;
    }
    return std::nullopt;
}

} // namespace Zelk::QLMDataControl
