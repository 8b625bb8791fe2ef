// Resolution of the six inheritable base parameters ("outputsize", "format", "pixelsize",
// "pixelratio", "tiling", "randomseed") of nodes and graphs.

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/parameters/ValueTypes.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/writers/BinaryStream.h"
#include "core/log/Log.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescDefaultValue.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/Graph.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

using Desc = QLMData::Desc::DescParameter;

// Flags of the base parameter descriptions.
constexpr unsigned int CookTimeFlag = 0x4;
// The bits that say how an own value joins the inherited one: none set copies the inherited entry,
// AddFlag alone adds, any other combination multiplies.
constexpr unsigned int AccumulationMask = 0x60000;
constexpr unsigned int AddFlag = 0x20000;

// relativeTo of a parameter.
constexpr std::uint32_t Absolute = 0;
constexpr std::uint32_t RelativeToParent = 1;

// The size gets its own treatment in several steps: it may come from passValue, it starts from the
// context's size at the root, and it has its own evaluation flags.
bool isOutputSize(const Desc& desc)
{
    return desc.identifier == "outputsize";
}

// How a relativeTo value resolves: own value, from the parent, from the input (or the
// parent when there is none), or no entry at all.
enum class Source { Own, Parent, Input, Nothing };

// A parameter that is absent counts as taken from the input. For a graph, Input and Parent lead to
// the same place, see resolveGraph.
Source sourceOf(const ParamStruct* parameter)
{
    if (!parameter)
        return Source::Input;
    switch (parameter->relativeTo) {
    case Absolute:
        return Source::Own;
    case RelativeToParent:
        return Source::Parent;
    case 2:
    case 3:
    case 0xFFFFFFFFu:
        return Source::Input;
    default:
        return Source::Nothing;
    }
}

// The node a node's value of desc comes from when it is taken from an input; null when none.
CompNodeStruct* inputSourceOf(const CompNodeStruct& node, const Desc& desc)
{
    if (desc.identifier == "randomseed")
        return nullptr; // a seed is never taken from an input
    // For the size, passValue takes precedence over the primary connection.
    if (isOutputSize(desc) && node.passValue)
        return node.passValue;
    if (node.primaryConnection.source)
        return node.primaryConnection.source;
    // With no primary connection, the filter's distinguished main parameter names the input whose
    // node is used.
    if (node.filter)
        if (auto mainSet = node.filter->getMainParametersSet())
            if (const Desc* primary = mainSet->distinguishedParameter())
                return node.getInputNode(primary->identifier.c_str());
    return nullptr;
}

// T has to be the alternative that the value holds now, otherwise boost::get throws. resolveAll
// keeps the two in step by choosing T from the description's type code.
template <class T>
T& as(InheritedParamValue& value)
{
    return boost::get<T>(value);
}

// Integers are stored as unsigned int. Reading them through a reference to the signed counterpart
// is allowed by the aliasing rules and still gives access to the stored value itself.
template <>
int& as<int>(InheritedParamValue& value)
{
    return reinterpret_cast<int&>(boost::get<unsigned int>(value));
}

template <class T>
void store(InheritedParamValue& target, const T& value)
{
    target = value;
}

// Counterpart of as<int>: -1 goes in as 0xFFFFFFFF and is read back as -1.
template <>
void store<int>(InheritedParamValue& target, const int& value)
{
    target = static_cast<unsigned int>(value);
}

// The default a description holds for an inherited value.
template <class T>
T heldDefault(const Desc& desc)
{
    if constexpr (std::is_same_v<T, int>)
        return getDescDefault<int>(desc);
    else
        return QLMData::valueFromAny<T>(desc);
}

// Component-wise sum (wrapping for integers) or product.
template <class T>
T combineValues(const T& inherited, const T& own, bool add)
{
    // Signed overflow would be undefined, so the arithmetic is done unsigned and wraps: 2147483647
    // plus 1 gives -2147483648, and -1 times 3 still gives -3.
    if constexpr (std::is_same_v<T, int>) {
        const auto a = static_cast<std::uint32_t>(inherited);
        const auto b = static_cast<std::uint32_t>(own);
        return static_cast<int>(add ? a + b : a * b);
    } else {
        // Each component goes through the scalar version: {10, 10} plus {-1, 2} gives {9, 12}.
        T result;
        for (int i = 0; i < T::size; ++i)
            result[i] = combineValues(inherited[i], own[i], add);
        return result;
    }
}

