/*
 * Turns a holder's parameters into values and writes those values into cooked records. Each
 * overload picks a member struct for its value type, and the shared evaluate template then works
 * out a constant, a dynamic program or no value from the stored constant, the function graph or
 * the description default. The write side evaluates first, then puts the constant inline or places
 * the bytecode in a block of its own that the record refers to. Type errors, refused graphs and
 * overflowing programs go through shared failure and already-reported state, so cooking carries on
 * after an error but remembers that one occurred.
 */
#include "cooker/parameters/ParameterEvaluator.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/parameters/ValueTypes.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/OwnerWalks.h"
#include "cooker/writers/BinaryStream.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "package/content/descriptions/DescDefaultValue.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"

#include <QObject>
#include <QStringList>

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <stdexcept>

namespace Zelk::Cooker::Detail {

namespace {

using DescParameter = QLMData::Desc::DescParameter;

float greyOf(const Data::Vec<float, 4>& colour)
{
    // Alpha takes no part: (0.2, 0.4, 0.9, 0) gives 0.5. The parentheses fix the order of the
    // additions, since regrouping float sums can change the last bit of the result.
    return ((colour[0] + colour[1]) + colour[2]) / 3.0f;
}

// A colour description default; one stored float stands for a grey of alpha 1.
Data::Vec<float, 4> colourDefaultOf(const DescParameter& desc)
{
    // The pointer form of any_cast yields null when the default holds another type, so a
    // four-float default falls through to the ordinary reader instead of throwing.
    if (const auto* grey = boost::any_cast<Data::Vec<float, 1>>(&desc.defaultValue))
        return Data::Vec<float, 4>{{(*grey)[0], (*grey)[0], (*grey)[0], 1.0f}};
    return getDescDefault<Data::Vec<float, 4>>(desc);
}

// The members of the evaluation family: the value type, how a stored constant and the
// description default read as it, how two values compare and how the value is written.
template <class T>
struct PlainMember
{
    using Value = T;
    static constexpr std::uint32_t code = typeCodeOf<T>();
    // A mask rather than a single code: a member that can convert from a second graph type widens
    // it, while code stays the one type the parameter is declared to give.
    static constexpr std::uint32_t accepted = code; // the output types a function graph may have
    // The pointer form of boost::get answers null on a mismatch, but stored uses the reference
    // form, which throws. Callers therefore have to test holds before they call stored.
    static bool holds(const ParamValue& value) { return boost::get<T>(&value) != nullptr; }
    static Value stored(const ParamValue& value, const DescParameter*) { return boost::get<T>(value); }
    static Value compareDefault(const DescParameter& desc) { return getDescDefault<T>(desc); }
    static Value absentDefault(const DescParameter& desc) { return getDescDefault<T>(desc); }
    static bool equal(const Value& a, const Value& b) { return a == b; }
    static void write(BinaryStream& record, const Value& value) { record.writeVec(value); }
    static const Value& emitted(const Value& value) { return value; }
};

// Integers and booleans are held as their 32-bit pattern.
struct IntMember : PlainMember<int>
{
    // These functions hide the base's versions by name, with no virtual dispatch. It works because
    // the evaluator calls them through Member::, so a call through PlainMember<int> would look for
    // an int that the variant does not store this way.
    static bool holds(const ParamValue& value) { return boost::get<unsigned int>(&value) != nullptr; }
    static Value stored(const ParamValue& value, const DescParameter*)
    {
        // The cast keeps the bit pattern: a stored 0xFFFFFFFF reads as -1, and write turns it back
        // into the same 32 bits.
        return static_cast<int>(boost::get<unsigned int>(value));
    }
    static void write(BinaryStream& record, const Value& value) { record.writeUInt32(static_cast<std::uint32_t>(value)); }
};

struct BoolMember : PlainMember<bool>
{
    static bool holds(const ParamValue& value) { return IntMember::holds(value); }
    // Any non-zero pattern counts as true, so a stored 2 compares equal to a default of true.
    static Value stored(const ParamValue& value, const DescParameter*) { return boost::get<unsigned int>(value) != 0; }
    static void write(BinaryStream& record, const Value& value) { record.writeBool(value); }
};

struct FloatMember : PlainMember<float>
{
    static void write(BinaryStream& record, const Value& value) { record.writeFloat(value); }
};

// An absent "outputsize" takes the size the description holds; only the comparison uses
// the (0, 0) of getDescDefault.
struct Int2Member : PlainMember<Data::Vec<int, 2>>
{
    // The two defaults can differ here. A stored (0, 0) compared with a (0, 0) default counts as
    // unchanged, while a missing parameter read without ChangesOnly yields the description's size.
    static Value absentDefault(const DescParameter& desc) { return QLMData::strictValueFromAny<Value>(desc); }
};

// Strings are evaluated here but have no writeParameter specialisation, so the inherited write is
// not instantiated for them. Adding one would require a stream call that accepts a string.
struct StringMember : PlainMember<std::string>
{
};

// Colour parameters store four floats, or one float (a grey) when their description
// allows it: the grey fills red, green and blue and the alpha is the description
// default's, so a grey value leaves the alpha as an absent parameter would.
struct ColorMember : PlainMember<Data::Vec<float, 4>>
{
    // Two bits are set, 0x800 and 0x100, so a graph may return either a full colour or a single
    // float; stored then widens the float.
    static constexpr std::uint32_t accepted = 0x900; // a Float graph gives a grey
    static bool holds(const ParamValue& value)
    {
        return boost::get<float>(&value) != nullptr || boost::get<Value>(&value) != nullptr;
    }
    static Value stored(const ParamValue& value, const DescParameter* desc)
    {
        // A stored 0.5 with a default alpha of 0 becomes (0.5, 0.5, 0.5, 0). Without a description
        // the alpha falls back to 1. The same path serves function graphs that fold to one float.
        if (const float* grey = boost::get<float>(&value)) {
            const float alpha = desc ? colourDefaultOf(*desc)[3] : 1.0f;
            return Value{{*grey, *grey, *grey, alpha}};
        }
        return boost::get<Value>(value);
    }
    static Value compareDefault(const DescParameter& desc) { return colourDefaultOf(desc); }
    static Value absentDefault(const DescParameter& desc) { return colourDefaultOf(desc); }
};

// The grey of a colour parameter: one stored float as it is, four floats through greyOf.
struct GrayscaleMember : FloatMember
{
    static constexpr std::uint32_t accepted = 0x900; // a Float4 graph gives its grey
    // Shares the colour test because the parameter itself is still a colour; only the way it is
    // read differs.
    static bool holds(const ParamValue& value) { return ColorMember::holds(value); }
    static Value stored(const ParamValue& value, const DescParameter*)
    {
        if (const float* grey = boost::get<float>(&value))
            return *grey;
        return greyOf(boost::get<Data::Vec<float, 4>>(value));
    }
    // The default is reduced to a grey as well, so the comparison is grey against grey. A stored
    // colour that differs from the default but has the same mean therefore counts as unchanged.
    static Value compareDefault(const DescParameter& desc) { return greyOf(colourDefaultOf(desc)); }
    static Value absentDefault(const DescParameter& desc) { return compareDefault(desc); }
};

// Chooses between the default used to decide whether a value changed and the one handed out for a
// missing parameter. The two are the same for most members but not for Int2Member.
template <class Member>
typename Member::Value defaultOf(const DescParameter* desc, bool forComparison)
{
    // Every caller asks for parameters of the holder's description; without one the zero
    // value stands in.
    if (!desc)
        return typename Member::Value{};
    return forComparison ? Member::compareDefault(*desc) : Member::absentDefault(*desc);
}

// Bound on a forwarding chain of replaced nodes (a chain never loops; a bound keeps a
// broken one from hanging the cook).
constexpr std::size_t MaxForwardSteps = 1u << 20;

QString graphNameOf(const IntermStruct& holder)
{
    // The owner is looked up from the holder, which may be a node or a graph; a holder with no
    // owning graph still gets a printable name, so error messages never dereference null.
    const GraphStruct* graph = findOwnerGraph(&holder);
    return graph ? graph->name() : tr("unknown graph");
}

// "Node <uid> of graph <url>", or the graph alone for a graph's own parameter.
QString ownerNameOf(const IntermStruct& holder)
{
    const CompNodeStruct* node = findOwnerCompNode(&holder);
    return node ? tr("Node %1 of graph %2").arg(node->uid).arg(graphNameOf(holder))
                : tr("Graph %1").arg(graphNameOf(holder));
}

} // namespace

// No block builder is passed in, yet writeProgram needs one. Evaluation works without it, but a
// builder has to be set before a program can be written.
ParameterEvaluator::ParameterEvaluator(CookContext& context, const QLMData::Desc::ParametersSet* baseParameters,
                                       Core::ObjectPathCache* pathCache, std::vector<std::uint32_t>& referencedInputs,
                                       std::optional<std::uint32_t>& formatVersion)
    : m_context(context)
    , m_baseParameters(baseParameters)
    , m_pathCache(pathCache)
    , m_referencedInputs(referencedInputs)
    , m_formatVersion(formatVersion)
{
}

// The cases are tried in order: function graph, wrongly typed constant, stored constant, missing
// parameter. With ChangesOnly, a result equal to the default becomes NoValue: for a default of 4,
// a stored 4 gives NoValue and a stored 5 gives ConstantValue. Without that flag both give
// ConstantValue.
template <class Member>
int ParameterEvaluator::evaluate(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                 typename Member::Value& value, Program* program)
{
    const ParamStruct* parameter = holder.findParameter(identifier);
    const DescParameter* desc = holder.findParameterDesc(identifier);
    if (parameter && parameter->type == DynamicParamValue) {
        // The graph works on a copy that starts from the caller's value. The start matters because
        // a relative output size reads it, and the copy ensures that value is left alone unless a
        // constant is finally accepted.
        typename Member::Value folded = value;
        const int result = compile<Member>(holder, *parameter, flags, identifier, folded, program);
        // A dynamic result leaves its output in program, and NoValue leaves nothing to compare, so
        // neither goes through the default test below.
        if (result != ConstantValue)
            return result;
        if ((flags & ChangesOnly) && Member::equal(folded, defaultOf<Member>(desc, true)))
            return NoValue;
        value = folded;
        return ConstantValue;
    }
    // Must come before Member::stored, which would throw on a value of another type. The caller
    // gets a zero constant and can go on, while the failure flag records that the cook is not
    // valid.
    if (parameter && !holdsReadType<Member>(holder, *parameter, identifier)) {
        if (flags & ChangesOnly)
            return NoValue;
        value = typename Member::Value{};
        return ConstantValue;
    }
    if (parameter) {
        const typename Member::Value constant = Member::stored(parameter->value, desc);
        if ((flags & ChangesOnly) && Member::equal(constant, defaultOf<Member>(desc, true)))
            return NoValue;
        value = constant;
        return ConstantValue;
    }
    // A missing parameter is by definition unchanged, so its default is not even looked up.
    if (flags & ChangesOnly)
        return NoValue;
    value = defaultOf<Member>(desc, false);
    return ConstantValue;
}

template <class Member>
bool ParameterEvaluator::holdsReadType(const IntermStruct& holder, const ParamStruct& parameter, const char* identifier)
{
    if (Member::holds(parameter.value))
        return true;
    // Set before the duplicate check, so a repeated read of the same bad parameter still marks
    // failure though the message appears once. The parameter's address is the key.
    m_failed = true;
    if (!m_wrongTypeReported.insert(&parameter).second)
        return false;
    m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                         tr("%1: parameter \"%2\" is given a value of type %3, where it takes type %4")
                             .arg(ownerNameOf(holder), QString::fromUtf8(identifier),
                                  QLMData::Desc::Type::typeName(parameter.type),
                                  QLMData::Desc::Type::typeName(Member::code)));
    return false;
}

