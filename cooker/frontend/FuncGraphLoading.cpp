// Function graphs of dynamic values and package functions: content nodes become
// FuncNodeStructs with sorted, resolved inputs and a root node.

#include "cooker/frontend/FuncGraphBuild.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/parameters/ConstantConversion.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "control/qlm/urls/PkgUrl.h"
#include "core/text/NearNames.h"
#include "package/nodes/functions/Functions.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/FuncGraph.h"

#include <QStringList>

#include <set>

namespace Zelk::Cooker::Detail {

namespace {

// The literals that generated and rewritten inputs are named by.
constexpr const char* LoadingSeqInInput = "seqin";
constexpr const char* LoadingLoopInput = "loop";
constexpr const char* LoadingInitInput = "init";

// The identifiers of the built-in functions, in the library's order, for the "did you mean"
// of an unknown one.
QStringList functionIdentifiers(const QLMData::Desc::Functions& functions)
{
    QStringList names;
    for (const auto& function : functions.functionList())
        names << QString::fromStdString(function->identifier);
    return names;
}

// A range test, which relies on the get functions having consecutive ids from the bool one to the
// string one.
bool isFuncGetKind(int kind)
{
    return kind >= QLMData::Desc::FUNCTION_GET_BOOL && kind <= QLMData::Desc::FUNCTION_GET_STRING;
}

// A "while" node with no data, or whose first datum is the integer 0, runs no iteration.
bool whileHasZeroIterations(const QLMData::Content::FuncNode& content)
{
    if (content.funcDatas.size() == 0)
        return true;
    // Only the first datum counts as the iteration count. It must convert to a single integer, so
    // a floating-point 0.0 does not make the loop empty.
    const auto* first = static_cast<const QLMData::Content::FuncData*>(*content.funcDatas.begin());
    ParamValue count;
    return convertConstantValue(first->constantValue, count) == QLMData::Desc::Type::INTEGER1
        && boost::get<unsigned int>(count) == 0;
}

// "x" and root uid 0x1A2B give "x1a2b".
std::string loopInputCopyName(const std::string& name, std::uint32_t rootUid)
{
    // The root uid ties the name to this function graph, so that graphs with different roots that
    // copy the same input get different names.
    return name + QString::number(rootUid, 16).toStdString();
}

} // namespace

// The record has no owner or descriptor set here, only its type and the name as its value.
ParamStructPtr makeNameData(const std::string& name)
{
    ParamStructPtr data(new ParamStruct);
    data->type = QLMData::Desc::Type::STRING;
    data->value = name;
    return data;
}

// The cache is kept as a pointer because useFunctionCache may replace it later; the caller keeps
// the map alive.
FuncGraphLoader::FuncGraphLoader(Errors& errors, const QLMData::Desc::Functions& functions, FunctionMap& cache)
    : m_errors(errors)
    , m_functions(functions)
    , m_cache(&cache)
{
}

QString FuncGraphLoader::graphNameOf(const IntermStruct* owner)
{
    const GraphStruct* graph = findOwnerGraph(owner);
    return graph ? graph->name() : tr("unknown graph");
}

QString FuncGraphLoader::ownerTextOf(const IntermStruct* owner)
{
    // A function body has no node or parameter to name, so its URL stands for the place. The
    // prefix is removed from a copy, since the structure's own URL must stay whole.
    if (const auto* function = dynamic_cast<const FunctionStruct*>(owner)) {
        // The URL as the package writes it, without the id of the open package.
        QString url = function->url;
        QLMDataControl::PkgUrl::removeDependency(url);
        return tr("Function %1").arg(url);
    }
    const CompNodeStruct* node = findOwnerCompNode(owner);
    const QString parameter = tr("parameter \"%1\"").arg(parameterNameOf(owner));
    // A parameter that belongs to no node is described by its graph alone.
    return node ? tr("Node %1 of graph %2, %3").arg(node->uid).arg(graphNameOf(owner), parameter)
                : tr("Graph %1, %2").arg(graphNameOf(owner), parameter);
}

QString FuncGraphLoader::parameterNameOf(const IntermStruct* owner)
{
    const ParamStruct* parameter = findOwnerParam(owner);
    return parameter && parameter->desc ? QString::fromStdString(parameter->desc->identifier) : tr("unknown parameter");
}

void FuncGraphLoader::recordVariableRead(const std::string& name) const
{
    // Calling an empty std::function would throw, so an unset hook is tested first. Empty names
    // are not passed on.
    if (m_variableRead && !name.empty())
        m_variableRead(name);
}

// Works in stages: check the variables, turn content nodes into structures, rewrite loops and
// their inputs, then resolve connections by uid. An empty result does not by itself fail the cook;
// only the paths that set m_refused do.
std::shared_ptr<FuncGraphStruct> FuncGraphLoader::loadFuncGraph(
    Root root, const QLMData::Content::FuncGraph& content, IntermStruct* owner)
{
    const QString parameterName = parameterNameOf(owner);
    const QString graphName = graphNameOf(owner);
    auto graph = std::make_shared<FuncGraphStruct>(owner);
    // A missing root is only a warning: m_refused stays as it was.
    if (!content.rootnode.isDefined()) {
        m_errors.add(Errors::WarningLevel, Errors::FunctionCode,
            tr("No root node defined:\n   Parameter: %1\n   From Graph: %2").arg(parameterName, graphName));
        return {};
    }
    const std::uint32_t rootUid = content.rootnode.value();

    FuncGraphVariableTables tables;
    // Runs before any node is built, because the loop below needs the tables to know which get
    // nodes must read a copy.
    if (!checkFuncGraphVariables(content, owner, tables))
        return {};
    std::map<std::string, std::string> copyNames;
    for (const auto& [name, kind] : tables.inputCopies)
        copyNames.emplace(name, loopInputCopyName(name, rootUid));

    // The capacity covers every generated node, up to 6 per loop and 3 per copied input, because
    // outputNode and the connections point into this array and a reallocation would leave them
    // dangling. With 10 content nodes, 1 loop and 2 copies, that is 10 + 6 + 6 = 22.
    graph->nodes.reserve(content.paramNodes.size() + 6 * tables.loopVariables.size() + 3 * copyNames.size());
    Build build(*graph);
    // Negative means not found, since 0 is a valid index.
    std::int64_t rootIndex = -1;
    // The nodes of unknown functions, which connections to them name as skipped.
    std::set<std::uint32_t> skipped;
    for (const auto* item : content.paramNodes) {
        const auto& contentNode = *static_cast<const QLMData::Content::FuncNode*>(item);
        const std::uint32_t uid = contentNode.uid.value();
        // Counted before the function lookup, so that a skipped node's uid is never given to a
        // generated node, to which connections naming the skipped one would then attach.
        build.maxUid = std::max(build.maxUid, uid);
        const std::shared_ptr<QLMData::Desc::Function> function
            = m_functions.getFunctionByIdentifier(contentNode.function.value());
        if (!function) {
            // The graph without the node computes something else than it says.
            const QString name = QString::fromStdString(contentNode.function.value());
            const QStringList nearest = Core::nearNames(name, functionIdentifiers(m_functions));
            m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                tr("%1: function node %2 uses the function '%3', which is no built-in function%4; the node is skipped")
                    .arg(ownerTextOf(owner))
                    .arg(uid)
                    .arg(name, nearest.isEmpty() ? QString() : tr(" (did you mean '%1'?)").arg(nearest.join(QStringLiteral("', '")))));
            // The loop goes on after the refusal, so that the remaining nodes are still checked
            // and reported in the same run.
            m_refused = true;
            skipped.insert(uid);
            continue;
        }
        FuncNodeStruct& node = graph->appendNode(FuncNodeStruct {});
        node.uid = uid;
        node.index = static_cast<std::uint32_t>(graph->nodes.size() - 1);
        // The node holds a plain pointer while the local shared pointer ends with this iteration,
        // so the function library has to keep the function alive.
        node.function = function.get();
        node.type = contentNode.type.value();
        for (const auto* connectionItem : contentNode.connections) {
            const auto& connection = *static_cast<const QLMData::Content::Connection*>(connectionItem);
            // The source pointer stays null for now, because the node it names may come later in
            // the content. The last loop of this method fills it in from the uid.
            node.inputs.push_back({connection.identifier.value().c_str(), connection.connRef.value(), 0, nullptr});
        }
        node.sortInputs();
        // Data of a function whose valueType is 0 is ignored, and any datum after the first is not
        // read.
        if (contentNode.funcDatas.size() > 0 && function->valueType != 0) {
            node.data = new ParamStruct;
            const auto* first = static_cast<const QLMData::Content::FuncData*>(*contentNode.funcDatas.begin());
            if (!loadConstantValue(root, first->constantValue, *node.data, nullptr, m_errors, {})) {
                // Cooking without the datum would compute something else than the graph says.
                m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                    tr("%1: function node %2 holds a value of an unknown type").arg(ownerTextOf(owner)).arg(uid));
                m_refused = true;
                node.data.reset();
            }
        }

