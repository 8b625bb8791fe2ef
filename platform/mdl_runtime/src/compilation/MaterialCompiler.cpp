/*
 * Turns a material instance into a compiled material that no longer needs the database. One
 * Compiler object serves one compilation: its options are checked, the instance is inlined and
 * folded into a single expression graph, the textures noted on the way are read, and finish moves
 * the data out. Before that move, equal calls are merged into temporaries by giving each distinct
 * expression a number. The first error text is kept, makes the running steps return null or false,
 * and is reported once at the end.
 */
#include "platform/mdl_runtime/src/compilation/MaterialCompiler.h"

#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/compilation/TextureSet.h"
#include "platform/mdl_runtime/src/evaluation/Interpreter.h"
#include "platform/mdl_runtime/src/resources/ResourceElements.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mdlrt {
namespace {

using mi::Size;
using mi::base::Handle;

// Bounds how deeply compile may call itself, so that deep nesting ends in an error text and not in
// an exhausted stack.
constexpr int MaxDepth = 1000;

// Argument values of one definition application: each parameter compiled once, on demand.
// `id` tells the applications of one compilation apart.
struct Env {
    // A slot is filled either here, to be compiled when it is first needed, or directly in `value`
    // when the argument was compiled by the caller. A slot empty in both is a missing argument.
    std::vector<ConstExpressionHandle> raw; // compiled in this env (siblings by parameter index)
    std::vector<ExpressionHandle> value;
    // Set while a parameter's expression is being compiled; meeting the flag again means that the
    // expression leads back to itself.
    std::vector<char> busy;
    std::size_t id;
    Env(Size count, std::size_t id) : raw(count), value(count), busy(count, 0), id(id) {}
};

// Tells whether a value of the type can hold a distribution function anywhere inside. An unknown
// type counts as yes, which makes the folding below leave such a call alone.
bool containsDf(const nl::IType* declared)
{
    const TypeHandle type = types::skipAliases(declared);
    if (!type)
        return true;
    switch (type->get_kind()) {
    case nl::IType::TK_BSDF:
    case nl::IType::TK_HAIR_BSDF:
    case nl::IType::TK_EDF:
    case nl::IType::TK_VDF: return true;
    case nl::IType::TK_ARRAY:
    case nl::IType::TK_STRUCT: {
        const auto* compound = static_cast<const nl::IType_compound*>(type.get());
        for (Size i = 0; i < compound->get_size(); ++i)
            if (containsDf(TypeHandle(compound->get_component_type(i)).get()))
                return true;
        // An array that lists no components gives the loop nothing to look at, so its element type
        // is asked instead.
        return compound->get_size() == 0 && type->get_kind() == nl::IType::TK_ARRAY
               && containsDf(TypeHandle(static_cast<const nl::IType_array*>(type.get())->get_element_type()).get());
    }
    default: return false;
    }
}

// The returned pointer carries a reference of its own, so a caller must put it in a handle. Null
// input and other kinds of expression give null.
const nl::IValue* constantValue(const nl::IExpression* e)
{
    return e && e->get_kind() == nl::IExpression::EK_CONSTANT ? static_cast<const nl::IExpression_constant*>(e)->get_value()
                                                                : nullptr;
}

// Compiles expressions recursively, with one Env for each application of a definition. Results are
// remembered per expression and application, or by name for calls stored in the database, so
// shared parts are compiled once. Definitions and textures met along the way are gathered in
// members that the finished data takes over.
class Compiler {
    using Sint = long long;

public:
    Compiler(nl::ITransaction& transaction, nl::IMdl_execution_context* context)
        : m_transaction(transaction), m_context(context), m_resources(std::make_shared<CompiledResources>())
    {
        if (m_context) {
            m_context->get_option("mdl_meters_per_scene_unit", m_data.metersPerSceneUnit);
            m_context->get_option("mdl_wavelength_min", m_data.wavelengthMin);
            m_context->get_option("mdl_wavelength_max", m_data.wavelengthMax);
            m_context->get_option("evaluate_base_bodies", m_data.baseBodies);
        }
        // The data points at the same resources that the compiler goes on filling. Programs built
        // from the data during folding therefore see every definition registered up to that
        // moment.
        m_data.resources = m_resources;
    }

    bool optionsValid()
    {
        // Written as a negated comparison so that NaN is refused too. Below, the lower wavelength
        // needs no test for infinity, as it must be less than an upper one that is finite.
        if (!(m_data.metersPerSceneUnit > 0.0f) || !std::isfinite(m_data.metersPerSceneUnit))
            return fail("the option 'mdl_meters_per_scene_unit' must be a positive number");
        if (!(m_data.wavelengthMin > 0.0f) || !(m_data.wavelengthMin < m_data.wavelengthMax)
            || !std::isfinite(m_data.wavelengthMax))
            return fail("the options 'mdl_wavelength_min' and 'mdl_wavelength_max' must give a range of positive wavelengths");
        return true;
    }

