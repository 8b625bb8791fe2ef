// What the name of a get node denotes: a built-in variable, an input of the called function,
// a variable of the node's scope, an input value of the compositing node, or an input of
// the graph through the levels of graph instances.

#include "cooker/functions/FuncGraphEvaluator.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/functions/CookValue.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "package/nodes/Filters.h"
#include "package/nodes/functions/StaticVariables.h"
#include "package/content/descriptions/DescFunction.h"
#include "control/qlm/values/TypesLabel.h"
#include "core/text/NearNames.h"

#include <QStringList>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

constexpr std::uint32_t resolutionStringType = 0x4000;
constexpr std::uint32_t resolutionFloat2Type = 0x200;
constexpr std::uint16_t sizeVariableId = 1;
constexpr std::uint16_t sizeLog2VariableId = 3;
// Deepest chain of graph instances a name is followed through.
constexpr int maxInstanceLevels = 1024;

QString typeLabel(std::uint32_t type)
{
    return QLMDataControl::getTypesLabel(static_cast<int>(type));
}

// "Get <type>" for the get codes 5 to 14, else "Unknown type".
QString getNodeTypeName(const FuncNodeStruct& node)
{
    // Indexed by code minus FUNCTION_GET_BOOL, so the order must match the enum: the first get
    // code gives 0x4, the tenth 0x4000.
    static constexpr std::uint32_t types[] = {0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x4000};
    const int code = node.kind();
    if (code < QLMData::Desc::FUNCTION_GET_BOOL || code > QLMData::Desc::FUNCTION_GET_STRING)
        return tr("Unknown type");
    return tr("Get %1").arg(typeLabel(types[code - QLMData::Desc::FUNCTION_GET_BOOL]));
}

// Formats the errors of one resolution. It holds references to the evaluator, table and node, so
// it must not outlive them; name is a copy because resolveGraphInput changes it when a connection
// leads to an input with another name.
struct ResolutionMessages
{
    FuncGraphEvaluator& evaluator;
    const FuncGraphEvaluator::ValueTable& table;
    const FuncNodeStruct& node;
    QString name;

    QString paramName() const { return QString::fromUtf8(table.paramName ? table.paramName : ""); }
    QString graphName() const { return table.graphName ? *table.graphName : QString(); }

    void add(int level, const QString& text) const
    {
        evaluator.writer->context.errors.add(level, Errors::FunctionCode, text);
    }
    // The layout with the type of the named thing.
    void sevenFields(int level, const QString& headline, const QString& type) const
    {
        // All seven values go into one arg call, which replaces the markers in a single pass, so a
        // "%1" inside a variable or graph name stays plain text.
        add(level, tr("%1\n      Variable Name: %2\n      Of Type: %3\n      Accessed By: %4\n"
                      "      While Evaluating Parameter: %5\n      In Graph: %6\n      Node ID: %7")
                       .arg(headline, name, type, getNodeTypeName(node), paramName(), graphName(),
                            QString::number(node.uid)));
    }
    void sixFields(int level, const QString& headline) const
    {
        add(level, tr("%1\n      VariableName: %2\n      Accessed By: %3\n      While Evaluating Parameter: %4\n"
                      "      In Graph: %5\n      Node ID: %6")
                       .arg(headline, name, getNodeTypeName(node), paramName(), graphName(),
                            QString::number(node.uid)));
    }
    // The node and parameter whose function graph holds the node, as the loader's lines name
    // them ("Node 5 of graph pkg:///g, FX-map values 3 ('paramset'), parameter \"p\""); empty
    // when the graph is no node's parameter.
    QString ownerText() const
    {
        const CompNodeStruct* owner = table.param ? findOwnerCompNode(table.param) : nullptr;
        if (!owner)
            return QString();
        const FxMapDatasStruct* values = findOwnerFxMapData(table.param);
        const QString of = values && values->parameterSet
                               ? tr(", FX-map values %1 ('%2')")
                                     .arg(values->uid)
                                     .arg(QString::fromStdString(values->parameterSet->name()))
                               : QString();
        return tr("Node %1 of graph %2%3, parameter \"%4\"").arg(owner->uid).arg(graphName(), of, paramName());
    }
    void fromGraph(int level, const QString& text) const { add(level, text.arg(graphName(), 1, QLatin1Char(' '))); }
};

