// Programs of dynamic values: the byte layout the writer produces, its limits, the opcode
// of every function code, and function graphs compiled through emitDynamicParameter.

#include "tests/cooker/FunctionGraphFixture.h"
#include "cooker/functions/BytecodeOpcodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {
namespace {

// --- Byte layout ----------------------------------------------------------------------

TEST(CookerBytecodeProgram, TimePlusHalfIsEighteenBytes)
{
    CookContext context = makeContext();
    FunctionGraph function;
    const std::size_t time = function.get("$time", TFloat);
    const std::size_t half = function.constant(0.5f);
    const std::size_t add = function.add(FUNCTION_ADD, TFloat);
    function.connect(add, "a", time);
    function.connect(add, "b", half);
    const Compiled compiled = compile(context, function, TFloat, TFloat);
    EXPECT_EQ(compiled.result, BytecodeWriter::DynamicValue);
    EXPECT_EQ(compiled.program.code.size(), 18u);
    EXPECT_EQ(compiled.words, (std::vector<std::uint16_t>{3, 0x0501, 0, 0x0900, 0x0000, 0x3F00, 0x0912, 0, 1}));
    EXPECT_EQ(std::vector<std::uint32_t>(compiled.program.inputs.begin(), compiled.program.inputs.end()),
              std::vector<std::uint32_t>{0x80000000u});
}

TEST(CookerBytecodeProgram, ImmediatesAlignAndOperandsReferToEarlierInstructions)
{
    CookContext context = makeContext();
    BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
    emitConstant(writer, 1.0f); // header at word 1, value at word 2 (aligned)
    emitConstant(writer, 2.0f); // header at word 4: the value needs one padding word
    Slot constant;
    constant.isConstant = 1;
    constant.expectedType = TFloat;
    constant.value = 0.25f;
    Slot previous;
    previous.instruction = 1;
    // A constant operand is written before its user, again for each use; null is 0xFFFF.
    writer.emitInstruction(OpLerp, TFloat, {&previous, nullptr, &constant});
    writer.emitInstruction(OpAdd, TFloat, {&constant, &previous});
    DynamicProgram program;
    writer.finish(program);
    EXPECT_EQ(wordsOf(program.code),
              (std::vector<std::uint16_t>{6,                                  //
                                          0x0900, 0x0000, 0x3F80,             // 1.0
                                          0x0D00, 0x0000, 0x0000, 0x4000,     // 2.0, padded
                                          0x0D00, 0x0000, 0x0000, 0x3E80,     // 0.25 for the lerp
                                          0x0D2F, 0x0001, 0xFFFF, 0x0002,     // lerp(1, none, 2)
                                          0x0D00, 0x0000, 0x0000, 0x3E80,     // 0.25 again, padded
                                          0x0912, 0x0004, 0x0001}));          // add(4, 1)
}

TEST(CookerBytecodeProgram, FinishBeginFromAndFixedSequences)
{
    CookContext context = makeContext();
    DynamicProgram program;
    program.code = "keep";
    {
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
        writer.addDependency(9);
        writer.raiseFormatVersion(4);
        writer.finish(program); // nothing written: the code stays, the rest is taken
    }
    EXPECT_EQ(program.code, "keep");
    EXPECT_EQ(program.formatVersion, 4u);
    ASSERT_EQ(program.inputs.size(), 1u);

    program = DynamicProgram{};
    {
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
        for (int i = 0; i < 5; ++i)
            emitConstant(writer, i);
        writer.finish(program);
    }
    BytecodeWriter continued(context, nullptr, nullptr, nullptr, false);
    continued.beginFrom(program);
    EXPECT_EQ(continued.inheritedLast, 4);
    EXPECT_EQ(emitConstant(continued, 7), 5);

    // Global stores take the last instruction as operand and the index as immediate; the
    // aspect scale is the fixed seven-instruction sequence.
    BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
    emitConstant(writer, true);
    writer.emitOpcode6(12, TBool);
    writer.emitAspectScale(true);
    DynamicProgram fixed;
    writer.finish(fixed);
    const std::vector<std::uint16_t> words = wordsOf(fixed.code);
    const std::vector<std::uint16_t> expected{
        9,      0x0440, 0xFFFF,         // true
        0x0846, 0x0000, 12,             // store global 12 (value of 0)
        0x0541, 3,                      // read "$sizelog2"
        0x0950, 0x0002, 1,              // swizzle (y, x)
        0x0953, 0x0003, 0x0002,         // subtract
        0x1540, 0x0000, 0, 0, 0, 0,     // constant (0, 0), padded
        0x0970, 0x0004, 0x0005,         // min
        0x0952, 0x0006, 0x0006,         // doubled
        0x056B, 0x0007};                // power of two
    EXPECT_EQ(words, expected);
}

TEST(CookerBytecodeProgram, ProgramsBeyondTheFormatAreRefused)
{
    CookContext context = makeContext();
    BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
    for (std::uint32_t i = 0; i < BytecodeWriter::MaxInstructions; ++i)
        writer.emitInstruction(OpReadBuiltin, TFloat, {}, wordImmediate(0));
    EXPECT_FALSE(writer.overflowed());
    EXPECT_EQ(writer.emitInstruction(OpReadBuiltin, TFloat, {}, wordImmediate(0)), BytecodeWriter::NoInstruction);
    EXPECT_TRUE(writer.overflowed());
    DynamicProgram program;
    program.code = "old";
    writer.finish(program);
    EXPECT_EQ(program.code, "old");

    BytecodeWriter wide(context, nullptr, nullptr, nullptr, false);
    std::vector<Slot*> operands(64, nullptr);
    wide.emitInstruction(OpAdd, TFloat, operands.data(), operands.data() + 63, ImmediateValue{});
    EXPECT_FALSE(wide.overflowed());
    wide.emitInstruction(OpAdd, TFloat, operands.data(), operands.data() + 64, ImmediateValue{});
    EXPECT_TRUE(wide.overflowed());
}

// --- Opcodes ----------------------------------------------------------------------------

TEST(CookerBytecodeProgram, OpcodeOfEveryFunctionCode)
{
    // Function codes 0 to 86 in order; -1: the node writes no instruction of its own.
    const int expected[87] = {12, 9,  -1, 11, 7,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, 13, 13, 13, 16, 16, 16, 16, 13, 13, 13,
                              16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 17, 18, 19, 20, 20, 21, 23,
                              22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                              41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, -1};
    for (int code = 0; code < 87; ++code)
        EXPECT_EQ(opcodeOfFunction(code), expected[code]) << "function code " << code;
    EXPECT_EQ(opcodeOfFunction(87), -1);

    struct ShapeRow
    {
        int opcode;
        int operands;
        ImmediateShape immediate;
    };
    const ShapeRow shapes[] = {
        {0, 0, ImmediateShape::Constant}, {1, 0, ImmediateShape::Word},    {2, 0, ImmediateShape::Dword},
        {3, 0, ImmediateShape::Word},     {4, 0, ImmediateShape::Word},    {5, 0, ImmediateShape::Word},
        {6, 1, ImmediateShape::Word},     {7, 1, ImmediateShape::Word},    {8, 1, ImmediateShape::Word},
        {11, 3, ImmediateShape::Dword},   {16, 1, ImmediateShape::Word},   {51, 1, ImmediateShape::Sampler},
        {52, 1, ImmediateShape::Sampler}, {18, -1, ImmediateShape::None},  {54, -1, ImmediateShape::None}};
    for (const ShapeRow& row : shapes) {
        const OpcodeShape shape = shapeOfOpcode(row.opcode);
        EXPECT_EQ(shape.operands, row.operands) << "opcode " << row.opcode;
        EXPECT_EQ(shape.immediate, row.immediate) << "opcode " << row.opcode;
    }
    const int swizzle[] = {3, 2, 1, 0};
    EXPECT_EQ(swizzleSelector(swizzle, 4), 27);
    EXPECT_EQ(identitySwizzle(3), 36);
}

// Non-constant inputs ("$time" and friends) through each kind of node: the header words,
// operands and immediates of the node's instruction, and the level the program needs.
TEST(CookerBytecodeProgram, NodesWriteTheirOpcodesOperandsAndImmediates)
{
    CookContext context = makeContext();
    struct Row
    {
        const char* what;
        int code;
        std::uint32_t type;
        std::optional<ParamValue> data;
        std::uint32_t dataType;
        const char* paramName;
        std::vector<std::uint16_t> tail; // the node's own instruction
        std::uint32_t level;
    };
    const Row rows[] = {
        {"swizzle2 (2, 0)", FUNCTION_SWIZZLE2, TFloat2, ParamValue(Int2{{2, 0}}), TInt2, "value",
         {0x0950, 0x0000, 2}, 0},
        {"swizzle2 without data", FUNCTION_SWIZZLE2, TFloat2, std::nullopt, 0, "value", {0x0950, 0x0000, 4}, 0},
        {"log2", FUNCTION_LOG2, TFloat2, std::nullopt, 0, "value", {0x0575, 0x0000}, 5},
        {"pow", FUNCTION_POW, TFloat2, std::nullopt, 0, "value", {0x0976, 0x0000, 0xFFFF}, 9},
        {"mulscalar", FUNCTION_MULSCALAR, TFloat2, std::nullopt, 0, "value", {0x0954, 0x0000, 0xFFFF}, 0},
        {"samplecol (1, 0)", FUNCTION_SAMPLECOL, TFloat4, ParamValue(Int2{{1, 0}}), TInt2, "perpixel",
         {0x09F4, 0x0000, 1}, 3},
        {"samplecol (1, 2)", FUNCTION_SAMPLECOL, TFloat4, ParamValue(Int2{{1, 2}}), TInt2, "perpixel",
         {0x0DF4, 0x0000, 1, 2}, 9},
    };
    for (const Row& row : rows) {
        FunctionGraph function(row.paramName);
        const std::size_t size = function.get("$pos", TFloat2);
        const std::size_t node = function.add(row.code, row.type, row.data, row.dataType);
        function.connect(node, function.graph->nodes[node].function->inputs[0].identifier.c_str(), size);
        const Compiled compiled = compile(context, function, row.type, row.type);
        ASSERT_EQ(compiled.result, BytecodeWriter::DynamicValue) << row.what;
        ASSERT_GE(compiled.words.size(), 3 + row.tail.size()) << row.what;
        EXPECT_EQ(std::vector<std::uint16_t>(compiled.words.begin() + 3, compiled.words.end()), row.tail) << row.what;
        EXPECT_EQ(compiled.program.formatVersion, row.level) << row.what;
    }
}

// --- Control flow, variables and instances -----------------------------------------------

TEST(CookerBytecodeProgram, IfElseFoldsOrSelects)
{
    CookContext context = makeContext();
    for (const bool dynamicCondition : {false, true}) {
        FunctionGraph function;
        const std::size_t time = function.get("$time", TFloat);
        std::size_t condition = function.add(FUNCTION_CONST_BOOL, TBool, ParamValue(1u), TBool);
        if (dynamicCondition) {
            const std::size_t threshold = function.constant(0.5f);
            condition = function.add(FUNCTION_GT, TBool);
            function.connect(condition, "a", time);
            function.connect(condition, "b", threshold);
        }
        const std::size_t ifPath = function.constant(2.0f);
        const std::size_t choice = function.add(FUNCTION_IFELSE, TFloat);
        function.connect(choice, "condition", condition);
        function.connect(choice, "ifpath", ifPath);
        function.connect(choice, "elsepath", time);
        const Compiled compiled = compile(context, function, TFloat, TFloat);
        if (!dynamicCondition) {
            // Only "ifpath" is evaluated: no read of "$time", a constant result.
            EXPECT_EQ(compiled.result, BytecodeWriter::ConstantValue);
            EXPECT_EQ(boost::get<float>(compiled.value), 2.0f);
            EXPECT_TRUE(compiled.program.inputs.empty());
            continue;
        }
        EXPECT_EQ(compiled.result, BytecodeWriter::DynamicValue);
        EXPECT_EQ(compiled.words, (std::vector<std::uint16_t>{5, 0x0501, 0,             // $time
                                                              0x0900, 0, 0x3F00,         // 0.5
                                                              0x085F, 0, 1,              // $time > 0.5
                                                              0x0900, 0, 0x4000,         // 2.0
                                                              0x0D09, 2, 3, 0}));        // select
    }
    EXPECT_TRUE(context.errors.errors().empty());
}

TEST(CookerBytecodeProgram, WhileLoopsAreCheckedAndBounded)
{
    struct Row
    {
        const char* what;
        std::optional<int> bound;
        bool cond;
        const char* message; // start of the one diagnostic; null: a program
        std::uint32_t immediate;
    };
    const Row rows[] = {
        {"bound -1 without condition", -1, false, "A While Loop node cannot have both its condition branch unconnected "
                                                  "and its max. iteration count disabled", 0},
        {"bound 10", 10, false, nullptr, 10},
        {"bound clamped", 20000000, true, nullptr, 16777216},
        {"no bound", std::nullopt, true, "A While Loop node has no maximum iteration count", 0},
    };
    for (const Row& row : rows) {
        CookContext context = makeContext();
        FunctionGraph function;
        const std::size_t init = function.get("$time", TFloat);
        const std::size_t loop = function.get("$time", TFloat);
        const std::size_t cond = function.get("$flag", TBool);
        const std::size_t node = function.add(FUNCTION_WHILE, TFloat,
                                              row.bound ? std::optional<ParamValue>(static_cast<unsigned>(*row.bound))
                                                        : std::nullopt,
                                              TInt);
        function.connect(node, "init", init);
        function.connect(node, "loop", loop);
        if (row.cond)
            function.connect(node, "cond", cond);
        const Compiled compiled = compile(context, function, TFloat, TFloat);
        if (row.message) {
            EXPECT_EQ(compiled.result, BytecodeWriter::NoValue) << row.what;
            ASSERT_FALSE(context.errors.errors().empty()) << row.what;
            EXPECT_TRUE(context.errors.errors().back().message.startsWith(QString::fromUtf8(row.message)))
                << row.what << ": " << context.errors.errors().back().message.toStdString();
            continue;
        }
        ASSERT_EQ(compiled.result, BytecodeWriter::DynamicValue) << row.what;
        // The loop instruction: opcode 11, three operands, padding as needed, the bound.
        const std::size_t size = compiled.words.size();
        EXPECT_EQ(compiled.words[size - 2] | (compiled.words[size - 1] << 16), row.immediate) << row.what;
        std::size_t last = 1;
        for (std::size_t at = 1; at < size; at += 1 + (compiled.words[at] >> 10))
            last = at;
        EXPECT_EQ(compiled.words[last] & 0x3F, 11) << row.what;
    }
}

TEST(CookerBytecodeProgram, NodeFailuresAndDiagnostics)
{
    struct Row
    {
        const char* what;
        int code;
        std::uint32_t type;
        std::optional<ParamValue> data;
        const char* message; // null: fails without a message
    };
    const Row rows[] = {
        {"unconnected dot", FUNCTION_PASSTHROUGH, TFloat, std::nullopt, "Unconnected Dot node:"},
        {"sequence without inputs", FUNCTION_SEQUENCE, TFloat, std::nullopt, nullptr},
        {"if", FUNCTION_IF, 0x10000, std::nullopt, nullptr},
        {"unknown function", FUNCTION_INSTANCE, TFloat, ParamValue(std::string("pkg:///nowhere")),
         "Unknown or invalid function:\u2028   Url: pkg:///nowhere"},
        {"empty set", FUNCTION_SET, TFloat, std::nullopt, "Empty variable:"},
        {"time as integer", FUNCTION_GET_INTEGER1, TInt, ParamValue(std::string("$time")),
         "Static variable type mismatch:"},
        {"missing input", FUNCTION_GET_FLOAT1, TFloat, ParamValue(std::string("nowhere")), "Input or variable not found:"},
    };
    for (const Row& row : rows) {
        CookContext context = makeContext();
        FunctionGraph function;
        function.add(row.code, row.type, row.data, row.data ? TString : 0);
        const Compiled compiled = compile(context, function, row.type, row.type);
        EXPECT_EQ(compiled.result, BytecodeWriter::NoValue) << row.what;
        if (!row.message) {
            EXPECT_TRUE(context.errors.errors().empty()) << row.what;
            continue;
        }
        ASSERT_EQ(context.errors.errors().size(), 1u) << row.what;
        EXPECT_TRUE(context.errors.errors().front().message.startsWith(QString::fromUtf8(row.message)))
            << row.what << ": " << context.errors.errors().front().message.toStdString();
    }
}

TEST(CookerBytecodeProgram, SetAndGetShareOneLocalVariable)
{
    CookContext context = makeContext();
    VariableScope scope;
    FunctionGraph setter;
    const std::size_t time = setter.get("$time", TFloat);
    const std::size_t set = setter.add(FUNCTION_SET, TFloat, ParamValue(std::string("speed")), TString);
    setter.connect(set, "value", time);
    EXPECT_EQ(compile(context, setter, TFloat, TFloat, false, &scope).words,
              (std::vector<std::uint16_t>{2, 0x0501, 0, 0x0907, 0, 0}));

    FunctionGraph getter;
    getter.get("speed", TFloat);
    EXPECT_EQ(compile(context, getter, TFloat, TFloat, false, &scope).words, (std::vector<std::uint16_t>{1, 0x0504, 0}));

    // A constant stored at cook time is read back at cook time.
    FunctionGraph constantSetter;
    const std::size_t value = constantSetter.constant(3.0f);
    const std::size_t store = constantSetter.add(FUNCTION_SET, TFloat, ParamValue(std::string("fixed")), TString);
    constantSetter.connect(store, "value", value);
    EXPECT_EQ(compile(context, constantSetter, TFloat, TFloat, true, &scope).result, BytecodeWriter::ConstantValue);
    FunctionGraph constantGetter;
    constantGetter.get("fixed", TFloat);
    const Compiled read = compile(context, constantGetter, TFloat, TFloat, true, &scope);
    EXPECT_EQ(read.result, BytecodeWriter::ConstantValue);
    EXPECT_EQ(boost::get<float>(read.value), 3.0f);
    EXPECT_TRUE(context.errors.errors().empty());
}

TEST(CookerBytecodeProgram, GetNodesReadGraphInputs)
{
    GraphStruct graph(nullptr);
    graph.url = QStringLiteral("pkg:///g");
    CompNodeStructPtr node(new CompNodeStruct(nullptr));
    node->uid = 42;
    node->graph = &graph;
    const auto addInput = [&](const char* identifier, std::uint32_t uid, std::uint32_t type, std::uint32_t kind,
                              std::optional<float> value) {
        ParamInputStructPtr input(new ParamInputStruct);
        input->identifier = identifier;
        input->uid = uid;
        input->type = type;
        input->engineType = kind;
        if (value) {
            input->defaultValue = new ParamStruct;
            input->defaultValue->value = *value;
        }
        graph.inputs[uid] = input;
    };
    addInput("amount", 500, 0x100, 0, 0.25f);
    addInput("count", 501, 0x10, 4, std::nullopt);
    struct Row
    {
        const char* name;
        bool cookTimeOnly;
        int result;
        std::vector<std::uint16_t> words;
        const char* message;
    };
    const Row rows[] = {
        {"amount", false, BytecodeWriter::DynamicValue, {1, 0x0902, 500, 0}, nullptr},
        {"amount", true, BytecodeWriter::ConstantValue, {}, nullptr},
        {"count",
         false,
         BytecodeWriter::NoValue,
         {},
         "Variable type mismatch: the input is of type Integer, the function node reads Float:\u2028      Variable "
         "Name: count\u2028      Of Type: Integer"},
        {"missing",
         false,
         BytecodeWriter::NoValue,
         {},
         "Node 42 of graph pkg:///g, parameter \"value\": function node 100 reads 'missing', which is no input or "
         "variable:\u2028      VariableName: missing"},
    };
    for (const Row& row : rows) {
        CookContext context = makeContext();
        FunctionGraph function;
        function.parameter().owner = node.get();
        function.get(row.name, TFloat);
        const Compiled compiled = compile(context, function, TFloat, TFloat, row.cookTimeOnly);
        EXPECT_EQ(compiled.result, row.result) << row.name;
        EXPECT_EQ(compiled.words, row.words) << row.name;
        if (row.result == BytecodeWriter::DynamicValue) {
            EXPECT_EQ(std::vector<std::uint32_t>(compiled.program.inputs.begin(), compiled.program.inputs.end()),
                      std::vector<std::uint32_t>{500});
        }
        if (row.result == BytecodeWriter::ConstantValue) {
            EXPECT_EQ(boost::get<float>(compiled.value), 0.25f);
        }
        if (!row.message) {
            EXPECT_TRUE(context.errors.errors().empty()) << row.name;
            continue;
        }
        ASSERT_EQ(context.errors.errors().size(), 1u) << row.name;
        const QString& message = context.errors.errors().front().message;
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.message))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("In Graph: pkg:///g\u2028      Node ID: 100"))) << message.toStdString();
    }
}

