// A parameter block of a compiled assembly becomes a function graph again: one node per
// entry, numbered variables named again, system sizes read from the instancing graph.

#include "cooker/import/AssemblyDocument.h"

#include "cooker/parameters/InputBridges.h"
#include "cooker/structures/OwnerWalks.h"
#include "package/nodes/functions/Functions.h"
#include "package/nodes/functions/StaticVariables.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

namespace RFn = QLMData::Desc;

// Turns the flat entry list of a parameter block into the nodes of a function graph, entry i
// becoming node i, so that an operand index names both an entry and its node. rebuild() sizes the
// node vector, then rebuildNode() takes the entries in order: the kind picks a function, the
// payload becomes the node's value, and connect() wires the operands of kinds that have a function
// of their own. A read of "$outputsize" is remembered in members that rebuild() uses afterwards to
// append a subtraction. Stores of globals are noted in the context, beyond this block, so a read
// is linked only when its store was rebuilt earlier.
constexpr int RebuiltNoFunctionCode = 87;
constexpr std::uint32_t RebuiltTimeInputUid = 0x80000000;
constexpr std::uint32_t RebuiltNormalFormatInputUid = 0x80000001;

// Maps a value type of the assembly to the one-bit type flag carried by nodes and their values: 1
// is a bool, 4 to 7 are one to four floats, 8 to 11 one to four ints. Type 6, three floats, gives
// 1024. Type 2 is treated as a single int like 8, and an unknown type gives 0.
std::uint32_t rebuiltTypeFlags(std::uint32_t valueType)
{
    switch (valueType) {
    case 1: return 4;
    case 2:
    case 8: return 16;
    case 4: return 256;
    case 5: return 512;
    case 6: return 1024;
    case 7: return 2048;
    case 9: return 32;
    case 10: return 64;
    case 11: return 128;
    default: return 0;
    }
}

// The additions need the enum to list the codes of a family consecutively by width: value type 10,
// three ints, gives FUNCTION_GET_INTEGER1 + 2.
int rebuiltGetCode(std::uint32_t valueType)
{
    if (valueType == 1)
        return RFn::FUNCTION_GET_BOOL;
    if (valueType >= 8 && valueType <= 11)
        return RFn::FUNCTION_GET_INTEGER1 + int(valueType - 8);
    if (valueType >= 4 && valueType <= 7)
        return RFn::FUNCTION_GET_FLOAT1 + int(valueType - 4);
    return RebuiltNoFunctionCode;
}

int rebuiltConstantCode(std::uint32_t valueType)
{
    switch (valueType) {
    case 1: return RFn::FUNCTION_CONST_BOOL;
    case 2:
    case 8: return RFn::FUNCTION_CONST_INT1;
    case 9: return RFn::FUNCTION_CONST_INT2;
    case 10: return RFn::FUNCTION_CONST_INT3;
    case 11: return RFn::FUNCTION_CONST_INT4;
    case 4: return RFn::FUNCTION_CONST_FLOAT1;
    case 5: return RFn::FUNCTION_CONST_FLOAT2;
    case 6: return RFn::FUNCTION_CONST_FLOAT3;
    case 7: return RFn::FUNCTION_CONST_FLOAT4;
    default: return RebuiltNoFunctionCode;
    }
}

// Only vectors of two to four components have a constructor function; a single component gets the
// no-function code.
int rebuiltVectorCode(std::uint32_t valueType)
{
    switch (valueType) {
    case 5: return RFn::FUNCTION_VECTOR2;
    case 6: return RFn::FUNCTION_VECTOR3;
    case 7: return RFn::FUNCTION_VECTOR4;
    case 9: return RFn::FUNCTION_IVECTOR2;
    case 10: return RFn::FUNCTION_IVECTOR3;
    case 11: return RFn::FUNCTION_IVECTOR4;
    default: return RebuiltNoFunctionCode;
    }
}

// Chosen by the target type alone, whatever the operand's type is. As with the get codes, the enum
// order matters: type 6 gives FUNCTION_TOFLOAT + 2.
int rebuiltConversionCode(std::uint32_t valueType)
{
    if (valueType >= 4 && valueType <= 7)
        return RFn::FUNCTION_TOFLOAT + int(valueType - 4);
    if (valueType >= 8 && valueType <= 11)
        return RFn::FUNCTION_TOINT1 + int(valueType - 8);
    return RebuiltNoFunctionCode;
}