    // The instance: its arguments may name siblings (defaults) and other calls.
    ExpressionHandle instance(const DefinitionData& definition, const nl::IExpression_list* arguments)
    {
        // Each application gets a new number, even of the same definition, so that remembered
        // results of one set of arguments are not taken for another's.
        Env env(definition.parameters.size(), m_nextEnv++);
        // A parameter that the list does not name stays null. That is an error only once its value
        // is asked for, in parameter().
        for (Size i = 0; i < definition.parameters.size(); ++i)
            env.raw[i] = ConstExpressionHandle(arguments ? arguments->get_expression(definition.parameters[i].name.c_str())
                                                         : nullptr);
        return apply(definition, env);
    }

    CompiledData finish(ExpressionHandle body)
    {
        // The body must be in place before sharing, which rewrites it and fills the temporaries.
        // The data is moved out, so the compiler can't be used afterwards.
        m_data.body = std::move(body);
        shareSubExpressions(m_data);
        return std::move(m_data);
    }

    // Reads the textures the compiled material refers to, once each (a sequence or tile set each
    // of its files), telling the context's progress callback the part read as their files' rows
    // are decoded (or their rows read into floats): each file's part is its share of the texels
    // of them all, as its work is.
    bool loadTextures()
    {
        // All sizes are gathered before anything is read, as the progress needs the total. With
        // files of 300 and 100 texels, half of the second gives (300 + 50) / 400 = 0.875. A file
        // counts for at least one texel, so one without an image still has a share and the total
        // can't be 0.
        std::vector<TextureFiles> textures;
        double total = 0.0;
        for (const auto& pending : m_pendingTextures) {
            textures.push_back(textureFiles(pending.first));
            for (const TextureFile& file : textures.back().files)
                total += std::max(1.0, static_cast<double>(file.texels));
        }
        double done = 0.0;
        for (std::size_t i = 0; i < m_pendingTextures.size(); ++i) {
            const auto& [name, gamma] = m_pendingTextures[i];
            // The sum over a set is judged before its first file is decoded, so that a set that is
            // too large costs no decoding.
            if (textures[i].set && !withinSetBound(name, textures[i].files))
                return false;
            for (const TextureFile& file : textures[i].files) {
                const double part = std::max(1.0, static_cast<double>(file.texels));
                const auto rowsRead = [&](float read) {
                    tellProgress(static_cast<float>((done + read * part) / total));
                };
                if (!loadTexture(name, gamma, rowsRead, file.frame, file.uvtile))
                    return false;
                done += part;
            }
        }
        // Told also when there were no textures, so a caller always sees a successful read end at
        // 1.
        tellProgress(1.0f);
        return true;
    }

    // Empty as long as nothing has failed. Code that gets a null result relies on this text being
    // set.
    std::string error;

private:
    bool fail(const std::string& text)
    {
        // Later failures are mostly results of the first, so its text is kept. The false return
        // lets callers write "return fail(...)".
        if (error.empty())
            error = text;
        return false;
    }

    ExpressionHandle parameter(Env& env, Size index)
    {
        if (index >= env.value.size()) {
            fail("a parameter reference is out of range");
            return {};
        }
        // The order of these tests matters: a finished value is returned at once, a running one is
        // a cycle, and only then can a missing expression be told. With defaults a = b and b = a,
        // asking for a marks it busy, goes to b, comes back to a and stops there.
        if (env.value[index])
            return env.value[index];
        if (env.busy[index]) {
            fail("parameter defaults refer to each other in a cycle");
            return {};
        }
        if (!env.raw[index]) {
            fail("a parameter has no argument and no default");
            return {};
        }
        env.busy[index] = 1;
        // Compiled in the same env, because a default may name sibling parameters. The result is
        // kept, so a parameter used many times gives one shared expression.
        env.value[index] = compile(env.raw[index].get(), env);
        env.busy[index] = 0;
        return env.value[index];
    }

    std::shared_ptr<const DefinitionData> definitionNamed(const std::string& name)
    {
        // Definitions already registered are used without asking the transaction again. One
        // fetched here is not registered; that is left to the caller, who also has to walk its
        // body.
        auto known = m_resources->definitions.find(name);
        if (known != m_resources->definitions.end())
            return known->second;
        const Handle<const mi::base::IInterface> element(m_transaction.access(name.c_str()));
        std::shared_ptr<const DefinitionData> data = definitionData(element.get());
        if (!data)
            fail("the definition '" + name + "' is not in the database");
        return data;
    }

