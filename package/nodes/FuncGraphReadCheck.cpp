/*
 * Finds the first place where a function graph contradicts the descriptions of the functions its
 * nodes name, and words it as part of a line. FunctionCheck indexes the nodes by uid, then tests
 * the root and goes through the nodes in stored order: type code, then constant, then links. Types
 * are bit codes, so a given type fits when its AND with the wanted types is not zero. Codes
 * outside the value types are not compared.
 */
#include "package/nodes/FuncGraphReadCheck.h"

#include "core/text/NearNames.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/descriptions/DescType.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/functions/Functions.h"

#include <QCoreApplication>
#include <QStringList>

#include <bit>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
namespace Type = QLMData::Desc::Type;

namespace {

QString trFunction(const char* text)
{
    return QCoreApplication::translate("FuncGraphReadCheck", text);
}

// "FLOAT2 (512)", how the lines name a type code.
QString typeText(unsigned int code)
{
    return QStringLiteral("%1 (%2)").arg(Type::typeName(code)).arg(code);
}

// The value types a node of a function graph can have, which its links carry.
constexpr unsigned int valueTypes = Type::BOOLEAN | 0xF0 | 0xF00 | Type::STRING;

// One bit is not enough, the code must also have a name. 257 is 256 + 1, two bits, and fails; 0
// has no bit and fails as well.
bool isOneType(unsigned int code)
{
    return std::has_single_bit(code) && Type::typeName(code) != QStringLiteral("Unknown type");
}

// The number of components of a vector type; 0 for other types.
int widthOf(unsigned int code)
{
    // Each code of a family is twice the one before, so the shift walks the widths: FLOAT1 is 256,
    // 256 << 2 is 1024, FLOAT3, and i + 1 gives 3.
    for (int i = 0; i < 4; ++i)
        if (code == (unsigned(Type::INTEGER1) << i) || code == (unsigned(Type::FLOAT1) << i))
            return i + 1;
    return 0;
}

// True when the object is of at least one of the classes. A null object gives false, as
// dynamic_cast of null is null.
template <class... Kinds>
bool isAnyOf(const Data::BaseObject* object)
{
    return ((dynamic_cast<const Kinds*>(object) != nullptr) || ...);
}

// The type code of a stored constant; 0 for none.
unsigned int constantType(const DefaultValue& value)
{
    using Test = bool (*)(const Data::BaseObject*);
    // Some types have two constant classes, such as Int32 and Int1 for INTEGER1, and both must map
    // to one code. A new constant class needs a row here, or its constants count as none and go
    // uncompared.
    static constexpr std::pair<Test, unsigned int> types[] = {
        {isAnyOf<ConstantValueBool>, Type::BOOLEAN}, {isAnyOf<ConstantValueString>, Type::STRING},
        {isAnyOf<ConstantValueInt32, ConstantValueInt1>, Type::INTEGER1}, {isAnyOf<ConstantValueInt2>, Type::INTEGER2},
        {isAnyOf<ConstantValueInt3>, Type::INTEGER3}, {isAnyOf<ConstantValueInt4>, Type::INTEGER4},
        {isAnyOf<ConstantValueFloat, ConstantValueFloat1>, Type::FLOAT1}, {isAnyOf<ConstantValueFloat2>, Type::FLOAT2},
        {isAnyOf<ConstantValueFloat3>, Type::FLOAT3}, {isAnyOf<ConstantValueFloat4>, Type::FLOAT4}};
    for (const auto& [test, type] : types)
        if (test(value.value()))
            return type;
    return 0;
}

// Gives the first entry of that name, or null, which constantFault() takes as nothing to test. The
// cast is unchecked and relies on funcDatas holding FuncData alone.
const FuncData* storedConstant(const FuncNode& node)
{
    for (const Data::BaseObject* object : node.funcDatas)
        if (const auto* data = static_cast<const FuncData*>(object); data->name.value() == "__constant__")
            return data;
    return nullptr;
}

// The swizzle indices a node stores, one per component of its result.
std::vector<int> swizzleIndices(const DefaultValue& value)
{
    // A null constant or one of another class gives an empty list, and the range test looping over
    // it then refuses nothing.
    const Data::BaseObject* constant = value.value();
    if (const auto* one = dynamic_cast<const ConstantValueInt1*>(constant))
        return {one->value()[0]};
    if (const auto* two = dynamic_cast<const ConstantValueInt2*>(constant))
        return {two->value()[0], two->value()[1]};
    if (const auto* three = dynamic_cast<const ConstantValueInt3*>(constant))
        return {three->value()[0], three->value()[1], three->value()[2]};
    if (const auto* four = dynamic_cast<const ConstantValueInt4*>(constant))
        return {four->value()[0], four->value()[1], four->value()[2], four->value()[3]};
    return {};
}

// The name alone tells: any identifier containing "swizzle" in this case of letters counts, so a
// function named that way gets its constant read as indices.
bool isSwizzle(const QLMData::Desc::Function& function)
{
    return function.identifier.find("swizzle") != std::string::npos;
}

// Keeps pointers into the graph, not copies: the graph must outlive the check and stay unchanged,
// and fault() must be given the same graph as the constructor.
class FunctionCheck
{
public:
    explicit FunctionCheck(const FuncGraph& graph)
    {
        for (const Data::BaseObject* object : graph.paramNodes) {
            const auto* node = static_cast<const FuncNode*>(object);
            // When two nodes share a uid the first stays in the map. Links to that uid resolve to
            // it, while the later node is still tested itself, because fault() walks the graph's
            // list and not the map.
            nodes.emplace(node->uid.value(), node);
        }
    }

