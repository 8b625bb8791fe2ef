/*
 * Turns an expression graph into a program of nodes and evaluates that program for a sample state.
 * The builder first finds the calls that are shared, then builds nodes depth first from the root,
 * binding each call to a native rule or a function body and folding calls of constants. Evaluation
 * recurses over the finished nodes and keeps its changing data, such as argument frames and
 * temporaries, in a scratch that later evaluations can reuse. Failure travels up as null, false or
 * Flow::Fail, with the reason stored in an error text.
 */
#include "platform/mdl_runtime/src/evaluation/Interpreter.h"

#include "platform/mdl_runtime/src/DeepStack.h"
#include "platform/mdl_runtime/src/evaluation/SlotAssignment.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace mdlrt {

using mi::Size;

namespace {

// The evaluation's bounds, said alike by the builder, which holds them before it recurses past
// them, and by the evaluation.
std::string callsNestTooDeep(std::string_view name)
{
    return "calls nest deeper than " + std::to_string(EvalProgram::MaxNesting) + " levels in '" + std::string(name) +
           "'";
}

std::string bodiesNestTooDeep(std::string_view name)
{
    return "calls of function bodies nest deeper than " + std::to_string(EvalProgram::MaxBodyNesting) + " levels in '" +
           std::string(name) + "'";
}

} // namespace

// Builds the nodes of one program; definitions with expression bodies are built once each.
class ProgramBuilder {
public:
    ProgramBuilder(EvalProgram& program, const CompiledData& data, EvalProgram::BaseFunctions base)
        : m_program(program),
          m_data(data),
          m_base(base),
          m_temporaryBuilt(data.temporaries.size(), 0)
    {
        // The data's temporaries keep their own indices at the front of the table. Shared calls
        // are appended behind them, and m_materialTemporaries records where those begin.
        m_program.m_temporaries.assign(data.temporaries.size(), nullptr);
        m_program.m_materialTemporaries = data.temporaries.size();
    }

    // Finds the calls of the graph below `root` that more than one argument names. Each is
    // built once and evaluated once per evaluation, as a temporary of the program, so that a
    // graph of shared calls costs what its calls cost, not what its paths cost.
    void findSharedCalls(const nl::IExpression* root)
    {
        std::unordered_set<const nl::IExpression*> seen;
        // An explicit stack instead of recursion, so that a deep graph does not use up the call
        // stack before the nesting bounds are checked in buildCall.
        std::vector<const nl::IExpression*> pending{root};
        std::vector<char> temporarySeen(m_data.temporaries.size(), 0);
        while (!pending.empty()) {
            const nl::IExpression* expression = pending.back();
            pending.pop_back();
            if (expression->get_kind() == nl::IExpression::EK_TEMPORARY) {
                const Size index = static_cast<const nl::IExpression_temporary*>(expression)->get_index();
                // The expression behind a temporary is walked once, however many references name
                // it. An index out of range is passed over here, and build reports it when it
                // reaches the reference.
                if (index < temporarySeen.size() && !std::exchange(temporarySeen[index], 1))
                    pending.push_back(m_data.temporaries[index].get());
                continue;
            }
            if (expression->get_kind() != nl::IExpression::EK_DIRECT_CALL)
                continue;
            // Calls are told apart by address. In f(a, a) the second visit to a enters it as
            // shared, and a third would leave the entry as it is. The arguments of a are not
            // pushed again, so a call inside it does not count as shared merely because a is.
            if (!seen.insert(expression).second) {
                m_sharedCalls.try_emplace(expression, 0);
                continue;
            }
            const mi::base::Handle<const nl::IExpression_list> arguments(
                static_cast<const nl::IExpression_direct_call*>(expression)->get_arguments());
            for (Size i = 0; i < arguments->get_size(); ++i)
                pending.push_back(ConstExpressionHandle(arguments->get_expression(i)).get()); // owned by the graph
        }
    }