// The get codes that read a graph input of engine kind: 0-3 Float1-4, 4 Boolean or Integer,
// 6 String, 8-10 Integer2-4; an image (5 grey, 255 colour) is read by none; other kinds pass.
// Sets typeName, the input's type, for the message.
bool inputKindFits(std::uint32_t kind, std::uint32_t type, int getCode, QString& typeName)
{
    using enum QLMData::Desc::FunctionsEnum;
    static constexpr std::uint32_t kindTypes[] = {0x100, 0x200, 0x400, 0x800, 0x10};
    if (kind == 5 || kind == 255) {
        typeName = typeLabel(type);
        return false;
    }
    if (kind <= 4) {
        typeName = typeLabel(kindTypes[kind]);
        if (kind == 4)
            return getCode == FUNCTION_GET_BOOL || getCode == FUNCTION_GET_INTEGER1;
        return getCode == static_cast<int>(FUNCTION_GET_FLOAT1 + kind);
    }
    if (kind == 6) {
        typeName = tr("Unknown type");
        return getCode == FUNCTION_GET_STRING;
    }
    if (kind >= 8 && kind <= 10) {
        // Kind 8 gives 0x20, kind 9 gives 0x40 and kind 10 gives 0x80, the types of Integer2 to
        // Integer4.
        typeName = typeLabel(0x20u << (kind - 8));
        return getCode == static_cast<int>(FUNCTION_GET_INTEGER2 + (kind - 8));
    }
    return true;
}

// A result slot is finished when it has an instruction, failed or is constant.
bool isFinished(const FuncGraphEvaluator::ValueSlot& slot)
{
    // A slot can be registered in resolvedNames before its value is computed; until one of these
    // conditions holds it must not be copied.
    return slot.instruction != -1 || !slot.valid || slot.isConstant;
}

// Turns log2 sizes into sizes: (9, 8) becomes (512, 256). The mask keeps the shift within 0 to 31,
// since shifting by 32 or more is undefined; 33 counts as 1 and gives 2.
Data::Vec<int, 2> exponentsToSizes(Data::Vec<int, 2> log2)
{
    for (int& value : log2.values)
        value = static_cast<int>(1u << (static_cast<unsigned>(value) & 31u));
    return log2;
}

// A flattened instance copies its nodes and the copies share the parameters, which still
// name the original as owner. When the node written for is such a copy of owner (along the
// replacement links), its input connections are the ones cooked: it answers for owner.
CompNodeStruct* standingCopyOf(CompNodeStruct* owner, CompNodeStruct* written)
{
    // The walk ends at a null link, a node that links to itself or the level limit. If written is
    // null or not met on the way, owner is returned as it came, null included.
    CompNodeStruct* candidate = owner;
    for (int step = 0; candidate && written && step < maxInstanceLevels; ++step) {
        if (candidate == written)
            return written;
        if (candidate->replacedBy == candidate)
            break;
        candidate = candidate->replacedBy;
    }
    return owner;
}

} // namespace

// Climbs from a node to the instance node that encloses its graph, level by level, until a graph
// has no enclosing instance node. A node of a top-level graph is returned unchanged and null gives
// null; the level limit ends a cyclic chain.
CompNodeStruct* outermostCompNode(CompNodeStruct* node)
{
    for (int level = 0; node && level < maxInstanceLevels; ++level) {
        const GraphStruct* graph = node->graph;
        if (!graph || !graph->instanceParent || !graph->instanceParent->node)
            break;
        node = graph->instanceParent->node;
    }
    return node;
}

