// The entry of a function-graph node: what the node is, its opcode and immediate, the rules
// of control-flow nodes, set variables, function instances and samplers.

#include "cooker/functions/FuncGraphEvaluator.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/functions/CookValue.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "package/content/descriptions/DescFunction.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

constexpr std::uint32_t entryBooleanType = 0x4;
constexpr std::uint32_t entryStringType = 0x4000;
constexpr std::uint32_t entryPathType = 0x8000;
constexpr std::uint32_t entryVoidType = 0x10000;
// Largest maximum iteration count of a while loop.
constexpr int maxLoopIterations = 0x1000000;

// The node's data is of a type its description admits (a Path mask also admits String).
bool dataFits(const ParamStruct& data, std::uint32_t mask)
{
    // For a mask of 0x8000 the test widens to 0xC000, so string data of type 0x4000 passes.
    if (mask & entryPathType)
        mask |= entryStringType;
    std::uint32_t type = data.type;
    // For these three type values the stored type is not used; the type is taken from the value
    // actually held.
    if (type == 0 || type == 1 || type == 2)
        type = cookValueType(data.value);
    // A Boolean is held as an integer.
    if (type == 0x10 && (mask & entryBooleanType))
        return true;
    return (type & mask) != 0;
}

void addEntryMessage(FuncGraphEvaluator& evaluator, int level, const QString& text)
{
    evaluator.writer->context.errors.add(level, Errors::FunctionCode, text);
}

// "%1 ... From Graph: %n" texts take the graph name of the frame's table.
const QString& entryGraphName(const FuncGraphEvaluator::ValueTable& table)
{
    static const QString none;
    return table.graphName ? *table.graphName : none;
}

// Connections are taken in stored order and empty ones are skipped. This serves nodes whose input
// is not looked up by name; null means nothing is connected.
FuncNodeStruct* firstConnectedSource(const FuncNodeStruct& node)
{
    for (const FuncConnection& connection : node.inputs)
        if (connection.source)
            return connection.source;
    return nullptr;
}

bool hasConnectedInput(const FuncNodeStruct& node)
{
    return firstConnectedSource(node) != nullptr;
}

// The node's data as text; empty when it holds none or something else.
std::string dataText(const FuncNodeStruct& node)
{
    if (!node.data)
        return {};
    // The pointer form of boost::get gives null on a type mismatch instead of throwing, so
    // non-text data simply reads as empty.
    const std::string* text = boost::get<std::string>(&node.data->value);
    return text ? *text : std::string();
}

// The zero constant of a value type (the integer 0 for Boolean, Integer and other types).
CookValue zeroOf(std::uint32_t type)
{
    switch (type) {
    case 0x20:
        return Data::Vec<int, 2>{};
    case 0x40:
        return Data::Vec<int, 3>{};
    case 0x80:
        return Data::Vec<int, 4>{};
    case 0x100:
        return 0.0f;
    case 0x200:
        return Data::Vec<float, 2>{};
    case 0x400:
        return Data::Vec<float, 3>{};
    case 0x800:
        return Data::Vec<float, 4>{};
    case entryStringType:
        return std::string();
    default:
        return 0u;
    }
}

// The swizzle selector of a node: its data's components, or the identity of count.
std::uint16_t selectorOf(const FuncNodeStruct& node, int count)
{
    // The reference form of boost::get used below throws when the data is not an integer vector of
    // exactly count components, so the data must match count. Components beyond count stay 0: for
    // count 2, data {1, 0} gives 1, 0, 0, 0.
    if (!node.data)
        return identitySwizzle(count);
    int components[4] = {};
    const CookValue& value = node.data->value;
    switch (count) {
    case 1:
        components[0] = cookInt(value);
        break;
    case 2: {
        const auto& v = boost::get<Data::Vec<int, 2>>(value);
        std::copy(std::begin(v.values), std::end(v.values), components);
        break;
    }
    case 3: {
        const auto& v = boost::get<Data::Vec<int, 3>>(value);
        std::copy(std::begin(v.values), std::end(v.values), components);
        break;
    }
    default: {
        const auto& v = boost::get<Data::Vec<int, 4>>(value);
        std::copy(std::begin(v.values), std::end(v.values), components);
        break;
    }
    }
    return swizzleSelector(components, count);
}