// Runs the parameter's function graph through a bytecode writer, which either folds it to a
// constant or leaves instructions. The folded value goes to value, the instructions to program. A
// null program means the caller can take only a constant, although it may still be told that the
// graph is dynamic.
template <class Member>
int ParameterEvaluator::compile(ParametersBaseStruct& holder, const ParamStruct& parameter, unsigned flags,
                                const char* identifier, typename Member::Value& value, Program* program)
{
    // Both a variant holding something other than a graph and a null graph pointer end here as
    // NoValue, without an error.
    const auto* graph = boost::get<std::shared_ptr<FuncGraphStruct>>(&parameter.value);
    if (!graph || !*graph)
        return NoValue;
    // The program runs for the node that finally stands for the holder's node.
    CompNodeStruct* outer = findOwnerCompNode(&holder);
    // Follows the replacement links to the last node. A null owner, as for a graph's own
    // parameter, skips the loop, and a node that names itself as its replacement ends it.
    for (std::size_t step = 0; outer && outer->replacedBy && outer->replacedBy != outer && step < MaxForwardSteps; ++step)
        outer = outer->replacedBy;
    // Without a program to fill, or without the writers' option, the value must fold.
    const bool cookTimeOnly = !(flags & NoCookTimeEvaluation) || !program;
    // Cook-time-only is false just when the caller passes both NoCookTimeEvaluation and a program.
    // If that program already has instructions, the writer continues from them rather than
    // starting afresh.
    BytecodeWriter writer(m_context, m_functions, &holder.variables, outer, cookTimeOnly);
    if (program && *program && (*program)->instructionCount() != 0)
        writer.beginFrom(**program);
    // A relative size reads the size it is relative to (value holds it) through "$size".
    if constexpr (std::is_same_v<typename Member::Value, Data::Vec<int, 2>>)
        if (parameter.relativeTo != 0 && std::strcmp(identifier, "outputsize") == 0) {
            // Has to be set before the graph is emitted, because the graph may read it while
            // folding. The flag tells the writer that the value is present, so a size of (0, 0) is
            // not mistaken for none.
            writer.currentValue = value;
            writer.flags = static_cast<std::uint8_t>(writer.flags | BytecodeWriter::HasCurrentValue);
        }
    const int result = writer.emitDynamicParameter(**graph, Member::accepted, Member::code);
    if (writer.graphRefused)
        m_failed = true;
    // Tested before the result is used, so an overflowing writer gives NoValue whatever the graph
    // reported.
    if (writer.overflowed()) {
        reportProgramLimit(holder, identifier);
        return NoValue;
    }
    if (result == ConstantValue) {
        // The folded result passes through the same conversion as a stored constant: a colour
        // graph that folds to the float 0.5 becomes a grey with the description's alpha.
        value = Member::stored(writer.result, holder.findParameterDesc(identifier));
        // Without a program, the inputs whose values were folded in are noted by uid, together
        // with the parameters that used them. Several parameters folding the same input gather in
        // one set.
        if (!program)
            for (const auto& [uid, input] : writer.foldedInputs) {
                auto& [name, parameters] = m_context.cookTimeInputs[uid];
                name = input;
                parameters.insert(identifier);
            }
        // Decided at compile time, so only integer members pay for the choice check. On refusal
        // value already holds the bad number, but evaluate passed in its own copy and drops it.
        if constexpr (std::is_same_v<typename Member::Value, int>)
            if (!isOneOfTheChoices(holder, identifier, value))
                return NoValue;
        return ConstantValue;
    }
    // Without a program to fill, a graph that reads what only the engine knows is dynamic:
    // callers that test for dynamic values see it, callers that need a constant refuse it.
    if (!program)
        return writer.readsRuntimeValue ? DynamicValue : NoValue;
    // A dynamic result with no instructions would make an empty program, so it is treated as no
    // value.
    if (result != DynamicValue || writer.instructionCount() == 0)
        return NoValue;
    // The program is created this late so that the earlier exits leave an empty optional empty.
    if (!*program)
        program->emplace();
    return finishProgram(writer, holder, identifier, **program) ? DynamicValue : NoValue;
}