    ExpressionHandle compile(const nl::IExpression* e, Env& env)
    {
        if (!e) {
            fail("an argument is missing");
            return {};
        }
        // Each way out below takes the level back, else a wide material would in time look like a
        // deep one.
        if (++m_depth > MaxDepth) {
            --m_depth;
            fail("the material nests deeper than " + std::to_string(MaxDepth) + " levels");
            return {};
        }
        // An expression is compiled once per application it is met in: a body whose calls share
        // their arguments (a let variable, a node feeding several inputs) is a graph, and its
        // tree of paths may be exponentially larger. A stored call compiles alike everywhere.
        const bool stored = e->get_kind() == nl::IExpression::EK_CALL;
        const std::pair<const nl::IExpression*, std::size_t> key(stored ? nullptr : e, env.id);
        const std::string storedName = stored ? static_cast<const nl::IExpression_call*>(e)->get_call() : std::string();
        // Only the table that fits the kind of expression is searched; for the other one the end
        // iterator stands for "not found". Stored calls go by name alone, as their arguments don't
        // depend on the env that refers to them.
        if (const auto known = stored ? m_storedCalls.find(storedName) : m_storedCalls.end(); known != m_storedCalls.end()) {
            --m_depth;
            return known->second;
        }
        if (const auto known = stored ? m_compiled.end() : m_compiled.find(key); known != m_compiled.end()) {
            --m_depth;
            return known->second.result;
        }
        ExpressionHandle result = compileNode(e, env);
        --m_depth;
        // After an error nothing is remembered, so neither table ever holds a half-made result.
        if (!error.empty())
            return {};
        if (stored)
            m_storedCalls.emplace(storedName, result);
        else
            m_compiled.emplace(key, Compiled{mi::base::make_handle_dup(e), result});
        return result;
    }

    ExpressionHandle compileNode(const nl::IExpression* e, Env& env)
    {
        switch (e->get_kind()) {
        case nl::IExpression::EK_CONSTANT: {
            const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(e)->get_value());
            // Textures are noted while constants pass through, as this is where the compiler sees
            // each constant of the material's expressions.
            if (!collectTextures(value.get()))
                return {};
            return expressions::makeConstant(values::clone(value.get()));
        }
        case nl::IExpression::EK_PARAMETER:
            // The reference disappears: the compiled argument takes its place and is shared, not
            // copied.
            return parameter(env, static_cast<const nl::IExpression_parameter*>(e)->get_index());
        case nl::IExpression::EK_CALL: {
            const std::string name = static_cast<const nl::IExpression_call*>(e)->get_call();
            const Handle<const mi::base::IInterface> element(m_transaction.access(name.c_str()));
            const Handle<const nl::ICall_base> call(element ? element->get_interface<nl::ICall_base>() : nullptr);
            const std::shared_ptr<const DefinitionData> definition = definitionData(element.get());
            if (!call || !definition) {
                fail("the call '" + name + "' is not in the database");
                return {};
            }
            const Handle<const nl::IExpression_list> arguments(call->get_arguments());
            // A stored call starts an env of its own, so parameter references in its arguments
            // mean its siblings and not the parameters of the expression that calls it.
            return instance(*definition, arguments.get());
        }
        case nl::IExpression::EK_DIRECT_CALL: {
            const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
            const std::shared_ptr<const DefinitionData> definition = definitionNamed(call->get_definition());
            if (!definition)
                return {};
            const Handle<const nl::IExpression_list> arguments(call->get_arguments());
            // Template calls (operator?, T[], ...) carry their bound types; keep the call's.
            auto bound = std::make_shared<DefinitionData>(*definition);
            // There may be more arguments than declared parameters. An array constructor that
            // declares none but is given three elements gets three slots, whose names "0", "1" and
            // "2" are copied from the call.
            Env callee(std::max<Size>(definition->parameters.size(), arguments->get_size()), m_nextEnv++);
            bound->parameters.resize(callee.value.size());
            for (Size i = 0; i < arguments->get_size(); ++i) {
                const ConstExpressionHandle argument(arguments->get_expression(i));
                const char* name = arguments->get_name(i);
                Sint index = -1;
                for (Size p = 0; p < definition->parameters.size(); ++p)
                    if (definition->parameters[p].name == name)
                        index = static_cast<Sint>(p);
                if (index < 0) // the array constructor's elements "0", "1", ...
                    index = static_cast<Sint>(i);
                bound->parameters[static_cast<Size>(index)].name = name;
                // Arguments belong to the calling expression and are compiled in its env. Using
                // the callee's would bind their parameter references to the wrong values.
                callee.value[static_cast<Size>(index)] = compile(argument.get(), env);
                if (!error.empty())
                    return {};
            }
            // Defaults, in contrast, may name the callee's own parameters, so they are left raw
            // and compiled in the callee's env on demand.
            for (Size i = 0; i < definition->parameters.size(); ++i)
                if (!callee.value[i])
                    callee.raw[i] = definition->parameters[i].defaultValue;
            // The adapted copy serves for naming the arguments only; the definition as the
            // database gave it is the one that gets registered.
            return apply(*bound, callee, TypeHandle(call->get_type()), definition);
        }
        case nl::IExpression::EK_TEMPORARY: fail("a temporary outside a compiled material"); return {};
        }
        return {};
    }