// The constant of the payload in the width of the value type.
ParamValue rebuiltPayloadConstant(const Dyx::Vuv::ParameterEntry& entry, std::uint32_t& type)
{
    const auto& w = entry.value;
    const auto asInt = [&](int i) { return static_cast<int>(w[std::size_t(i)]); };
    // Floats are stored as their bit patterns, so the word is copied and not converted: 0x3F800000
    // becomes 1.0f, where a cast would give 1065353216.0f.
    const auto asFloat = [&](int i) {
        float f;
        std::memcpy(&f, &w[std::size_t(i)], sizeof f);
        return f;
    };
    type = rebuiltTypeFlags(entry.valueType);
    switch (entry.valueType) {
    // Any non-zero word counts as true and is stored as exactly 1.
    case 1: return static_cast<unsigned int>(w[0] != 0);
    case 2:
    case 8: return static_cast<unsigned int>(w[0]);
    case 9: return Data::Vec<int, 2>{asInt(0), asInt(1)};
    case 10: return Data::Vec<int, 3>{asInt(0), asInt(1), asInt(2)};
    case 11: return Data::Vec<int, 4>{asInt(0), asInt(1), asInt(2), asInt(3)};
    case 4: return asFloat(0);
    case 5: return Data::Vec<float, 2>{asFloat(0), asFloat(1)};
    case 6: return Data::Vec<float, 3>{asFloat(0), asFloat(1), asFloat(2)};
    case 7: return Data::Vec<float, 4>{asFloat(0), asFloat(1), asFloat(2), asFloat(3)};
    // A type of 0 tells the caller that there is no constant; the returned 0u only fills the
    // return value and must not be stored.
    default: type = 0; return 0u;
    }
}

// "__global__" / "__local__" followed by the 16-bit index and the value type in hex.
std::string rebuiltVariableName(const char* prefix, const Dyx::Vuv::ParameterEntry& entry)
{
    char digits[16];
    // Index 5 of value type 6 gives "__global__0005_06". A store and its reads find each other by
    // this text, so both must be formatted here, and the same index with another value type is
    // another name.
    std::snprintf(digits, sizeof digits, "%04X_%02X", unsigned(entry.value[0] & 0xFFFF), unsigned(entry.valueType & 0xFF));
    return std::string(prefix) + digits;
}

} // namespace

FuncGraphRebuilder::FuncGraphRebuilder(GraphRebuildContext& context,
                                       const std::vector<Dyx::Vuv::ParameterEntry>& entries,
                                       ParametersBaseStruct& owner, FuncGraphStruct& graph)
    : m_context(context)
    , m_entries(entries)
    , m_owner(owner)
    , m_graph(graph)
{
}

const Dyx::Vuv::ParameterEntry& FuncGraphRebuilder::entryAt(std::uint32_t index) const
{
    if (index >= m_entries.size())
        throw std::out_of_range("invalid vector subscript");
    return m_entries[index];
}

void FuncGraphRebuilder::rebuild(bool isOutputSize)
{
    const std::size_t count = m_entries.size();
    // Room for the node appended below: connections point at nodes by address.
    m_graph.nodes.reserve(count + 1);
    // All nodes must exist before the first is rebuilt, because an operand may name an entry
    // further down the list.
    m_graph.nodes.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rebuildNode(i);
    // An empty block leaves a graph without nodes and without output.
    m_graph.outputNode = count ? &m_graph.nodes.back() : nullptr;
    // The output size is then the stored function minus the inherited size; without a read of
    // "$outputsize" there is nothing to subtract.
    if (!isOutputSize || !readsSystemSize || outputSizeNode == 0xFFFFFFFF || !m_graph.outputNode)
        return;
    // Appends "stored function - inherited size" as the new output. If the stored function gives
    // (11, 10) for an inherited size of (10, 10), the graph now yields (1, 0). The type 32 is the
    // flag for two ints.
    FuncNodeStruct sub;
    sub.uid = RebuiltOutputSizeNodeUid;
    sub.index = static_cast<std::uint32_t>(count);
    sub.function = m_context.functions.getFunction(RFn::FUNCTION_SUB).get();
    sub.type = 32;
    // Taken before the append, while the output is still the last entry's node; the spare capacity
    // reserved above keeps both pointers valid.
    FuncNodeStruct* previous = m_graph.outputNode;
    FuncNodeStruct* sizeRead = &m_graph.nodes[outputSizeNode];
    sub.inputs.push_back({"a", previous->uid, 0xFFFFFFFF, previous});
    sub.inputs.push_back({"b", sizeRead->uid, 0xFFFFFFFF, sizeRead});
    m_graph.outputNode = &m_graph.appendNode(std::move(sub));
}

