// Parameter lists of nodes and graphs.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/parameters/ConstantConversion.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "core/text/NearNames.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/values/Parameter.h"

#include <QCoreApplication>
#include <QStringList>

#include <initializer_list>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

QString graphName(const GraphStruct* graph)
{
    return graph ? graph->name() : tr("unknown graph");
}

// The parameter names of the sets, for the "did you mean" of a name that none has.
QStringList parameterNames(std::initializer_list<const Desc::ParametersSet*> sets)
{
    QStringList names;
    for (const Desc::ParametersSet* set : sets)
        if (set)
            for (const auto& parameter : set->parameters())
                names << QString::fromStdString(parameter->identifier);
    return names;
}

// A parameter the filter does not have is left out and the node cooked with the filter's
// default: packages of other versions carry parameters this one does not know, so that is a
// warning, and it names where the parameter stands and the nearest ones the filter has.
QString unknownFilterParameter(const CompNodeStruct& node, const std::string& name, const Desc::ParametersSet* common,
                               const Desc::ParametersSet* own)
{
    const QString typed = QString::fromStdString(name);
    QStringList nearest;
    for (const QString& near : Core::nearNames(typed, parameterNames({own, common})))
        nearest << QLatin1Char('"') + near + QLatin1Char('"');
    return tr("Node %1 of graph %2: the filter '%3' has no parameter \"%4\", which is left out (its default is used)")
               .arg(node.uid)
               .arg(graphName(node.graph), QString::fromStdString(node.filter->identifier), typed) +
           (nearest.isEmpty() ? QString() : tr(": did you mean %1?").arg(nearest.join(QStringLiteral(", "))));
}

// A parameter of a graph, an FX-map's values or another node that none of its sets has.
QString unknownParameter(const IntermStruct* owner, const std::string& name, const Desc::ParametersSet* common,
                         const Desc::ParametersSet* own)
{
    const QString typed = QString::fromStdString(name);
    QStringList nearest;
    for (const QString& near : Core::nearNames(typed, parameterNames({own, common})))
        nearest << QLatin1Char('"') + near + QLatin1Char('"');
    const CompNodeStruct* node = findOwnerCompNode(owner);
    const QString graph = graphName(findOwnerGraph(owner));
    const QString where = node ? tr("Node %1 of graph %2").arg(node->uid).arg(graph) : tr("Graph %1").arg(graph);
    const auto* values = dynamic_cast<const FxMapDatasStruct*>(owner);
    const QString of = values && own
                           ? tr(", FX-map values %1 ('%2')").arg(values->uid).arg(QString::fromStdString(own->name()))
                           : QString();
    return tr("%1%2: there is no parameter \"%3\", which is left out (its default is used)").arg(where, of, typed) +
           (nearest.isEmpty() ? QString() : tr(": did you mean %1?").arg(nearest.join(QStringLiteral(", "))));
}

// Flags of the base parameters whose inherited value is combined with their own (add or
// multiply: "outputsize", "pixelsize", "randomseed").
constexpr unsigned int CombinedWithInheritedFlags = 0x60000;

// The relativeTo of a common parameter that gives none: a value combined with the inherited
// one is an offset or factor to it (2: from the input, else the parent); any other parameter
// that carries a value has it for its own (0): inheriting would drop the value it states, such
// as the 16-bit "format" of a node.
std::uint32_t unstatedRelativeTo(const ParamStruct& parameter, const Desc::DescParameter& desc)
{
    return (desc.flags & CombinedWithInheritedFlags) == 0 && parameter.type != NoParamValue ? 0u : 2u;
}

} // namespace