    // A uniform parameter of a material takes no value that varies over the surface: such an
    // instance does not compile, as its module would not.
    bool uniformArgumentsHold(const DefinitionData& definition, Env& env)
    {
        for (Size i = 0; i < definition.parameters.size(); ++i) {
            const TypeHandle& type = definition.parameters[i].type;
            // Parameters that aren't uniform can take any value, and one without a value has
            // nothing to judge here.
            if (!type || !(type->get_all_type_modifiers() & nl::IType::MK_UNIFORM) || (!env.raw[i] && !env.value[i]))
                continue;
            // This compiles the argument even if the body never uses it. The env keeps the value,
            // so the body does not compile it again.
            const ExpressionHandle value = parameter(env, i);
            if (!value)
                return false;
            if (value->get_kind() == nl::IExpression::EK_CONSTANT)
                continue;
            std::string ignored;
            // The expression kind does not tell whether a value varies, so an evaluation program
            // is built and asked. Its error text goes to a local string and can't turn into the
            // compilation's error. A value without a program is let through.
            const std::shared_ptr<const EvalProgram> program = EvalProgram::build(value.get(), m_data, ignored);
            if (program && !program->isUniform())
                return fail("a varying value for the uniform parameter '" + definition.parameters[i].name + "' of '"
                            + std::string(definition.mdlName()) + "'");
        }
        return true;
    }

    // Applies a definition to the arguments of `env`: materials are inlined, functions kept
    // as direct calls (folded when their arguments are constants).
    ExpressionHandle apply(const DefinitionData& definition, Env& env, TypeHandle resultType = {},
                           std::shared_ptr<const DefinitionData> stored = {})
    {
        if (definition.isMaterial) {
            if (!definition.body || !definition.body->expression) {
                fail("the material '" + std::string(definition.mdlName()) + "' has no body to inline");
                return {};
            }
            if (!uniformArgumentsHold(definition, env))
                return {};
            // Compiling the body in this env replaces its parameters by the arguments. No call of
            // the material itself remains, so materials are not registered as definitions here.
            return compile(definition.body->expression.get(), env);
        }
        // Only instance() leaves this empty. A definition registered under the same name is
        // reused, else a copy is made that outlives the caller's reference.
        if (!stored) {
            auto known = m_resources->definitions.find(definition.dbName);
            stored = known != m_resources->definitions.end() ? known->second
                                                             : std::make_shared<const DefinitionData>(definition);
        }
        if (!m_resources->definitions.count(definition.dbName)) {
            // Registered before its body is walked, so that a function that calls itself is found
            // as known and the walk ends.
            m_resources->definitions[definition.dbName] = stored;
            if (stored->body && !registerBody(*stored->body))
                return {};
        }
        ExpressionListHandle arguments = expressions::makeList();
        // A function call keeps every argument, so a parameter with neither argument nor default
        // fails here even if the function would not use it.
        for (Size i = 0; i < env.value.size(); ++i) {
            const ExpressionHandle value = parameter(env, i);
            if (!value)
                return {};
            arguments->add_expression(definition.parameters[i].name.c_str(), value.get());
        }
        // A direct call brings its own result type, which for template calls differs from the
        // declared one; otherwise the declared return type is taken.
        if (!resultType)
            resultType = definition.returnType;
        return fold(*stored, expressions::makeDirectCall(resultType, definition.dbName, arguments));
    }

    // The definitions a function body calls, so that the evaluator finds them, and the
    // textures it constructs, so that they are read with the material's own. Depth first with a
    // stack of its own, in the order of the text: bodies call bodies as deep as a module chains
    // them, far deeper than a thread's stack takes in calls.
    bool registerBody(const FunctionBody& body)
    {
        // The pointers are not counted. They stay valid because the registered definitions own the
        // bodies and these own their expressions.
        std::vector<const nl::IExpression*> pending;
        pushBody(body, pending);
        while (!pending.empty()) {
            const nl::IExpression* e = pending.back();
            pending.pop_back();
            if (const ConstValueHandle value(constantValue(e)); value) {
                if (!collectTextures(value.get()))
                    return false;
                continue;
            }
            if (e->get_kind() != nl::IExpression::EK_DIRECT_CALL)
                continue;
            const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
            const Handle<const nl::IExpression_list> args(call->get_arguments());
            // Pushed from last to first, so that the first argument is popped first and textures
            // are noted in the order of the text.
            for (Size i = args->get_size(); i-- > 0;)
                pending.push_back(ConstExpressionHandle(args->get_expression(i)).get()); // owned by the call
            const std::string name = call->get_definition();
            // The arguments were pushed before this test, as they differ from call to call, while
            // a known definition's body needs no second walk. This also ends recursion between
            // functions.
            if (m_resources->definitions.count(name))
                continue;
            const std::shared_ptr<const DefinitionData> callee = definitionNamed(name);
            if (!callee)
                return false;
            m_resources->definitions[name] = callee;
            if (callee->body)
                pushBody(*callee->body, pending);
        }
        return true;
    }
    // A body's expressions onto `pending`, the first on top.
    static void pushBody(const FunctionBody& body, std::vector<const nl::IExpression*>& pending)
    {
        std::vector<const nl::IExpression*> inOrder;
        // A body with a single expression is taken by it alone; its statements are looked at only
        // without one.
        if (body.expression)
            inOrder.push_back(body.expression.get());
        else
            statementExpressions(body.statements, inOrder);
        pending.insert(pending.end(), inOrder.rbegin(), inOrder.rend());
    }
    // Collects in the order value, index expressions, nested body, other branch. Both branches are
    // taken, as which one runs is not known here. It calls itself once per level of nested
    // statements.
    static void statementExpressions(const std::vector<BodyStatement>& statements,
                                     std::vector<const nl::IExpression*>& out)
    {
        for (const BodyStatement& s : statements) {
            if (s.value)
                out.push_back(s.value.get());
            for (const ConstExpressionHandle& index : s.path)
                if (index)
                    out.push_back(index.get());
            statementExpressions(s.body, out);
            statementExpressions(s.otherwise, out);
        }
    }