// An instance node evaluates the function's graph in a table of its own; the function's
// input reads the instance node's connection in the caller's table.
TEST(CookerBytecodeProgram, FunctionInstancesReadTheirCallersInputs)
{
    auto twice = std::make_shared<FunctionStruct>();
    twice->url = QStringLiteral("pkg:///twice");
    twice->type = TFloat;
    twice->inputIdentifiers = {"x"};
    FunctionGraph body;
    const std::size_t x = body.get("x", TFloat);
    const std::size_t sum = body.add(FUNCTION_ADD, TFloat);
    body.connect(sum, "a", x);
    body.connect(sum, "b", x);
    twice->graph = body.graph;
    const FunctionMap functions{{twice->url, twice}};

    for (const bool connected : {true, false}) {
        CookContext context = makeContext();
        FunctionGraph function;
        const std::size_t time = function.get("$time", TFloat);
        const std::size_t call = function.add(FUNCTION_INSTANCE, TFloat, ParamValue(std::string("pkg:///twice")), TString);
        if (connected) {
            FuncConnection input;
            input.identifier = twice->inputIdentifiers[0].c_str();
            input.source = &function.graph->nodes[time];
            function.graph->nodes[call].inputs.push_back(input);
        }
        const Compiled compiled = compile(context, function, TFloat, TFloat, false, nullptr, &functions);
        if (connected) {
            EXPECT_EQ(compiled.result, BytecodeWriter::DynamicValue);
            EXPECT_EQ(compiled.words, (std::vector<std::uint16_t>{2, 0x0501, 0, 0x0912, 0, 0}));
            EXPECT_TRUE(context.errors.errors().empty());
            continue;
        }
        // Unconnected, the input is reported (once per user of the failed get node) and the
        // add folds its defaults.
        ASSERT_EQ(context.errors.errors().size(), 2u);
        EXPECT_TRUE(context.errors.errors().front().message.startsWith(
            QStringLiteral("Input or variable not found (unconnected instance input):\u2028      VariableName: x")));
        EXPECT_EQ(compiled.result, BytecodeWriter::ConstantValue);
        EXPECT_EQ(boost::get<float>(compiled.value), 0.0f);
    }
}