    // Returns a node owned by the program, or null with the reason in error. Callers pass the null
    // on, so the first failure ends the whole build.
    const EvalNode* build(const nl::IExpression* expression)
    {
        switch (expression->get_kind()) {
        case nl::IExpression::EK_CONSTANT: {
            const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(expression)->get_value());
            auto node = newNode(EvalNode::Constant);
            node->value = evalFromValue(value.get(), [this](const std::string& name) { return textureIndex(name); });
            // evalFromValue cannot report failure itself: a texture without pixels comes back as
            // index -1, and only the error text recorded by textureIndex shows it.
            return ok() ? node : nullptr;
        }
        case nl::IExpression::EK_PARAMETER: {
            auto node = newNode(EvalNode::Parameter);
            node->index = static_cast<const nl::IExpression_parameter*>(expression)->get_index();
            return node;
        }
        case nl::IExpression::EK_TEMPORARY: {
            const Size index = static_cast<const nl::IExpression_temporary*>(expression)->get_index();
            if (m_variableBase) { // a variable of the statement body being built
                auto node = newNode(EvalNode::Parameter);
                // Variables lie behind the parameters in the slots, and are read like parameters:
                // in a function of 2 parameters, variable 1 is slot 3.
                node->index = *m_variableBase + index;
                return node;
            }
            if (index >= m_data.temporaries.size())
                return fail("temporary " + std::to_string(index) + " does not exist");
            if (!m_temporaryBuilt[index]) {
                m_temporaryBuilt[index] = 1; // temporaries name only earlier ones
                if (!(m_program.m_temporaries[index] = build(m_data.temporaries[index].get())))
                    return nullptr;
            }
            auto node = newNode(EvalNode::Temporary);
            node->index = index;
            return node;
        }
        case nl::IExpression::EK_DIRECT_CALL: {
            const auto& call = *static_cast<const nl::IExpression_direct_call*>(expression);
            const auto shared = m_sharedCalls.find(expression);
            if (shared == m_sharedCalls.end())
                return buildCall(call);
            if (!shared->second) {
                // The call is built before it gets its index, so shared calls nested in it are
                // appended first. With 4 temporaries in the data, the first one appended has index
                // 4 and is stored as 5, since 0 means not yet built. The iterator stays valid
                // because nothing is inserted into m_sharedCalls during the build.
                const EvalNode* built = buildCall(call);
                if (!built)
                    return nullptr;
                m_program.m_temporaries.push_back(built);
                shared->second = m_program.m_temporaries.size(); // its index plus one
            }
            auto node = newNode(EvalNode::Temporary);
            node->index = shared->second - 1;
            return node;
        }
        case nl::IExpression::EK_CALL:
            return fail(std::string("the call '") + static_cast<const nl::IExpression_call*>(expression)->get_call()
                        + "' is not compiled");
        }
        return fail("unknown expression kind");
    }

    std::string error;