// The nodes reachable upstream from the given ones (included), by identity.
std::unordered_set<const FuncNodeStruct*> upstreamOf(std::initializer_list<const FuncNodeStruct*> starts)
{
    // A node is marked when it is queued, not when it is taken out, so each one is expanded once
    // and the walk ends even if the connections form a cycle.
    std::unordered_set<const FuncNodeStruct*> reached;
    std::vector<const FuncNodeStruct*> pending;
    for (const FuncNodeStruct* start : starts)
        if (start && reached.insert(start).second)
            pending.push_back(start);
    while (!pending.empty()) {
        const FuncNodeStruct* node = pending.back();
        pending.pop_back();
        for (const FuncConnection& connection : node->inputs)
            if (connection.source && reached.insert(connection.source).second)
                pending.push_back(connection.source);
    }
    return reached;
}

} // namespace

// Works in two walks. The first collects everything upstream of cond and loop; the second starts
// at the graph's output and stops at the border of that set. An edge crossing the border anywhere
// but at this node's own cond or loop input is an escape. If the output adds this While and a node
// A, and A also feeds the loop body, the edge from the output to A crosses the border and A is
// returned.
FuncNodeStruct* FuncGraphEvaluator::Frame::findLoopEscape() const
{
    const FuncNodeStruct* cond = node->inputSource("cond");
    const FuncNodeStruct* loop = node->inputSource("loop");
    const std::unordered_set<const FuncNodeStruct*> loopSet = upstreamOf({cond, loop});
    const FuncGraphStruct* graph = node->graph;
    // Without an output node, or with the output itself inside the loop, there is no outside to
    // walk from, so no escape is reported.
    if (!graph || !graph->outputNode || loopSet.count(graph->outputNode))
        return nullptr;
    std::unordered_set<const FuncNodeStruct*> visited{graph->outputNode};
    std::vector<const FuncNodeStruct*> pending{graph->outputNode};
    while (!pending.empty()) {
        const FuncNodeStruct* visiting = pending.back();
        pending.pop_back();
        for (const FuncConnection& connection : visiting->inputs) {
            FuncNodeStruct* source = connection.source;
            if (!source)
                continue;
            if (loopSet.count(source)) {
                // Being the While node is not enough: the edge must also be named cond or loop. A
                // loop node wired to another input of this While, or through an unnamed
                // connection, counts as an escape.
                const bool ownBranch = visiting == node && connection.identifier
                                       && (std::strcmp(connection.identifier, "cond") == 0
                                           || std::strcmp(connection.identifier, "loop") == 0);
                if (!ownBranch)
                    return source;
                continue;
            }
            if (visited.insert(source).second)
                pending.push_back(source);
        }
    }
    return nullptr;
}