    // Tries what can be simplified without all arguments being constant, then evaluation. When
    // nothing applies the call comes back unchanged, so folding never makes a compilation fail.
    ExpressionHandle fold(const DefinitionData& definition, ExpressionHandle call)
    {
        const auto* direct = static_cast<const nl::IExpression_direct_call*>(call.get());
        const Handle<const nl::IExpression_list> args(direct->get_arguments());
        auto argument = [&](Size i) { return ExpressionHandle(const_cast<nl::IExpression*>(args->get_expression(i))); };
        switch (static_cast<Sint>(definition.semantic)) {
        case nl::IFunction_definition::DS_TERNARY: {
            // A known condition selects argument 1 or 2, which may be any expression. An unknown
            // one also rules out the evaluation below, which needs constants throughout, so the
            // call is returned at once.
            const Handle<const nl::IValue> condition(constantValue(argument(0).get()));
            if (condition && condition->get_kind() == nl::IValue::VK_BOOL)
                return argument(static_cast<const nl::IValue_bool*>(condition.get())->get_value() ? 1 : 2);
            return call;
        }
        case nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS: {
            // Field of a constructor call: that argument.
            const ExpressionHandle object = argument(0);
            // The parameter list is cut off first, so that a dot inside it can't be taken for the
            // one before the field: "mdl::m::S.x(...)" becomes "mdl::m::S.x" and then "x".
            const std::string field = definition.dbName.substr(0, definition.dbName.find('('));
            const std::string member = field.substr(field.rfind('.') + 1);
            if (object->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
                const auto* inner = static_cast<const nl::IExpression_direct_call*>(object.get());
                const auto found = m_resources->definitions.find(inner->get_definition());
                // Only this kind of constructor passes its arguments on as the fields of the same
                // names. If the name is not found, the ordinary folding below still gets its
                // chance.
                if (found != m_resources->definitions.end()
                    && found->second->semantic == nl::IFunction_definition::DS_ELEM_CONSTRUCTOR) {
                    const Handle<const nl::IExpression_list> innerArgs(inner->get_arguments());
                    if (const nl::IExpression* picked = innerArgs->get_expression(member.c_str()))
                        return ExpressionHandle(const_cast<nl::IExpression*>(picked));
                }
            }
            break;
        }
        default: break;
        }
        return foldConstant(definition, call, *args);
    }

    // A call of constants that reads no state becomes its value.
    ExpressionHandle foldConstant(const DefinitionData& definition, const ExpressionHandle& call,
                                  const nl::IExpression_list& args)
    {
        const TypeHandle type(call->get_type());
        // Such a result can't be written as a constant, so these calls stay whatever their
        // arguments are.
        if (containsDf(type.get()))
            return call;
        for (Size i = 0; i < args.get_size(); ++i)
            if (Handle<const nl::IExpression>(args.get_expression(i))->get_kind() != nl::IExpression::EK_CONSTANT)
                return call;
        if (definition.moduleDbName == "mdl::tex")
            return foldTextureValidity(definition, call, args);
        std::string ignored;
        const std::shared_ptr<const EvalProgram> program = EvalProgram::build(call.get(), m_data, ignored);
        // A program that is not uniform depends on where it is evaluated, so its call has to stay.
        if (!program || !program->isUniform())
            return call;
        EvalValue result;
        // The empty sample state is enough because a uniform program does not depend on it. A
        // failed evaluation, or a result with no matching value, keeps the call.
        if (!program->evaluate(SampleState{}, result, ignored))
            return call;
        ValueHandle value = evalToValue(result, type.get());
        return value ? expressions::makeConstant(value) : call;
    }

    // Texture reads stay calls, so that bakers see them; whether a texture constant is valid
    // is known now (a texture without a name is the invalid one).
    static ExpressionHandle foldTextureValidity(const DefinitionData& definition, const ExpressionHandle& call,
                                                const nl::IExpression_list& args)
    {
        // The prefix includes the opening parenthesis, so a function whose name merely starts the
        // same way does not match.
        if (definition.dbName.rfind("mdl::tex::texture_isvalid(", 0) != 0 || args.get_size() != 1)
            return call;
        const Handle<const nl::IValue> texture(constantValue(ConstExpressionHandle(args.get_expression(Size(0))).get()));
        if (!texture || texture->get_kind() != nl::IValue::VK_TEXTURE)
            return call;
        const char* name = static_cast<const nl::IValue_texture*>(texture.get())->get_value();
        return expressions::makeConstant(values::makeBool(name && *name));
    }

    void tellProgress(float part)
    {
        if (nl::IProgress_callback* progress = progressCallbackOf(m_context))
            progress->progress(part);
    }