// Tries the meanings in a fixed order and takes the first match: a name already resolved in this
// table, a built-in, an input of the called function, a local variable, then the graph's inputs. A
// path ends in fail(), a finished slot, evaluateNode, or requestOperand, after which the frame
// waits for another node's result.
void FuncGraphEvaluator::Frame::resolveGet(FuncGraphEvaluator& evaluator)
{
    ValueSlot& own = slot();
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    // Missing data gives null and is reported as an empty variable; data holding anything but a
    // string makes boost::get throw bad_get.
    const std::string* text = node->data ? &boost::get<std::string>(node->data->value) : nullptr;
    ResolutionMessages messages{evaluator, *table, *node, text ? QString::fromStdString(*text) : QString()};
    if (!text || text->empty()) {
        messages.add(Errors::WarningLevel, tr("Empty variable:\n   Parameter Name:  %1\n   From Graph: %2\n   Node ID: %3")
                                               .arg(messages.paramName(), messages.graphName(),
                                                    QString::number(node->uid)));
        return fail();
    }
    const std::string& name = *text;
    const char* key = text->c_str(); // lives with the node's data

    // A second get of the same name in this table copies the first one's slot, instruction
    // included, so the read is not emitted twice. An unfinished entry is passed over and the name
    // is resolved anew.
    if (const auto found = table->resolvedNames.find(key); found != table->resolvedNames.end() && isFinished(*found->second)) {
        const ValueSlot& resolved = *found->second;
        own.valid = resolved.valid;
        own.isConstant = resolved.isConstant;
        own.value = resolved.value;
        own.expectedType = resolved.expectedType;
        own.instruction = resolved.instruction;
        state = Finished;
        return;
    }

    // Built-ins are tried before the names below, so one hides a function input, variable or graph
    // input of the same name.
    if (const auto* builtin = QLMData::Desc::StaticVariables::instance().findByName(name))
        return resolveBuiltin(evaluator, name, static_cast<std::uint32_t>(builtin->type), builtin->slot);

    if (table->function) {
        const auto& inputs = table->function->inputIdentifiers;
        if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) {
            // The input's value is what the calling node has connected. That source node belongs
            // to the caller's function graph, so it is evaluated in the parent table; without a
            // connection or a parent table there is nothing to read and the get fails.
            FuncNodeStruct* source = table->caller ? table->caller->inputSource(key) : nullptr;
            if (!source || !table->parent) {
                messages.sixFields(Errors::WarningLevel, tr("Input or variable not found (unconnected instance input):"));
                return fail();
            }
            table->resolvedNames[key] = &own;
            callee = table->parent;
            requestOperand(evaluator, table->parent, source, node->type, ReturnFromTable);
            return;
        }
    }

    if (VariableSlot* variable = writer.variables ? lookupVariable(writer.variables, name, 0) : nullptr) {
        if (variable->type != node->type) {
            messages.sevenFields(Errors::ErrorLevel, tr("Variable type mismatch:"), typeLabel(variable->type));
            return fail();
        }
        // A cook-time run can use the variable only if its value is known; if not,
        // readsRuntimeValue records why the get failed. Otherwise an instruction reads the
        // variable's slot, whose number is passed as 16 bits.
        if (cookTimeOnly) {
            if (!variable->known) {
                writer.readsRuntimeValue = true;
                return fail();
            }
            own.value = variable->value;
            own.isConstant = 1;
        } else {
            imm = wordImmediate(static_cast<std::uint16_t>(variable->slot));
            opcode = OpReadLocal;
        }
        return evaluateNode(evaluator);
    }

    // Inside a called function the search ends here: inputs of the surrounding graph are not
    // looked up from a function body.
    if (table->function) {
        messages.sixFields(Errors::WarningLevel, tr("Input or variable not found:"));
        return fail();
    }

    std::string inputName = name;
    CompNodeStruct* source = nullptr;
    if (CompNodeStruct* owner = standingCopyOf(findOwnerCompNode(table->param), writer.outerNode)) {
        const auto value = owner->inputValues.find(key);
        if (value != owner->inputValues.end()) {
            if (value->second.type != node->type) {
                messages.sevenFields(Errors::ErrorLevel, tr("Input value type mismatch:"), typeLabel(value->second.type));
                return fail();
            }
            // When set, extra is the name of a graph input that replaces the get's own name;
            // otherwise the value comes from the node connected to the input. resolveGraphInput
            // follows either one, and without an entry in inputValues it looks up the get's name
            // unchanged.
            if (value->second.extra)
                inputName = reinterpret_cast<const char*>(value->second.extra);
            else
                source = owner->getInputNode(key);
        }
    }
    if (!resolveGraphInput(evaluator, inputName, source))
        return fail();
    // resolveGraphInput may have called requestOperand, which moves the state on from Enter;
    // evaluating the node then would run ahead of the operand it waits for.
    if (state == Enter)
        evaluateNode(evaluator);
}