private:
    EvalNode* newNode(EvalNode::Op op)
    {
        // Nodes are held by pointer so that their addresses survive the growth of the list, as
        // arguments and bodies refer to them directly.
        m_program.m_nodes.push_back(std::make_unique<EvalNode>());
        m_program.m_nodes.back()->op = op;
        // For calls and bodies the index is the number of their argument frame in the scratch;
        // parameters and temporaries use the same field for the slot or temporary they read.
        if (op == EvalNode::Call || op == EvalNode::Body)
            m_program.m_nodes.back()->index = m_program.m_frames++;
        return m_program.m_nodes.back().get();
    }
    bool ok() const { return error.empty(); }
    std::nullptr_t fail(const std::string& text)
    {
        // Only the first text is kept, as it names the actual cause. The nullptr result converts
        // to any pointer type the failing caller returns.
        if (error.empty())
            error = text;
        return nullptr;
    }

    // Gives each texture name one index in the program, however many constants name it.
    int textureIndex(const std::string& name)
    {
        auto known = m_textureIndices.find(name);
        if (known != m_textureIndices.end())
            return known->second;
        std::shared_ptr<const TexturePixels> pixels;
        if (m_data.resources) {
            const auto found = m_data.resources->textures.find(name);
            if (found != m_data.resources->textures.end())
                pixels = found->second;
        }
        if (!pixels) {
            fail("the texture '" + name + "' has no pixels to read");
            return -1;
        }
        // Both flags are cleared as soon as a texture is bound, whatever the nodes later do with
        // it.
        m_program.m_uniform = false;
        m_program.m_texelInvariant = false;
        m_program.m_textures.push_back(std::move(pixels));
        const auto set = m_data.resources->textureSets.find(name);
        // Pushed even when there is no set, so that one index fits both m_textures and
        // m_textureSets.
        m_program.m_textureSets.push_back(set != m_data.resources->textureSets.end() ? set->second : nullptr);
        const int index = static_cast<int>(m_program.m_textures.size() - 1);
        m_textureIndices[name] = index;
        return index;
    }

    // Looks up the definition, builds the arguments, then picks the way to run the call: a native
    // rule first, a function body second, an error if there is neither. Arguments come before the
    // choice, so an argument that cannot be built fails the call first.
    const EvalNode* buildCall(const nl::IExpression_direct_call& call)
    {
        const std::string name = call.get_definition();
        std::shared_ptr<const DefinitionData> definition;
        if (m_data.resources) {
            auto it = m_data.resources->definitions.find(name);
            if (it != m_data.resources->definitions.end())
                definition = it->second;
        }
        if (!definition)
            return fail("the definition '" + name + "' is unknown");
        // The evaluation's bounds hold here already, so that the build's own recursion, as deep
        // as the calls and bodies nest, stays within the stack.
        if (m_callNesting >= EvalProgram::MaxNesting)
            return fail(callsNestTooDeep(definition->mdlName()));
        // Counts this call while the object is in scope, which covers the early returns below as
        // well.
        const NestingLevel nestedCall(m_callNesting);
        const mi::base::Handle<const nl::IExpression_list> arguments(call.get_arguments());
        std::vector<const EvalNode*> args;
        for (Size i = 0; i < arguments->get_size(); ++i) {
            const ConstExpressionHandle argument(arguments->get_expression(i));
            const EvalNode* node = build(argument.get());
            if (!node)
                return nullptr;
            args.push_back(node);
        }
        const TypeHandle resultType(call.get_type());
        const bool hasBody =
            definition->body && (definition->body->expression || !definition->body->statements.empty());
        NativeBinding binding = findNative(*definition);
        // With Bodies asked for, a ::base function that has a body runs through it instead of its
        // native rule. One without a body keeps the rule, as there is nothing else to run.
        if (m_base == EvalProgram::BaseFunctions::Bodies && hasBody && definition->moduleDbName == "mdl::base")
            binding = {};
        if (binding.function) {
            auto node = newNode(EvalNode::Call);
            node->native = binding.function;
            node->inPlace = binding.inPlace;
            node->rule = binding.rule;
            // Allows evalArguments to leave constants in the frame from one evaluation to the
            // next. A rule that moves its arguments away must have them filled in afresh each
            // time.
            node->keepsArguments = !binding.movesArguments;
            node->args = std::move(args);
            // Holds the result type's default: evaluation copies it to the output before the rule
            // runs, so the rule finds the kind, the sizes and the struct fields already in place.
            node->value = evalDefault(resultType.get());
            node->name = definition->mdlName();
            node->semantic = definition->semantic;
            node->fieldIndex = std::move(binding.fields);
            node->argIndex = std::move(binding.arguments);
            node->readsPosition = binding.readsPosition;
            if (binding.readsState)
                m_program.m_uniform = false;
            if (binding.readsPosition)
                m_program.m_texelInvariant = false;
            // A rule that reads the state may give another result for each sample, so only the
            // others can be evaluated ahead.
            return binding.readsState ? node : folded(node);
        }
        if (!binding.problem.empty() && !hasBody) // a rule that does not fit falls back to the body
            return fail("cannot evaluate '" + std::string(definition->mdlName()) + "': " + binding.problem);
        if (hasBody && !definition->isMaterial) {
            // Bodies have a bound of their own beside that of calls, checked before the body is
            // entered and again during evaluation.
            if (m_bodyNesting >= EvalProgram::MaxBodyNesting)
                return fail(bodiesNestTooDeep(definition->mdlName()));
            const NestingLevel nestedBody(m_bodyNesting);
            auto node = newNode(EvalNode::Body);
            node->args = std::move(args);
            node->value = evalDefault(resultType.get());
            node->name = definition->mdlName();
            node->keepsArguments = static_cast<bool>(definition->body->expression); // statements move them into slots
            if (definition->body->expression)
                node->body = bodyOf(*definition);
            else
                node->function = statementsOf(*definition);
            return node->body || node->function ? node : nullptr;
        }
        // User functions have no semantic; the front end hands over every body but those that
        // use an assignment or increment as a value.
        if (definition->semantic == nl::IFunction_definition::DS_UNKNOWN && !definition->body)
            return fail("cannot evaluate '" + std::string(definition->mdlName())
                        + "': its body uses an assignment or increment as a value, which the evaluator does not run");
        return fail("cannot evaluate '" + std::string(definition->mdlName()) + "': there is no evaluation rule for it");
    }

    // A call of constants that reads no state, evaluated once here: a constant of the program.
    // A call whose evaluation fails stays, to fail each evaluation with its reason.
    EvalNode* folded(EvalNode* node)
    {
        // Arguments are built, and so folded, before the call around them, which lets constants
        // collapse from the inside out: in x + 2 * 3 the product becomes the constant 6 while the
        // sum stays a call. A call without arguments passes the test too, as all_of holds for an
        // empty list.
        if (node->semantic == nl::IFunction_definition::DS_TERNARY ||
            !std::all_of(node->args.begin(), node->args.end(),
                         [](const EvalNode* a) { return a->op == EvalNode::Constant; }))
            return node;
        // A scratch of its own, with frames for the nodes made so far. Its temporaries can stay
        // empty, since every argument is a constant.
        EvalScratch scratch;
        scratch.frames.resize(m_program.m_frames);
        scratch.filled.assign(m_program.m_frames, 0);
        scratch.owner = &m_program;
        EvalContext ctx(m_program, SampleState{}, scratch);
        EvalValue value;
        if (!ctx.eval(*node, value))
            return node;
        // The node is changed in place, so pointers to it stay good. The argument nodes remain in
        // the program's list, though this node no longer refers to them.
        node->op = EvalNode::Constant;
        node->value = std::move(value);
        node->args.clear();
        return node;
    }

    // All calls of a definition share the nodes of one body. A null entry in the map means the
    // body is still being built, so meeting it again shows a recursion, direct or through other
    // functions.
    const EvalNode* bodyOf(const DefinitionData& definition)
    {
        auto it = m_bodies.find(definition.dbName);
        if (it != m_bodies.end())
            return it->second ? it->second : fail("'" + std::string(definition.mdlName()) + "' calls itself");
        m_bodies[definition.dbName] = nullptr; // recursion guard while it is built
        // The body may be built from inside a statement body. Without the reset, a temporary in it
        // would be taken for a variable of that outer function; the outer value is put back
        // afterwards.
        const std::optional<std::size_t> outer = std::exchange(m_variableBase, std::nullopt);
        const EvalNode* node = build(definition.body->expression.get());
        m_variableBase = outer;
        m_bodies[definition.dbName] = node;
        return node;
    }

    // The counterpart of bodyOf for statement bodies, with the same null entry as guard against
    // recursion.
    const EvalFunction* statementsOf(const DefinitionData& definition)
    {
        auto it = m_functions.find(definition.dbName);
        if (it != m_functions.end())
            return it->second ? it->second : static_cast<const EvalFunction*>(fail("'" + std::string(definition.mdlName()) + "' calls itself"));
        m_functions[definition.dbName] = nullptr; // recursion guard while it is built
        auto function = std::make_unique<EvalFunction>();
        function->name = definition.mdlName();
        // Parameters take the first slots and variables the rest: 2 parameters and 3 variables
        // make 5 slots, with the variables starting at slot 2.
        function->slots = definition.parameters.size() + definition.body->variableCount;
        const std::optional<std::size_t> outer = std::exchange(m_variableBase, definition.parameters.size());
        const bool ok = buildStatements(definition.body->statements, function->statements, function->slots);
        m_variableBase = outer;
        if (!ok)
            return nullptr;
        m_program.m_functions.push_back(std::move(function));
        return m_functions[definition.dbName] = m_program.m_functions.back().get();
    }

    // Translates a list and, by recursion, the lists inside its statements. All of them share the
    // function's one set of slots.
    bool buildStatements(const std::vector<BodyStatement>& in, std::vector<EvalStatement>& out, std::size_t slots)
    {
        for (const BodyStatement& s : in) {
            EvalStatement e;
            e.kind = s.kind;
            e.slot = s.slot;
            // Case targets are positions in the switch's body. They stay right because each input
            // statement yields exactly one output statement, in the same order.
            e.cases = s.cases;
            e.defaultCase = s.defaultCase;
            e.testFirst = s.testFirst;
            // Checked once here, because the evaluation indexes the slots with this number without
            // a test.
            if (s.kind == BodyStatement::Assign && s.slot >= slots) {
                fail("a statement writes a variable the body does not declare");
                return false;
            }
            for (const ConstExpressionHandle& index : s.path)
                if (const EvalNode* n = index ? build(index.get()) : nullptr)
                    e.path.push_back(n);
                else
                    return false;
            // A missing value is no error at this point: a break has none, and a loop without a
            // condition runs until something leaves it.
            if (s.value && !(e.value = build(s.value.get())))
                return false;
            if (!buildStatements(s.body, e.body, slots) || !buildStatements(s.otherwise, e.otherwise, slots))
                return false;
            out.push_back(std::move(e));
        }
        return true;
    }

    EvalProgram& m_program;
    const CompiledData& m_data;
    EvalProgram::BaseFunctions m_base;
    std::map<std::string, int> m_textureIndices;
    // In both maps a null pointer marks a definition whose build has begun but not finished.
    std::map<std::string, const EvalNode*> m_bodies;
    std::map<std::string, const EvalFunction*> m_functions;
    std::vector<char> m_temporaryBuilt;
    // The calls of the root graph named more than once, with the index of their temporary
    // plus one once built.
    std::unordered_map<const nl::IExpression*, std::size_t> m_sharedCalls;
    // Inside a statement body: the slot of its first variable.
    std::optional<std::size_t> m_variableBase;
    std::size_t m_callNesting = 0; // the calls being built, one inside the other
    std::size_t m_bodyNesting = 0; // the function bodies among them
};