    // Notes the textures a value refers to for loadTextures.
    bool collectTextures(const nl::IValue* value)
    {
        switch (value->get_kind()) {
        case nl::IValue::VK_TEXTURE: {
            const auto* texture = static_cast<const nl::IValue_texture*>(value);
            const char* name = texture->get_value();
            // A file the module names that gave no texture (missing, or there but unreadable: the
            // load said why) would read as the invalid texture, which bakes as black.
            if ((!name || !*name) && texture->get_file_path())
                return fail(std::string("the texture file '") + texture->get_file_path() +
                            "' that the module names gave no texture when the module was loaded");
            // The set keeps the list free of duplicates, while the list keeps the order in which
            // the textures are read.
            if (name && m_texturesNamed.insert(name).second)
                m_pendingTextures.emplace_back(name, static_cast<const nl::IValue_texture*>(value)->get_gamma());
            return true;
        }
        case nl::IValue::VK_ARRAY:
        case nl::IValue::VK_STRUCT: {
            const auto* compound = static_cast<const nl::IValue_compound*>(value);
            // Textures may sit at any depth in arrays and structs, so each component is searched
            // in the same way.
            for (Size i = 0; i < compound->get_size(); ++i)
                if (!collectTextures(ConstValueHandle(compound->get_value(i)).get()))
                    return false;
            return true;
        }
        default: return true;
        }
    }

    // One file of a texture's image: a frame and tile of a sequence or tile set, else (0, 0);
    // with the texels its header declares (0 where there is no image).
    struct TextureFile {
        Size frame = 0;
        Size uvtile = 0;
        std::uint64_t texels = 0;
    };
    struct TextureFiles {
        bool set = false;
        std::vector<TextureFile> files;
    };

    TextureFiles textureFiles(const std::string& name) const
    {
        const Handle<const nl::ITexture> texture(m_transaction.access<nl::ITexture>(name.c_str()));
        const char* imageName = texture ? texture->get_image() : nullptr;
        const Handle<const nl::IImage> image(imageName ? m_transaction.access<nl::IImage>(imageName) : nullptr);
        TextureFiles found;
        // False without an image, which the loops below rely on: they then add the single entry
        // (0, 0) and ask the image for no lengths.
        found.set = image && (image->is_animated() || image->is_uvtile());
        // Frames may have different numbers of tiles: two frames with 3 and 1 tiles give four
        // entries. The width is widened to 64 bits before the product, which could overflow 32.
        for (Size frame = 0; frame < (found.set ? image->get_length() : 1); ++frame)
            for (Size tile = 0; tile < (found.set ? image->get_frame_length(frame) : 1); ++tile)
                found.files.push_back({frame, tile,
                                       image ? std::uint64_t(image->get_resolution_x(frame, tile, 0)) *
                                                   image->get_resolution_y(frame, tile, 0)
                                             : 0});
        return found;
    }

    // A set's files together are held to the bound loadTexture holds one file to (2^26 pixels,
    // 1 GiB of linear floats), by what their headers declare.
    bool withinSetBound(const std::string& name, const std::vector<TextureFile>& files)
    {
        std::uint64_t pixels = 0;
        for (const TextureFile& file : files)
            pixels += file.texels;
        // The bound equals one image of 8192 x 8192. Four files of 4096 x 4096 reach it exactly
        // and pass; a fifth is refused.
        if (pixels <= std::uint64_t(1) << 26)
            return true;
        return fail("the texture '" + name + "' has more than 2^26 pixels in its " + std::to_string(files.size()) +
                    " files, too many to evaluate");
    }

    // Takes the texture's image at a frame and tile as the evaluator reads it; rowsRead hears the
    // part of its rows decoded where its file is decoded now, else of its rows read into floats
    // where they are.
    bool loadTexture(const std::string& name, float valueGamma, const std::function<void(float)>& rowsRead, Size frame,
                     Size uvtile)
    {
        const Handle<const nl::ITexture> texture(m_transaction.access<nl::ITexture>(name.c_str()));
        if (!texture)
            return fail("the texture '" + name + "' is not in the database");
        const char* imageName = texture->get_image();
        const Handle<const nl::IImage> image(imageName ? m_transaction.access<nl::IImage>(imageName) : nullptr);
        // A texture read into linear floats takes 16 bytes a pixel, at most 1 GiB of them; the
        // bound holds for every texture, whichever form its pixels keep. The size an image
        // declares is judged before its file is decoded.
        constexpr std::uint64_t maxPixels = std::uint64_t(1) << 26;
        const auto tooLarge = [&] { return fail("the texture '" + name + "' has more than 2^26 pixels, too many to evaluate"); };
        if (image &&
            std::uint64_t(image->get_resolution_x(frame, uvtile, 0)) * image->get_resolution_y(frame, uvtile, 0) >
                maxPixels)
            return tooLarge();
        // Remembers whether decoding already reported the rows. If it did, the conversion to
        // floats below gets a callback that does nothing, else progress would run through the same
        // file twice.
        bool decoded = false;
        const Handle<const nl::ICanvas> canvas(image ? imageCanvas(*image, frame, uvtile,
                                                                   [&](float part) {
                                                                       decoded = true;
                                                                       rowsRead(part);
                                                                   })
                                                     : nullptr);
        const Handle<const nl::ITile> tile(canvas ? canvas->get_tile(0) : nullptr);
        // Covers every way to end up without pixels: no image, no canvas or no tile. Below this
        // point the image is therefore known to exist, and keepPixels may dereference it.
        if (!tile) {
            const char* file = image ? image->get_filename(frame, uvtile) : nullptr;
            return fail("the texture '" + name + "' has no pixels: its image '" + (imageName ? imageName : "")
                        + "' holds nothing" + (file ? std::string(" (file '") + file + "' could not be decoded)" : ""));
        }
        // gamma_default decodes by the pixels alone, whichever road the image came by (a file,
        // a package bitmap, a rendered output): integer pixels are sRGB-encoded, float pixels
        // linear. The canvas's own gamma is not consulted: canvases over package bitmaps hold
        // none of their file's.
        float gamma = valueGamma != 0.0f ? valueGamma : texture->get_gamma();
        // 0 stands for "not given": the gamma of the value comes first, then that of the texture
        // element, and only if both are 0 does the pixel type decide.
        if (gamma == 0.0f) {
            const std::string type = tile->get_type();
            gamma = type.find("Float") == 0 || type == "Rgb_fp" || type == "Color" || type == "Rgbe" || type == "Rgbea"
                        ? 1.0f
                        : 2.2f;
        }
        // Judged again on the tile itself, as the first test saw only what the image declares.
        if (std::uint64_t(tile->get_resolution_x()) * tile->get_resolution_y() > maxPixels)
            return tooLarge();
        std::shared_ptr<const TexturePixels> pixels = texturePixels(tile, gamma, decoded ? [](float) {} : rowsRead);
        keepPixels(name, *image, frame, uvtile, std::move(pixels));
        return true;
    }