// Resets the slot and the frame, then picks one of three ways on by function code: set an opcode
// or a constant and go to evaluateNode, request a child and name the state that resumes with its
// result, or fail. step ignores the return value and looks at state itself.
bool FuncGraphEvaluator::Frame::enterNode(FuncGraphEvaluator& evaluator)
{
    using enum QLMData::Desc::FunctionsEnum;
    ValueSlot& own = slot();
    // A node with an instruction is done; so is one already folded (it would fold again to
    // the same value, and shared constant subgraphs would be walked once per path).
    if (own.instruction != -1 || (own.valid && own.isConstant)) {
        state = Finished;
        return false;
    }
    opcode = -1;
    // The slot counts as valid from here on, so every later problem has to go through fail to
    // clear it again.
    own.valid = 1;
    own.expectedType = node->type;
    inputIndex = 0;
    allOperandsConstant = true;
    operands.clear();
    imm = Immediate{};
    const QLMData::Desc::Function* function = node->function;
    if (!function) {
        fail();
        return false;
    }
    // This has to come before the switch, since the branches below read the data as a particular
    // type and boost::get throws on a mismatch.
    if (node->data && !dataFits(*node->data, function->valueType)) {
        cookerLog.error(QStringLiteral("FuncGraph: Invalid additional data"));
        fail();
        return false;
    }
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    const int code = function->typeId;
    const QString& graphName = entryGraphName(*table);
    const QString paramName = QString::fromUtf8(table->paramName ? table->paramName : "");

    switch (code) {
    case FUNCTION_SEQUENCE:
        if (!hasConnectedInput(*node)) {
            fail();
            break;
        }
        writer.raiseFormatVersion(3);
        opcode = OpSequence;
        evaluateNode(evaluator);
        break;
    case FUNCTION_IFELSE:
        if (FuncNodeStruct* condition = node->inputSource("condition")) {
            // The condition is evaluated alone first, so that a constant one can leave the other
            // branch unvisited.
            requestOperand(evaluator, condition, entryBooleanType, SelectBranch);
            break;
        }
        // With no child, selectBranch finds no condition and takes the else path.
        child = nullptr;
        selectBranch(evaluator);
        break;
    case FUNCTION_IF:
        fail();
        break;
    case FUNCTION_WHILE:
        enterWhile(evaluator, graphName);
        break;
    case FUNCTION_SET:
        enterSet(evaluator, graphName, paramName);
        break;
    case FUNCTION_INSTANCE:
        enterInstance(evaluator, graphName, paramName);
        break;
    case FUNCTION_SWIZZLE1:
    case FUNCTION_SWIZZLE2:
    case FUNCTION_SWIZZLE3:
    case FUNCTION_SWIZZLE4:
    case FUNCTION_ISWIZZLE1:
    case FUNCTION_ISWIZZLE2:
    case FUNCTION_ISWIZZLE3:
    case FUNCTION_ISWIZZLE4:
        if (!cookTimeOnly) {
            // Relies on consecutive codes within each group and on the SWIZZLE group lying below
            // the ISWIZZLE group. FUNCTION_SWIZZLE3 lies 2 above FUNCTION_SWIZZLE1, so count is 3.
            const int count = code <= FUNCTION_SWIZZLE4 ? code - FUNCTION_SWIZZLE1 + 1 : code - FUNCTION_ISWIZZLE1 + 1;
            imm = wordImmediate(selectorOf(*node, count));
            opcode = OpSwizzle;
        }
        evaluateNode(evaluator);
        break;
    case FUNCTION_RAND:
        // A random number has no value at cook time, so a cook-time-only run takes the constant 0
        // and leaves the UsesRandom flag alone.
        if (cookTimeOnly) {
            own.value = 0.0f;
            own.isConstant = 1;
        } else {
            writer.flags = static_cast<std::uint8_t>(writer.flags | BytecodeWriter::UsesRandom);
            opcode = OpRandom;
        }
        evaluateNode(evaluator);
        break;
    case FUNCTION_SAMPLELUM:
    case FUNCTION_SAMPLECOL:
        enterSample(evaluator, paramName);
        break;
    case FUNCTION_LOG2:
        writer.raiseFormatVersion(5);
        opcode = OpLog2;
        evaluateNode(evaluator);
        break;
    case FUNCTION_POW:
        writer.raiseFormatVersion(9);
        opcode = OpPow;
        evaluateNode(evaluator);
        break;
    case FUNCTION_PASSTHROUGH:
        // This node gets no opcode of its own. CopyChildAgain copies the source's slot,
        // instruction index included, so users of this node refer directly to the source's
        // instruction.
        if (FuncNodeStruct* source = firstConnectedSource(*node)) {
            requestOperand(evaluator, source, node->type, CopyChildAgain);
            break;
        }
        addEntryMessage(evaluator, Errors::ErrorLevel,
                        tr("Unconnected Dot node:\n   Parameter Name: %1\n   From Graph: %2").arg(paramName, graphName));
        fail();
        break;
    default:
        // Both range tests depend on the get codes and the constant codes being contiguous in the
        // enumeration.
        if (code >= FUNCTION_GET_BOOL && code <= FUNCTION_GET_STRING) {
            resolveGet(evaluator);
        } else if (code >= FUNCTION_CONST_STRING && code <= FUNCTION_CONST_FLOAT4) {
            // A constant without data is the zero of the node's type, for example a vector of
            // three zeros for 0x400.
            own.value = node->data ? node->data->value : zeroOf(node->type);
            own.isConstant = 1;
            evaluateNode(evaluator);
        } else if (const int written = opcodeOfFunction(code); written >= 0) {
            opcode = written;
            evaluateNode(evaluator);
        } else {
            // The code lies in neither range and opcodeOfFunction gave a negative result, so there
            // is nothing to write for it.
            fail();
        }
        break;
    }
    return state != Finished;
}