// "$size" and "$sizelog2" in "outputsize": the size it is relative to, a continued program's
// result, or nothing to inherit from.
TEST(CookerBytecodeProgram, SizeVariablesOfOutputSize)
{
    CookContext context = makeContext();
    FunctionGraph size("outputsize");
    size.get("$size", TFloat2);
    {
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, true);
        writer.currentValue = Int2{{9, 10}};
        writer.flags = static_cast<std::uint8_t>(writer.flags | BytecodeWriter::HasCurrentValue);
        ASSERT_EQ(writer.emitDynamicParameter(*size.graph, TFloat2, TFloat2), BytecodeWriter::ConstantValue);
        EXPECT_EQ(boost::get<Float2>(writer.result), (Float2{{512.0f, 1024.0f}}));
    }
    {
        DynamicProgram inherited;
        BytecodeWriter first(context, nullptr, nullptr, nullptr, false);
        first.emitReadInput(7, TInt2);
        first.finish(inherited);
        FunctionGraph log2("outputsize");
        log2.get("$sizelog2", TFloat2);
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
        writer.beginFrom(inherited);
        ASSERT_EQ(writer.emitDynamicParameter(*log2.graph, TFloat2, TFloat2), BytecodeWriter::DynamicValue);
        DynamicProgram program;
        writer.finish(program);
        // The continued read, then its conversion to Float2.
        EXPECT_EQ(wordsOf(program.code), (std::vector<std::uint16_t>{2, 0x0A42, 7, 0, 0x0551, 0}));
    }
    EXPECT_TRUE(context.errors.errors().empty());
    EXPECT_EQ(compile(context, size, TFloat2, TFloat2).result, BytecodeWriter::NoValue);
    ASSERT_EQ(context.errors.errors().size(), 1u);
    EXPECT_TRUE(context.errors.errors().front().message.startsWith(QStringLiteral("No inheritance (absolute):")));
}