// Copies the writer's instructions into the program only if they fit. write needs this check as
// well as compile, because it appends one more instruction after compile has accepted the program.
bool ParameterEvaluator::finishProgram(const BytecodeWriter& writer, const IntermStruct& holder,
                                       const char* identifier, DynamicProgram& program)
{
    if (!writer.overflowed()) {
        writer.finish(program);
        return true;
    }
    reportProgramLimit(holder, identifier);
    return false;
}

bool ParameterEvaluator::isOneOfTheChoices(const ParametersBaseStruct& holder, const char* identifier, int value)
{
    // A null description or an empty optional means there is nothing to object to. Otherwise the
    // optional carries the list of choices for the message.
    const QLMData::Desc::DescParameter* described = holder.findParameterDesc(identifier);
    // A value computed when cooking is held to the choices as a stored constant is.
    const std::optional<QString> choices = described ? described->choicesMissing(value) : std::nullopt;
    if (!choices)
        return true;
    m_failed = true;
    // This set is shared with reportNotConstant, so one parameter of one holder gets a single
    // message from the two reports together. Failure is raised beforehand, so repeats still count.
    if (!m_notConstantReported.emplace(&holder, identifier).second)
        return false;
    m_context.errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                         tr("%1: the function of the parameter \"%2\" computes %3, which is none of its choices: %4")
                             .arg(ownerNameOf(holder), QString::fromUtf8(identifier))
                             .arg(value)
                             .arg(*choices));
    return false;
}