    std::optional<QString> fault(const FuncGraph& graph) const
    {
        // Without its root the graph would give a flat zero: "rootnode" left out or misspelt.
        if (graph.rootnode.value() == 0 && !nodes.empty() && !nodes.count(0))
            return trFunction("the function graph has nodes but no root node: its rootnode names the node whose "
                              "result it gives");
        // An empty graph with root 0 passes both root tests, while an empty graph with root 5 is
        // refused here.
        if (graph.rootnode.value() != 0 && !nodes.count(graph.rootnode.value()))
            return trFunction("the root node %1 is none of the function graph's nodes").arg(graph.rootnode.value());
        const QLMData::Desc::Functions& functions = DataDescAccessor::instance()->getFunctions();
        for (const Data::BaseObject* object : graph.paramNodes) {
            const auto* node = static_cast<const FuncNode*>(object);
            const auto function = functions.getFunctionByIdentifier(node->function.value());
            if (!function)
                continue; // the cook names an unknown function
            if (std::optional<QString> why = nodeFault(*node, *function))
                return trFunction("function node %1 ('%2') ")
                           .arg(node->uid.value())
                           .arg(QString::fromStdString(function->identifier)) +
                       *why;
        }
        return std::nullopt;
    }

private:
    // Returns the end of a sentence; fault() puts the node's uid and function in front. The type
    // code goes first because the later tests AND it with other types, which tells little when it
    // has several bits.
    std::optional<QString> nodeFault(const FuncNode& node, const QLMData::Desc::Function& function) const
    {
        const unsigned int type = node.type.value();
        if (!isOneType(type))
            return trFunction("has the type code %1, which is no type: the codes are BOOLEAN 4, INTEGER1 16, INTEGER2 32, "
                              "INTEGER3 64, INTEGER4 128, FLOAT1 256, FLOAT2 512, FLOAT3 1024, FLOAT4 2048, STRING 16384")
                .arg(type);
        // A constant's type is the one it stores; other kinds are typed by what their links bring.
        const bool constant = function.typeId >= QLMData::Desc::FUNCTION_CONST_STRING &&
                              function.typeId <= QLMData::Desc::FUNCTION_CONST_FLOAT4;
        const unsigned int returned = function.type;
        // Both sides must have value-type bits before they are compared. A FLOAT2 node, 512, on a
        // constant function returning FLOAT1, 256, gives 512 & 256 = 0 and is refused.
        if (constant && (type & valueTypes) && (returned & valueTypes) && !(type & returned))
            return trFunction("has the type %1, which its function does not return: it returns %2")
                .arg(typeText(type), typeText(returned & valueTypes));
        if (std::optional<QString> why = constantFault(node, function))
            return why;
        return linkFault(node, function);
    }

    std::optional<QString> constantFault(const FuncNode& node, const QLMData::Desc::Function& function) const
    {
        const FuncData* data = storedConstant(node);
        // A function with value type 0 states no type for a constant, so there is nothing to hold
        // the stored one against.
        if (!data || !function.valueType)
            return std::nullopt;
        const unsigned int wanted = function.valueType == Type::TEMPLATE1 ? templateType(node, function) : function.valueType;
        const unsigned int given = constantType(data->constantValue);
        // An unrecognised constant has type 0 and passes. An INTEGER1 constant, 16, where FLOAT1,
        // 256, is wanted has no common bit and is refused.
        if (given && (given & valueTypes) && (wanted & valueTypes) && !(given & wanted))
            return trFunction("holds a constant of the type %1, where its function stores %2")
                .arg(typeText(given), typeText(wanted));
        if (!isSwizzle(function))
            return std::nullopt;
        // Four is the widest vector, so when the source is missing or no vector, only indices
        // outside 0 to 3 are refused.
        int width = 4;
        // With a FLOAT2 node linked into "vector" the width becomes 2, so index 2 is refused and
        // the line says the components are 0 to 1.
        if (const FuncNode* source = sourceOf(node, "vector"); source && widthOf(source->type.value()))
            width = widthOf(source->type.value());
        for (const int index : swizzleIndices(data->constantValue))
            if (index < 0 || index >= width)
                return trFunction("reads component %1 of a vector of %2: the components are 0 to %3")
                    .arg(index)
                    .arg(width)
                    .arg(width - 1);
        return std::nullopt;
    }