// Gives the node a fresh value that replaces an earlier one. The type must be the flag matching
// what the variant holds, with 0x4000 used for variable names.
void FuncGraphRebuilder::setValue(FuncNodeStruct& node, std::uint32_t type, ParamValue value)
{
    ParamStructPtr data(new ParamStruct);
    data->type = type;
    data->value = std::move(value);
    node.data = std::move(data);
}

// Stores the component choice as an int constant of the result's width and returns the matching
// swizzle code, float for types 4 to 7 and int for 8 to 11. The constant's type flag therefore
// differs from the node's own: a swizzle giving three floats has node type 1024 but a value of
// type 64. Other value types store nothing.
int FuncGraphRebuilder::setSwizzle(FuncNodeStruct& node, std::uint32_t valueType, const int c[4])
{
    switch (valueType) {
    case 4: setValue(node, 16, static_cast<unsigned int>(c[0])); return RFn::FUNCTION_SWIZZLE1;
    case 5: setValue(node, 32, Data::Vec<int, 2>{c[0], c[1]}); return RFn::FUNCTION_SWIZZLE2;
    case 6: setValue(node, 64, Data::Vec<int, 3>{c[0], c[1], c[2]}); return RFn::FUNCTION_SWIZZLE3;
    case 7: setValue(node, 128, Data::Vec<int, 4>{c[0], c[1], c[2], c[3]}); return RFn::FUNCTION_SWIZZLE4;
    case 8: setValue(node, 16, static_cast<unsigned int>(c[0])); return RFn::FUNCTION_ISWIZZLE1;
    case 9: setValue(node, 32, Data::Vec<int, 2>{c[0], c[1]}); return RFn::FUNCTION_ISWIZZLE2;
    case 10: setValue(node, 64, Data::Vec<int, 3>{c[0], c[1], c[2]}); return RFn::FUNCTION_ISWIZZLE3;
    case 11: setValue(node, 128, Data::Vec<int, 4>{c[0], c[1], c[2], c[3]}); return RFn::FUNCTION_ISWIZZLE4;
    default: return RFn::FUNCTION_SWIZZLE1;
    }
}

// The uid is looked up in the instancing graph's inputs to get a name back. The caller passes the
// get code it has chosen; code is changed only where a system input is replaced by a constant, so
// this must run before the function is looked up.
void FuncGraphRebuilder::readInput(FuncNodeStruct& node, std::uint32_t index, std::uint32_t uid, int& code)
{
    if (uid == RebuiltTimeInputUid || uid == RebuiltNormalFormatInputUid) {
        setValue(node, 0x4000, std::string(uid == RebuiltTimeInputUid ? "$time" : "$normalformat"));
        return;
    }
    std::string name;
    if (const auto found = m_context.graph.inputs.find(uid); found != m_context.graph.inputs.end() && found->second->identifier)
        name = found->second->identifier;
    if (name == "$outputsize") {
        // The read is redirected to the inherited size, and its node is remembered as the second
        // operand of the subtraction in rebuild(). With several such reads the last one is kept.
        readsSystemSize = true;
        outputSizeNode = index;
        name = "$inheritedsizelog2";
    } else if (name == "$randomseed") {
        // The seed becomes the constant 0 and is no longer a variable, so it returns before the
        // registry is told of a reference. "$pixelsize" below is handled the same way with the
        // constant (1, 1).
        readsSystemSize = true;
        code = RFn::FUNCTION_CONST_INT1;
        setValue(node, 16, 0u);
        return;
    } else if (name == "$pixelsize") {
        readsSystemSize = true;
        code = RFn::FUNCTION_CONST_FLOAT2;
        setValue(node, 512, Data::Vec<float, 2>{1.0f, 1.0f});
        return;
    }
    if (m_context.document.registry)
        m_context.document.registry->referenceVariable(name);
    setValue(node, 0x4000, std::move(name));
}

