// The rules on variables read inside loops of a function graph (Get-Eval nodes: a get node
// whose name starts with '%'), and the tables of the loop and loop-input rewrites.

#include "cooker/frontend/FuncGraphLoader.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "cooker/structures/ParamInputStruct.h"
#include "package/nodes/functions/Functions.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/graphs/FuncGraph.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace Zelk::Cooker::Detail {

namespace {

using ContentNodesByUid = std::unordered_map<std::uint32_t, const QLMData::Content::FuncNode*>;

// Visits the nodes reachable from the stacked ones, each once (visited is shared between
// walks), the last connection's source first.
void walkFuncContentNodes(std::vector<const QLMData::Content::FuncNode*>& stack, const ContentNodesByUid& nodes,
    std::unordered_set<const QLMData::Content::FuncNode*>& visited, bool warnUnknown,
    const std::function<bool(const QLMData::Content::FuncNode&)>& handle)
{
    // On an early stop the stack keeps its unvisited nodes. After a full walk it is empty, so the
    // caller can reuse the same vector for its next walk.
    while (!stack.empty()) {
        const QLMData::Content::FuncNode* node = stack.back();
        stack.pop_back();
        // The test is made when a node is popped, not when it is pushed, so a node with several
        // readers may be stacked more than once but is handled once. It also ends the walk on
        // cyclic connections.
        if (!visited.insert(node).second)
            continue;
        if (!handle(*node))
            return;
        for (const auto* item : node->connections) {
            const auto& connection = *static_cast<const QLMData::Content::Connection*>(item);
            const auto source = nodes.find(connection.connRef.value());
            if (source != nodes.end())
                stack.push_back(source->second);
            else if (warnUnknown)
                cookerLog.warning(
                    QStringLiteral("No destination node %1 found for connection").arg(connection.connRef.value()));
        }
    }
}

// The text of the first datum of a node, when it is a constant string.
const std::string* funcFirstDatumText(const QLMData::Content::FuncNode& node)
{
    // The returned pointer refers to the string inside the content node, so it is usable only
    // while that content lives. Null covers both a node with no data and a first datum that is
    // absent or of another type.
    if (node.funcDatas.size() == 0)
        return nullptr;
    const auto* first = static_cast<const QLMData::Content::FuncData*>(*node.funcDatas.begin());
    const auto* text = dynamic_cast<const QLMData::Content::ConstantValueString*>(first->constantValue.value());
    return text ? &text->value() : nullptr;
}

// Whether the first datum of a loop is a non-zero integer (its maximum of iterations).
bool loopHasIterationBound(const QLMData::Content::FuncNode& loop)
{
    // Reads the first datum without testing for one: the caller must skip loops whose funcDatas is
    // empty. A negative number counts as a bound too, since only zero is excluded; any other value
    // type gives false.
    const auto* first = static_cast<const QLMData::Content::FuncData*>(*loop.funcDatas.begin());
    const Data::BaseObject* value = first->constantValue.value();
    if (const auto* number = dynamic_cast<const QLMData::Content::ConstantValueInt32*>(value))
        return number->value() != 0;
    if (const auto* number = dynamic_cast<const QLMData::Content::ConstantValueInt1*>(value))
        return number->value()[0] != 0;
    return false;
}

} // namespace