// Goes from the cheap checks to the graph walk and reaches evaluateNode only when all of them
// pass. A While with no connected input fails without a message; the later failures each report
// one.
void FuncGraphEvaluator::Frame::enterWhile(FuncGraphEvaluator& evaluator, const QString& graphName)
{
    if (!hasConnectedInput(*node)) {
        fail();
        return;
    }
    if (!node->data) {
        addEntryMessage(evaluator, Errors::ErrorLevel,
                        tr("A While Loop node has no maximum iteration count\n   From Graph: %1").arg(graphName));
        fail();
        return;
    }
    // A count of -5 becomes 0 and 20000000 becomes 16777216. Zero stands for a disabled limit, so
    // negative counts disable it too.
    const int bound = std::clamp(cookInt(node->data->value), 0, maxLoopIterations);
    const FuncNodeStruct* cond = node->inputSource("cond");
    const FuncNodeStruct* loop = node->inputSource("loop");
    QString problem;
    int level = Errors::WarningLevel;
    // One chain, so only the first problem found is reported. The second test may assume that a
    // loop body exists, because the first has already caught the case with neither branch. It
    // refuses a loop that has neither a condition nor a limit to end it.
    if (!cond && !loop)
        problem = tr("A While Loop node cannot have both its condition branch unconnected and its loop body "
                     "empty\n   From Graph: %1");
    else if (!cond && bound == 0)
        problem = tr("A While Loop node cannot have both its condition branch unconnected and its max. "
                     "iteration count disabled\n   From Graph: %1");
    else if (loop && loop->type != node->type)
        problem = tr("A While Loop node cannot have an output type different from the type of the node "
                     "connected to its loop body branch \n   From Graph: %1");
    else if (cond && cond->type != entryBooleanType)
        problem = tr("A While Loop node cannot have a non-boolean node connected to its condition branch\n"
                     "   From Graph: %1");
    if (!problem.isEmpty()) {
        addEntryMessage(evaluator, level, problem.arg(graphName));
        fail();
        return;
    }
    // This walks the graph, so it runs only once the checks above have passed. It is reported as
    // an error, where those are warnings.
    if (const FuncNodeStruct* escape = findLoopEscape()) {
        level = Errors::ErrorLevel;
        addEntryMessage(evaluator, level,
                        tr("A node of type '%1' is connected both to a While node and to a node outside of the "
                           "While loop at the same time\n   From Graph: %2")
                            .arg(escape->function ? QString::fromStdString(escape->function->identifier)
                                                  : QString(),
                                 graphName));
        fail();
        return;
    }
    // The limit needs a 32-bit immediate, since the largest one, 0x1000000, does not fit in a
    // 16-bit word.
    imm = dwordImmediate(static_cast<std::uint32_t>(bound));
    opcode = OpWhile;
    evaluateNode(evaluator);
}

