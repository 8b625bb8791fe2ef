#pragma once
// Reads node, graph and FX-map parameters by value type and resolves the inherited base parameters.

#include "cooker/parameters/DynamicProgram.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "data/attribute/Vec.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Zelk::Core {
class ObjectPathCache;
}
namespace Zelk::QLMData::Desc {
class ParametersSet;
struct DescParameter;
}
namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

class BinaryStream;
class BytecodeWriter;
class DataBlockBuilder;
struct IntermStruct;
struct ParamStruct;
struct CompNodeStruct;
struct GraphStruct;
struct ParametersBaseStruct;

// Reads the parameters of nodes, graphs and FX-map data records by value type, and resolves
// the six inheritable base parameters of nodes and graphs. Every evaluation answers 0
// (nothing), 1 (a constant) or 2 (dynamic: a program).
//
// A holder is any structure with parameters. A stored constant of another type than the one
// requested is reported, fails the cook and reads as zero; description
// defaults of an unexpected type raise boost::bad_any_cast, which is not caught here.
class ParameterEvaluator
{
public:
    // Evaluation flags.
    enum Flags : unsigned int {
        ChangesOnly = 1,          // absent or default-valued parameters give 0; value holds the inherited value
        Inline = 2,               // a constant is written inline (writeParameter)
        NoCookTimeEvaluation = 4, // function-graph nodes are emitted, not evaluated at cook time
        StoreValueSlot = 8,       // append the emitting node's value-slot store to a program
    };
    enum Result : int { NoValue = 0, ConstantValue = 1, DynamicValue = 2 };

    using Program = std::optional<DynamicProgram>;

    // referencedInputs receives the engine inputs that exposed base parameters read;
    // formatVersion, when set, is raised to the versions that programs need. pathCache may be
    // null (resolved values are then not kept).
    ParameterEvaluator(CookContext& context, const QLMData::Desc::ParametersSet* baseParameters,
                       Core::ObjectPathCache* pathCache, std::vector<std::uint32_t>& referencedInputs,
                       std::optional<std::uint32_t>& formatVersion);

    // The builder of the assembly being written: programs of written parameters go into
    // new blocks of it. Null outside the writer.
    void setBlockBuilder(DataBlockBuilder* builder) { m_blockBuilder = builder; }
    // The package functions that instance nodes of dynamic values call; may stay null.
    void setFunctions(const FunctionMap* functions) { m_functions = functions; }
    const FunctionMap* functions() const { return m_functions; }
    // A value could not be written (reported: a dynamic value beyond the limits or of a cyclic
    // graph, a constant of another type): the assembly must not be written.
    bool hasFailed() const { return m_failed; }

    // Typed evaluation of one parameter into value (in place) and, when program is given, its
    // bytecode (continuing the code program holds).
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier, int& value,
                          Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier, bool& value,
                          Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier, float& value,
                          Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<int, 2>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<int, 3>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<int, 4>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<float, 2>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<float, 3>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                          Data::Vec<float, 4>& value, Program* program = nullptr);
    int evaluateParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier, std::string& value,
                          Program* program = nullptr);
    // A colour: four stored floats as they are; one stored float g (a grey) as (g, g, g, a)
    // with a the alpha of the description default.
    int evaluateColorParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                               Data::Vec<float, 4>& value, Program* program = nullptr);
    // A grey: one stored float as it is; four floats as ((r + g) + b) / 3.
    int evaluateGrayscaleParameter(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                                   float& value, Program* program = nullptr);

    // The constant alone (flags Inline), an absent parameter as its description default. A
    // parameter whose function graph reads values known only when rendering cannot be written
    // as a constant: it is reported (naming parameter, graph and node), fails the cook, and
    // reads as zero.
    template <class T>
    T readParameter(ParametersBaseStruct& holder, const char* identifier);

    // Evaluates a parameter of holder and writes it into node's record: a constant inline
    // (with Inline; or into *out when out is given), otherwise a reference to a new block
    // holding its program. T: every value type but std::string.
    template <class T>
    int writeParameter(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags, const char* identifier,
                       BinaryStream& record, T* out = nullptr);
    int writeColorParameter(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                            const char* identifier, BinaryStream& record, Data::Vec<float, 4>* out = nullptr);
    int writeGrayscaleParameter(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags,
                                const char* identifier, BinaryStream& record, float* out = nullptr);
    // Writes a program: a reference in record to a new block holding its code; the node takes
    // its inputs and, when the program reads it, the random-seed flag; a set format version
    // rises to the program's. Returns 2.
    int writeProgram(CompNodeStruct& node, BinaryStream& record, const DynamicProgram& program);

    // Resolves the base parameters of a node or graph (and of whatever they inherit from)
    // into its cachedValues, unless it has them already.
    void computeNodeInheritedValues(CompNodeStruct& node);
    void computeGraphInheritedValues(GraphStruct& graph);
    // The constant of a node's resolved value. T: int (a missing entry reads 0), Vec<int,2>.
    template <class T>
    T getCachedNodeValue(CompNodeStruct& node, const char* identifier);
    // Writes a node's resolved value into its record: nothing (0) when it equals the
    // description default, inline (1) or as a program (2). T: int, Vec<int,2>, Vec<float,2>.
    template <class T>
    int writeCachedNodeValue(CompNodeStruct& node, const char* identifier, BinaryStream& record);

    CookContext& context() const { return m_context; }
    const QLMData::Desc::ParametersSet* baseParameters() const { return m_baseParameters; }

private:
    struct Inheritance;
    template <class Member>
    int evaluate(ParametersBaseStruct& holder, unsigned flags, const char* identifier,
                 typename Member::Value& value, Program* program);
    template <class Member>
    int compile(ParametersBaseStruct& holder, const ParamStruct& parameter, unsigned flags, const char* identifier,
                typename Member::Value& value, Program* program);
    // Finishes writer into program; a program beyond the format's limits is reported
    // (naming the parameter, its node and graph), fails the cook and leaves program as it was.
    bool finishProgram(const BytecodeWriter& writer, const IntermStruct& holder, const char* identifier,
                       DynamicProgram& program);
    void reportProgramLimit(const IntermStruct& holder, const char* identifier);
    void reportNotConstant(const IntermStruct& holder, const char* identifier);
    // False, reported once per parameter (naming it, its node and graph, the value and the
    // choices) and failing the cook, for a computed value outside the choices of a parameter
    // of choices.
    bool isOneOfTheChoices(const ParametersBaseStruct& holder, const char* identifier, int value);
    // False for a stored constant of another type than Member reads, which is reported once
    // per parameter (naming the graph, node and parameter, the type given and the type read)
    // and fails the cook.
    template <class Member>
    bool holdsReadType(const IntermStruct& holder, const ParamStruct& parameter, const char* identifier);
    template <class Member>
    int write(ParametersBaseStruct& holder, CompNodeStruct& node, unsigned flags, const char* identifier,
              BinaryStream& record, typename Member::Value* out);

    CookContext& m_context;
    const QLMData::Desc::ParametersSet* m_baseParameters;
    Core::ObjectPathCache* m_pathCache;
    std::vector<std::uint32_t>& m_referencedInputs;
    std::optional<std::uint32_t>& m_formatVersion;
    DataBlockBuilder* m_blockBuilder = nullptr;
    const FunctionMap* m_functions = nullptr;
    bool m_failed = false;
    std::set<std::pair<const IntermStruct*, std::string>> m_notConstantReported;
    std::set<const ParamStruct*> m_wrongTypeReported;
};

} // namespace Zelk::Cooker::Detail
