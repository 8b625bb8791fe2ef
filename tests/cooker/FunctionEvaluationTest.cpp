// Node evaluation of function graphs: operands gathered by input, nodes shared or written
// inline, cook-time-only evaluation; and, for random constant graphs, the folded value
// against the value of the program written when one input is not constant.

#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/functions/Folding.h"
#include "cooker/functions/FunctionCatalogue.h"
#include "tests/cooker/FunctionGraphFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <map>
#include <random>
#include <sstream>

namespace Zelk::Cooker::Detail {
namespace {

using Float3 = Data::Vec<float, 3>;
// A single bit, so type codes combine into masks such as TFloat | TInt, and a source fits an input
// when its bit is in the accepted mask.
constexpr std::uint32_t TFloat3 = 0x400;

// The instructions of a program: opcode, value type code, operands and immediate words.
struct Instruction
{
    int opcode;
    int typeCode;
    // Positions of earlier instructions whose results are read; 0xFFFF stands for an unconnected
    // input.
    std::vector<std::uint16_t> operands;
    std::vector<std::uint16_t> immediate; // the words after the operands (padding included)
};

// Splits the written words into instructions. The first word is the instruction count, and each
// instruction is one header word followed by as many words as the header says. Empty input yields
// an empty program, while a count or length that runs past the end makes at() throw
// std::out_of_range.
std::vector<Instruction> decode(const std::vector<std::uint16_t>& words)
{
    std::vector<Instruction> program;
    if (words.empty())
        return program;
    std::size_t pos = 1;
    for (std::uint16_t i = 0; i < words[0]; ++i) {
        const std::uint16_t header = words.at(pos++);
        // The header packs the opcode in bits 0 to 5, the type code in bits 6 to 9 and the number
        // of following words in bits 10 to 15. For 2116 (2 * 1024 + 1 * 64 + 4) this gives opcode
        // 4, type code 1 and length 2.
        Instruction instruction{header & 63, (header >> 6) & 15, {}, {}};
        const std::size_t length = header >> 10;
        const OpcodeShape shape = shapeOfOpcode(instruction.opcode);
        // A negative count in the shape means that every following word is an operand, so the
        // length itself is used and no immediate words remain.
        const std::size_t operandCount = shape.operands < 0 ? length : static_cast<std::size_t>(shape.operands);
        for (std::size_t k = 0; k < length; ++k)
            (k < operandCount ? instruction.operands : instruction.immediate).push_back(words.at(pos + k));
        pos += length;
        program.push_back(std::move(instruction));
    }
    // Leftover words would mean that the instruction count or a length disagrees with what was
    // written, which the loop alone does not notice.
    EXPECT_EQ(pos, words.size());
    return program;
}

int countOpcode(const std::vector<Instruction>& program, int opcode)
{
    int count = 0;
    for (const Instruction& instruction : program)
        count += instruction.opcode == opcode;
    return count;
}

// Calls requestOperand directly on a frame, without running an evaluation, to pin down when a
// source becomes the child and when it is also left as the pending node.
TEST(FunctionNodeEvaluation, OperandRequestsFollowTypeAndInstruction)
{
    FuncNodeStruct user;
    FuncNodeStruct source;
    source.index = 1;
    source.type = TFloat;
    FuncGraphEvaluator evaluator(nullptr);
    // The source has index 1, so its slot exists only once there are two.
    evaluator.root.nodeSlots.resize(2);
    FuncGraphEvaluator::Frame frame(&evaluator.root, &user);
    struct Row
    {
        std::uint32_t accepted;
        std::int32_t instruction;
        bool child, requested;
    };
    const Row rows[] = {
        {TFloat | TInt, -1, true, true}, // fits, not evaluated yet
        {TInt, -1, false, false},        // does not fit: no child, no request
        {0x10000, -1, true, true},       // exactly Void takes any source
        {TFloat, 4, true, false},        // already written: taken at once
    };
    for (const Row& row : rows) {
        // All rows share the evaluator and the frame. The pending node is cleared because a row
        // that requests nothing would otherwise see the previous request. The child is not
        // cleared, so the second row also shows that a refused source replaces the child set by
        // the first.
        evaluator.pendingNode = nullptr;
        evaluator.root.nodeSlots[1].instruction = row.instruction;
        frame.requestOperand(evaluator, &source, row.accepted, FuncGraphEvaluator::TakeOperand);
        // The next state is set whether or not an evaluation was requested, so refused and already
        // written operands go on to the same step.
        EXPECT_EQ(frame.state, FuncGraphEvaluator::TakeOperand);
        EXPECT_EQ(frame.child == &source, row.child) << row.accepted;
        EXPECT_EQ(evaluator.pendingNode == &source, row.requested) << row.accepted;
    }
}

// Builds (time + 2) - (time * 2), where the built-in read and the constant each have two users.
// The read is written once and referenced twice; the constant is written once per user.
TEST(FunctionNodeEvaluation, WrittenNodesAreSharedAndConstantsWrittenBeforeEachUser)
{
    CookContext context = makeContext();
    FunctionGraph function;
    const std::size_t time = function.get("$time", TFloat);
    const std::size_t two = function.constant(2.0f);
    const std::size_t sum = function.add(FUNCTION_ADD, TFloat);
    function.connect(sum, "a", time);
    function.connect(sum, "b", two);
    const std::size_t product = function.add(FUNCTION_MUL, TFloat);
    function.connect(product, "a", time);
    function.connect(product, "b", two);
    const std::size_t result = function.add(FUNCTION_SUB, TFloat);
    function.connect(result, "a", sum);
    function.connect(result, "b", product);
    const Compiled compiled = compile(context, function, TFloat, TFloat);
    ASSERT_EQ(compiled.result, BytecodeWriter::DynamicValue);
    const std::vector<Instruction> program = decode(compiled.words);
    EXPECT_EQ(countOpcode(program, OpReadBuiltin), 1);
    EXPECT_EQ(countOpcode(program, OpConstant), 2);
    // The checks below index into the program, so a wrong size has to end the test here.
    ASSERT_EQ(program.size(), 6u); // time, 2, add, 2, mul, sub
    // Operands are positions in the program: the add reads time at 0 and the first 2 at 1, the mul
    // reads time again and the second 2 at 3, and the sub reads the results at 2 and 4.
    EXPECT_EQ(program[2].operands, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(program[4].operands, (std::vector<std::uint16_t>{0, 3}));
    EXPECT_EQ(program[5].operands, (std::vector<std::uint16_t>{2, 4}));
}

TEST(FunctionNodeEvaluation, InputsTakeOnlySourcesOfTheirResolvedType)
{
    // add's Template1 inputs take the node's own type: an Integer source counts as unconnected.
    CookContext context = makeContext();
    FunctionGraph mixed;
    const std::size_t integer = mixed.add(FUNCTION_CONST_INT1, TInt, ParamValue(5u), TInt);
    const std::size_t half = mixed.constant(0.5f);
    const std::size_t sum = mixed.add(FUNCTION_ADD, TFloat);
    mixed.connect(sum, "a", integer);
    mixed.connect(sum, "b", half);
    const Compiled folded = compile(context, mixed, TFloat, TFloat);
    ASSERT_EQ(folded.result, BytecodeWriter::ConstantValue);
    // With the Integer source ignored the sum is 0 + 0.5; converting the 5 would give 5.5.
    EXPECT_EQ(boost::get<float>(folded.value), 0.5f);

    // dot's inputs take the first template types (Float2 to Float4) that the source has.
    const FuncNodeStruct& dotNode = mixed.graph->nodes[mixed.add(FUNCTION_DOT, TFloat)];
    // The answer is narrowed to the type of the source instead of listing all that the input
    // allows.
    EXPECT_EQ(acceptedInputTypes(dotNode, 0, TFloat3), TFloat3);
    EXPECT_EQ(acceptedInputTypes(dotNode, 1, TFloat), 0u);
    EXPECT_EQ(acceptedInputTypes(dotNode, 2, TFloat3), 0u); // no such input
}

TEST(FunctionNodeEvaluation, CookTimeOnlyDropsNodesThatDoNotFold)
{
    // A cross product never folds: written when programs are allowed, invalid at cook time
    // only, where its user reads it as unconnected (dot(none, (1, 2, 3)) = 0).
    FunctionGraph function;
    // The true cross product of these two vectors is (0, 0, 1), whose dot with (1, 2, 3) is 3. The
    // 0 expected at the end therefore shows that the node was dropped and not computed.
    const std::size_t x = function.add(FUNCTION_CONST_FLOAT3, TFloat3, ParamValue(Float3{1, 0, 0}), TFloat3);
    const std::size_t y = function.add(FUNCTION_CONST_FLOAT3, TFloat3, ParamValue(Float3{0, 1, 0}), TFloat3);
    const std::size_t cross = function.add(FUNCTION_CROSS, TFloat3);
    function.connect(cross, "a", x);
    function.connect(cross, "b", y);
    const std::size_t weights = function.add(FUNCTION_CONST_FLOAT3, TFloat3, ParamValue(Float3{1, 2, 3}), TFloat3);
    const std::size_t dot = function.add(FUNCTION_DOT, TFloat);
    function.connect(dot, "a", cross);
    function.connect(dot, "b", weights);

    CookContext context = makeContext();
    const Compiled written = compile(context, function, TFloat, TFloat);
    EXPECT_EQ(written.result, BytecodeWriter::DynamicValue);
    EXPECT_EQ(countOpcode(decode(written.words), OpCross), 1);
    // The last argument asks for cook-time-only evaluation of the same graph that was just written
    // as a program.
    const Compiled folded = compile(context, function, TFloat, TFloat, true);
    ASSERT_EQ(folded.result, BytecodeWriter::ConstantValue);
    EXPECT_EQ(boost::get<float>(folded.value), 0.0f);
    EXPECT_TRUE(context.errors.errors().empty());
}

// --- Folded graphs against their written programs ---------------------------------------

// One random graph: leaves (constants) first, then operations on earlier nodes.
struct RandomNode
{
    int code;
    CookValue constant;             // leaves only
    std::vector<int> sources;       // per input of the description; -1 unconnected
};

// Sources have a smaller index than the node that uses them, so the graph has no cycles, and the
// last node is the output. All nodes share one type.
struct RandomGraph
{
    std::uint32_t type;
    std::vector<RandomNode> nodes;
    int openLeaf = -1; // the leaf that the second build reads from a built-in variable
};

bool isLeaf(const RandomNode& node)
{
    // Operations keep one entry per input, with -1 for an unconnected one, so the list is empty
    // only for constants. This relies on the functions drawn below having at least one input.
    return node.sources.empty();
}

// Draws with plain modulo on mt19937, whose sequence the C++ standard fixes, whereas the standard
// distributions may differ between libraries. Adding or reordering draws changes every later graph
// of the run.
RandomGraph randomGraph(std::mt19937& random, bool integers)
{
    static const int floatCodes[] = {FUNCTION_ADD, FUNCTION_SUB,  FUNCTION_MUL,  FUNCTION_DIV,  FUNCTION_MOD,
                                     FUNCTION_NEG, FUNCTION_ABS,  FUNCTION_FLOOR, FUNCTION_CEIL, FUNCTION_COS,
                                     FUNCTION_SIN, FUNCTION_SQRT, FUNCTION_LOG,  FUNCTION_EXP,  FUNCTION_POW2,
                                     FUNCTION_TAN, FUNCTION_LERP, FUNCTION_MIN,  FUNCTION_MAX,  FUNCTION_LOG2,
                                     FUNCTION_POW};
    static const int integerCodes[] = {FUNCTION_ADD, FUNCTION_SUB, FUNCTION_MUL, FUNCTION_DIV, FUNCTION_MOD,
                                       FUNCTION_NEG, FUNCTION_ABS, FUNCTION_MIN, FUNCTION_MAX};
    // Signed zeros, negative arguments and magnitudes whose product leaves the float range (1e20 *
    // 1e20) bring the edge cases of the rules into the graphs.
    static const float floats[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -2.5f, 7.0f, 1e-3f, 100.0f, 1e20f, -1e20f};
    // Allows INT_MIN / -1 and 65536 * 65536, whose exact results do not fit in 32 bits.
    static const int ints[] = {0, 1, -1, 7, -7, 3, INT_MIN, INT_MAX, 65536};

    RandomGraph graph;
    graph.type = integers ? TInt : TFloat;
    const int leaves = 2 + static_cast<int>(random() % 3);
    const int operations = 3 + static_cast<int>(random() % 10);
    for (int i = 0; i < leaves; ++i) {
        RandomNode leaf{integers ? FUNCTION_CONST_INT1 : FUNCTION_CONST_FLOAT1, {}, {}};
        // The integer alternative of CookValue is unsigned int, so a negative value is stored
        // modulo 2^32 and cast back where it is read.
        if (integers)
            leaf.constant = static_cast<unsigned int>(ints[random() % std::size(ints)]);
        else
            leaf.constant = floats[random() % std::size(floats)];
        graph.nodes.push_back(leaf);
    }
    for (int i = 0; i < operations; ++i) {
        const int code = integers ? integerCodes[random() % std::size(integerCodes)]
                                  : floatCodes[random() % std::size(floatCodes)];
        RandomNode node{code, {}, {}};
        // About one input in eight stays unconnected. The node is appended only after its sources
        // are drawn, so it cannot pick itself.
        for (std::size_t input = 0; input < functionByCode(code)->inputs.size(); ++input)
            node.sources.push_back(random() % 8 == 0 ? -1 : static_cast<int>(random() % graph.nodes.size()));
        graph.nodes.push_back(node);
    }
    // The open leaf must be reached from the output.
    std::vector<int> stack{static_cast<int>(graph.nodes.size()) - 1};
    std::vector<bool> seen(graph.nodes.size());
    std::vector<int> reached;
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        // A node with several users is pushed more than once; skipping repeats lists each leaf a
        // single time, so the draw below does not favour leaves with more users.
        if (seen[index])
            continue;
        seen[index] = true;
        if (isLeaf(graph.nodes[index]))
            reached.push_back(index);
        for (int source : graph.nodes[index].sources)
            if (source >= 0)
                stack.push_back(source);
    }
    // If every path ends in an unconnected input, openLeaf stays -1 and the caller skips the
    // graph.
    if (!reached.empty())
        graph.openLeaf = reached[random() % reached.size()];
    return graph;
}

// Builds the graph; with open, the open leaf reads "$time" (Float) or "$normalformat" (Integer).
void build(const RandomGraph& recipe, bool open, FunctionGraph& function)
{
    for (std::size_t i = 0; i < recipe.nodes.size(); ++i) {
        const RandomNode& node = recipe.nodes[i];
        // The built-in read takes the position of the leaf, so the connections made below by
        // recipe index hold for both builds.
        if (open && static_cast<int>(i) == recipe.openLeaf)
            function.get(recipe.type == TInt ? "$normalformat" : "$time", recipe.type);
        else if (isLeaf(node))
            function.add(node.code, recipe.type, node.constant, recipe.type);
        else
            function.add(node.code, recipe.type);
    }
    for (std::size_t i = 0; i < recipe.nodes.size(); ++i) {
        const RandomNode& node = recipe.nodes[i];
        for (std::size_t input = 0; input < node.sources.size(); ++input)
            if (node.sources[input] >= 0)
                function.connect(i, functionByCode(node.code)->inputs[input].identifier.c_str(),
                                 static_cast<std::size_t>(node.sources[input]));
    }
    function.setOutput(recipe.nodes.size() - 1);
}

// Runs a program with the folding rules; the read of the open leaf gives openValue.
CookValue run(const std::vector<Instruction>& program, std::uint32_t type, const CookValue& openValue)
{
    // Inverts opcodeOfFunction, where a negative result means that the code has no opcode. If two
    // codes share an opcode, emplace keeps the lower code.
    std::map<int, int> codeOfOpcode;
    for (int code = FUNCTION_ADD; code <= FUNCTION_POW; ++code)
        if (opcodeOfFunction(code) >= 0)
            codeOfOpcode.emplace(opcodeOfFunction(code), code);
    // Holds one value per instruction, reads and constants included, so operand positions index it
    // directly.
    std::vector<FuncGraphEvaluator::ValueSlot> values;
    for (const Instruction& instruction : program) {
        FuncGraphEvaluator::ValueSlot value;
        value.valid = value.isConstant = 1;
        value.expectedType = type;
        if (instruction.opcode == OpReadBuiltin || instruction.opcode == OpReadInput) {
            value.value = openValue;
        } else if (instruction.opcode == OpConstant) {
            // The value sits in the last two words, low half first, and padding before them is
            // ignored. For 1.0f (0x3F800000) they are 0x0000 and 0x3F80.
            const std::size_t n = instruction.immediate.size();
            EXPECT_GE(n, 2u);
            value.value = n < 2 ? CookValue()
                                : CookValue(static_cast<unsigned int>(instruction.immediate[n - 2])
                                            | static_cast<unsigned int>(instruction.immediate[n - 1]) << 16);
            if (type == TFloat)
                value.value = std::bit_cast<float>(boost::get<unsigned int>(value.value));
        } else {
            const auto found = codeOfOpcode.find(instruction.opcode);
            // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and the run ends explicitly.
            EXPECT_NE(found, codeOfOpcode.end()) << "opcode " << instruction.opcode;
            if (found == codeOfOpcode.end())
                return CookValue();
            // These pointers lead into values and hold only until the push_back at the end of the
            // iteration, which may move the elements.
            std::vector<FuncGraphEvaluator::ValueSlot*> operands;
            for (std::uint16_t index : instruction.operands)
                operands.push_back(index == 0xFFFF ? nullptr : &values.at(index));
            FuncNodeStruct node;
            node.function = functionByCode(found->second);
            node.type = type;
            const FuncGraphEvaluator::OperandRange range(operands.data(), operands.size());
            if (type == TFloat) {
                const auto folded = foldByCode<float>(found->second, node, range);
                EXPECT_TRUE(folded.isConstant);
                value.value = folded.value;
            } else {
                const auto folded = foldByCode<int>(found->second, node, range);
                EXPECT_TRUE(folded.isConstant);
                // Stored as unsigned int again, because that is the alternative that later integer
                // operands are read from.
                value.value = static_cast<unsigned int>(folded.value);
            }
        }
        values.push_back(value);
    }
    return values.empty() ? CookValue() : values.back().value;
}

std::string bitsText(const CookValue& value)
{
    // The text carries the exact bits of a float, so 0.0 and -0.0 differ and equal NaN patterns
    // match, while a failure still shows a readable number.
    std::ostringstream out;
    if (const auto* f = boost::get<float>(&value))
        out << *f << " (0x" << std::hex << std::bit_cast<std::uint32_t>(*f) << ")";
    else if (const auto* i = boost::get<unsigned int>(&value))
        out << static_cast<int>(*i);
    else
        out << "alternative " << value.which();
    return out.str();
}

TEST(FunctionNodeEvaluation, FoldedValueEqualsTheValueOfTheWrittenProgram)
{
    // The fixed seed makes a reported sample number reproducible.
    std::mt19937 random(20261217);
    int compared = 0;
    for (int sample = 0; sample < 400; ++sample) {
        // Every third sample is an integer graph, 134 of the 400.
        const RandomGraph recipe = randomGraph(random, sample % 3 == 0);
        if (recipe.openLeaf < 0)
            continue;
        CookContext context = makeContext();
        FunctionGraph constant;
        build(recipe, false, constant);
        const Compiled folded = compile(context, constant, recipe.type, recipe.type);
        FunctionGraph open;
        build(recipe, true, open);
        const Compiled written = compile(context, open, recipe.type, recipe.type);
        ASSERT_EQ(folded.result, BytecodeWriter::ConstantValue) << "sample " << sample;
        ASSERT_EQ(written.result, BytecodeWriter::DynamicValue) << "sample " << sample;
        // The open leaf gets the constant it had in the folded build, so both sides compute the
        // same expression.
        const CookValue ran = run(decode(written.words), recipe.type, recipe.nodes[recipe.openLeaf].constant);
        EXPECT_EQ(bitsText(ran), bitsText(folded.value)) << "sample " << sample;
        ++compared;
    }
    // Fails if a change to the generator leaves too many graphs without a reachable leaf, since
    // skipped samples test nothing.
    EXPECT_GT(compared, 300);
}

} // namespace
} // namespace Zelk::Cooker::Detail
