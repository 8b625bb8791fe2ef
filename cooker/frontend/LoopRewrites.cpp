// Rewrites of a loaded function graph: the value of a loop with iterations is carried
// through a generated variable, and inputs read inside loops are copied into variables of
// their own before the graph's value is computed.

#include "cooker/frontend/FuncGraphBuild.h"

#include "package/nodes/functions/Functions.h"
#include "package/content/descriptions/DescType.h"

namespace Zelk::Cooker::Detail {

namespace {

// Rewires a function graph by adding set, get and sequence nodes around existing ones, linked by
// uid. rewriteLoops makes a loop's result come from a variable written in its body, and puts the
// reading sequence under the loop's old uid so that links to it need no change. copyLoopInputs
// wraps the graph's root in sequences that first store inputs into their copies. Both move
// graph.outputNode when they wrap the root.
constexpr const char* RewriteSeqInInput = "seqin";
constexpr const char* RewriteSeqLastInput = "seqlast";
constexpr const char* RewriteInitInput = "init";
constexpr const char* RewriteLoopInput = "loop";
constexpr const char* RewriteValueInput = "value";

struct LoopKindRow
{
    std::uint32_t type;
    QLMData::Desc::FunctionsEnum constantKind;
    QLMData::Desc::FunctionsEnum getKind;
};

constexpr LoopKindRow LoopKindRows[] = {
    {QLMData::Desc::Type::BOOLEAN, QLMData::Desc::FUNCTION_CONST_BOOL, QLMData::Desc::FUNCTION_GET_BOOL},
    {QLMData::Desc::Type::INTEGER1, QLMData::Desc::FUNCTION_CONST_INT1, QLMData::Desc::FUNCTION_GET_INTEGER1},
    {QLMData::Desc::Type::INTEGER2, QLMData::Desc::FUNCTION_CONST_INT2, QLMData::Desc::FUNCTION_GET_INTEGER2},
    {QLMData::Desc::Type::INTEGER3, QLMData::Desc::FUNCTION_CONST_INT3, QLMData::Desc::FUNCTION_GET_INTEGER3},
    {QLMData::Desc::Type::INTEGER4, QLMData::Desc::FUNCTION_CONST_INT4, QLMData::Desc::FUNCTION_GET_INTEGER4},
    {QLMData::Desc::Type::FLOAT1, QLMData::Desc::FUNCTION_CONST_FLOAT1, QLMData::Desc::FUNCTION_GET_FLOAT1},
    {QLMData::Desc::Type::FLOAT2, QLMData::Desc::FUNCTION_CONST_FLOAT2, QLMData::Desc::FUNCTION_GET_FLOAT2},
    {QLMData::Desc::Type::FLOAT3, QLMData::Desc::FUNCTION_CONST_FLOAT3, QLMData::Desc::FUNCTION_GET_FLOAT3},
    {QLMData::Desc::Type::FLOAT4, QLMData::Desc::FUNCTION_CONST_FLOAT4, QLMData::Desc::FUNCTION_GET_FLOAT4},
    {QLMData::Desc::Type::STRING, QLMData::Desc::FUNCTION_CONST_STRING, QLMData::Desc::FUNCTION_GET_STRING},
};

const LoopKindRow* loopKindRowOfType(std::uint32_t type)
{
    for (const LoopKindRow& row : LoopKindRows)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Works backwards from a get kind: FUNCTION_GET_FLOAT2 gives FLOAT2. A kind without a row gives 0.
std::uint32_t loopTypeOfGetKind(int kind)
{
    for (const LoopKindRow& row : LoopKindRows)
        if (row.getKind == kind)
            return row.type;
    return 0;
}

// Links by uid with a null source pointer and sorts the inputs again, so a pointer from an earlier
// findInput on this node may no longer address the same input.
void addFuncInput(FuncNodeStruct& node, const char* identifier, std::uint32_t sourceUid)
{
    node.inputs.push_back({identifier, sourceUid, 0, nullptr});
    node.sortInputs();
}

} // namespace

// Example: loop 12 has init 3 and body 9, and freshUid hands out 101 to 106. Constant 101 feeds
// set 102, and sequence 103 (3, then 102) becomes the init. Set 104 stores body 9 and becomes the
// loop input, and 105 reads the variable. The loop itself becomes 106, and the new node 12 is the
// sequence of 106, then 105, which yields the variable.
void FuncGraphLoader::rewriteLoops(Build& build, const FuncGraphVariableTables& tables)
{
    FuncGraphStruct& graph = build.graph;
    const auto function
        = [this](int kind) { return m_functions.getFunction(static_cast<QLMData::Desc::FunctionsEnum>(kind)).get(); };
    for (const auto& [loopUid, variable] : tables.loopVariables) {
        const FuncNodeStruct* loop = build.byUid(loopUid);
        const FuncNodeStruct* body = loop ? build.byUid(loop->findInputUid(RewriteLoopInput)) : nullptr;
        // Tested before the first addNode, so a skipped loop leaves no stray nodes behind.
        if (!body || body->type == QLMData::Desc::Type::TEMPLATE1)
            continue;
        // Copied out because nodes are added below: loop and body are not used again, and the loop
        // is reached through its index.
        const std::uint32_t loopIndex = loop->index;
        const std::uint32_t bodyUid = body->uid;
        const std::uint32_t type = body->type;
        // A type without a row falls back to passthrough nodes below.
        const LoopKindRow* row = loopKindRowOfType(type);
        const int constantKind = row ? row->constantKind : QLMData::Desc::FUNCTION_PASSTHROUGH;
        const int getKind = row ? row->getKind : QLMData::Desc::FUNCTION_PASSTHROUGH;

        // Setting the variable ahead of the loop lets the final read find a value even when the
        // body has not run.
        const std::uint32_t constantUid = build.addNode(build.freshUid(), function(constantKind), type).uid;
        FuncNodeStruct& initSet = build.addNode(build.freshUid(), function(QLMData::Desc::FUNCTION_SET), type);
        initSet.data = makeNameData(variable);
        addFuncInput(initSet, RewriteValueInput, constantUid);
        const std::uint32_t initSetUid = initSet.uid;
        if (const std::uint32_t init = graph.nodes[loopIndex].findInputUid(RewriteInitInput); init != 0) {
            FuncNodeStruct& before = build.addNode(build.freshUid(), function(QLMData::Desc::FUNCTION_SEQUENCE), type);
            addFuncInput(before, RewriteSeqInInput, init);
            addFuncInput(before, RewriteSeqLastInput, initSetUid);
            graph.nodes[loopIndex].findInput(RewriteInitInput)->sourceUid = before.uid;
        } else {
            addFuncInput(graph.nodes[loopIndex], RewriteInitInput, initSetUid);
        }
        FuncNodeStruct& store = build.addNode(build.freshUid(), function(QLMData::Desc::FUNCTION_SET), type);
        store.data = makeNameData(variable);
        addFuncInput(store, RewriteValueInput, bodyUid);
        graph.nodes[loopIndex].findInput(RewriteLoopInput)->sourceUid = store.uid;
        FuncNodeStruct& read = build.addNode(build.freshUid(), function(getKind), type);
        read.data = makeNameData(variable);
        const std::uint32_t readUid = read.uid;

        FuncNodeStruct& renamed = graph.nodes[loopIndex];
        // The loop gives up its uid before the sequence below claims it. The index entry is added
        // by hand so that the loop can be found under its new uid.
        renamed.uid = build.freshUid();
        build.indexByUid[renamed.uid] = loopIndex;
        // The root is held as a pointer, so it does not follow the old uid to the new sequence and
        // has to be moved explicitly.
        const bool wasRoot = graph.outputNode == &renamed;
        const std::uint32_t renamedUid = renamed.uid;
        FuncNodeStruct& after = build.addNode(loopUid, function(QLMData::Desc::FUNCTION_SEQUENCE), type);
        addFuncInput(after, RewriteSeqInInput, renamedUid);
        addFuncInput(after, RewriteSeqLastInput, readUid);
        if (wasRoot)
            graph.outputNode = &after;
    }
}

// Needs graph.outputNode to be set. Each pass wraps the current root, so inputs a and b give
// sequence(store b, sequence(store a, old root)), and both copies are written before the old root
// is evaluated. Nodes that read the inputs are not redirected here.
void FuncGraphLoader::copyLoopInputs(
    Build& build, const FuncGraphVariableTables& tables, const std::map<std::string, std::string>& copyNames)
{
    FuncGraphStruct& graph = build.graph;
    const std::uint32_t rootType = graph.outputNode->type;
    for (const auto& [name, kind] : tables.inputCopies) {
        const std::uint32_t type = loopTypeOfGetKind(kind);
        FuncNodeStruct& read = build.addNode(
            build.freshUid(), m_functions.getFunction(static_cast<QLMData::Desc::FunctionsEnum>(kind)).get(), type);
        read.data = makeNameData(name);
        const std::uint32_t readUid = read.uid;
        FuncNodeStruct& store
            = build.addNode(build.freshUid(), m_functions.getFunction(QLMData::Desc::FUNCTION_SET).get(), type);
        // Each name in inputCopies needs an entry in copyNames, as std::map::at throws
        // std::out_of_range without one.
        store.data = makeNameData(copyNames.at(name));
        addFuncInput(store, RewriteValueInput, readUid);
        const std::uint32_t storeUid = store.uid;
        const std::uint32_t previousRoot = graph.outputNode->uid;
        FuncNodeStruct& sequence = build.addNode(
            build.freshUid(), m_functions.getFunction(QLMData::Desc::FUNCTION_SEQUENCE).get(), rootType);
        addFuncInput(sequence, RewriteSeqInInput, storeUid);
        addFuncInput(sequence, RewriteSeqLastInput, previousRoot);
        graph.outputNode = &sequence;
    }
}

} // namespace Zelk::Cooker::Detail