        const int kind = function->typeId;
        if (kind == QLMData::Desc::FUNCTION_INSTANCE) {
            loadInstanceNode(root, node);
        } else if (isFuncGetKind(kind) && node.data && node.data->type == QLMData::Desc::Type::STRING) {
            // One leading '%' is dropped: "%x" reads x, and "%%x" reads "%x".
            auto& name = boost::get<std::string>(node.data->value);
            if (!name.empty() && name.front() == '%')
                name.erase(0, 1);
            // The hook hears of the name as written first, then of the copy's name if the node is
            // redirected: for x with root uid 0x1A2B, x and then x1a2b.
            recordVariableRead(name);
            if (tables.redirected.count(uid)) {
                const auto copy = copyNames.find(name);
                if (copy != copyNames.end()) {
                    name = copy->second;
                    recordVariableRead(name);
                }
            }
        } else if (kind == QLMData::Desc::FUNCTION_WHILE && whileHasZeroIterations(contentNode)) {
            // An uid of 0 means the pin is not connected. The whole graph is given up with a
            // warning, without setting m_refused.
            if (node.findInputUid(LoadingLoopInput) == 0) {
                m_errors.add(Errors::WarningLevel, Errors::FunctionCode,
                    tr("A Loop node with 0 iteration cannot have an unconnected \"loop\" pin:\n   Parameter: "
                       "%1\n   From Graph: %2")
                        .arg(parameterName, graphName));
                return {};
            }
            // A loop that never runs yields its initial value, so the node becomes a sequence fed
            // by what "init" was connected to. With loop = 5 and init = 7, the only input left is
            // seqin = 7; without an init, none is left.
            node.function = m_functions.getFunction(QLMData::Desc::FUNCTION_SEQUENCE).get();
            node.data.reset();
            // Must be read before the inputs are cleared.
            const std::uint32_t init = node.findInputUid(LoadingInitInput);
            node.inputs.clear();
            if (init != 0)
                node.inputs.push_back({LoadingSeqInInput, init, 0, nullptr});
        }
        if (uid == rootUid)
            rootIndex = node.index;
        build.indexByUid.emplace(uid, node.index);
    }

    if (rootIndex < 0) {
        if (graph->nodes.empty()) {
            m_errors.add(Errors::WarningLevel, Errors::FunctionCode,
                tr("Dynamic parameter is empty:\n   Parameter: %1\n   From Graph: %2").arg(parameterName, graphName));
        } else if (!skipped.count(rootUid)) {
            // A skipped root is named by the line of its unknown function.
            m_errors.add(
                Errors::ErrorLevel, Errors::FunctionCode,
                tr("%1: the root node %2 is none of the function graph's nodes").arg(ownerTextOf(owner)).arg(rootUid));
            m_refused = true;
        }
        return {};
    }
    // Set before the rewrites append nodes, which is valid only because the reserved capacity
    // keeps the array in place.
    graph->outputNode = &graph->nodes[static_cast<std::size_t>(rootIndex)];

    // Generated nodes count up from the largest content uid; they must not wrap to 0, which
    // reads as "not connected".
    const std::uint64_t generated = 6 * tables.loopVariables.size() + 3 * copyNames.size();
    // Compared in 64 bits, so that the test itself cannot overflow. If the largest uid is
    // 0xFFFFFFFA, 5 values remain, and a single loop needing 6 is turned down.
    if (generated > 0xFFFFFFFFull - build.maxUid) {
        m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
            tr("No node uid left for the loops of a function graph:\n   Parameter: %1\n   From Graph: %2")
                .arg(parameterName, graphName));
        return {};
    }
    rewriteLoops(build, tables);
    // Both rewrites work on uids and may add nodes, so they come before the connections are
    // resolved to pointers.
    copyLoopInputs(build, tables, copyNames);

    for (FuncNodeStruct& node : graph->nodes)
        for (FuncConnection& input : node.inputs) {
            // Covers content and generated nodes alike, now that all of them are registered.
            input.source = build.byUid(input.sourceUid);
            if (!input.source) {
                // The input would read a default instead of what the graph connects.
                const bool wasSkipped = skipped.contains(input.sourceUid);
                // A skipped source already has its own error, so only a truly unknown uid is
                // logged as well.
                if (!wasSkipped)
                    cookerLog.error(QStringLiteral("FuncGraph: Invalid connection."));
                m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                    (wasSkipped ? tr("%1: input \"%2\" of function node %3 is connected to node %4, which was skipped")
                                : tr("%1: input \"%2\" of function node %3 is connected to node %4, which does not exist"))
                        .arg(ownerTextOf(owner), QString::fromUtf8(input.identifier))
                        .arg(node.uid)
                        .arg(input.sourceUid));
                // The graph is still returned, so that every broken input gets reported;
                // hasRefused() is what makes the cook fail.
                m_refused = true;
            }
        }
    return graph;
}

} // namespace Zelk::Cooker::Detail