// Has no duplicate guard, unlike the other reports: each overflowing attempt adds an error.
void ParameterEvaluator::reportProgramLimit(const IntermStruct& holder, const char* identifier)
{
    const CompNodeStruct* node = findOwnerCompNode(&holder);
    m_context.errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                         tr("The program of a dynamic value exceeds 65535 instructions or 63 words "
                                     "per instruction:\n      While Evaluating Parameter: %1\n      In Graph: %2\n"
                                     "      Node ID: %3\n")
                             .arg(QString::fromUtf8(identifier), graphNameOf(holder),
                                  node ? QString::number(node->uid) : tr("N/A")));
    m_failed = true;
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          int& value, Program* program)
{
    return evaluate<IntMember>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          bool& value, Program* program)
{
    return evaluate<BoolMember>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          float& value, Program* program)
{
    return evaluate<FloatMember>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<int, 2>& value, Program* program)
{
    return evaluate<Int2Member>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<int, 3>& value, Program* program)
{
    return evaluate<PlainMember<Data::Vec<int, 3>>>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<int, 4>& value, Program* program)
{
    return evaluate<PlainMember<Data::Vec<int, 4>>>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<float, 2>& value, Program* program)
{
    return evaluate<PlainMember<Data::Vec<float, 2>>>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<float, 3>& value, Program* program)
{
    return evaluate<PlainMember<Data::Vec<float, 3>>>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          Data::Vec<float, 4>& value, Program* program)
{
    return evaluate<PlainMember<Data::Vec<float, 4>>>(holder, flags, identifier, value, program);
}