EvalProgram::~EvalProgram() = default;

// Returns an empty pointer with the reason in error when there is no root or some part of the
// graph cannot be built, so a program that is returned is complete.
std::shared_ptr<const EvalProgram> EvalProgram::build(const nl::IExpression* root, const CompiledData& data,
                                                      std::string& error, BaseFunctions base)
{
    std::shared_ptr<EvalProgram> program(new EvalProgram());
    program->m_metersPerSceneUnit = data.metersPerSceneUnit;
    program->m_wavelengthMin = data.wavelengthMin;
    program->m_wavelengthMax = data.wavelengthMax;
    ProgramBuilder builder(*program, data, base);
    if (!root) {
        error = "nothing to evaluate";
        return {};
    }
    // Must run before build, which looks every direct call up in the table of shared calls; with
    // the table empty, each path to a call would get nodes of its own.
    builder.findSharedCalls(root);
    if (!(program->m_root = builder.build(root))) {
        error = builder.error;
        return {};
    }
    program->m_resultType = TypeHandle(root->get_type());
    // For a reference to a temporary the type is taken from the expression it stands for. The
    // index needs no test, as build has already refused one out of range.
    if (root->get_kind() == nl::IExpression::EK_TEMPORARY) {
        const Size index = static_cast<const nl::IExpression_temporary*>(root)->get_index();
        program->m_resultType = TypeHandle(data.temporaries[index]->get_type());
    }
    return program;
}

