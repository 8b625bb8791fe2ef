// Records of the filters driven by a function graph (pixel and value processors) and of the
// distance filter.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/VariableScope.h"
#include "package/nodes/DataDescAccessor.h"

#include <cstdlib>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Builds the records of two function-driven filters and the distance filter. Each writer raises
// the version, fills the size context, writes its parameters into the parameter part and its input
// indices into the static part; the header step joins the parts later, so the order in which the
// two are filled does not show in the record. Both processors also set the flag that makes the
// header store the random seed. A value processor without a function first gets one that hands on
// its linked input.
constexpr unsigned ProcessorProgramOnly = 4; // never inline: the function is always a program
constexpr unsigned ProcessorUsual = 7;
// The usual flags without the lowest bit; used for the distance mode, whose value comes back
// through a pointer.
constexpr unsigned ProcessorToVariable = 6;
// Marks a gap in the numbered list: inputs numbered 0 and 2 give three entries, the middle one
// being this.
constexpr uint32_t UnfilledInput = 0xFFFFFFFF;

// Image inputs numbered by the decimal after the first ':' of their identifier (0 without one).
std::vector<uint32_t> numberedImageInputs(const CompNodeStruct& node)
{
    std::vector<uint32_t> list;
    for (const Connection& connection : node.inputs) {
        const CompNodeStruct* source = connection.source;
        // Unlinked inputs and links to value nodes take no place in the list.
        if (!source || (source->type & 3) == 0)
            continue;
        const char* colon = connection.identifier ? std::strchr(connection.identifier, ':') : nullptr;
        // strtoul stops at the first character that is not a digit: "input:3" gives 3, while
        // "input:" and "input" give 0.
        const unsigned long number = colon ? std::strtoul(colon + 1, nullptr, 10) : 0;
        // The count field has 16 bits; a number beyond it could only make a huge list.
        if (number > 0xFFFF)
            continue;
        // Grows the list up to this number and marks the places in between as unfilled, whatever
        // order the connections come in.
        if (number >= list.size())
            list.resize(number + 1, UnfilledInput);
        // When two connections have the same number, the later one wins.
        list[number] = source->orderIndex;
    }
    return list;
}

// The getter function of a value type; null for types without one.
const char* valueGetterName(uint32_t type)
{
    // Image types 1 and 2 have no getter, so giveInputFunction refuses a node of such a type.
    switch (type) {
    case 4:
        return "get_bool";
    case 16:
        return "get_integer1";
    case 32:
        return "get_integer2";
    case 64:
        return "get_integer3";
    case 128:
        return "get_integer4";
    case 256:
        return "get_float1";
    case 512:
        return "get_float2";
    case 1024:
        return "get_float3";
    case 2048:
        return "get_float4";
    case 0x4000:
        return "get_string";
    default:
        return nullptr;
    }
}

void writeProcessorStatic(NodeRecordContext& record, const std::vector<uint32_t>& inputs, uint32_t components)
{
    // Input count in bits 0-15, components in bits 16-18: two inputs and three components give
    // 0x30002. The indices follow, with gaps included, so the count is the length of the list and
    // not the number of links.
    record.staticPart.writeUInt32(uint32_t(inputs.size() & 0xFFFF) | (components & 7) << 16);
    for (const uint32_t index : inputs)
        record.staticPart.writeUInt32(index);
}

} // namespace

// The function of a value passthrough: one getter of the node's type reading "#input".
bool RecordWriter::giveInputFunction(CompNodeStruct& node)
{
    // All conditions are tested before the node is changed, so a false leaves it as it was.
    const char* getter = valueGetterName(node.type);
    if (!getter || !node.findInputConnection("#input") || !m_context.dataDescriptions)
        return false;
    const auto description = m_context.dataDescriptions->getFunctions().getFunctionByIdentifier(getter);
    if (!description)
        return false;
    // Declares "#input" with the node's own type; emplace keeps an entry that is already there.
    node.inputValues.emplace("#input", InputValueEntry{node.type, 0});
    ParamStructPtr parameter(new ParamStruct);
    parameter->owner = &node;
    parameter->desc = node.findParameterDesc("function");
    // Marked dynamic, because its value is a function graph and not a constant.
    parameter->type = DynamicParamValue;
    auto graph = std::make_shared<FuncGraphStruct>(parameter.get());
    FuncNodeStruct getterNode;
    getterNode.uid = 0xBEEFBEEF;
    getterNode.function = description.get();
    getterNode.type = node.type;
    // The getter's argument is a string constant (type 0x4000) that holds the name of the input to
    // read.
    getterNode.data = new ParamStruct;
    getterNode.data->type = 0x4000;
    getterNode.data->value = std::string("#input");
    // The address is taken from the node inside the graph; the local one has been moved from and
    // ends with this function.
    graph->outputNode = &graph->appendNode(std::move(getterNode));
    parameter->value = graph;
    // Assigned rather than inserted, so that a null entry under this name is replaced too.
    node.parameters["function"] = parameter;
    return true;
}