// Values known while cooking become constants; the others become a read instruction or, in a
// cook-time run, set readsRuntimeValue. type works as a mask that must share a bit with
// node->type.
void FuncGraphEvaluator::Frame::resolveBuiltin(FuncGraphEvaluator& evaluator, const std::string& name,
                                               std::uint32_t type, int builtinSlot)
{
    ValueSlot& own = slot();
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    ResolutionMessages messages{evaluator, *table, *node, QString::fromStdString(name)};
    if (!(type & node->type)) {
        messages.sevenFields(Errors::ErrorLevel, tr("Static variable type mismatch:"), typeLabel(type));
        return fail();
    }
    if (name == "$tiling" || name == "$pixelratio") {
        // Skipping the "$" gives the parameter's name: "$tiling" reads "tiling". Without an outer
        // node, or with a dynamic parameter, the value is not known while cooking, so the get
        // fails in a cook-time run and a normal one alike. A node that lacks the parameter gives
        // 0.
        const ParamStruct* parameter = writer.outerNode ? writer.outerNode->findParameter(name.c_str() + 1) : nullptr;
        if (!writer.outerNode || (parameter && parameter->type == DynamicParamValue)) {
            writer.readsRuntimeValue = true;
            return fail();
        }
        own.value = parameter ? parameter->value : CookValue(0u);
        cookInt(own.value); // an Integer, or boost::bad_get
        own.isConstant = 1;
    } else if (name == "$physicalsize") {
        const GraphStruct* graph = findOwnerGraph(node->graph);
        own.value = graph ? Data::Vec<float, 3>{{graph->physicalSize[0], graph->physicalSize[1], graph->physicalSize[2]}}
                          : Data::Vec<float, 3>{};
        own.isConstant = 1;
    } else if (name == "$uvtile") {
        const int* tile = writer.context.uvTile;
        // Both coordinates at -2147483647, or both at 2147483647, are read as tile (0, 0); a
        // single such coordinate is passed on as it is.
        const bool marker = (tile[0] == -2147483647 && tile[1] == -2147483647)
                            || (tile[0] == 2147483647 && tile[1] == 2147483647);
        own.value = marker ? Data::Vec<int, 2>{} : Data::Vec<int, 2>{{tile[0], tile[1]}};
        own.isConstant = 1;
    } else if (name == "$inheritedsizelog2" || name == "$sizelog2" || name == "$size") {
        // False means the slot is already finished or has failed, so evaluateNode must not run on
        // it.
        if (!resolveSizeVariable(evaluator, name))
            return;
    } else if (cookTimeOnly) {
        writer.readsRuntimeValue = true;
    } else {
        // "$normalformat" is read like a graph input, with its dependency id in place of an input
        // uid. The other names are read by their built-in slot, and "$time" also registers a
        // dependency.
        if (name == "$normalformat") {
            writer.addDependency(BytecodeWriter::NormalFormatDependency);
            imm = dwordImmediate(BytecodeWriter::NormalFormatDependency);
            opcode = OpReadInput;
        } else {
            if (name == "$time")
                writer.addDependency(BytecodeWriter::TimeDependency);
            imm = wordImmediate(static_cast<std::uint16_t>(builtinSlot));
            opcode = OpReadBuiltin;
        }
    }
    return evaluateNode(evaluator);
}