// Needed for the components of float vectors: the general template would treat float as a vector
// and look for its size.
template <>
float combineValues<float>(const float& inherited, const float& own, bool add)
{
    return add ? inherited + own : inherited * own;
}

} // namespace

// The resolution of one structure, once everything it inherits from is resolved.
struct ParameterEvaluator::Inheritance
{
    ParameterEvaluator& evaluator;

    // Dereferences cachedValues, so the structure's map has to exist already; resolveAll creates
    // it first. A structure that is not a node is taken to be a graph.
    static InheritedValueMap& mapOf(ParametersBaseStruct& structure)
    {
        if (auto* node = dynamic_cast<CompNodeStruct*>(&structure))
            return *node->cachedValues;
        return *static_cast<GraphStruct&>(structure).cachedValues;
    }

    // A description without the cook-time flag forbids evaluation at cook time, and its dynamic
    // values then remain programs.
    unsigned evaluationFlags(const Desc& desc) const { return (desc.flags & CookTimeFlag) ? 0u : NoCookTimeEvaluation; }

    // Resolves a parameter that inherits nothing. The value starts as the description default,
    // which is what an entry marked isDefault has to hold.
    template <class T>
    void evaluateOwn(ParametersBaseStruct& structure, const Desc& desc)
    {
        InheritedValue& entry = mapOf(structure)[desc.identifier];
        T value = heldDefault<T>(desc);
        // The size is evaluated without ChangesOnly, unlike the other parameters. The flags are
        // joined by addition, so both operands must have no bit in common.
        const unsigned flags = evaluationFlags(desc) + (isOutputSize(desc) ? Inline : Inline | ChangesOnly);
        const int result = evaluator.evaluateParameter(structure, flags, desc.identifier.c_str(), value, &entry.program);
        store(entry.value, value);
        entry.isDefault = result == NoValue;
    }

    // Joins an inherited base with the structure's own change. Two constants are folded at once:
    // base 10 and own -1 in add mode give 9. If the base has a program as well, bytecode that adds
    // -1 is appended to it and the 9 is stored beside it as the constant part.
    template <class T>
    void combine(ParametersBaseStruct& structure, const Desc& desc, const InheritedValue& base)
    {
        // Inserting into a flat_map can move its elements, so base has to belong to the map of
        // another structure.
        InheritedValue& entry = mapOf(structure)[desc.identifier];
        const unsigned mode = desc.flags & AccumulationMask;
        // Without accumulation the own parameter is not even evaluated; the entry is a plain copy
        // of the base, program included.
        if (mode == 0) {
            entry = base;
            return;
        }
        // Copying the base first means that the early returns below leave the inherited constant
        // and program in place.
        entry.value = base.value;
        if (base.program)
            entry.program = base.program;
        // as needs a modifiable value and base is const, hence the copy.
        InheritedParamValue inheritedValue = base.value;
        const T inherited = as<T>(inheritedValue);
        T own = inherited;
        int result = evaluator.evaluateParameter(structure, evaluationFlags(desc) + (Inline | ChangesOnly),
                                                 desc.identifier.c_str(), own, &entry.program);
        // The entry stays a default only if neither side sets anything. A single set value ends
        // the default state for everything that inherits from here.
        if (base.isDefault && result == NoValue) {
            entry.isDefault = true;
            return;
        }
        entry.isDefault = false;
        if (result == NoValue)
            return;
        // A default is replaced, not accumulated: own constant 3 over a default of 1 stores 3, in
        // add and in multiply mode. For a dynamic own value, the program filled in by
        // evaluateParameter is the result and the constant part stays the inherited one.
        if (base.isDefault) {
            if (result == ConstantValue)
                store(entry.value, own);
            return;
        }
        // From here the base is a set value. Bytecode is needed as soon as one side is dynamic;
        // two constants skip this block and are folded at the end.
        if (result == DynamicValue || base.program) {
            BytecodeWriter writer(evaluator.m_context, evaluator.m_functions, &structure.variables, nullptr, false);
            // beginFrom continues an existing program, so there has to be one, even if it is
            // empty.
            if (!entry.program)
                entry.program.emplace();
            writer.beginFrom(*entry.program);
            const int opcode = mode == AddFlag ? OpAdd : OpMultiply;
            // Both sides are dynamic, so the operation needs two earlier results: the previous one
            // and that of the base. The base's result is its last instruction, index 4 for a
            // program of 5. That index is valid in entry.program because the program was seeded
            // with the base's instructions.
            if (result == DynamicValue && base.program) {
                BytecodeWriter::ValueSlot inheritedResult;
                inheritedResult.valid = 1;
                const auto last = static_cast<std::uint16_t>(base.program->instructionCount() - 1);
                inheritedResult.instruction = BytecodeWriter::slotIndex(last);
                writer.emitWithPrevious(opcode, &inheritedResult, desc.type);
            } else {
                // One operand is a constant, namely the side that is not dynamic: the own value if
                // that is constant, else the inherited one.
                emitWithPreviousConstant(writer, opcode, result == ConstantValue ? own : inherited);
            }
            evaluator.finishProgram(writer, structure, desc.identifier.c_str(), *entry.program);
        }
        // A dynamic size also needs a constant part that reflects the own change. The parameter is
        // evaluated again without NoCookTimeEvaluation and without a program to fill; if this
        // gives a constant, the next step folds it with the inherited size. entry.value still
        // holds the inherited constant at this point.
        if (isOutputSize(desc) && result == DynamicValue) {
            own = as<T>(entry.value);
            result = evaluator.evaluateParameter(structure, Inline | ChangesOnly, desc.identifier.c_str(), own,
                                                 nullptr);
        }
        // When the own value is still dynamic here, the constant part remains the inherited one.
        if (result == ConstantValue)
            store(entry.value, combineValues(inherited, own, mode == AddFlag));
    }