void FuncGraphRebuilder::linkGlobalRead(const FuncNodeStruct& node, std::uint32_t index, const std::string& name)
{
    // The lookup uses the index alone, while the variable name also contains the value type.
    const auto setter = m_context.globalSetters.find(index);
    // Without a setter the name stays unresolved: the cook reports the read as a variable
    // it cannot find.
    if (setter == m_context.globalSetters.end())
        return;
    // A read of a global is a read of an input value of the compositing node, connected to
    // the node storing it: the cook then reads that node's value slot, as for a freshly
    // loaded graph.
    CompNodeStruct* reader = findOwnerCompNode(&m_owner);
    CompNodeStruct* source = findOwnerCompNode(setter->second);
    if (!reader || !source)
        throw UnsupportedCompiledContent("global " + name + " is read or stored outside a node");
    // Linking would make the compositing node an input of itself, so the whole rebuild is refused.
    if (reader == source)
        throw UnsupportedCompiledContent("a node reads the global " + name + " that it stores itself");
    // The input keeps a plain character pointer, while name is a local of the caller that is moved
    // away right after this call; the interned copy lives as long as the document.
    const char* key = m_context.document.intern(name);
    reader->inputValues.emplace(key, InputValueEntry{node.type, 0});
    reader->inputs.push_back({key, 0, 0, source});
}

void FuncGraphRebuilder::connect(FuncNodeStruct& node, const Dyx::Vuv::ParameterEntry& entry)
{
    if (!node.function)
        return;
    const auto& inputs = node.function->inputs;
    // Operands are matched to the function's inputs by position, so surplus references or inputs
    // are left unconnected. An operand of -1 skips its input without shifting the later ones.
    const std::size_t pairs = std::min(inputs.size(), entry.references.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::int32_t operand = entry.references[k];
        if (operand == -1)
            continue;
        entryAt(static_cast<std::uint32_t>(operand)); // an operand naming no entry is refused
        FuncNodeStruct* source = &m_graph.nodes[std::size_t(operand)];
        // The uid is computed from the operand, not read from the source, because a source later
        // in the list has not been given its uid yet. It is the same formula as in rebuildNode().
        node.inputs.push_back({inputs[k].identifier.c_str(), RebuiltFunctionNodeUid ^ std::uint32_t(operand),
                               0xFFFFFFFF, source});
    }
    node.sortInputs();
}