// The program itself is not changed; all that varies lies in the context and the scratch. Threads
// can thus evaluate one program at the same time if each brings its own scratch. Without one, a
// local scratch serves this single call.
bool EvalProgram::evaluate(const SampleState& state, EvalValue& out, std::string& error, EvalScratch* scratch) const
{
    EvalScratch local;
    EvalContext ctx(*this, state, scratch ? *scratch : local);
    ctx.scratch.temporaries.resize(m_temporaries.size());
    // Temporaries may depend on the sample state, so their values from an earlier evaluation must
    // not count as done. The storage itself is kept for reuse.
    ctx.scratch.done.assign(m_temporaries.size(), 0);
    // Frames keep constant arguments between evaluations, and these belong to one program's nodes.
    // A scratch last used by another program is therefore emptied; otherwise its filled flags
    // would pass off foreign values as this program's constants.
    if (ctx.scratch.owner != this) {
        ctx.scratch.frames.assign(m_frames, {});
        ctx.scratch.filled.assign(m_frames, 0);
        ctx.scratch.owner = this;
    }
    const bool ok = ctx.eval(*m_root, out);
    if (!ok)
        error = ctx.error.empty() ? "the evaluation failed" : ctx.error;
    return ok;
}

// The arguments of a call into its frame, a level deeper (the caller steps back a level when it
// is done with them).
bool EvalContext::evalArguments(const EvalNode& node, std::vector<EvalValue>*& args)
{
    if (level >= EvalProgram::MaxNesting)
        return fail(callsNestTooDeep(node.name));
    // Each call node has one frame, not one per activation. That suffices because the build
    // refuses functions that call themselves.
    args = &scratch.frames[node.index];
    char& filled = scratch.filled[node.index];
    // Once a frame has been filled, its constants need no second copy: for the arguments (x, 0.5)
    // only x is evaluated again. This holds only if the call leaves its arguments intact.
    const bool constantsIn = filled && node.keepsArguments;
    args->resize(node.args.size());
    ++level;
    for (std::size_t i = 0; i < node.args.size(); ++i)
        if (!(constantsIn && node.args[i]->op == EvalNode::Constant) && !eval(*node.args[i], (*args)[i]))
            return false;
    filled = 1;
    return true;
}