// Collects the loops reachable from the root, then checks the get nodes feeding each loop's "cond"
// and "loop" inputs. Returns false once an error has been added, and the tables may then be partly
// filled. A graph without reachable loops passes and leaves the tables untouched.
bool FuncGraphLoader::checkFuncGraphVariables(
    const QLMData::Content::FuncGraph& content, IntermStruct* owner, FuncGraphVariableTables& tables)
{
    std::set<std::string> instanceInputs;
    std::vector<std::string> inputNames;
    // Function inputs go into both lists, graph inputs only into inputNames. Reading a function
    // input through a '%' name is therefore refused, while a plain get of either kind is
    // redirected.
    if (const auto* function = dynamic_cast<const FunctionStruct*>(owner)) {
        instanceInputs.insert(function->inputIdentifiers.begin(), function->inputIdentifiers.end());
        inputNames = function->inputIdentifiers;
    }
    if (const GraphStruct* graph = findOwnerGraph(owner))
        for (const auto& [uid, input] : graph->inputs)
            if (input && input->identifier)
                inputNames.emplace_back(input->identifier);

    // If two nodes share a uid, emplace keeps the first one and connections lead to that one.
    ContentNodesByUid nodes;
    for (const auto* item : content.paramNodes) {
        const auto* node = static_cast<const QLMData::Content::FuncNode*>(item);
        nodes.emplace(node->uid.value(), node);
    }

    std::vector<const QLMData::Content::FuncNode*> loops;
    std::unordered_set<const QLMData::Content::FuncNode*> visited;
    std::vector<const QLMData::Content::FuncNode*> stack;
    // An undefined or unknown root leaves the loop list empty, so the function goes on to return
    // true.
    if (const auto root = nodes.find(content.rootnode.value()); content.rootnode.isDefined() && root != nodes.end()) {
        stack.push_back(root->second);
        // This walk warns about connections to unknown nodes. The later ones start from loops
        // found here and pass false, which keeps the same warning from being logged twice.
        walkFuncContentNodes(stack, nodes, visited, true, [&loops](const QLMData::Content::FuncNode& node) {
            if (node.function.value() == "while")
                loops.push_back(&node);
            return true;
        });
    }
    // The first walk has marked everything reachable from the root; without this reset the checks
    // below would skip those nodes.
    visited.clear();

    const QString parameterName = parameterNameOf(owner);
    const QString graphName = graphNameOf(owner);
    std::set<std::string> getEvalVariables;
    std::set<std::string> getVariables;
    bool broken = false;
    // Returning false lets checkNode stop the walk directly with the report. The walk itself
    // returns nothing, so broken carries the failure out to the loop over the loops.
    const auto report = [&](const char* message, const std::string& variable) {
        m_errors.add(Errors::ErrorLevel, Errors::FunctionCode,
            tr(message).arg(QString::fromStdString(variable), parameterName, graphName));
        broken = true;
        return false;
    };
    const auto checkNode = [&](const QLMData::Content::FuncNode& node) {
        const std::shared_ptr<QLMData::Desc::Function> function
            = m_functions.getFunctionByIdentifier(node.function.value());
        // Both ends of the typeId range are included. Returning true for other nodes means that
        // the walk continues through them to their sources.
        if (!function || function->typeId < QLMData::Desc::FUNCTION_GET_BOOL
            || function->typeId > QLMData::Desc::FUNCTION_GET_STRING)
            return true;
        const std::string* name = funcFirstDatumText(node);
        if (!name || name->empty())
            return true;
        if (name->front() == '%') {
            // The sign is dropped so that both kinds of read compare by the same name: "%i" is
            // stored as "i", just as a plain get of "i" is.
            const std::string variable = name->substr(1);
            if (instanceInputs.count(variable))
                return report("An instance input cannot be read by a Get-Eval node:\n Variable: %1\n   Parameter: "
                              "%2\n   From Graph: %3",
                    variable);
            // A failed insert means a second, distinct node: visited is shared between the loops,
            // so one Get-Eval node feeding two loops reaches this line once.
            if (!getEvalVariables.insert(variable).second)
                return report("A variable cannot be read by two Get-Eval nodes:\n Variable: %1\n   Parameter: %2\n"
                              "   From Graph: %3",
                    variable);
            return true;
        }
        getVariables.insert(*name);
        // A plain get of an input is allowed. The input's name and type are noted for a copy, and
        // the uid of the reading node is kept so that this node can be redirected.
        if (std::find(inputNames.begin(), inputNames.end(), *name) != inputNames.end()) {
            tables.inputCopies.emplace(*name, function->typeId);
            tables.redirected.insert(node.uid.value());
        }
        return true;
    };

    for (const QLMData::Content::FuncNode* loop : loops) {
        if (loop->funcDatas.size() == 0)
            continue;
        bool hasLoopInput = false;
        for (const auto* item : loop->connections) {
            const auto& connection = *static_cast<const QLMData::Content::Connection*>(item);
            const std::string& entry = connection.identifier.value();
            hasLoopInput = hasLoopInput || entry == "loop";
            // Other entries of the loop are not followed from here, so a variable read only
            // through them escapes these checks.
            if (entry != "cond" && entry != "loop")
                continue;
            if (const auto source = nodes.find(connection.connRef.value()); source != nodes.end())
                stack.push_back(source->second);
        }
        // The name ends in the uid in hexadecimal: uid 255 gives "_loop_ff". A loop lacking either
        // the bound or a "loop" connection gets no entry.
        if (loopHasIterationBound(*loop) && hasLoopInput)
            tables.loopVariables[loop->uid.value()] = "_loop_" + QString::number(loop->uid.value(), 16).toStdString();
        walkFuncContentNodes(stack, nodes, visited, false, checkNode);
        if (broken)
            return false;
    }

    // Compared only after all loops are walked, because the Get and the Get-Eval of one variable
    // may sit under different loops. The set is ordered, so the reported variable is the first in
    // string order.
    for (const std::string& variable : getEvalVariables)
        if (getVariables.count(variable)) {
            report("A variable cannot be read by both a Get and a Get-Eval node:\n Variable: %1\n   Parameter: %2\n"
                   "   From Graph: %3",
                variable);
            return false;
        }
    return true;
}

} // namespace Zelk::Cooker::Detail