// --- Conversions and results of emitDynamicParameter ------------------------------------

TEST(CookerBytecodeProgram, FloatAndFloat4ConvertByTheAlphaFlag)
{
    constexpr unsigned alphaFlag = 0x800000;
    CookContext context = makeContext();
    for (const bool alpha : {false, true}) {
        FunctionGraph colour("opacity", alpha ? alphaFlag : 0);
        colour.add(FUNCTION_CONST_FLOAT4, TFloat4, ParamValue(Float4{{0.25f, 0.5f, 0.75f, 0.8f}}), TFloat4);
        const Compiled grey = compile(context, colour, 0x900, TFloat);
        EXPECT_EQ(grey.result, BytecodeWriter::ConstantValue);
        EXPECT_EQ(boost::get<float>(grey.value), alpha ? 0.8f : 0.5f);

        FunctionGraph half("opacity", alpha ? alphaFlag : 0);
        half.constant(0.5f);
        const Compiled widened = compile(context, half, 0x900, TFloat4);
        EXPECT_EQ(boost::get<Float4>(widened.value),
                  (alpha ? Float4{{1.0f, 1.0f, 1.0f, 0.5f}} : Float4{{0.5f, 0.5f, 0.5f, 1.0f}}));

        FunctionGraph time("opacity", alpha ? alphaFlag : 0);
        time.get("$time", TFloat);
        EXPECT_EQ(compile(context, time, 0x900, TFloat4).words,
                  (alpha ? std::vector<std::uint16_t>{3, 0x0501, 0, 0x0900, 0, 0x3F80, 0x11CF, 1, 1, 1, 0}
                         : std::vector<std::uint16_t>{3, 0x0501, 0, 0x0900, 0, 0x3F80, 0x11CF, 0, 0, 0, 1}));

    }
    EXPECT_TRUE(context.errors.errors().empty());
}