    // Chooses the base for a node: its input first, then its graph, and its own evaluation if
    // neither is available. For Source::Nothing no entry is made; entryOf adds an empty one if the
    // value is asked for later.
    template <class T>
    void resolveNode(CompNodeStruct& node, const Desc& desc)
    {
        const Source source = sourceOf(node.findParameter(desc.identifier.c_str()));
        if (source == Source::Nothing)
            return;
        if (source == Source::Own)
            return evaluateOwn<T>(node, desc);
        if (source == Source::Input) {
            CompNodeStruct* input = inputSourceOf(node, desc);
            // A source still unresolved lies on a connection cycle: inherit from the graph.
            if (input && input->cachedValues)
                return combine<T>(node, desc, (*input->cachedValues)[desc.identifier]);
        }
        if (node.graph && node.graph->cachedValues)
            return combine<T>(node, desc, (*node.graph->cachedValues)[desc.identifier]);
        // There is no resolved graph to inherit from, so the parameter is treated like an absolute
        // one.
        evaluateOwn<T>(node, desc);
    }

    // A graph inherits from the node that instances it. Without such a node, or while that node
    // has no values yet, the base comes from rootBase.
    template <class T>
    void resolveGraph(GraphStruct& graph, const Desc& desc)
    {
        const Source source = sourceOf(graph.findParameter(desc.identifier.c_str()));
        if (source == Source::Nothing)
            return;
        if (source == Source::Own)
            return evaluateOwn<T>(graph, desc);
        if (graph.instanceParent) {
            CompNodeStruct* instance = graph.instanceParent->node;
            if (instance && instance->cachedValues)
                return combine<T>(graph, desc, (*instance->cachedValues)[desc.identifier]);
        }
        combine<T>(graph, desc, rootBase<T>(graph, desc));
    }

    // What the root graph inherits: the description default, the context's size, or a read
    // of the built-in input "$<identifier>" when the parameter is exposed.
    template <class T>
    InheritedValue rootBase(GraphStruct& graph, const Desc& desc)
    {
        InheritedValue base;
        T value = heldDefault<T>(desc);
        // The compile-time test keeps the assignment of the two integers out of the instantiations
        // for other value types.
        if constexpr (std::is_same_v<T, Data::Vec<int, 2>>)
            if (isOutputSize(desc))
                value = {{evaluator.m_context.outputWidthLog2(), evaluator.m_context.outputHeightLog2()}};
        store(base.value, value);
        if (graph.isLoaded() && evaluator.m_context.exposedParameters.count(desc.identifier)) {
            std::uint32_t uid = 0;
            const std::string name = "$" + desc.identifier;
            if (const ParamInputStruct* input = graph.findInputByIdentifier(name.c_str())) {
                uid = input->uid;
                evaluator.m_referencedInputs.push_back(uid);
            }
            BytecodeWriter writer(evaluator.m_context, evaluator.m_functions, &graph.variables, nullptr, false);
            writer.emitReadInput(uid, desc.type);
            base.program.emplace();
            writer.finish(*base.program);
            // The uid is added only if finish has not listed it already, so it appears once.
            auto& inputs = base.program->inputs;
            if (std::find(inputs.begin(), inputs.end(), uid) == inputs.end())
                inputs.push_back(uid);
            base.isDefault = false;
        } else {
            // The context's size counts as a set value, so that relative sizes accumulate on it:
            // context 10 with an own -1 in add mode gives 9. Marked as a default, it would be
            // replaced and -1 itself would be stored.
            base.isDefault = !isOutputSize(desc);
        }
        return base;
    }

