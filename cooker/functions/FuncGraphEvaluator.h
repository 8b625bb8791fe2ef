#pragma once
// Evaluates the function graph of a dynamic parameter: folds constants, writes bytecode for the rest.

#include "cooker/functions/CookValue.h"
#include "cooker/parameters/ValueTypes.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

class BytecodeWriter;
struct CompNodeStruct;
struct FuncGraphStruct;
struct FuncNodeStruct;
struct FunctionStruct;
struct GraphStruct;
struct ParamStruct;

// Evaluates one function graph of a dynamic parameter: folds what is known at cook time and
// has the bytecode writer write the rest. The walk uses an explicit frame stack.
class FuncGraphEvaluator
{
public:
    // The result of one node in one value table.
    struct ValueSlot
    {
        std::uint8_t valid = 0;      // evaluated without error
        std::uint8_t isConstant = 0; // value is known at cook time
        CookValue value;             // meaningful when isConstant
        std::uint32_t expectedType = 0;
        // Index of the node's instruction; -1 for none. Wider than an instruction index so
        // that indexes from 32768 on do not read as "none".
        std::int32_t instruction = -1;
    };

    // Orders C-string keys byte-wise.
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // The slots of one evaluated graph: the parameter's graph, or one call of a function.
    struct ValueTable
    {
        std::vector<ValueSlot> nodeSlots; // by node index ("slots" is a Qt keyword)
        ValueTable* parent = nullptr;
        FuncNodeStruct* caller = nullptr; // the instance node of the call; null for the root
        boost::container::flat_map<const char*, ValueSlot*, NameLess> resolvedNames;
        GraphStruct* graph = nullptr;
        const QString* graphName = nullptr;
        ParamStruct* param = nullptr;
        const char* paramName = nullptr;
        FunctionStruct* function = nullptr; // instance tables only
    };

    // The immediate operand of an instruction (16 data bytes, size and alignment in words).
    using Immediate = ImmediateValue;

    // The gathered operands of a node, one per input of its description; null for an
    // input without a usable value.
    using OperandRange = std::span<ValueSlot* const>;

    // Frame states.
    enum State : std::uint32_t {
        Finished = 0,
        Enter = 1,
        SelectBranch = 2,
        CopyChild = 3,
        StoreVariable = 4,
        ReturnFromCall = 5,
        ReturnFromTable = 6,
        TakeOperand = 7,
        CopyChildAgain = 8,
    };

    // The state of one node being evaluated.
    struct Frame
    {
        Frame(ValueTable* table, FuncNodeStruct* node)
            : table(table)
            , node(node)
        {
        }

        ValueTable* table;
        FuncNodeStruct* node;
        ValueTable* callee = nullptr; // owned after a function-instance call (freed in state 5)
        std::uint32_t state = Enter;
        std::int32_t opcode = -1;
        Immediate imm{};
        boost::container::small_vector<ValueSlot*, 4> operands;
        std::uint32_t inputIndex = 0;
        bool allOperandsConstant = true;
        FuncNodeStruct* child = nullptr;

        ValueSlot& slot() const;

        // Asks for the evaluation of source in table (the frame's own table in the second
        // form) and continues with nextState: child is the source when its type has a bit
        // of accepted, or accepted is exactly Void; it is requested when its slot has no
        // instruction yet. A source that does not fit leaves child null.
        void requestOperand(FuncGraphEvaluator& evaluator, ValueTable* table, FuncNodeStruct* source,
                            std::uint32_t accepted, std::uint32_t nextState);
        void requestOperand(FuncGraphEvaluator& evaluator, FuncNodeStruct* source, std::uint32_t accepted,
                            std::uint32_t nextState);

        // Gathers the remaining operands in the order of the node's description, then folds
        // the node or writes its instruction.
        void evaluateNode(FuncGraphEvaluator& evaluator);
        // State 7: the child's result is the next operand.
        void continueWithOperand(FuncGraphEvaluator& evaluator);

        // The node entry (state 1) and the choice of an if/else branch (state 2).
        bool enterNode(FuncGraphEvaluator& evaluator);
        bool selectBranch(FuncGraphEvaluator& evaluator);
        // The entries of while, set, function-instance and sample nodes: their checks, then
        // their operands; a failed check reports the problem and fails the node.
        void enterWhile(FuncGraphEvaluator& evaluator, const QString& graphName);
        void enterSet(FuncGraphEvaluator& evaluator, const QString& graphName, const QString& paramName);
        void enterInstance(FuncGraphEvaluator& evaluator, const QString& graphName, const QString& paramName);
        void enterSample(FuncGraphEvaluator& evaluator, const QString& paramName);
        // The next step by state; false when the frame is finished.
        bool step(FuncGraphEvaluator& evaluator);

        // The node fails: its slot is invalid and the frame is finished.
        void fail();
        // States 3, 5, 6 and 8: the child's five result fields in from become the node's.
        void copyResult(const ValueTable& from);
        // State 4: the value of a set node evaluated at cook time.
        void storeVariable(FuncGraphEvaluator& evaluator);
        // The entry of a get node: what its name denotes.
        void resolveGet(FuncGraphEvaluator& evaluator);
        // The entry of a get node naming a built-in variable of that type and slot.
        void resolveBuiltin(FuncGraphEvaluator& evaluator, const std::string& name, std::uint32_t type, int builtinSlot);
        // "$size", "$sizelog2" and "$inheritedsizelog2": false when the node is done (failed or
        // given its instruction), true when its value or instruction is set up for evaluation.
        [[nodiscard]] bool resolveSizeVariable(FuncGraphEvaluator& evaluator, const std::string& name);
        // The entry of a get node naming a graph input (or fed by source); false when it failed.
        [[nodiscard]] bool resolveGraphInput(FuncGraphEvaluator& evaluator, std::string name, CompNodeStruct* source);
        // For a while node: a node inside the loop that is also used from outside it; null when none.
        FuncNodeStruct* findLoopEscape() const;
    };

    explicit FuncGraphEvaluator(BytecodeWriter* writer)
        : writer(writer)
    {
        stack.reserve(32);
    }
    // Frees the call tables of frames still on the stack (an exception left the walk).
    ~FuncGraphEvaluator();
    FuncGraphEvaluator(const FuncGraphEvaluator&) = delete;
    FuncGraphEvaluator& operator=(const FuncGraphEvaluator&) = delete;

    // A call table for graph below parent (graph, names and parameter copied from parent).
    ValueTable* makeTable(const FuncGraphStruct& graph, const ValueTable& parent);

    // The output node's slot in the root table; null after a type mismatch of the output node.
    ValueSlot* evaluate(FuncGraphStruct& graph, std::uint32_t acceptedTypes);

    BytecodeWriter* writer;
    std::vector<Frame> stack;
    ValueTable root;
    ValueTable* pendingTable = nullptr;
    FuncNodeStruct* pendingNode = nullptr;
    // Slots of the live tables: more frames than that means a connection cycle.
    std::size_t liveSlots = 0;
};

// The accepted types of input inputIndex of node for a source of type sourceType: the
// input's mask, with Template1 resolved to the node's own type when the function's result
// is Template1, else to the first template type restricted to sourceType.
std::uint32_t acceptedInputTypes(const FuncNodeStruct& node, std::size_t inputIndex, std::uint32_t sourceType);

// The compositing node that instances the graphs around node, outermost (following the
// instancing nodes of the graphs); node itself when its graph is not instanced.
CompNodeStruct* outermostCompNode(CompNodeStruct* node);

} // namespace Zelk::Cooker::Detail