    void keepPixels(const std::string& name, const nl::IImage& image, Size frame, Size uvtile,
                    std::shared_ptr<const TexturePixels> pixels)
    {
        // Files arrive in frame and tile order, so the first one of a set stays the entry under
        // the plain name. The pointer is copied here, before it is moved into the tile below.
        if (!m_resources->textures.count(name))
            m_resources->textures[name] = pixels;
        if (!image.is_animated() && !image.is_uvtile())
            return;
        // A reference to the map's slot, which is null on the first file; the set made then is the
        // one that later files of the same texture join.
        std::shared_ptr<TextureSet>& set = m_resources->textureSets[name];
        if (!set) {
            set = std::make_shared<TextureSet>();
            set->animated = image.is_animated();
            set->uvTiles = image.is_uvtile();
        }
        TextureSet::Tile tile;
        // The index counts the frames that are present, while the tile stores the number the image
        // gives that frame.
        tile.frame = static_cast<mi::Sint32>(image.get_frame_number(frame));
        (void)image.get_uvtile_uv(frame, uvtile, tile.u, tile.v); // the tile exists: its pixels were read
        tile.pixels = std::move(pixels);
        set->add(std::move(tile));
    }

    nl::ITransaction& m_transaction;
    nl::IMdl_execution_context* m_context;
    std::shared_ptr<CompiledResources> m_resources;
    CompiledData m_data;
    int m_depth = 0;
    std::size_t m_nextEnv = 0;
    // What compile made, by expression and application; the source is held so that its
    // address names it while the compilation runs.
    struct Compiled {
        ConstExpressionHandle source;
        ExpressionHandle result;
    };
    // The application is part of the key because the same body expression means something else
    // under other arguments.
    std::map<std::pair<const nl::IExpression*, std::size_t>, Compiled> m_compiled;
    std::map<std::string, ExpressionHandle> m_storedCalls;
    // The textures met, in order, with the gamma their values give, and their names.
    std::vector<std::pair<std::string, float>> m_pendingTextures;
    std::set<std::string> m_texturesNamed;
};

// Structural identity of sub-expressions: equal calls get equal ids.
class Interner {
public:
    // `args` holds the numbers of the arguments in call order. They are always smaller than the
    // node's own number, as arguments are interned before their call is added.
    struct Node {
        ConstExpressionHandle expression;
        std::vector<int> args;
        bool call = false;
    };

    // Each expression is interned once, however many paths lead to it.
    int intern(const nl::IExpression* e)
    {
        if (const auto known = m_interned.find(e); known != m_interned.end())
            return known->second;
        const int id = internNew(e);
        m_interned.emplace(e, id);
        return id;
    }

    std::vector<Node> nodes;

private:
    int internNew(const nl::IExpression* e)
    {
        // Constants and other leaves have no key, so they are compared by value with each leaf
        // seen so far.
        if (e->get_kind() != nl::IExpression::EK_DIRECT_CALL) {
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (!nodes[i].call && expressions::compare(nodes[i].expression.get(), e) == 0)
                    return static_cast<int>(i);
            nodes.push_back({mi::base::make_handle_dup(e), {}, false});
            return static_cast<int>(nodes.size() - 1);
        }
        const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
        const Handle<const nl::IExpression_list> args(call->get_arguments());
        std::vector<int> ids;
        // The key is the definition, the result type and each argument's name and number, as in
        // "f|color|a=3|b=3". Equal arguments already have equal numbers, so comparing keys
        // compares whole trees without walking them again.
        std::string key = std::string(call->get_definition()) + "|" + types::signatureName(TypeHandle(e->get_type()).get());
        for (Size i = 0; i < args->get_size(); ++i) {
            ids.push_back(intern(ConstExpressionHandle(args->get_expression(i)).get()));
            key.append("|").append(args->get_name(i)).append("=").append(std::to_string(ids.back()));
        }
        // The size is read after the arguments were interned, which gives the call the next free
        // number. For a known key nothing is added and the old number is returned.
        auto [it, added] = m_keys.emplace(key, static_cast<int>(nodes.size()));
        if (added)
            nodes.push_back({mi::base::make_handle_dup(e), std::move(ids), true});
        return it->second;
    }

