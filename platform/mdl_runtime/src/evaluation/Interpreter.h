#pragma once
// The expression evaluator: turns an expression of a compiled material into a program of
// plain nodes once, then evaluates it for any number of sample positions (from any number
// of threads at once; a program is never changed after it is built).
//
// The state is the baking frame: the sample's texture coordinate (u, v, 0) is also its
// position; normals (0, 0, 1), tangents (1, 0, 0) and (0, 1, 0), object = world = internal
// space, time 0; metres per scene unit and the wavelength range come from the compilation.

#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"
#include "platform/mdl_runtime/src/evaluation/EvalValue.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

struct SampleState {
    double u = 0.5;
    double v = 0.5;
};

struct EvalNode;
struct EvalContext;
class EvalProgram;
struct EvalFunction;

// Memory one thread reuses from evaluation to evaluation: the argument frame of each call node
// (a node is never evaluated inside its own evaluation, since bodies do not recurse), so that
// a frame keeps its size and its values' storage from texel to texel.
struct EvalScratch {
    std::vector<std::vector<EvalValue>> frames;
    // Frames whose constants stay from an earlier evaluation of `owner` (see keepsArguments).
    std::vector<char> filled;
    const EvalProgram* owner = nullptr;
    std::vector<EvalValue> temporaries;
    std::vector<char> done;
};

// A native function or evaluation rule: `args` in parameter order, `out` holds the default
// of the result type on entry. False with ctx.error set on a failure.
using NativeFunction = bool (*)(const EvalNode& node, std::vector<EvalValue>& args, EvalValue& out, EvalContext& ctx);
// The arguments of a native that only reads them, where they lie: the interpreter's frame, the
// row program's registers and constants.
struct ArgumentView {
    // The most arguments the row program reads in place; a call of more reads them from a frame.
    static constexpr std::size_t Max = 32;
    const EvalValue* const* values;
    std::size_t count;
    const EvalValue& operator[](std::size_t i) const { return *values[i]; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};
using InPlaceNative = bool (*)(const EvalNode& node, const ArgumentView& args, EvalValue& out, EvalContext& ctx);
// A native that only reads its arguments: called with a frame, and with the arguments in place.
struct NativeForms {
    NativeFunction function = nullptr;
    InPlaceNative inPlace = nullptr;
};

class EvalProgram {
public:
    ~EvalProgram();
    // How the ::base functions that have both a rule and a module body are evaluated: by the
    // rule, or by the body (the reference the rules are held to).
    enum class BaseFunctions { Rules, Bodies };
    // Null with `error` naming the element when the expression holds something that cannot
    // be evaluated (a definition without an evaluation rule, a texture without pixels, ...).
    static std::shared_ptr<const EvalProgram> build(const nl::IExpression* root, const CompiledData& data,
                                                    std::string& error, BaseFunctions base = BaseFunctions::Rules);

    // No varying state and no texture is read.
    bool isUniform() const { return m_uniform; }
    // The same at every texel of a bake: no texture and no sample position is read (the
    // normal, tangents and direction of the bake's frame are the same everywhere).
    bool isTexelInvariant() const { return m_texelInvariant; }
    const nl::IType* resultType() const { return m_resultType.get(); }
    // False with `error` when the evaluation failed (a runaway evaluation included).
    bool evaluate(const SampleState& state, EvalValue& out, std::string& error, EvalScratch* scratch = nullptr) const;