Frontend::ParamPtr Frontend::loadParameter(Root root, const Content::Parameter& content, ParametersBaseStruct* owner,
                                           const Desc::DescParameter* desc)
{
    ParamPtr parameter(new ParamStruct);
    parameter->owner = owner;
    parameter->relativeTo = content.relativeTo.value();
    parameter->desc = desc;
    if (const auto* dynamic = content.paramValue.valueAs<Content::FuncGraph>()) {
        parameter->type = DynamicParamValue;
        std::shared_ptr<FuncGraphStruct> graph = m_funcGraphs.loadFuncGraph(root, *dynamic, parameter.get());
        if (!graph)
            return {};
        parameter->value = std::move(graph);
        return parameter;
    }
    const ResourceLoader resources = [this](Root at, Content::Resource& resource) {
        return loadResource(at, resource);
    };
    if (!loadConstantValue(root, content.paramValue, *parameter, desc, m_errors, resources)) {
        // A value the reader did not know is no value at all: cooking the node without it
        // would silently use the default. (A URL that does not resolve is reported above.)
        if (!content.paramValue.valueAs<Content::ConstantValueString>()) {
            const auto* node = dynamic_cast<const CompNodeStruct*>(owner);
            const GraphStruct* graph = findOwnerGraph(owner);
            const QString where = node ? tr("Node %1 of graph %2").arg(node->uid).arg(graphName(graph))
                                       : tr("Graph %1").arg(graphName(graph));
            addError(2, 3,
                     tr("%1: parameter \"%2\" holds a value of an unknown type")
                         .arg(where, QString::fromStdString(content.name.value())),
                     &content);
            m_unknownValue = true;
        }
        return {};
    }
    return parameter;
}

void Frontend::loadParameters(Root root, const Data::ContainerList<Content::Parameter>& list,
                              const Desc::ParametersSet* ownSet, bool useCommon, ParametersBaseStruct* owner,
                              ParamMap& target)
{
    for (auto* item : list) {
        const auto& content = *static_cast<const Content::Parameter*>(item);
        const std::string& name = content.name.value();
        const Desc::DescParameter* desc = nullptr;
        bool common = false;
        if (useCommon && m_commonParams) {
            desc = m_commonParams->find(name);
            common = desc != nullptr;
        }
        if (!desc && ownSet)
            desc = ownSet->find(name);
        if (!desc) {
            const auto* node = dynamic_cast<const CompNodeStruct*>(owner);
            QString message;
            if (node && node->kind == CompNodeStruct::InstanceNode && node->instancedGraph && node->graph)
                message = tr("ERROR_UNKNOWN_INSTANCE_PARAMETER_NAME:\nPARAM: %1\nOF_SUBGRAPH: %2\nIN_GRAPH: %3")
                              .arg(QString::fromStdString(name), node->instancedGraph->name(), node->graph->name());
            else if (node && node->kind == CompNodeStruct::FilterNode && node->filter)
                message = unknownFilterParameter(*node, name, useCommon ? m_commonParams : nullptr, ownSet);
            else
                message = unknownParameter(owner, name, useCommon ? m_commonParams : nullptr, ownSet);
            addError(1, 3, message, &content);
            continue;
        }
        ParamPtr parameter;
        {
            const ScopedParameterBinding binding(m_bridges, name);
            parameter = loadParameter(root, content, owner, desc);
        }
        if (!parameter)
            continue;
        // An instance's value of a type its graph's input does not take would be dropped for the
        // input's default.
        if (const auto* node = dynamic_cast<const CompNodeStruct*>(owner);
            node && node->kind == CompNodeStruct::InstanceNode && node->instancedGraph && !common &&
            parameter->type > ResourceParamValue && !(parameter->type & desc->type)) {
            addError(2, 3,
                     tr("Node %1 of graph %2 instances the graph %3, whose input \"%4\" takes type %5: it is given a "
                        "value of type %6")
                         .arg(node->uid)
                         .arg(graphName(node->graph), node->instanceUrl, QString::fromStdString(name),
                              Desc::Type::typeName(desc->type), Desc::Type::typeName(parameter->type)),
                     &content);
            continue;
        }
        if (!common)
            parameter->relativeTo = 0;
        else if (parameter->relativeTo == 0xFFFFFFFFu)
            parameter->relativeTo = unstatedRelativeTo(*parameter, *desc);
        if (!target.emplace(name.c_str(), parameter).second) {
            const auto* node = dynamic_cast<const CompNodeStruct*>(owner);
            addError(1, 3,
                     tr("Duplicated parameter:\n   Parameter: %1\n   From Graph: %2")
                         .arg(QString::fromStdString(name), graphName(node ? node->graph : nullptr)),
                     &content);
        }
    }
}

} // namespace Zelk::Cooker::Detail