int ParameterEvaluator::evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                          std::string& value, Program* program)
{
    return evaluate<StringMember>(holder, flags, identifier, value, program);
}

// Needs a name of its own because its value type is the same as the plain four-float overload's.
// The member makes the difference: this one also accepts a single float.
int ParameterEvaluator::evaluateColorParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                               Data::Vec<float, 4>& value, Program* program)
{
    return evaluate<ColorMember>(holder, flags, identifier, value, program);
}

// Likewise shares its value type with the plain float overload, which would refuse a parameter
// that stores four floats.
int ParameterEvaluator::evaluateGrayscaleParameter(ParametersBaseStruct& holder, unsigned flags,
                                                   const char* identifier, float& value, Program* program)
{
    return evaluate<GrayscaleMember>(holder, flags, identifier, value, program);
}

// For callers that need a constant now. With ChangesOnly unset, a missing parameter gives its
// default. NoValue leaves the value-initialised T, such as 0 or an empty string, and so does a
// dynamic graph after it has been reported.
template <class T>
T ParameterEvaluator::readParameter(ParametersBaseStruct& holder, const char* identifier)
{
    T value{};
    if (evaluateParameter(holder, Inline, identifier, value, nullptr) == DynamicValue)
        reportNotConstant(holder, identifier);
    return value;
}

