/*
 * Walks a function graph depth first on an explicit stack. evaluate seeds the stack with the
 * output node and then keeps stepping the top frame, which either finishes and is popped or leaves
 * a request in pendingNode and pendingTable that becomes the next frame. A waiting frame reads its
 * child's result from a value table slot when it is stepped again. liveSlots counts the slots of
 * the root table and the open call tables, and so bounds the stack depth.
 */
#include "cooker/functions/FuncGraphEvaluator.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "package/content/descriptions/DescParameter.h"

namespace Zelk::Cooker::Detail {

namespace {

constexpr std::uint32_t evaluatorVoidType = 0x10000;

const QString& unnamedGraph()
{
    static const QString name;
    return name;
}

} // namespace

FuncGraphEvaluator::~FuncGraphEvaluator()
{
    // Only ReturnFromCall marks callee as owned; a ReturnFromTable frame merely points at a table
    // and must not free it.
    for (Frame& frame : stack)
        if (frame.state == ReturnFromCall)
            delete frame.callee;
}

// The caller owns the table and fills in parent, caller and function, which stay null here. The
// slots added to liveSlots are subtracted again in the ReturnFromCall step.
FuncGraphEvaluator::ValueTable* FuncGraphEvaluator::makeTable(const FuncGraphStruct& graph, const ValueTable& parent)
{
    auto* table = new ValueTable;
    table->nodeSlots.resize(graph.nodes.size());
    table->graph = parent.graph;
    table->graphName = parent.graphName;
    table->param = parent.param;
    table->paramName = parent.paramName;
    liveSlots += graph.nodes.size();
    return table;
}

FuncGraphEvaluator::ValueSlot* FuncGraphEvaluator::evaluate(FuncGraphStruct& graph, std::uint32_t acceptedTypes)
{
    root.graph = findOwnerGraph(&graph);
    root.graphName = root.graph ? &root.graph->name() : &unnamedGraph();
    root.param = findOwnerParam(&graph);
    root.paramName = root.param && root.param->desc ? root.param->desc->identifier.c_str() : "";
    root.nodeSlots.assign(graph.nodes.size(), ValueSlot{});
    liveSlots = graph.nodes.size();
    FuncNodeStruct* output = graph.outputNode;
    if (!output)
        return nullptr;
    // One shared type bit is enough, so an output of type 0x100 passes a mask of 0x300; a request
    // for exactly Void takes any output.
    if (!(output->type & acceptedTypes) && acceptedTypes != evaluatorVoidType) {
        const CompNodeStruct* node = findOwnerCompNode(&graph);
        writer->context.errors.add(
            Errors::ErrorLevel, Errors::FunctionCode,
            tr("Root node type mismatch:\n      While Evaluating Parameter: %1\n      In Graph: %2\n"
                        "      Node ID: %3\n")
                .arg(QString::fromUtf8(root.paramName), *root.graphName,
                     node ? QString::number(node->uid) : tr("N/A")));
        return nullptr;
    }
    ValueSlot& result = root.nodeSlots[output->index];
    stack.emplace_back(&root, output);
    while (!stack.empty()) {
        // In an acyclic walk every (table, node) is on the stack at most once.
        if (stack.size() > liveSlots + 1) {
            // With 3 live slots, 4 frames are tolerated and the fifth is refused.
            writer->context.errors.add(
                Errors::ErrorLevel, Errors::FunctionCode,
                tr("Connection cycle in a function graph:\n      While Evaluating Parameter: %1\n"
                            "      In Graph: %2\n")
                    .arg(QString::fromUtf8(root.paramName), *root.graphName));
            writer->graphRefused = true;
            break;
        }
        // A program beyond the format's limits is refused as a whole; nothing more is written.
        if (writer->overflowed())
            break;
        if (!stack.back().step(*this)) {
            stack.pop_back();
        } else if (pendingNode) {
            // The push waits until step has returned, because growing the vector can move the
            // frame that made the request.
            stack.emplace_back(pendingTable, pendingNode);
            pendingNode = nullptr;
        }
    }
    // Frames are left only after a break. The returned slot is then non-null but invalid, so
    // callers must check valid as well as the pointer.
    if (!stack.empty()) {
        for (Frame& frame : stack)
            if (frame.state == ReturnFromCall) {
                delete frame.callee;
                frame.callee = nullptr;
            }
        stack.clear();
        result.valid = 0;
    }
    return &result;
}

void FuncGraphEvaluator::Frame::fail()
{
    slot().valid = 0;
    state = Finished;
}

void FuncGraphEvaluator::Frame::copyResult(const ValueTable& from)
{
    ValueSlot& own = slot();
    // A null child means requestOperand found that the source's type did not fit.
    if (!child) {
        own.valid = 0;
        return;
    }
    const ValueSlot& source = from.nodeSlots[child->index];
    own.valid = source.valid;
    own.isConstant = source.isConstant;
    own.value = source.value;
    own.expectedType = source.expectedType;
    own.instruction = source.instruction;
}

bool FuncGraphEvaluator::Frame::step(FuncGraphEvaluator& evaluator)
{
    switch (state) {
    case Finished:
        return false;
    case Enter:
        enterNode(evaluator);
        break;
    case SelectBranch:
        selectBranch(evaluator);
        break;
    case CopyChild:
    case CopyChildAgain:
        copyResult(*table);
        state = Finished;
        break;
    case StoreVariable:
        storeVariable(evaluator);
        break;
    case ReturnFromCall:
        copyResult(*callee);
        // The slot count has to be read before the table is deleted.
        evaluator.liveSlots -= callee->nodeSlots.size();
        delete callee;
        callee = nullptr;
        state = Finished;
        break;
    case ReturnFromTable:
        copyResult(*callee);
        state = Finished;
        break;
    case TakeOperand:
        continueWithOperand(evaluator);
        break;
    default:
        fail();
        break;
    }
    return state != Finished;
}

} // namespace Zelk::Cooker::Detail
