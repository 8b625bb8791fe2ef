/*
 * Lets a test build a function graph in memory, node by node, and turn it into bytecode words that
 * can be compared one by one. Nodes are appended in order and addressed by the index that add
 * returns; an append also makes the new node the output, so the last one added counts unless
 * setOutput is called afterwards. connect finds an input by name in the target's function
 * description and links the source by uid and by pointer. compile then runs a writer over the
 * finished graph and gathers what it produced in one record.
 */
#pragma once
// Function graphs built by hand for the tests of cook-time evaluation and bytecode: nodes by
// function code, connections by input identifier, and their compilation into a program.

#include "cooker/CookContext.h"
#include "cooker/functions/FunctionCatalogue.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/structures/Structures.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescParameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

using Slot = BytecodeWriter::ValueSlot;
using Float4 = Data::Vec<float, 4>;
using Int2 = Data::Vec<int, 2>;
using Float2 = Data::Vec<float, 2>;
using enum QLMData::Desc::FunctionsEnum;

// The values are distinct single bits. get compares its type with a whole value, so a mask of
// several bits finds no get node.
constexpr std::uint32_t TBool = 0x4, TInt = 0x10, TInt2 = 0x20, TFloat = 0x100, TFloat2 = 0x200, TFloat4 = 0x800,
                        TString = 0x4000;

inline std::vector<std::uint16_t> wordsOf(const std::string& code)
{
    // Words are stored low byte first: the bytes 0x34 0x12 give 0x1234. Going through unsigned
    // char keeps a byte of 0x80 or more from being sign-extended into the high half.
    std::vector<std::uint16_t> words;
    // Testing i + 1 leaves out a trailing odd byte and also holds for an empty string, where
    // size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < code.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(code[i])
                                                   | (static_cast<unsigned char>(code[i + 1]) << 8)));
    return words;
}

inline CookContext makeContext()
{
    return CookContext(0, QLMDataControl::DataDescAccessor::instance(), {});
}

// A function graph built by hand: the owning parameter (named as a node parameter), nodes by
// function code, connections by input identifier.
class FunctionGraph
{
public:
    // m_parameter is declared before graph, so it exists when the graph takes its raw pointer. The
    // parameter also points at m_desc inside this object, so the object must stay in place and
    // outlive the use of its parameter.
    explicit FunctionGraph(const char* parameterName = "value", unsigned descFlags = 0)
        : m_parameter(new ParamStruct)
        , graph(std::make_shared<FuncGraphStruct>(m_parameter.get()))
    {
        m_desc.identifier = parameterName;
        m_desc.flags = descFlags;
        m_parameter->desc = &m_desc;
        m_parameter->type = DynamicParamValue;
        m_parameter->value = graph;
        // Connections and outputNode hold addresses of elements, so the nodes must not be moved by
        // a reallocation. The reserved room bounds a graph to 64 nodes.
        graph->nodes.reserve(64);
    }

    // Adds a node; returns its index. data is the node's own value.
    std::size_t add(int code, std::uint32_t type, std::optional<ParamValue> data = {}, std::uint32_t dataType = 0)
    {
        FuncNodeStruct node;
        node.function = functionByCode(code);
        node.type = type;
        // The third node has index 2 and uid 102, so a mix-up of index and uid shows in a test.
        node.uid = static_cast<std::uint32_t>(100 + graph->nodes.size());
        node.index = static_cast<std::uint32_t>(graph->nodes.size());
        if (data) {
            node.data = new ParamStruct;
            node.data->value = *data;
            node.data->type = dataType;
        }
        graph->appendNode(std::move(node));
        graph->outputNode = &graph->nodes.back();
        return graph->nodes.size() - 1;
    }
    std::size_t get(const std::string& name, std::uint32_t type)
    {
        static const std::pair<std::uint32_t, int> codes[] = {
            {TBool, FUNCTION_GET_BOOL}, {TInt, FUNCTION_GET_INTEGER1}, {TInt2, FUNCTION_GET_INTEGER2},
            {TFloat, FUNCTION_GET_FLOAT1}, {TFloat2, FUNCTION_GET_FLOAT2}, {TFloat4, FUNCTION_GET_FLOAT4},
            {TString, FUNCTION_GET_STRING}};
        for (const auto& [bit, code] : codes)
            if (bit == type)
                return add(code, type, ParamValue(name), TString);
        // The failure is not fatal: the caller goes on with index 0, which is the first node's.
        ADD_FAILURE() << "no get node of type " << type;
        return 0;
    }
    std::size_t constant(float value) { return add(FUNCTION_CONST_FLOAT1, TFloat, ParamValue(value), TFloat); }
    void connect(std::size_t node, const char* input, std::size_t source)
    {
        FuncNodeStruct& target = graph->nodes[node];
        const char* identifier = nullptr;
        for (const auto& info : target.function->inputs)
            if (info.identifier == input)
                identifier = info.identifier.c_str();
        // A misspelt input ends connect here with the node left unconnected, while the calling
        // test runs on.
        ASSERT_NE(identifier, nullptr) << input;
        FuncConnection connection;
        connection.identifier = identifier;
        connection.sourceUid = graph->nodes[source].uid;
        connection.source = &graph->nodes[source];
        target.inputs.push_back(connection);
        target.sortInputs();
    }
    void setOutput(std::size_t node) { graph->outputNode = &graph->nodes[node]; }
    ParamStruct& parameter() { return *m_parameter; }

private:
    QLMData::Desc::DescParameter m_desc;
    ParamStructPtr m_parameter;

public:
    std::shared_ptr<FuncGraphStruct> graph;
};

struct Compiled
{
    int result = 0;
    std::vector<std::uint16_t> words; // the finished program, count first
    DynamicProgram program;
    ParamValue value;
    std::uint8_t flags = 0;
};

inline Compiled compile(CookContext& context, FunctionGraph& function, std::uint32_t accepted, std::uint32_t requested,
                        bool cookTimeOnly = false, VariableScope* scope = nullptr,
                        const FunctionMap* functions = nullptr)
{
    BytecodeWriter writer(context, functions, scope, nullptr, cookTimeOnly);
    Compiled compiled;
    compiled.result = writer.emitDynamicParameter(*function.graph, accepted, requested);
    // finish must come before the words are read, since it fills the program whose code they are
    // cut from.
    writer.finish(compiled.program);
    compiled.words = wordsOf(compiled.program.code);
    compiled.value = writer.result;
    compiled.flags = writer.flags;
    return compiled;
}

} // namespace Zelk::Cooker::Detail