bool RecordWriter::writePixelProcessor(CompNodeStruct& node, NodeRecordContext& record)
{
    raiseVersion(4);
    // Set before the header is written, which stores the seed only for nodes with this flag.
    node.setFlag(CompNodeStruct::ReadsRandomSeed);
    fillNodeSizeContext(node, record, 40);
    // The per-pixel function sees none of the node's earlier variables.
    VariableScope previous = std::move(node.variables);
    // The old scope stays reachable as the parent, but marked as isolating. It is a local
    // variable, so the node must not keep this pointer after the function returns.
    node.variables = VariableScope{};
    node.variables.parent = &previous;
    node.variables.isolating = true;
    // Type 2 is grey and writes a single channel value; other nodes write a colour.
    if (node.type == 2)
        m_parameters.writeGrayscaleParameter(node, node, ProcessorProgramOnly, "perpixel", record.parameterPart);
    else
        m_parameters.writeColorParameter(node, node, ProcessorProgramOnly, "perpixel", record.parameterPart);
    // Drops the temporary scope along with its pointer to the local one. The node goes on with an
    // empty scope under its original parent.
    node.variables = VariableScope{};
    node.variables.parent = previous.parent;
    // The component count is 0, since the result is an image and not a value.
    writeProcessorStatic(record, numberedImageInputs(node), 0);
    return true;
}

bool RecordWriter::writeValueProcessor(CompNodeStruct& node, NodeRecordContext& record)
{
    // Value passthroughs and the converters the passes insert carry no function of their own:
    // written with the default they would hand on 0 instead of their "#input".
    const auto function = node.parameters.find("function");
    // A null "function" counts as missing. The generated getter is tried first, and the node fails
    // only when that is not possible either.
    if ((function == node.parameters.end() || !function->second) && !giveInputFunction(node))
        return fail(node, tr("a value processor needs its \"function\" parameter or, as a value passthrough, a "
                             "linked \"#input\" of a value type"));
    // Version 6 is the one that counts here; the request for 4 after it cannot lower it.
    raiseVersion(6);
    raiseVersion(4);
    node.setFlag(CompNodeStruct::ReadsRandomSeed);
    fillNodeSizeContext(node, record, 40);
    // Flag 8 is added for nodes that have a slot index, giving 12 instead of 4.
    const unsigned flags = node.slotIndex == -1 ? ProcessorProgramOnly : ProcessorProgramOnly | 8;
    BinaryStream& params = record.parameterPart;
    uint32_t components = 1;
    int written = 0;
    // The node's type picks the value type the function must give, and the component count goes
    // with it. Booleans and integers keep the 1 set above, as does the default, which writes a
    // single float.
    switch (node.type) {
    case 4:
        written = m_parameters.writeParameter<bool>(node, node, flags, "function", params);
        break;
    case 16:
        written = m_parameters.writeParameter<int>(node, node, flags, "function", params);
        break;
    case 32:
        written = m_parameters.writeParameter<Data::Vec<int, 2>>(node, node, flags, "function", params);
        components = 2;
        break;
    case 64:
        written = m_parameters.writeParameter<Data::Vec<int, 3>>(node, node, flags, "function", params);
        components = 3;
        break;
    case 128:
        written = m_parameters.writeParameter<Data::Vec<int, 4>>(node, node, flags, "function", params);
        components = 4;
        break;
    case 512:
        written = m_parameters.writeParameter<Data::Vec<float, 2>>(node, node, flags, "function", params);
        components = 2;
        break;
    case 1024:
        written = m_parameters.writeParameter<Data::Vec<float, 3>>(node, node, flags, "function", params);
        components = 3;
        break;
    case 2048:
        written = m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, flags, "function", params);
        components = 4;
        break;
    default:
        written = m_parameters.writeParameter<float>(node, node, flags, "function", params);
        break;
    }
    // A function that gives no program would leave the engine without the value.
    if (written == ParameterEvaluator::NoValue)
        return fail(node, tr("its function gives no value"));
    // Comes after the switch because the component count is known only then.
    writeProcessorStatic(record, numberedImageInputs(node), components);
    return true;
}

bool RecordWriter::writeDistance(CompNodeStruct& node, NodeRecordContext& record)
{
    raiseVersion(4);
    fillNodeSizeContext(node, record, 42);
    // An optional input: null is allowed here, while "mask" is required below.
    const CompNodeStruct* source = node.getInputNode("source");
    const bool combine = m_parameters.readParameter<bool>(node, "combinedistance");
    BinaryStream& params = record.parameterPart;
    const int distance = m_parameters.writeParameter<float>(node, node, ProcessorUsual, "distance", params);
    // The mode is handed back through the pointer, starting from 7. When the call returns 2, it is
    // set to 7 again, whatever was stored.
    int mode = 7;
    if (m_parameters.writeParameter<int>(node, node, ProcessorToVariable, "distancemode", params, &mode) == 2)
        mode = 7;
    // Bit 0 tells whether a source is linked, bit 1 the combine option, bits 2-3 how the distance
    // was written, and the mode starts at bit 4. A linked source, no combining, distance code 1
    // and mode 7 give 0x75.
    record.staticPart.writeUInt32(uint32_t(source != nullptr) | uint32_t(combine) << 1 | uint32_t(distance & 3) << 2 |
                                  uint32_t(mode) << 4);
    // The mask's index has a fixed place right after the flags. Without a mask the node fails.
    if (!writeRequiredIndex(node, "mask", record.staticPart))
        return false;
    // This last word exists only when bit 0 of the flags is set, so the two must be decided by the
    // same test.
    if (source)
        record.staticPart.writeUInt32(source->orderIndex);
    return true;
}

} // namespace Zelk::Cooker::Detail