// Never creates a variable: the name must already be known to the writer with exactly the node's
// type. In a cook-time-only run the value is requested and storeVariable takes over; otherwise the
// node becomes an OpStoreLocal carrying the variable's slot, and evaluateNode gathers the value as
// an operand.
void FuncGraphEvaluator::Frame::enterSet(FuncGraphEvaluator& evaluator, const QString& graphName,
                                         const QString& paramName)
{
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    // Missing data and an empty string are treated alike. Data that is present must be text,
    // because this form of boost::get throws on anything else.
    const std::string name = node->data ? boost::get<std::string>(node->data->value) : std::string();
    if (name.empty()) {
        addEntryMessage(evaluator, Errors::WarningLevel,
                        tr("Empty variable:\n   Parameter Name: %1\n   From Graph: %2").arg(paramName, graphName));
        fail();
        return;
    }
    FuncNodeStruct* value = firstConnectedSource(*node);
    if (!value) {
        addEntryMessage(evaluator, Errors::WarningLevel,
                        tr("Unconnected Set node:\n   Parameter Name: %1\n   From Graph: %2")
                            .arg(paramName, graphName));
        fail();
        return;
    }
    // Only the table of a function call has a function, so this rule does not touch set nodes in
    // the parameter's own graph.
    if (table->function) {
        const auto& inputs = table->function->inputIdentifiers;
        if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) {
            addEntryMessage(evaluator, Errors::ErrorLevel,
                            tr("Modifying a function instance's input is not allowed:\n   Input name: %1\n"
                               "   Parameter Name: %2\n   From Graph: %3")
                                .arg(QString::fromStdString(name), paramName, graphName));
            fail();
            return;
        }
    }
    VariableSlot* variable = writer.variables ? lookupVariable(writer.variables, name, node->type) : nullptr;
    // The type is compared again because a lookup can return a variable of another type; that case
    // is told apart below to choose the message.
    if (variable && variable->type == node->type) {
        if (cookTimeOnly) {
            requestOperand(evaluator, value, node->type, StoreVariable);
            return;
        }
        imm = wordImmediate(static_cast<std::uint16_t>(variable->slot));
        opcode = OpStoreLocal;
        evaluateNode(evaluator);
        return;
    }
    const bool exists = variable != nullptr;
    addEntryMessage(evaluator, Errors::WarningLevel,
                    tr("%1\n   Variable Name: %2\n   Parameter Name: %3\n   From Graph: %4")
                        .arg(exists ? tr("Variable type mismatch:") : tr("Can't set parent variable:"),
                             QString::fromStdString(name), paramName, graphName));
    fail();
}

// Opens a call: the body gets its own value table, its output node is requested in that table, and
// the ReturnFromCall step copies the result back into this node's slot. A separate table for each
// call keeps the results of two calls to the same function apart.
void FuncGraphEvaluator::Frame::enterInstance(FuncGraphEvaluator& evaluator, const QString& graphName,
                                              const QString& paramName)
{
    BytecodeWriter& writer = *evaluator.writer;
    std::shared_ptr<FunctionStruct> called;
    if (writer.functions)
        called = FuncNodeStruct::findByAdditionalData(*writer.functions, *node);
    // The function's type and the node's need only share a bit here; requestOperand then checks
    // the body's output node against the node's type.
    if (called && called->graph && (called->type & node->type)) {
        FuncGraphStruct& body = *called->graph;
        if (!body.outputNode) {
            fail();
            return;
        }
        callee = evaluator.makeTable(body, *table);
        // makeTable leaves these three links null, and they must be in place before the first node
        // of the body is entered.
        callee->parent = table;
        callee->caller = node;
        // The table holds a plain pointer while called ends with this method, so another owner has
        // to keep the function alive until the body is done.
        callee->function = called.get();
        requestOperand(evaluator, callee, body.outputNode, node->type, ReturnFromCall);
        return;
    }
    addEntryMessage(evaluator, Errors::ErrorLevel,
                    tr("Unknown or invalid function:\n   Url: %1\n   Parameter Name: %2\n   From Graph: %3")
                        .arg(QString::fromStdString(dataText(*node)), paramName, graphName));
    fail();
}