    template <class Structure>
    void resolveAll(Structure& structure)
    {
        // The map has to exist before the loop because mapOf dereferences it. It also marks the
        // structure as resolved for resolveFrom, so the sources must have been resolved by now.
        structure.cachedValues = std::make_shared<InheritedValueMap>();
        for (const auto& desc : evaluator.m_baseParameters->parameters()) {
            // The type code decides the C++ type that is used from here on. A description of
            // another type is logged and gets no entry, while the remaining ones are still
            // resolved.
            switch (desc->type) {
            case 0x10:
                resolveOne<int>(structure, *desc);
                break;
            case 0x20:
                resolveOne<Data::Vec<int, 2>>(structure, *desc);
                break;
            case 0x200:
                resolveOne<Data::Vec<float, 2>>(structure, *desc);
                break;
            default:
                cookerLog.error(QStringLiteral("Type not yet handled"));
            }
        }
        keepInCache(structure);
    }

    // These two overloads let resolveAll serve nodes and graphs with one body; the static type of
    // the structure picks the right rules.
    template <class T>
    void resolveOne(CompNodeStruct& node, const Desc& desc)
    {
        resolveNode<T>(node, desc);
    }
    template <class T>
    void resolveOne(GraphStruct& graph, const Desc& desc)
    {
        resolveGraph<T>(graph, desc);
    }

    // The cache key needs the address of a content object, so a structure without one is not
    // cached.
    void keepInCache(CompNodeStruct& node)
    {
        if (node.content && node.content->get())
            keep(node.content->get(), node);
    }
    void keepInCache(GraphStruct& graph)
    {
        if (graph.sourceContent && graph.sourceContent->get())
            keep(graph.sourceContent->get(), graph);
    }
    // An entry already in the cache is kept and not replaced. The instance path is part of the key
    // because one content object can occur in several instances.
    template <class Structure>
    void keep(Data::BaseObject* object, Structure& structure)
    {
        if (!evaluator.m_pathCache || !evaluator.m_context.hasOption(CookContext::OptionCacheNodeValues))
            return;
        InstancePath path;
        structure.getInstancePath(path);
        // Looked up by address: no handle is made unless the entry is new.
        const Core::ObjectPathCache::Key key(object, &path);
        if (!evaluator.m_pathCache->find(key))
            evaluator.m_pathCache->insert(key, structure.cachedValues);
    }

    // The structures a structure's values come from, for every base parameter.
    void dependencies(ParametersBaseStruct& structure, std::vector<ParametersBaseStruct*>& out) const
    {
        // The choices made here have to match those in resolveNode and resolveGraph. A source left
        // out here might still be unresolved when its value is needed, and the value would then
        // silently come from elsewhere.
        auto* node = dynamic_cast<CompNodeStruct*>(&structure);
        if (!node) {
            auto& graph = static_cast<GraphStruct&>(structure);
            if (graph.instanceParent && graph.instanceParent->node)
                out.push_back(graph.instanceParent->node);
            return;
        }
        bool needsGraph = false;
        for (const auto& desc : evaluator.m_baseParameters->parameters()) {
            const Source source = sourceOf(node->findParameter(desc->identifier.c_str()));
            if (source == Source::Input)
                if (CompNodeStruct* input = inputSourceOf(*node, *desc)) {
                    out.push_back(input);
                    continue;
                }
            // The graph is noted once for all parameters. An Input parameter without an input node
            // counts too, since resolveNode then falls back to the graph.
            needsGraph |= source == Source::Parent || source == Source::Input;
        }
        if (needsGraph && node->graph)
            out.push_back(node->graph);
    }

    // Unlike mapOf, this gives the pointer itself, which is null as long as the structure is
    // unresolved.
    static InheritedValueMapPtr& cachedValuesOf(ParametersBaseStruct& structure)
    {
        if (auto* node = dynamic_cast<CompNodeStruct*>(&structure))
            return node->cachedValues;
        return static_cast<GraphStruct&>(structure).cachedValues;
    }