    std::optional<QString> linkFault(const FuncNode& node, const QLMData::Desc::Function& function) const
    {
        // An instance's inputs are the parameters of the function it calls.
        if (function.typeId == QLMData::Desc::FUNCTION_INSTANCE)
            return std::nullopt;
        // Names of the inputs that have a link. It serves twice: a failed insertion shows a second
        // link into one input, and after the loop an input missing from it is unfed.
        std::set<std::string> linked;
        for (const Data::BaseObject* object : node.connections) {
            const auto* link = static_cast<const Connection*>(object);
            const std::string& name = link->identifier.value();
            const QString input = QString::fromStdString(name);
            const QLMData::Desc::InputInfo* info = function.inputs.find(name);
            if (!info) {
                QStringList inputs;
                for (const QLMData::Desc::InputInfo& known : function.inputs)
                    inputs << QString::fromStdString(known.identifier);
                // When no name is near enough, the line lists all inputs of the function instead.
                const QStringList nearest = Core::nearNames(input, inputs);
                return trFunction("has no input \"%1\" (linked from node %2): %3")
                    .arg(input)
                    .arg(link->connRef.value())
                    .arg(nearest.isEmpty() ? trFunction("its inputs are \"%1\"").arg(inputs.join(QStringLiteral("\", \"")))
                                           : trFunction("did you mean \"%1\"?").arg(nearest.join(QStringLiteral("\" or \""))));
            }
            // Recorded before the source is looked up, so a link from a node the graph lacks still
            // counts as feeding its input and is not reported as an unfed one.
            if (!linked.insert(name).second)
                return trFunction("has two links into \"%1\": an input takes one link").arg(input);
            const auto source = nodes.find(link->connRef.value());
            if (source == nodes.end())
                continue; // the cook names a link from a node the graph lacks
            // Where the function returns its template type, a FLOAT1 node wants 256 here; a FLOAT2
            // source gives 512, the AND is 0, and the link is refused. If several types are
            // wanted, a source of any of them fits.
            const unsigned int wanted = info->type == Type::TEMPLATE1 ? templateType(node, function) : info->type;
            const unsigned int given = source->second->type.value();
            if ((given & valueTypes) && (wanted & valueTypes) && !(given & wanted))
                return trFunction("takes %1 into \"%2\", where node %3 gives %4")
                    .arg(typeText(wanted & valueTypes), input)
                    .arg(link->connRef.value())
                    .arg(typeText(given));
        }
        // An input without a stated reading would read zero, which the graph never says.
        for (const QLMData::Desc::InputInfo& input : function.inputs)
            if (input.unfed.empty() && !linked.count(input.identifier))
                return trFunction("leaves its input \"%1\" unfed: link a node into it (the inputs that may be left "
                                  "unfed say what they read in NODES.md)")
                    .arg(QString::fromStdString(input.identifier));
        return std::nullopt;
    }

    // What the function's template type stands for on the node: the node's own type where the
    // function returns its template type, else the types the template may take (a comparison
    // returns a bool of two inputs of one type).
    static unsigned int templateType(const FuncNode& node, const QLMData::Desc::Function& function)
    {
        if (function.type == Type::TEMPLATE1)
            return node.type.value();
        // Only the first entry of templateTypes counts. With none the result is 0, which has no
        // value-type bits, so the callers skip their comparison.
        return function.templateTypes.empty() ? 0 : unsigned(function.templateTypes.front());
    }

    // The first link into the input decides. The constant is tested before the links, so a doubly
    // linked input can still reach this point. Null means no link, or a link from a node outside
    // the graph.
    const FuncNode* sourceOf(const FuncNode& node, const std::string& input) const
    {
        for (const Data::BaseObject* object : node.connections)
            if (const auto* link = static_cast<const Connection*>(object); link->identifier.value() == input) {
                const auto source = nodes.find(link->connRef.value());
                return source == nodes.end() ? nullptr : source->second;
            }
        return nullptr;
    }

    // The graph's nodes by uid, borrowed and not owned.
    std::unordered_map<unsigned int, const FuncNode*> nodes;
};

} // namespace

std::optional<QString> funcGraphReadFault(const FuncGraph& graph)
{
    // The index is built anew for each call and dropped after it, so nothing stays behind when the
    // graph changes later.
    return FunctionCheck(graph).fault(graph);
}

} // namespace Zelk::QLMDataControl