// Sampling becomes an instruction only in a program that is really written, and only for a
// parameter inside FX-map data or one named perpixel or function. Everywhere else the node folds
// to zero: a single 0 for FUNCTION_SAMPLELUM, four zeros for FUNCTION_SAMPLECOL.
void FuncGraphEvaluator::Frame::enterSample(FuncGraphEvaluator& evaluator, const QString& paramName)
{
    using enum QLMData::Desc::FunctionsEnum;
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    const int code = node->function->typeId;
    ValueSlot& own = slot();
    const Data::Vec<int, 2> data = node->data ? boost::get<Data::Vec<int, 2>>(node->data->value)
                                              : Data::Vec<int, 2>{};
    const ParamStruct* param = table->param;
    const bool fxMap = param && findOwnerFxMapData(param);
    bool active = !cookTimeOnly && (fxMap || paramName == QLatin1String("perpixel")
                                    || paramName == QLatin1String("function"));
    if (active) {
        // The node whose function samples: in an instanced graph, its own node there.
        if (CompNodeStruct* sampler = findOwnerCompNode(param)) {
            // The first data component picks the input, and 0 gives the bare name. A value of 2
            // yields "inputpattern:2" in FX-map data and "input:2" otherwise.
            std::string input = fxMap ? "inputpattern" : "input";
            if (data[0] != 0)
                input.append(":").append(std::to_string(data[0]));
            // An input the node is not given would be sampled as black.
            if (!sampler->findInputConnection(input.c_str())) {
                addEntryMessage(
                    evaluator, Errors::ErrorLevel,
                    tr("Node %1 of graph %2, parameter \"%3\": function node %4 ('%5') samples the input "
                       "\"%6\", which node %1 is not given: link an image into it, or sample one it is given")
                        .arg(sampler->uid)
                        .arg(entryGraphName(*table), paramName)
                        .arg(node->uid)
                        .arg(QString::fromStdString(node->function->identifier), QString::fromStdString(input)));
                fail();
                return;
            }
        }
    }
    if (!active) {
        own.value = code == FUNCTION_SAMPLELUM ? CookValue(0.0f) : CookValue(Data::Vec<float, 4>{});
        own.isConstant = 1;
        evaluateNode(evaluator);
        return;
    }
    writer.raiseFormatVersion(3);
    // The second component is written only when it is not 0, so a node without it asks for no more
    // than version 3 and carries one word. A value of 1 asks for version 4 and 2 asks for version
    // 9, both with two words.
    if (data[1] != 0) {
        writer.raiseFormatVersion(data[1] > 1 ? 9 : 4);
        imm = wordsImmediate(static_cast<std::uint16_t>(data[0]), static_cast<std::uint16_t>(data[1]));
    } else {
        imm = wordImmediate(static_cast<std::uint16_t>(data[0]));
    }
    opcode = code == FUNCTION_SAMPLELUM ? OpSampleLuminance : OpSampleColor;
    evaluateNode(evaluator);
}

// Resumes an if/else node once its condition has been evaluated. A constant condition reduces the
// node to one branch, whose result is copied by CopyChild; a condition known only at run time
// makes it an OpSelect, with evaluateNode gathering the operands.
bool FuncGraphEvaluator::Frame::selectBranch(FuncGraphEvaluator& evaluator)
{
    const ValueSlot* condition = child ? &table->nodeSlots[child->index] : nullptr;
    // An unconnected condition, one of the wrong type and one that failed all count as false, so
    // the else path is the starting choice.
    const char* branch = "elsepath";
    if (condition && condition->valid) {
        if (!condition->isConstant) {
            opcode = OpSelect;
            evaluateNode(evaluator);
            return state != Finished;
        }
        if (cookInt(condition->value) != 0)
            branch = "ifpath";
    }
    FuncNodeStruct* source = node->inputSource(branch);
    // The node fails when the chosen branch is unconnected, even if the other one is connected.
    if (!source) {
        fail();
        return false;
    }
    requestOperand(evaluator, source, node->type == entryVoidType ? entryVoidType : node->type, CopyChild);
    return true;
}

// Resumes a set node in a cook-time-only run. A valid constant becomes both the node's own result
// and the variable's known value; with any other value the variable is left as it was.
void FuncGraphEvaluator::Frame::storeVariable(FuncGraphEvaluator& evaluator)
{
    if (!child) {
        fail();
        return;
    }
    ValueSlot& own = slot();
    const ValueSlot& value = table->nodeSlots[child->index];
    if (value.valid && value.isConstant) {
        own.value = value.value;
        own.isConstant = 1;
        // The data is present and holds text here, because enterSet refuses an empty name before
        // it requests the value.
        const std::string& name = boost::get<std::string>(node->data->value);
        // The variable is looked up again because the frame does not keep the pointer that
        // enterSet found.
        if (VariableSlot* variable = lookupVariable(evaluator.writer->variables, name, node->type)) {
            variable->value = value.value;
            variable->known = true;
        }
    }
    // opcode is still -1 at this point, as enterSet sets OpStoreLocal only when a program is being
    // written.
    evaluateNode(evaluator);
}

} // namespace Zelk::Cooker::Detail