bool EvalContext::eval(const EvalNode& node, EvalValue& out)
{
    // Counts nodes over the whole evaluation, so it also bounds nested loops, whose passes
    // multiply even when each loop stays within its own limit.
    if (++steps > EvalProgram::MaxSteps)
        return fail("the evaluation ran past " + std::to_string(EvalProgram::MaxSteps) + " steps in '" + node.name + "'");
    switch (node.op) {
    case EvalNode::Constant: out = node.value; return true;
    case EvalNode::Parameter:
        if (!parameters || node.index >= parameters->size())
            return fail("a parameter is read outside a function body");
        out = (*parameters)[node.index];
        return true;
    case EvalNode::Temporary: {
        const EvalValue* value = temporary(node.index);
        if (!value)
            return false;
        // A copy, since other nodes may read the same temporary later in this evaluation.
        out = *value;
        return true;
    }
    case EvalNode::Call: {
        if (node.semantic == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS && node.args.size() == 1 &&
            node.args[0]->op == EvalNode::Temporary && !node.fieldIndex.empty()) {
            // A field of a temporary is read in place, not from a copy of the whole value.
            const EvalValue* value = temporary(node.args[0]->index);
            if (!value)
                return false;
            const auto field = static_cast<std::size_t>(node.fieldIndex[0]);
            if (node.fieldIndex[0] < 0 || field >= value->parts.size())
                return fail("'" + node.name + "' reads a field the value does not have");
            out = value->parts[field];
            return true;
        }
        // Only the chosen branch is evaluated, so a failure in the other one cannot surface. No
        // frame is filled and no level counted for the ternary itself.
        if (node.semantic == nl::IFunction_definition::DS_TERNARY && node.args.size() == 3) {
            EvalValue condition;
            if (!eval(*node.args[0], condition))
                return false;
            return eval(*node.args[condition.n[0] != 0 ? 1 : 2], out);
        }
        std::vector<EvalValue>* args = nullptr;
        if (!evalArguments(node, args))
            return false;
        // Resets the output to the default of the result type, so that nothing of its former
        // contents shows through where the rule writes only some components.
        out = node.value;
        const bool ok = node.native(node, *args, out, *this);
        --level;
        return ok;
    }
    case EvalNode::Body: {
        if (static_cast<std::size_t>(depth) >= EvalProgram::MaxBodyNesting)
            return fail(bodiesNestTooDeep(node.name));
        std::vector<EvalValue>* args = nullptr;
        // The arguments are evaluated while parameters still points to the caller's values, which
        // they may read. Only afterwards does the pointer switch to the new body.
        if (!evalArguments(node, args))
            return false;
        const std::vector<EvalValue>* outer = parameters;
        ++depth;
        bool ok = false;
        if (node.body) {
            parameters = args;
            ok = eval(*node.body, out);
        } else {
            // Each activation gets fresh slots: the arguments are moved into the first ones and
            // the variables begin as default values. The move empties the frame, which is why such
            // a node does not keep its arguments.
            std::vector<EvalValue> slots(node.function->slots);
            std::move(args->begin(), args->end(), slots.begin());
            parameters = &slots;
            const Flow flow = run(*node.function, node.function->statements, 0, slots, out);
            // Only a return statement counts as success. Running off the end, or a break or
            // continue that reaches this level, is reported here, while Flow::Fail already has its
            // reason recorded.
            ok = flow == Flow::Return || (flow != Flow::Fail && fail("'" + node.name + "' ends without returning a value"));
        }
        --depth;
        parameters = outer;
        --level;
        return ok;
    }
    }
    return fail("unknown node");
}