    // Evaluation steps after which an evaluation ends with an error (no hang).
    static constexpr std::uint64_t MaxSteps = 10'000'000;
    // Nested calls after which an evaluation ends with an error (bounded stack use).
    static constexpr std::size_t MaxNesting = 4096;
    // Nested function bodies after which an evaluation ends with an error: a body's call costs
    // the stack of its statements as well.
    static constexpr std::size_t MaxBodyNesting = 256;
    // Passes of one loop after which an evaluation ends with an error (no hang).
    static constexpr std::uint64_t MaxLoopIterations = 1'000'000;

private:
    friend class ProgramBuilder;
    friend struct EvalContext;
    friend class RowCompiler;
    EvalProgram() = default;
    std::vector<std::unique_ptr<EvalNode>> m_nodes;
    std::vector<std::unique_ptr<EvalFunction>> m_functions;
    std::vector<const EvalNode*> m_temporaries;
    std::size_t m_materialTemporaries = 0; // the first of them: the compiled material's own
    std::size_t m_frames = 0; // call nodes, each with its frame
    const EvalNode* m_root = nullptr;
    std::vector<std::shared_ptr<const TexturePixels>> m_textures;
    std::vector<std::shared_ptr<const TextureSet>> m_textureSets; // beside m_textures: null for one file
    TypeHandle m_resultType;
    bool m_uniform = true;
    bool m_texelInvariant = true;
    float m_metersPerSceneUnit = 1.0f;
    float m_wavelengthMin = 380.0f;
    float m_wavelengthMax = 780.0f;
};

struct EvalNode {
    enum Op { Constant, Parameter, Temporary, Call, Body };
    Op op = Constant;
    EvalValue value;                    // Constant; for calls and bodies the default of the result type
    std::size_t index = 0;              // Parameter, Temporary; Call, Body: its argument frame
    std::vector<const EvalNode*> args;  // Call, Body: arguments in parameter order
    NativeFunction native = nullptr;    // Call
    InPlaceNative inPlace = nullptr;    // Call: the native's form reading its arguments in place (or null)
    // Call, Body: the arguments stay in the frame as evaluated, so constants are copied in once.
    bool keepsArguments = false;
    bool readsPosition = false;         // Call: the native reads the sample position or a texture
    bool rule = false;                  // Call: a ::base function's rule (see NativeBinding::rule)
    const EvalNode* body = nullptr;     // Body: the function's expression body over its parameters
    const EvalFunction* function = nullptr; // Body: or its statements
    std::string name;                   // MDL name, for messages
    int semantic = 0;
    std::vector<int> fieldIndex;        // NativeBinding::fields
    std::vector<int> argIndex;          // NativeBinding::arguments
};

// A statement body built for evaluation (see BodyStatement).
struct EvalStatement {
    BodyStatement::Kind kind = BodyStatement::Block;
    std::size_t slot = 0;
    std::vector<const EvalNode*> path;
    const EvalNode* value = nullptr;
    std::vector<EvalStatement> body;
    std::vector<EvalStatement> otherwise;
    std::vector<std::pair<mi::Sint32, std::size_t>> cases;
    std::size_t defaultCase = static_cast<std::size_t>(-1);
    bool testFirst = true;
};

struct EvalFunction {
    std::vector<EvalStatement> statements;
    std::size_t slots = 0; // parameters and variables
    std::string name;
};

struct EvalContext {
    EvalContext(const EvalProgram& p, const SampleState& s, EvalScratch& memory) : program(p), state(s), scratch(memory) {}
    const EvalProgram& program;
    SampleState state;
    EvalScratch& scratch;
    std::size_t level = 0; // calls being evaluated, one inside the other
    const std::vector<EvalValue>* parameters = nullptr;
    std::uint64_t steps = 0;
    int depth = 0;
    std::string error;

    bool eval(const EvalNode& node, EvalValue& out);
    bool evalArguments(const EvalNode& node, std::vector<EvalValue>*& args);
    // The value of temporary `index`, evaluated on its first use; null on a failure.
    const EvalValue* temporary(std::size_t index);

    enum class Flow { Next, Break, Continue, Return, Fail };
    Flow run(const EvalFunction& function, const std::vector<EvalStatement>& list, std::size_t from,
             std::vector<EvalValue>& slots, EvalValue& result);
    Flow runOne(const EvalFunction& function, const EvalStatement& statement, std::vector<EvalValue>& slots,
                EvalValue& result);
    bool assign(const EvalFunction& function, const EvalStatement& statement, std::vector<EvalValue>& slots);
    bool fail(const std::string& text)
    {
        if (error.empty())
            error = text;
        return false;
    }
    const TexturePixels* texture(int index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < program.m_textures.size() ? program.m_textures[index].get()
                                                                                         : nullptr;
    }
    const TextureSet* textureSet(int index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < program.m_textureSets.size()
                   ? program.m_textureSets[index].get()
                   : nullptr;
    }
    float metersPerSceneUnit() const { return program.m_metersPerSceneUnit; }
    float wavelengthMin() const { return program.m_wavelengthMin; }
    float wavelengthMax() const { return program.m_wavelengthMax; }
};

// How a call of a definition is evaluated natively.
struct NativeBinding {
    NativeFunction function = nullptr;
    InPlaceNative inPlace = nullptr; // its form reading the arguments in place, where it has one
    void set(const NativeForms& forms)
    {
        function = forms.function;
        inPlace = forms.inPlace;
    }
    // The function depends on the sample position or a texture: never folded to a constant.
    bool readsState = false;
    // It reads the sample position or a texture: its value changes from texel to texel.
    bool readsPosition = false;
    // Struct field positions the function needs (field access: the field it reads; rules
    // with struct results: the fields they fill, in the rule's order).
    std::vector<int> fields;
    // Rules that name their parameters: the argument position of each, in the rule's order.
    std::vector<int> arguments;
    // The function moves values out of its arguments (constructors, field access).
    bool movesArguments = false;
    // A ::base function's evaluation rule: its value costs more to compute than to read back.
    bool rule = false;
    // Why the definition cannot be evaluated, when `function` is null despite a rule.
    std::string problem;
};

// Natives and evaluation rules (operators, constructors, ::math, ::state, ::tex, ::base);
// function null when the definition has none.
NativeBinding findNative(const DefinitionData& definition);

} // namespace mdlrt