// In 'outputsize' the three names mean the size handed down, as the node's own size is what is
// being computed; elsewhere "$size" and "$sizelog2" mean the size of the node that owns the
// parameter. True tells resolveBuiltin to go on to evaluateNode, false that the slot is finished
// or the failure is reported.
bool FuncGraphEvaluator::Frame::resolveSizeVariable(FuncGraphEvaluator& evaluator, const std::string& name)
{
    ValueSlot& own = slot();
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    ResolutionMessages messages{evaluator, *table, *node, QString::fromStdString(name)};
    const bool inherited = name == "$inheritedsizelog2";
    const bool size = name == "$size";
    if (std::strcmp(table->paramName ? table->paramName : "", "outputsize") == 0) {
        const bool current = (writer.flags & BytecodeWriter::HasCurrentValue) != 0;
        const bool continues = writer.inheritedLast != BytecodeWriter::NoInstruction;
        // The inherited size comes from a current value or from an earlier instruction to continue
        // from. A cook-time run cannot use the instruction, so there only the current value
        // counts.
        if (!current && (cookTimeOnly || !continues)) {
            messages.fromGraph(Errors::ErrorLevel, tr("No inheritance (absolute):\n   From Graph: %1"));
            fail();
            return false;
        }
        if (continues && !cookTimeOnly) {
            ValueSlot last;
            last.valid = 1;
            last.instruction = BytecodeWriter::slotIndex(writer.inheritedLast);
            // The inherited instruction yields log2 sizes: "$inheritedsizelog2" takes it as it is,
            // "$sizelog2" adds the conversion to Float2, and "$size" then applies OpPow2 to the
            // converted value.
            if (!inherited) {
                last.instruction = BytecodeWriter::slotIndex(
                    writer.emitInstruction(OpConvert, resolutionFloat2Type, {&last}));
                if (size)
                    last.instruction = BytecodeWriter::slotIndex(
                        writer.emitInstruction(OpPow2, resolutionFloat2Type, {&last}));
            }
            own.instruction = last.instruction;
            state = Finished;
            return false;
        }
        // The checks above leave only cases with a current value; it must hold two integers or
        // boost::get throws. For (9, 8), "$inheritedsizelog2" gives the integers (9, 8),
        // "$sizelog2" the floats (9, 8) and "$size" the floats (512, 256).
        Data::Vec<int, 2> log2 = boost::get<Data::Vec<int, 2>>(writer.currentValue);
        if (inherited) {
            own.value = log2;
        } else {
            if (size)
                log2 = exponentsToSizes(log2);
            own.value = Data::Vec<float, 2>{{static_cast<float>(log2[0]), static_cast<float>(log2[1])}};
        }
        own.isConstant = 1;
    } else if (inherited) {
        messages.fromGraph(Errors::ErrorLevel,
                           tr("$inheritedsizelog2 must be only used in 'outputsize' parameters :\n"
                              "   From Graph: %1"));
        fail();
        return false;
    } else {
        CompNodeStruct* owner = findOwnerCompNode(table->param);
        const ParamStruct* outputSize = owner ? owner->findParameter("outputsize") : nullptr;
        const bool dynamicSize = outputSize && outputSize->type == DynamicParamValue;
        // A dynamic size is read by an instruction, which a cook-time run cannot do: there log2
        // stays at (8, 8), so "$size" gives 256 x 256.
        if (!dynamicSize || cookTimeOnly) {
            // A node without an "outputsize" of its own follows its resolved size
            // when that is a constant, else the default 256 x 256.
            Data::Vec<int, 2> log2{{8, 8}};
            if (outputSize && !dynamicSize) {
                log2 = boost::get<Data::Vec<int, 2>>(outputSize->value);
            } else if (!outputSize && owner && owner->cachedValues) {
                const auto entry = owner->cachedValues->find("outputsize");
                // An entry with a program has no constant to offer and one of another type is
                // ignored; both leave the default in place.
                if (entry != owner->cachedValues->end() && !entry->second.program)
                    if (const auto* held = boost::get<Data::Vec<int, 2>>(&entry->second.value))
                        log2 = *held;
            }
            if (size)
                log2 = exponentsToSizes(log2);
            own.value = Data::Vec<float, 2>{{static_cast<float>(log2[0]), static_cast<float>(log2[1])}};
            own.isConstant = 1;
        } else {
            imm = wordImmediate(size ? sizeVariableId : sizeLog2VariableId);
            opcode = OpReadBuiltin;
        }
    }
    return true;
}