// Evaluates a temporary at its first use in an evaluation, so one that is not needed costs
// nothing. It is marked done only after success, and the pointer stays valid because the table is
// not resized while the evaluation runs.
const EvalValue* EvalContext::temporary(std::size_t index)
{
    if (!scratch.done[index]) {
        if (!eval(*program.m_temporaries[index], scratch.temporaries[index]))
            return nullptr;
        scratch.done[index] = 1;
    }
    return &scratch.temporaries[index];
}

// Runs statements in order from position `from`, which lets a switch enter its body in the middle.
// Anything but Next stops the list and goes to the caller, which decides whether it ends there.
EvalContext::Flow EvalContext::run(const EvalFunction& function, const std::vector<EvalStatement>& list, std::size_t from,
                                   std::vector<EvalValue>& slots, EvalValue& result)
{
    for (std::size_t i = from; i < list.size(); ++i) {
        const Flow flow = runOne(function, list[i], slots, result);
        if (flow != Flow::Next)
            return flow;
    }
    return Flow::Next;
}

EvalContext::Flow EvalContext::runOne(const EvalFunction& function, const EvalStatement& s, std::vector<EvalValue>& slots,
                                      EvalValue& result)
{
    EvalValue condition;
    // A missing condition holds, as in a loop without a test; otherwise any value but zero does.
    auto test = [&](bool& holds) {
        if (!s.value) {
            holds = true;
            return true;
        }
        if (!eval(*s.value, condition))
            return false;
        holds = condition.n[0] != 0;
        return true;
    };
    switch (s.kind) {
    case BodyStatement::Block: return run(function, s.body, 0, slots, result);
    case BodyStatement::Assign: return assign(function, s, slots) ? Flow::Next : Flow::Fail;
    case BodyStatement::Return: return s.value && eval(*s.value, result) ? Flow::Return : Flow::Fail;
    case BodyStatement::Break: return Flow::Break;
    case BodyStatement::Continue: return Flow::Continue;
    case BodyStatement::If: {
        bool holds = false;
        if (!test(holds))
            return Flow::Fail;
        return run(function, holds ? s.body : s.otherwise, 0, slots, result);
    }
    case BodyStatement::Switch: {
        if (!s.value || !eval(*s.value, condition))
            return Flow::Fail;
        // Starts from the default and lets a matching label replace it. With label 1 at position 0
        // and label 2 at position 3, the value 2 starts at statement 3 and runs on through later
        // cases until a break. A start at or past the end of the body runs nothing.
        std::size_t start = s.defaultCase;
        for (const auto& [label, first] : s.cases)
            if (label == static_cast<mi::Sint32>(condition.n[0]))
                start = first;
        const Flow flow = start < s.body.size() ? run(function, s.body, start, slots, result) : Flow::Next;
        // A break ends here, at the switch. Continue and return go on to the enclosing loop or
        // function.
        return flow == Flow::Break ? Flow::Next : flow;
    }
    case BodyStatement::Loop:
        for (std::uint64_t pass = 0;; ++pass) {
            if (pass >= EvalProgram::MaxLoopIterations) {
                fail("a loop in '" + function.name + "' ran past " + std::to_string(EvalProgram::MaxLoopIterations)
                     + " passes");
                return Flow::Fail;
            }
            bool holds = true;
            // With testFirst unset, the first pass skips the condition and the body runs at least
            // once. From the second pass on the condition is tested either way.
            if ((s.testFirst || pass > 0) && !test(holds))
                return Flow::Fail;
            if (!holds)
                return Flow::Next;
            const Flow flow = run(function, s.body, 0, slots, result);
            if (flow == Flow::Break)
                return Flow::Next;
            if (flow == Flow::Return || flow == Flow::Fail)
                return flow;
            // For a loop, `otherwise` holds the step that follows each pass. Flow::Continue is not
            // caught above, so a continue in the body still reaches the step.
            if (const Flow step = run(function, s.otherwise, 0, slots, result); step != Flow::Next)
                return step;
        }
    }
    return Flow::Fail;
}

// Writes a slot, or one field, element or component of it.
bool EvalContext::assign(const EvalFunction& function, const EvalStatement& s, std::vector<EvalValue>& slots)
{
    EvalValue value;
    // The new value is complete before any index of the path is evaluated or the slot touched, so
    // an assignment may read the variable it writes.
    if (!s.value || !eval(*s.value, value))
        return false;
    EvalValue index;
    std::string outOfRange;
    const bool written = assignSlot(
        slots[s.slot], s.path.size(), std::move(value),
        [&](std::size_t k) { return eval(*s.path[k], index) ? &index : nullptr; }, function.name, outOfRange);
    if (written)
        return true;
    // A text in outOfRange is a range error still to be reported. When it is empty, evaluating an
    // index has failed and left its own reason.
    return !outOfRange.empty() && fail(outOfRange);
}

} // namespace mdlrt