// Identity and type are set before the switch since linkGlobalRead() reads the node's type. The
// cases then fill in a code and a value, and the function lookup and connect() follow for all but
// the component extraction, which returns early.
void FuncGraphRebuilder::rebuildNode(std::uint32_t index)
{
    const Dyx::Vuv::ParameterEntry& entry = entryAt(index);
    FuncNodeStruct& node = m_graph.nodes[index];
    node.graph = &m_graph;
    node.uid = RebuiltFunctionNodeUid ^ index;
    node.index = index;
    node.type = rebuiltTypeFlags(entry.valueType);
    const std::uint32_t payload16 = entry.value[0] & 0xFFFF;
    // A missing reference reads as -1, the same as one that is explicitly unconnected.
    const auto operand = [&](std::size_t k) -> std::int32_t {
        return k < entry.references.size() ? entry.references[k] : -1;
    };

    int code = RebuiltNoFunctionCode;
    switch (entry.kind) {
    case 0: {
        code = rebuiltConstantCode(entry.valueType);
        std::uint32_t type = 0;
        ParamValue value = rebuiltPayloadConstant(entry, type);
        if (type)
            setValue(node, type, std::move(value));
        break;
    }
    case 1: {
        code = rebuiltGetCode(entry.valueType);
        const auto* variable = RFn::StaticVariables::instance().findBySlot(int(payload16));
        setValue(node, 0x4000, variable ? variable->name : std::string());
        break;
    }
    case 2:
        code = rebuiltGetCode(entry.valueType);
        // Inputs are identified by the full 32-bit word; the 16-bit payload would cut off the high
        // bit that marks the time and normal format uids.
        readInput(node, index, entry.value[0], code);
        break;
    case 3: {
        code = rebuiltGetCode(entry.valueType);
        std::string name = rebuiltVariableName("__global__", entry);
        // Must come before the name is moved into the node's value.
        linkGlobalRead(node, payload16, name);
        setValue(node, 0x4000, std::move(name));
        break;
    }
    case 4:
        code = rebuiltGetCode(entry.valueType);
        setValue(node, 0x4000, rebuiltVariableName("__local__", entry));
        break;
    case 6: {
        if (entry.valueType == 1) {
            code = RFn::FUNCTION_SET;
            setValue(node, 0x4000, std::string("__local_dummy_bool"));
        } else {
            // Storing a global becomes a swizzle that keeps every component in place, so the value
            // passes through unchanged and the node's value is what readers get. Bools have no
            // swizzle and use a set of a dummy variable.
            const int identity[4] = {0, 1, 2, 3};
            code = setSwizzle(node, entry.valueType, identity);
        }
        // A later store to the same index replaces the earlier owner, so reads rebuilt from then
        // on link to the newest one.
        m_context.globalSetters[payload16] = &m_owner;
        break;
    }
    case 7:
        code = RFn::FUNCTION_SET;
        setValue(node, 0x4000, rebuiltVariableName("__local__", entry));
        break;
    case 9: code = RFn::FUNCTION_IFELSE; break;
    case 10: code = RFn::FUNCTION_IF; break;
    case 11:
        code = RFn::FUNCTION_WHILE;
        // A zero payload is stored as 0xFFFFFFFF; other values are kept as they are.
        setValue(node, 16, entry.value[0] == 0 ? 0xFFFFFFFFu : entry.value[0]);
        break;
    case 12: code = RFn::FUNCTION_SEQUENCE; break;
    case 13: code = rebuiltVectorCode(entry.valueType); break;
    case 16: {
        // Two bits per component, lowest first: 0x1B gives the mask {3, 2, 1, 0} and 0xE4 the
        // identity {0, 1, 2, 3}.
        const int mask[4] = {int(payload16 & 3), int((payload16 >> 2) & 3), int((payload16 >> 4) & 3),
                             int(payload16 >> 6)};
        code = setSwizzle(node, entry.valueType, mask);
        break;
    }
    case 17: code = rebuiltConversionCode(entry.valueType); break;
    case 18: code = RFn::FUNCTION_ADD; break;
    case 19: code = RFn::FUNCTION_SUB; break;
    case 20: {
        code = RFn::FUNCTION_MUL;
        const std::int32_t a = operand(0);
        const std::int32_t b = operand(1);
        // The scalar form is used only when the second operand is a single float and the first is
        // not: three floats times one float is MULSCALAR, one float times one float stays MUL.
        if (a != -1 && b != -1 && entryAt(std::uint32_t(b)).valueType == 4 && entryAt(std::uint32_t(a)).valueType != 4)
            code = RFn::FUNCTION_MULSCALAR;
        break;
    }
    case 21: code = RFn::FUNCTION_DIV; break;
    case 22: code = RFn::FUNCTION_MOD; break;
    case 23: code = RFn::FUNCTION_NEG; break;
    case 51:
    case 52:
        code = entry.kind == 51 ? RFn::FUNCTION_SAMPLELUM : RFn::FUNCTION_SAMPLECOL;
        setValue(node, 32, Data::Vec<int, 2>{int(payload16), int(entry.value[1])});
        break;
    case 53: code = RFn::FUNCTION_LOG2; break;
    case 54: code = RFn::FUNCTION_POW; break;
    default:
        // These kinds follow the enum order from FUNCTION_DOT, so kind 24 is the dot product
        // itself and kind 50 is FUNCTION_DOT + 26. Reordering the enum would silently change the
        // functions.
        if (entry.kind >= 24 && entry.kind <= 50) {
            code = RFn::FUNCTION_DOT + int(entry.kind - 24);
            break;
        }
        // A component extraction of the third operand, or of the fourth when the third is
        // the Float constant 1.0. Fewer operands leave the extraction unconnected.
        node.type = 256;
        node.function = m_context.functions.getFunction(RFn::FUNCTION_SWIZZLE1).get();
        setValue(node, 16, 0u);
        std::int32_t source = operand(2);
        if (source != -1) {
            const Dyx::Vuv::ParameterEntry& third = entryAt(std::uint32_t(source));
            float one = 0.0f;
            std::memcpy(&one, &third.value[0], sizeof one);
            if (third.kind == 0 && third.valueType == 4 && one == 1.0f)
                source = operand(3);
        }
        if (source != -1) {
            entryAt(std::uint32_t(source));
            FuncNodeStruct* from = &m_graph.nodes[std::size_t(source)];
            node.inputs.push_back({"vector", RebuiltFunctionNodeUid ^ std::uint32_t(source), 0xFFFFFFFF, from});
        }
        // Returns before connect(), which would pair the first reference with the swizzle's input
        // instead of the operand chosen here.
        return;
    }
    // An entry without a function of its own has no description: it stays a node the
    // evaluator refuses by name.
    node.function = code == RebuiltNoFunctionCode ? nullptr : m_context.functions.getFunction(RFn::FunctionsEnum(code)).get();
    connect(node, entry);
}

} // namespace Zelk::Cooker::Detail