// An early return loses no failure: whichever report entered the parameter in the set first also
// raised m_failed.
void ParameterEvaluator::reportNotConstant(const IntermStruct& holder, const char* identifier)
{
    // Reported once per parameter: the format version and the record writer read the same one.
    if (!m_notConstantReported.emplace(&holder, identifier).second)
        return;
    const CompNodeStruct* node = findOwnerCompNode(&holder);
    m_context.errors.add(Errors::ErrorLevel, Errors::FunctionCode,
                         tr("Parameter \"%1\" of node %3 in graph %2 must be known when cooking, but its "
                                     "function reads values known only when rendering")
                             .arg(QString::fromUtf8(identifier), graphNameOf(holder),
                                  node ? QString::number(node->uid) : tr("N/A")));
    m_failed = true;
}

// The template body lives in this source file, so other sources can link only against the types
// instantiated here. Reading a further type needs another line.
template int ParameterEvaluator::readParameter<int>(ParametersBaseStruct&, const char*);
template bool ParameterEvaluator::readParameter<bool>(ParametersBaseStruct&, const char*);
template float ParameterEvaluator::readParameter<float>(ParametersBaseStruct&, const char*);
template Data::Vec<float, 4> ParameterEvaluator::readParameter<Data::Vec<float, 4>>(ParametersBaseStruct&,
                                                                                    const char*);
template std::string ParameterEvaluator::readParameter<std::string>(ParametersBaseStruct&, const char*);

// Evaluates, then takes one of two routes: an inline constant goes to out or the record, and
// everything else becomes a program in a separate block. The return value says which form the
// record now holds, with NoValue meaning that nothing was written.
template <class Member>
int ParameterEvaluator::write(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                              const char* identifier, BinaryStream& record, typename Member::Value* out)
{
    typename Member::Value value{};
    Program program;
    // Inline is added for the evaluation alone; the tests below look at the flags the caller
    // passed.
    const int result = evaluate<Member>(holder, flags | Inline, identifier, value, &program);
    if (result == NoValue)
        return NoValue;
    // When out is given, the constant goes there and the record stays untouched, so the caller has
    // to write it. This return also comes before the StoreValueSlot step, so inline constants do
    // not reach the node's variable.
    if (result == ConstantValue && (flags & Inline)) {
        if (out)
            *out = value;
        else
            Member::write(record, value);
        return ConstantValue;
    }
    if (result == ConstantValue) {
        // A constant where the record wants a program: a one-instruction program.
        BytecodeWriter writer(m_context, m_functions, &holder.variables, &node, false);
        // A constant 3 without Inline ends up as a program holding just that value, and the caller
        // is then told DynamicValue. From here on program is filled on both paths, which the
        // dereferences below rely on.
        emitConstant(writer, value);
        program.emplace();
        writer.finish(*program);
    }
    if (flags & StoreValueSlot) {
        // The value also goes into the node's global variable, for other programs to read.
        BytecodeWriter writer(m_context, m_functions, &holder.variables, &node, false);
        // The finished program is reopened so that the store comes after the instructions that
        // compute the value. If the extra instruction breaks the limit, the function returns
        // before the record has been changed.
        writer.beginFrom(*program);
        writer.emitOpcode6(static_cast<std::uint16_t>(node.slotIndex), Member::code);
        if (!finishProgram(writer, holder, identifier, *program))
            return NoValue;
    }
    return writeProgram(node, record, *program);
}