TEST(CookerBytecodeProgram, ResultsOfDynamicParameters)
{
    CookContext context = makeContext();
    FunctionGraph empty;
    EXPECT_EQ(compile(context, empty, TFloat, TFloat).result, BytecodeWriter::NoValue);
    EXPECT_TRUE(context.errors.errors().empty());

    FunctionGraph mismatch;
    mismatch.constant(1.0f);
    EXPECT_EQ(compile(context, mismatch, TInt, TInt).result, BytecodeWriter::NoValue);
    ASSERT_EQ(context.errors.errors().size(), 1u);
    EXPECT_EQ(context.errors.errors().front().message,
              QStringLiteral("Root node type mismatch:\u2028      While Evaluating Parameter: value\u2028      In Graph: \u2028"
                             "      Node ID: N/A"));
    EXPECT_EQ(context.errors.errors().front().level, Errors::ErrorLevel);

    FunctionGraph text;
    text.add(FUNCTION_CONST_STRING, TString, ParamValue(std::string("label")), TString);
    const Compiled folded = compile(context, text, TString, TString);
    EXPECT_EQ(folded.result, BytecodeWriter::ConstantValue);
    EXPECT_EQ(boost::get<std::string>(folded.value), "label");
    EXPECT_TRUE(folded.program.code.empty());

    // A value only the engine knows does not fold in cook-time-only mode, although the failed
    // read would leave its user with the default operands (0 + 0).
    FunctionGraph timed;
    const std::size_t time = timed.get("$time", TFloat);
    const std::size_t sum = timed.add(FUNCTION_ADD, TFloat);
    timed.connect(sum, "a", time);
    timed.connect(sum, "b", time);
    EXPECT_EQ(compile(context, timed, TFloat, TFloat, true).result, BytecodeWriter::NoValue);

    // In cook-time-only mode a random value folds to 0; otherwise it is drawn by the engine.
    FunctionGraph random;
    const std::size_t bound = random.constant(4.0f);
    const std::size_t draw = random.add(FUNCTION_RAND, TFloat);
    random.connect(draw, "a", bound);
    EXPECT_EQ(boost::get<float>(compile(context, random, TFloat, TFloat, true).value), 0.0f);
    const Compiled drawn = compile(context, random, TFloat, TFloat);
    EXPECT_EQ(drawn.result, BytecodeWriter::DynamicValue);
    EXPECT_EQ(drawn.program.flags & DynamicProgram::ReadsRandomSeed, DynamicProgram::ReadsRandomSeed);
}

// A chain of shared constant nodes folds in linear time: every node feeds the next twice.
TEST(CookerBytecodeProgram, SharedConstantsFoldOnce)
{
    CookContext context = makeContext();
    FunctionGraph function;
    std::size_t previous = function.constant(1.0f);
    for (int i = 0; i < 60; ++i) {
        const std::size_t add = function.add(FUNCTION_ADD, TFloat);
        function.connect(add, "a", previous);
        function.connect(add, "b", previous);
        previous = add;
    }
    const Compiled compiled = compile(context, function, TFloat, TFloat);
    ASSERT_EQ(compiled.result, BytecodeWriter::ConstantValue);
    EXPECT_EQ(boost::get<float>(compiled.value), 1152921504606846976.0f); // 2^60
}

} // namespace
} // namespace Zelk::Cooker::Detail