    // Resolves structures depth first with an explicit stack, sources before the structures
    // that inherit from them, so that a long chain of nodes cannot exhaust the call stack.
    // A source met again while it waits for its own sources lies on a cycle: it is left out
    // and its dependant inherits from its graph instead.
    void resolveFrom(ParametersBaseStruct& start)
    {
        // Each structure is visited twice. For B fed by A, B is expanded and pushes A, A is
        // expanded and resolved, then B is on top again and finds the values of A ready.
        std::vector<std::pair<ParametersBaseStruct*, bool>> stack{{&start, false}};
        std::unordered_set<ParametersBaseStruct*> waiting;
        std::vector<ParametersBaseStruct*> sources;
        while (!stack.empty()) {
            auto [structure, expanded] = stack.back();
            // Several dependants can push the same source before it is resolved; the surplus
            // entries are dropped here.
            if (cachedValuesOf(*structure)) {
                stack.pop_back();
                continue;
            }
            if (!expanded) {
                // structure and expanded are copies, so the flag has to be changed in the stack
                // itself, and before emplace_back below can move its elements.
                stack.back().second = true;
                waiting.insert(structure);
                sources.clear();
                dependencies(*structure, sources);
                for (ParametersBaseStruct* source : sources)
                    if (!cachedValuesOf(*source) && !waiting.count(source))
                        stack.emplace_back(source, false);
                continue;
            }
            if (auto* node = dynamic_cast<CompNodeStruct*>(structure))
                resolveAll(*node);
            else
                resolveAll(static_cast<GraphStruct&>(*structure));
            waiting.erase(structure);
            stack.pop_back();
        }
    }
};

// A structure resolved before (every node once the passes ran) needs no walk.
void ParameterEvaluator::computeNodeInheritedValues(CompNodeStruct& node)
{
    if (!node.cachedValues)
        Inheritance{*this}.resolveFrom(node);
}

void ParameterEvaluator::computeGraphInheritedValues(GraphStruct& graph)
{
    if (!graph.cachedValues)
        Inheritance{*this}.resolveFrom(graph);
}

namespace {

// Resolves the node on first use. The lookup by C string comes first because operator[] has to
// build a std::string key; that cost arises only for an identifier without an entry, which then
// gets an empty one. The reference holds until the next insertion into this map.
InheritedValue& entryOf(ParameterEvaluator& evaluator, CompNodeStruct& node, const char* identifier)
{
    evaluator.computeNodeInheritedValues(node);
    InheritedValueMap& values = *node.cachedValues;
    if (const auto found = values.find(identifier); found != values.end())
        return found->second;
    return values[identifier];
}

} // namespace

// Gives the constant part only; whether the entry also has a program is not visible to the caller.
template <>
int ParameterEvaluator::getCachedNodeValue<int>(CompNodeStruct& node, const char* identifier)
{
    return as<int>(entryOf(*this, node, identifier).value);
}

template <>
Data::Vec<int, 2> ParameterEvaluator::getCachedNodeValue<Data::Vec<int, 2>>(CompNodeStruct& node,
                                                                            const char* identifier)
{
    return as<Data::Vec<int, 2>>(entryOf(*this, node, identifier).value);
}

// Writes the value in its shortest form and tells the caller which one was used. A program takes
// precedence over the constant beside it.
template <class T>
int ParameterEvaluator::writeCachedNodeValue(CompNodeStruct& node, const char* identifier, BinaryStream& record)
{
    InheritedValue& entry = entryOf(*this, node, identifier);
    if (entry.program)
        return writeProgram(node, record, *entry.program);
    const T value = as<T>(entry.value);
    const Desc* desc = m_baseParameters ? m_baseParameters->find(identifier) : nullptr;
    // The comparison is by value and ignores isDefault, so a value set explicitly to the default
    // is left out of the record as well.
    if (desc && value == heldDefault<T>(*desc))
        return NoValue;
    if constexpr (std::is_same_v<T, int>)
        record.writeUInt32(static_cast<std::uint32_t>(value));
    else
        record.writeVec(value);
    return ConstantValue;
}

// The template body is in a source file, so other translation units can link only to the types
// instantiated here.
template int ParameterEvaluator::writeCachedNodeValue<int>(CompNodeStruct&, const char*, BinaryStream&);
template int ParameterEvaluator::writeCachedNodeValue<Data::Vec<int, 2>>(CompNodeStruct&, const char*,
                                                                         BinaryStream&);
template int ParameterEvaluator::writeCachedNodeValue<Data::Vec<float, 2>>(CompNodeStruct&, const char*,
                                                                           BinaryStream&);

} // namespace Zelk::Cooker::Detail