// The specialisations differ only in the member they select, which fixes the stored form, the
// default and the stream call. The integer one also brings in the check against the description's
// choices.
template <>
int ParameterEvaluator::writeParameter<int>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, int* out)
{
    return write<IntMember>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<bool>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, bool* out)
{
    return write<BoolMember>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<float>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, float* out)
{
    return write<FloatMember>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<int, 2>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<int, 2>* out)
{
    return write<Int2Member>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<int, 3>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<int, 3>* out)
{
    return write<PlainMember<Data::Vec<int, 3>>>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<int, 4>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<int, 4>* out)
{
    return write<PlainMember<Data::Vec<int, 4>>>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<float, 2>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<float, 2>* out)
{
    return write<PlainMember<Data::Vec<float, 2>>>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<float, 3>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<float, 3>* out)
{
    return write<PlainMember<Data::Vec<float, 3>>>(holder, node, flags, identifier, record, out);
}

template <>
int ParameterEvaluator::writeParameter<Data::Vec<float, 4>>(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                       const char* identifier, BinaryStream& record, Data::Vec<float, 4>* out)
{
    return write<PlainMember<Data::Vec<float, 4>>>(holder, node, flags, identifier, record, out);
}

// Separate from the plain four-float specialisation so that a parameter stored as one grey float
// is widened to four before it is written.
int ParameterEvaluator::writeColorParameter(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                            const char* identifier, BinaryStream& record, Data::Vec<float, 4>* out)
{
    return write<ColorMember>(holder, node, flags, identifier, record, out);
}

// Writes one float even if the parameter stores four; the reduction happens during evaluation, so
// record and out both receive the grey.
int ParameterEvaluator::writeGrayscaleParameter(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                                const char* identifier, BinaryStream& record, float* out)
{
    return write<GrayscaleMember>(holder, node, flags, identifier, record, out);
}

// Stores the bytecode in its own block and leaves a fixup in the record. It also passes the
// program's needs on to the node and the assembly. The format version only rises: at 3, a program
// needing 5 makes it 5, and a later one needing 4 leaves it there. An empty version stays empty.
int ParameterEvaluator::writeProgram(CompNodeStruct& node, BinaryStream& record, const DynamicProgram& program)
{
    // Calling this without a block builder is a programming error rather than bad input, so it
    // throws instead of adding a cook error.
    if (!m_blockBuilder)
        throw std::logic_error("a program is written outside the assembly writer");
    // The fixup is written at the record's current position, so the call has to come where the
    // record's layout expects the reference.
    BinaryStream* block = m_blockBuilder->newStream();
    record.writeFixup(block->slot());
    block->writeBytes(program.code.data(), program.code.size());
    // Inputs are appended without removing duplicates, so two programs of one node that read the
    // same input list it twice.
    node.uidList.insert(node.uidList.end(), program.inputs.begin(), program.inputs.end());
    // The flag is set but not cleared here, so one program that reads the random seed marks the
    // node even if later ones do not.
    if (program.flags & DynamicProgram::ReadsRandomSeed)
        node.setFlag(CompNodeStruct::ReadsRandomSeed);
    // The assembly must declare the version every written program needs.
    if (m_formatVersion)
        m_formatVersion = std::max(*m_formatVersion, program.formatVersion);
    // Returned for programs built from a constant too: the result describes the form in the
    // record, not where the value came from.
    return DynamicValue;
}

} // namespace Zelk::Cooker::Detail