// Climbs from the table's graph outwards through its instances until the name has a value. Each
// turn first follows source, if there is one, then finds the input by name and asks the enclosing
// instance for a parameter, a connection or the default. True means own is constant, an opcode is
// set or an operand was requested; false makes resolveGet fail.
bool FuncGraphEvaluator::Frame::resolveGraphInput(FuncGraphEvaluator& evaluator, std::string name,
                                                  CompNodeStruct* source)
{
    ValueSlot& own = slot();
    BytecodeWriter& writer = *evaluator.writer;
    const bool cookTimeOnly = writer.isCookTimeOnly();
    ResolutionMessages messages{evaluator, *table, *node, QString::fromStdString(name)};
    GraphStruct* graph = table->graph;
    for (int level = 0; level < maxInstanceLevels; ++level) {
        if (source) {
            // A value processor of an instanced graph is cooked where it lies (flattening keeps
            // it) and stores its own value slot: read it, not the instance enclosing it.
            const bool storesSlot = source->filter && source->filter->typeId == QLMData::Desc::VALUEPROCESSOR;
            CompNodeStruct* outer = storesSlot ? source : outermostCompNode(source);
            // An input bridge stands for an input of its graph, so the search goes on under that
            // input's identifier, which may differ from the name in the get. A bridge whose input
            // is not found or has no identifier ends the search without a message.
            if (outer->kind == CompNodeStruct::InputBridge && outer->type == node->type && outer->graph) {
                const auto input = outer->graph->inputs.find(outer->bridgeUid);
                if (input == outer->graph->inputs.end() || !input->second->identifier)
                    return false;
                name = input->second->identifier;
                messages.name = QString::fromStdString(name);
            } else if (outer->type == node->type) {
                // The node's value exists only in its slot at run time, so a cook-time run cannot
                // read it and notes that in readsRuntimeValue. A negative index means there is no
                // slot to read; in a normal run that alone does not raise the flag.
                if (cookTimeOnly || outer->slotIndex < 0) {
                    writer.readsRuntimeValue = writer.readsRuntimeValue || cookTimeOnly;
                    return false;
                }
                imm = wordImmediate(static_cast<std::uint16_t>(outer->slotIndex));
                opcode = OpReadGlobal;
                writer.flags = static_cast<std::uint8_t>(writer.flags | BytecodeWriter::ReadsGlobals);
                return true;
            } else {
                messages.sevenFields(Errors::ErrorLevel, tr("Input value connection type mismatch:"), typeLabel(outer->type));
                return false;
            }
        }
        const ParamInputStruct* input = graph ? graph->findInputByIdentifier(name.c_str()) : nullptr;
        if (!input) {
            // The function would read nothing and the map be flat: the nearest inputs are named.
            QStringList inputs;
            if (graph)
                for (const auto& [uid, entry] : graph->inputs)
                    if (entry->identifier)
                        inputs << QString::fromUtf8(entry->identifier);
            // A "$" name misspells a built-in variable ("$numbr" for "$number") as often as an input.
            if (name.starts_with('$'))
                for (const auto& variable : QLMData::Desc::StaticVariables::instance().variables())
                    inputs << QString::fromStdString(variable.name);
            const QStringList nearest = Core::nearNames(QString::fromStdString(name), inputs);
            const QString nearText = nearest.isEmpty()
                                         ? QStringLiteral(":")
                                         : tr(": did you mean '%1'?").arg(nearest.join(QStringLiteral("' or '")));
            // "Node ID" below is the function node's: the line first names the node it is inside.
            const QString owner = messages.ownerText();
            messages.sixFields(Errors::ErrorLevel,
                               owner.isEmpty() ? tr("Input or variable not found") + nearText
                                               : tr("%1: function node %2 reads '%3', which is no input or variable%4")
                                                     .arg(owner)
                                                     .arg(node->uid)
                                                     .arg(messages.name, nearText));
            return false;
        }
        QString kindName;
        if (!inputKindFits(input->engineType, input->type, node->kind(), kindName)) {
            messages.sevenFields(Errors::ErrorLevel,
                                 tr("Variable type mismatch: the input is of type %1, the function node reads %2:")
                                     .arg(kindName, typeLabel(node->type)),
                                 kindName);
            return false;
        }
        const bool hasDefault = input->defaultValue != nullptr;
        CompNodeStruct* instance = graph->instanceParent ? graph->instanceParent->node : nullptr;
        // Without an enclosing instance this is the outermost graph, and no node sets the input. A
        // string request takes the default, or an empty string, as a constant but still registers
        // the dependency; a normal run emits a read by uid; a cook-time run has only the default
        // to use.
        if (!instance) {
            if ((writer.flags & BytecodeWriter::StringRequest) && node->type == resolutionStringType) {
                writer.addDependency(input->uid);
                own.value = hasDefault ? input->defaultValue->value : CookValue(std::string());
                own.isConstant = 1;
                return true;
            }
            if (!cookTimeOnly) {
                writer.addDependency(input->uid);
                imm = dwordImmediate(input->uid);
                opcode = OpReadInput;
                return true;
            }
            if (!hasDefault) {
                writer.readsRuntimeValue = true;
                return false;
            }
            own.value = input->defaultValue->value;
            own.isConstant = 1;
            // The default is now fixed in the result, so foldedInputs records which input it came
            // from.
            writer.foldedInputs.emplace_back(input->uid, input->identifier ? input->identifier : "");
            return true;
        }
        if (const ParamStruct* parameter = instance->findParameter(name.c_str())) {
            const auto* body = boost::get<std::shared_ptr<FuncGraphStruct>>(&parameter->value);
            // A plain value, even one in a parameter marked dynamic, is used as a constant; only a
            // function graph has to be evaluated.
            if (parameter->type != DynamicParamValue || !body) {
                own.value = parameter->value;
                own.isConstant = 1;
                return true;
            }
            if (!*body || !(*body)->outputNode)
                return false;
            // The parameter is set on the instance node, so its function sees the graph that holds
            // the instance: names in the new table are resolved one level further out.
            callee = evaluator.makeTable(**body, *table);
            callee->graph = instance->graph;
            if (instance->graph)
                callee->graphName = &instance->graph->name();
            // The key is the get's own name from the node's data, because resolveGet searches by
            // that. The local name may have been replaced through a bridge, and its text ends with
            // this call.
            table->resolvedNames[boost::get<std::string>(node->data->value).c_str()] = &own;
            requestOperand(evaluator, callee, (*body)->outputNode, node->type, ReturnFromCall);
            return true;
        }
        source = instance->getInputNode(name.c_str());
        // The instance neither sets nor connects the input, so its default applies; without one
        // the get fails with no message.
        if (!source) {
            if (!hasDefault)
                return false;
            own.value = input->defaultValue->value;
            own.isConstant = 1;
            return true;
        }
        // The connected source lies in the graph that holds the instance, so the next turn starts
        // from that source one level further out.
        graph = instance->graph;
    }
    // Reached only after maxInstanceLevels turns, so a cyclic chain of instances ends as a failed
    // get.
    return false;
}

} // namespace Zelk::Cooker::Detail