    std::map<std::string, int> m_keys;
    std::unordered_map<const nl::IExpression*, int> m_interned;
};

} // namespace

void shareSubExpressions(CompiledData& data)
{
    if (!data.body)
        return;
    Interner interner;
    const int root = interner.intern(data.body.get());
    // Counts argument slots of distinct nodes, not paths. In f(g(x), g(x)) the numbers are x = 0,
    // g = 1 and f = 2; g is used twice, but x only once, as g exists once. So g becomes temporary
    // 0 and f takes it for both arguments.
    std::vector<int> uses(interner.nodes.size(), 0);
    for (const Interner::Node& node : interner.nodes)
        for (int a : node.args)
            ++uses[static_cast<std::size_t>(a)];
    // Rebuilt bottom-up (ids are in post-order): repeated calls become temporaries.
    std::vector<ExpressionHandle> rebuilt(interner.nodes.size());
    data.temporaries.clear();
    for (std::size_t id = 0; id < interner.nodes.size(); ++id) {
        const Interner::Node& node = interner.nodes[id];
        if (!node.call) {
            // Leaves are copied in place however often they are used; only calls become
            // temporaries.
            rebuilt[id] = expressions::clone(node.expression.get());
            continue;
        }
        const auto* call = static_cast<const nl::IExpression_direct_call*>(node.expression.get());
        const Handle<const nl::IExpression_list> args(call->get_arguments());
        ExpressionListHandle list = expressions::makeList();
        // The node's numbers line up with this list, because they were taken from this very call.
        // Each argument is already rebuilt, as its number is smaller.
        for (Size i = 0; i < args->get_size(); ++i)
            list->add_expression(args->get_name(i), rebuilt[static_cast<std::size_t>(node.args[i])].get());
        const TypeHandle type(call->get_type());
        ExpressionHandle made = expressions::makeDirectCall(type, call->get_definition(), list);
        // The root is left out so that the body stays a direct call. A temporary can refer only to
        // temporaries with lower indices, as those were pushed before it.
        if (uses[id] > 1 && static_cast<int>(id) != root) {
            data.temporaries.push_back(made);
            made = expressions::makeTemporary(type, data.temporaries.size() - 1);
        }
        rebuilt[id] = made;
    }
    data.body = rebuilt[static_cast<std::size_t>(root)];
}

// Gives a new compiled material that the caller has to release, or null after one error was
// reported to the context.
nl::ICompiled_material* compileMaterialInstance(const std::shared_ptr<const DefinitionData>& definition,
                                                const nl::IExpression_list* arguments, mi::Uint32 flags,
                                                nl::IMdl_execution_context* context)
{
    auto refuse = [context](const std::string& text) -> nl::ICompiled_material* {
        report(context, nl::IMessage::MSG_COMPILER_DAG, mi::base::MESSAGE_SEVERITY_ERROR, -1, text);
        return nullptr;
    };
    if (flags & nl::IMaterial_instance::CLASS_COMPILATION)
        return refuse("Class compilation is not supported; compile the material instance with flags 0 (instance compilation).");
    // The transaction comes from the surrounding access, not from a parameter, so an instance
    // reached in another way can't be compiled.
    nl::ITransaction* transaction = accessingTransaction();
    if (!transaction)
        return refuse("Cannot compile '" + std::string(definition->mdlName()) + "': the instance was not accessed through an open transaction.");
    Compiler compiler(*transaction, context);
    if (!compiler.optionsValid())
        return refuse("Cannot compile '" + std::string(definition->mdlName()) + "': " + compiler.error + ".");
    ExpressionHandle body = compiler.instance(*definition, arguments);
    // Inlining can end in something other than a call, for example a bare constant, and the
    // compiled material's body has to be a direct call.
    if (body && body->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        compiler.error = "the material's body is not a call of the material constructor";
    // Textures are read last and only for a material that compiled, since this is the costly part.
    // If reading fails, its text is in the same error string that is reported here.
    if (!body || !compiler.error.empty() || !compiler.loadTextures())
        return refuse("Cannot compile '" + std::string(definition->mdlName()) + "': " + compiler.error + ".");
    const InterfaceHandle compiled = makeCompiledMaterial(compiler.finish(std::move(body)));
    // The interface request adds the reference that the caller receives; the local handle then
    // drops its own.
    return compiled->get_interface<nl::ICompiled_material>();
}

} // namespace mdlrt
