#include "platform/mdl_runtime/lang/ModuleBuilder.h"

#include "platform/mdl_runtime/lang/PackedText.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/printing/ConditionNames.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace mdlrt::lang {

namespace {

using mi::Sint32;
using mi::Size;
using mi::base::Handle;

// Argument trees deeper than this are refused (a call cannot be its own argument in MDL).
constexpr int maxDepth = 1000;

struct Failure {
    Sint32 code = 0;
    std::string message;
};

std::string text(const mi::IStructure& item, const char* key)
{
    const Handle<const mi::IString> value(item.get_value<mi::IString>(key));
    return value && value->get_c_str() ? value->get_c_str() : "";
}

bool isMaterialType(const nl::IType* type)
{
    const TypeHandle t = types::skipAliases(type);
    return t && t->get_kind() == nl::IType::TK_STRUCT
           && static_cast<const nl::IType_struct*>(t.get())->get_predefined_id() == nl::IType_struct::SID_MATERIAL;
}

// A distribution function or a part of the material struct: MDL allows neither as the type of
// a material parameter (a whole material is allowed).
bool isMaterialPart(const nl::IType* type)
{
    const TypeHandle t = types::skipAliases(type);
    if (!t)
        return false;
    switch (t->get_kind()) {
    case nl::IType::TK_BSDF:
    case nl::IType::TK_HAIR_BSDF:
    case nl::IType::TK_EDF:
    case nl::IType::TK_VDF: return true;
    case nl::IType::TK_STRUCT: {
        const auto id = static_cast<const nl::IType_struct*>(t.get())->get_predefined_id();
        return id != nl::IType_struct::SID_USER && id != nl::IType_struct::SID_MATERIAL;
    }
    default: return false;
    }
}

// Whether a default of type `value` fits a parameter of type `parameter` (a deferred-size
// array takes arrays of any size of its element type).
bool fits(const nl::IType* parameter, const nl::IType* value)
{
    const TypeHandle p = types::skipAliases(parameter);
    const TypeHandle v = types::skipAliases(value);
    if (types::compare(p.get(), v.get()) == 0)
        return true;
    if (!p || !v || p->get_kind() != nl::IType::TK_ARRAY || v->get_kind() != nl::IType::TK_ARRAY
        || static_cast<const nl::IType_array*>(p.get())->is_immediate_sized())
        return false;
    const TypeHandle pe(static_cast<const nl::IType_array*>(p.get())->get_element_type());
    const TypeHandle ve(static_cast<const nl::IType_array*>(v.get())->get_element_type());
    return types::compare(types::skipAliases(pe.get()).get(), types::skipAliases(ve.get()).get()) == 0;
}

// The type a new parameter is declared with: uniform when asked for, and always for
// resources, which MDL admits only as uniform parameters.
TypeHandle parameterType(const TypeHandle& type, bool enforceUniform)
{
    const TypeHandle plain = types::skipAliases(type.get());
    const nl::IType::Kind kind = plain ? plain->get_kind() : nl::IType::TK_BOOL;
    const bool resource = kind == nl::IType::TK_TEXTURE || kind == nl::IType::TK_LIGHT_PROFILE
                          || kind == nl::IType::TK_BSDF_MEASUREMENT;
    if (!(enforceUniform || resource) || (type->get_all_type_modifiers() & nl::IType::MK_UNIFORM))
        return type;
    return types::aliasType(plain.get(), nl::IType::MK_UNIFORM);
}

// An argument that becomes a parameter: named by its path, and by the stored call that holds
// it, since a call reached along several paths is the same argument on each.
struct Exposed {
    std::string path;
    Size index = 0;
    TypeHandle type;
    std::string call;
    std::string argument;
};

// The exposed arguments of one material, found by path or by stored call and argument name in
// constant time: the argument tree is walked once, and a graph exposes a tenth of its nodes.
// When several match, the last one added wins.
class ExposedArguments {
public:
    void add(Exposed exposed)
    {
        const std::size_t position = m_entries.size();
        m_byPath[exposed.path] = position;
        m_byCall[exposed.call + '\n' + exposed.argument] = position;
        m_entries.push_back(std::move(exposed));
    }
    const Exposed* find(const std::string& path, const std::string& call, const std::string& argument) const
    {
        const Exposed* found = nullptr;
        if (const auto byPath = m_byPath.find(path); byPath != m_byPath.end())
            found = &m_entries[byPath->second];
        if (call.empty())
            return found;
        if (const auto byCall = m_byCall.find(call + '\n' + argument); byCall != m_byCall.end())
            if (!found || &m_entries[byCall->second] > found)
                found = &m_entries[byCall->second];
        return found;
    }

private:
    std::vector<Exposed> m_entries;
    std::unordered_map<std::string, std::size_t> m_byPath;
    std::unordered_map<std::string, std::size_t> m_byCall;
};

class Build {
public:
    Build(nl::ITransaction* transaction, ModuleLoader& loader, std::string moduleName)
        : m_transaction(transaction), m_loader(loader), m_module(std::move(moduleName)) {}

    void setTransaction(nl::ITransaction* transaction) { m_transaction = transaction; }
    bool material(const mi::IStructure& item, std::shared_ptr<DefinitionData>& out);
    bool variant(const mi::IStructure& item, std::shared_ptr<DefinitionData>& out);
    const Failure& failure() const { return m_failure; }
    std::vector<std::string> takeWarnings() { return std::exchange(m_warnings, {}); }

private:
    bool fail(Sint32 code, std::string message)
    {
        if (!m_failure.code)
            m_failure = {code, std::move(message)};
        return false;
    }
    std::shared_ptr<DefinitionData> newMaterial(const std::string& name);
    bool checkName(const std::string& name, const char* what, std::set<std::string>& seen, Sint32 duplicateCode);
    // The expression below `e` with stored calls (and the direct calls of definition
    // defaults) as direct calls and the exposed arguments as parameter references. A stored
    // call reached along several paths becomes one expression that its users share, so the
    // result is as large as the call graph, not as the tree of its paths (an exposed argument
    // is found by its stored call, the same on every path).
    ExpressionHandle materializeAll(const nl::IExpression* e, const std::string& path, const ExposedArguments* exposed);
    ExpressionHandle materialize(const nl::IExpression* e, const std::string& path, const ExposedArguments* exposed,
                                 int depth);
    // `call`: the stored call the arguments belong to, empty for a direct call.
    ExpressionListHandle materializeArguments(const nl::IExpression_list* args, const std::string& call,
                                              const std::string& path, const ExposedArguments* exposed, int depth);
    // The type of the argument at `path` below the stored call `root`, and the stored call that
    // holds it; empty when no argument is there.
    TypeHandle argumentAt(const std::string& root, const std::string& path, ConstExpressionHandle& current,
                          std::string& owner);
    AnnotationBlockHandle annotations(const mi::base::IInterface* block, const std::string& where);
    // The declaration of an annotation by its full MDL name ("::anno::ui_order(int)"), loading
    // its module; the same few are asked for by every parameter, so found ones are kept.
    const SemanticDefinition* annotationDeclaration(const std::string& name);

    nl::ITransaction* m_transaction;
    std::vector<std::string> m_warnings; // the lines of what the items described leave out
    ModuleLoader& m_loader;
    std::string m_module;
    std::set<std::string> m_materialNames;
    std::unordered_map<std::string, const SemanticDefinition*> m_annotationDeclarations;
    // The stored calls made into expressions by the running materializeAll.
    std::unordered_map<std::string, ExpressionHandle> m_materialized;
    Failure m_failure;
};

std::shared_ptr<DefinitionData> Build::newMaterial(const std::string& name)
{
    auto def = std::make_shared<DefinitionData>();
    def->isMaterial = true;
    def->dbName = "mdl" + m_module + "::" + name;
    def->moduleDbName = "mdl" + m_module;
    def->returnType = types::predefinedStruct(nl::IType_struct::SID_MATERIAL);
    return def;
}

bool Build::checkName(const std::string& name, const char* what, std::set<std::string>& seen, Sint32 duplicateCode)
{
    if (!MdlPrinter::isIdentifier(name))
        return fail(-5, std::string("The ") + what + " name '" + name + "' is not an MDL identifier or is a reserved word.");
    if (!seen.insert(name).second)
        return fail(duplicateCode, std::string("The ") + what + " name '" + name + "' is given twice.");
    return true;
}

ExpressionHandle Build::materializeAll(const nl::IExpression* e, const std::string& path, const ExposedArguments* exposed)
{
    m_materialized.clear();
    ExpressionHandle result = materialize(e, path, exposed, 0);
    m_materialized.clear();
    return result;
}

ExpressionHandle Build::materialize(const nl::IExpression* e, const std::string& path, const ExposedArguments* exposed,
                                    int depth)
{
    if (depth > maxDepth) {
        // The path of a tree this deep is thousands of characters: its first steps name it.
        const std::size_t cut = path.find('.', path.find('.', path.find('.') + 1) + 1);
        fail(-5, "The argument tree below '" + path.substr(0, cut) + (cut == std::string::npos ? "" : "...") +
                     "' is deeper than " + std::to_string(maxDepth) + " calls.");
        return {};
    }
    switch (e->get_kind()) {
    case nl::IExpression::EK_CONSTANT: return expressions::clone(e);
    case nl::IExpression::EK_CALL: {
        const std::string name = static_cast<const nl::IExpression_call*>(e)->get_call();
        if (const auto made = m_materialized.find(name); made != m_materialized.end())
            return made->second;
        const Handle<const nl::ICall_base> call(m_transaction->access<nl::ICall_base>(name.c_str()));
        const auto definition = definitionData(call.get());
        if (!definition) {
            fail(-5, "The call '" + name + "' (argument '" + path + "') is not in the database.");
            return {};
        }
        ExpressionListHandle list = materializeArguments(Handle<const nl::IExpression_list>(call->get_arguments()).get(),
                                                         name, path, exposed, depth);
        if (!list)
            return {};
        ExpressionHandle made = expressions::makeDirectCall(TypeHandle(call->get_return_type()), definition->dbName, list);
        m_materialized.emplace(name, made);
        return made;
    }
    case nl::IExpression::EK_DIRECT_CALL: {
        // A default the call took from its definition ("material_geometry()").
        const auto* direct = static_cast<const nl::IExpression_direct_call*>(e);
        ExpressionListHandle list = materializeArguments(
            Handle<const nl::IExpression_list>(direct->get_arguments()).get(), {}, path, exposed, depth);
        return list ? expressions::makeDirectCall(TypeHandle(direct->get_type()), direct->get_definition(), list)
                    : ExpressionHandle();
    }
    default:
        fail(-5, "The argument '" + path + "' is neither a constant nor a call.");
        return {};
    }
}

ExpressionListHandle Build::materializeArguments(const nl::IExpression_list* args, const std::string& call,
                                                 const std::string& path, const ExposedArguments* exposed, int depth)
{
    ExpressionListHandle list = expressions::makeList();
    for (Size i = 0; args && i < args->get_size(); ++i) {
        const std::string argName = args->get_name(i);
        const std::string childPath = path.empty() ? argName : path + "." + argName;
        ExpressionHandle child;
        if (const Exposed* x = exposed ? exposed->find(childPath, call, argName) : nullptr)
            child = expressions::makeParameter(x->type, x->index);
        if (!child)
            child = materialize(Handle<const nl::IExpression>(args->get_expression(i)).get(), childPath, exposed, depth + 1);
        if (!child)
            return {};
        list->add_expression(argName.c_str(), child.get());
    }
    return list;
}

TypeHandle Build::argumentAt(const std::string& root, const std::string& path, ConstExpressionHandle& current,
                             std::string& owner)
{
    std::string callName = root;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const Handle<const nl::ICall_base> call(m_transaction->access<nl::ICall_base>(callName.c_str()));
        const Sint32 index = call && !part.empty() ? call->get_parameter_index(part.c_str()) : -1;
        if (index < 0)
            return {};
        const Handle<const nl::IExpression_list> args(call->get_arguments());
        current = ConstExpressionHandle(args->get_expression(Size(index)));
        if (dot == std::string::npos) {
            owner = callName;
            return TypeHandle(Handle<const nl::IType_list>(call->get_parameter_types())->get_type(Size(index)));
        }
        if (current->get_kind() != nl::IExpression::EK_CALL)
            return {};
        callName = static_cast<const nl::IExpression_call*>(current.get())->get_call();
        start = dot + 1;
    }
}

const SemanticDefinition* Build::annotationDeclaration(const std::string& name)
{
    if (const auto known = m_annotationDeclarations.find(name); known != m_annotationDeclarations.end())
        return known->second;
    const std::string qualified = name.substr(0, name.find('('));
    const std::size_t scopeEnd = qualified.rfind("::");
    const SemanticModule* module = nullptr;
    if (scopeEnd != std::string::npos && scopeEnd > 0) {
        Diagnostics ignored;
        module = m_loader.load(qualified.substr(0, scopeEnd), ignored);
    }
    const SemanticDefinition* declaration = nullptr;
    for (const SemanticDefinition* d : module ? module->annotationDefinitions() : std::vector<const SemanticDefinition*>{})
        if (d->mdlName() == name)
            declaration = d;
    if (declaration)
        m_annotationDeclarations.emplace(name, declaration);
    return declaration;
}

AnnotationBlockHandle Build::annotations(const mi::base::IInterface* object, const std::string& where)
{
    if (!object)
        return {};
    const Handle<const nl::IAnnotation_block> block(object->get_interface<nl::IAnnotation_block>());
    if (!block) {
        fail(-5, "The annotations of " + where + " are not an annotation block.");
        return {};
    }
    for (Size i = 0; i < block->get_size(); ++i) {
        const Handle<const nl::IAnnotation> annotation(block->get_annotation(i));
        const std::string name = annotation->get_name() ? annotation->get_name() : "";
        const SemanticDefinition* declaration = annotationDeclaration(name);
        if (!declaration) {
            fail(-10, "The annotation '" + name + "' of " + where + " does not exist.");
            return {};
        }
        const Handle<const nl::IExpression_list> args(annotation->get_arguments());
        for (Size a = 0; args && a < args->get_size(); ++a) {
            const std::string argName = args->get_name(a);
            const Handle<const nl::IExpression> arg(args->get_expression(a));
            const int index = declaration->parameterIndex(argName);
            if (index < 0 || arg->get_kind() != nl::IExpression::EK_CONSTANT
                || types::signatureName(TypeHandle(arg->get_type()).get())
                       != typeSignatureName(declaration->params[std::size_t(index)].type)) {
                fail(-9, "The argument '" + argName + "' of the annotation '" + name + "' of " + where
                             + " is wrong (no such parameter, not a constant, or of another type).");
                return {};
            }
        }
    }
    return AnnotationBlockHandle(expressions::clone(block.get()));
}

bool Build::material(const mi::IStructure& item, std::shared_ptr<DefinitionData>& out)
{
    const std::string name = text(item, "material_name");
    const std::string prototype = text(item, "prototype_name");
    if (!checkName(name, "material", m_materialNames, -3))
        return false;
    const Handle<const nl::ICall_base> call(m_transaction->access<nl::ICall_base>(prototype.c_str()));
    const auto definition = definitionData(call.get());
    if (!definition || !isMaterialType(definition->returnType.get()))
        return fail(-5, "The prototype '" + prototype + "' of material '" + name
                            + "' is not a material instance or a function call returning a material.");
    auto def = newMaterial(name);
    ExposedArguments exposed;
    std::set<std::string> parameterNames;
    const Handle<const mi::IArray> parameters(item.get_value<mi::IArray>("parameters"));
    for (Size i = 0; parameters && i < parameters->get_length(); ++i) {
        const Handle<const mi::IStructure> p(parameters->get_element<mi::IStructure>(i));
        if (!p)
            return fail(-5, "Parameter " + std::to_string(i) + " of material '" + name + "' is not a \"Parameter_data\".");
        const std::string parameterName = text(*p, "name");
        const std::string path = text(*p, "path");
        if (!checkName(parameterName, "parameter", parameterNames, -5))
            return false;
        ConstExpressionHandle current;
        std::string owner;
        const TypeHandle argumentType = argumentAt(prototype, path, current, owner);
        if (!argumentType)
            return fail(-5, "The path '" + path + "' of parameter '" + parameterName + "' names no argument of '" + prototype + "'.");
        if (isMaterialPart(argumentType.get()))
            return fail(-5, "The parameter '" + parameterName + "' of material '" + name + "' would be of type "
                                + types::signatureName(types::skipAliases(argumentType.get()).get())
                                + ", which a material parameter cannot have.");
        const Handle<const mi::IBoolean> uniform(p->get_value<mi::IBoolean>("enforce_uniform"));
        const TypeHandle type = parameterType(argumentType, uniform && uniform->get_value());
        ParameterDecl decl;
        decl.name = parameterName;
        decl.type = type;
        // The default is the argument as it is now, exposed arguments below it included.
        decl.defaultValue = ConstExpressionHandle(materializeAll(current.get(), path, nullptr));
        const Handle<const mi::base::IInterface> annotationBlock(p->get_value("annotations"));
        decl.annotations = annotations(annotationBlock.get(), "parameter '" + parameterName + "'");
        if (!decl.defaultValue || m_failure.code)
            return false;
        exposed.add({path, i, type, owner, path.substr(path.rfind('.') + 1)});
        def->parameters.push_back(std::move(decl));
    }
    const Handle<const mi::base::IInterface> annotationBlock(item.get_value("annotations"));
    def->annotations = annotations(annotationBlock.get(), "material '" + name + "'");
    // The prototype's definition applied to its argument tree.
    const ExpressionHandle root = expressions::makeCall(definition->returnType, prototype);
    auto body = std::make_shared<FunctionBody>();
    body->expression = ConstExpressionHandle(materializeAll(root.get(), "", &exposed));
    if (!body->expression || m_failure.code)
        return false;
    def->body = std::move(body);
    out = std::move(def);
    return true;
}

bool Build::variant(const mi::IStructure& item, std::shared_ptr<DefinitionData>& out)
{
    const std::string name = text(item, "variant_name");
    const std::string prototype = text(item, "prototype_name");
    if (!checkName(name, "variant", m_materialNames, -3))
        return false;
    const Handle<const mi::base::IInterface> element(m_transaction->access(prototype.c_str()));
    const auto definition = definitionData(element.get());
    const Sint32 kind = m_transaction->get_element_type(prototype.c_str());
    if (!definition || (kind != nl::ELEMENT_TYPE_MATERIAL_DEFINITION && kind != nl::ELEMENT_TYPE_FUNCTION_DEFINITION)
        || !isMaterialType(definition->returnType.get()))
        return fail(-5, "The prototype '" + prototype + "' of variant '" + name
                            + "' is not a material definition or a function definition returning a material.");
    auto def = newMaterial(name);
    def->parameters = definition->parameters;
    for (ParameterDecl& p : def->parameters) {
        p.type = parameterType(p.type, false);
        // Its conditions were written in the prototype's module: they name the same from this one.
        p.annotations = withAbsoluteConditions(m_transaction, p.annotations, *definition, m_warnings);
    }
    const Handle<const mi::base::IInterface> defaultsObject(item.get_value("defaults"));
    const Handle<const nl::IExpression_list> defaults(defaultsObject ? defaultsObject->get_interface<nl::IExpression_list>() : nullptr);
    if (defaultsObject && !defaults)
        return fail(-5, "The defaults of variant '" + name + "' are not an expression list.");
    for (Size i = 0; defaults && i < defaults->get_size(); ++i) {
        const std::string parameter = defaults->get_name(i);
        Sint32 index = -1;
        for (std::size_t k = 0; k < definition->parameters.size(); ++k)
            if (definition->parameters[k].name == parameter)
                index = Sint32(k);
        if (index < 0)
            return fail(-6, "Variant '" + name + "': '" + prototype + "' has no parameter '" + parameter + "'.");
        const Handle<const nl::IExpression> value(defaults->get_expression(i));
        ParameterDecl& p = def->parameters[std::size_t(index)];
        if (!fits(p.type.get(), TypeHandle(value->get_type()).get()))
            return fail(-7, "Variant '" + name + "': the default of '" + parameter + "' is not of type '"
                                + types::signatureName(p.type.get()) + "'.");
        p.defaultValue = ConstExpressionHandle(materializeAll(value.get(), parameter, nullptr));
        if (!p.defaultValue)
            return false;
    }
    const Handle<const mi::base::IInterface> annotationBlock(item.get_value("annotations"));
    def->annotations = annotations(annotationBlock.get(), "variant '" + name + "'");
    if (m_failure.code)
        return false;
    ExpressionListHandle args = expressions::makeList();
    for (Size i = 0; i < def->parameters.size(); ++i)
        args->add_expression(def->parameters[i].name.c_str(), expressions::makeParameter(def->parameters[i].type, i).get());
    auto body = std::make_shared<FunctionBody>();
    body->expression = ConstExpressionHandle(expressions::makeDirectCall(definition->returnType, definition->dbName, args));
    def->body = std::move(body);
    out = std::move(def);
    return true;
}

Sint32 reportError(nl::IMdl_execution_context* context, Sint32 code, const std::string& message)
{
    mdlrt::report(context, nl::IMessage::MSG_INTEGRATION, mi::base::MESSAGE_SEVERITY_ERROR, code, message);
    return code;
}

const char* itemTypeOf(ModuleBuilder::Kind kind)
{
    return kind == ModuleBuilder::Kind::Materials ? "Material_data" : "Variant_data";
}

Sint32 refuseParameters(ModuleBuilder::Kind kind, nl::IMdl_execution_context* context)
{
    return reportError(context, -5, "Invalid parameters: an open transaction, a module name and an array of \""
                                   + std::string(itemTypeOf(kind)) + "\" are needed.");
}

using Compile = std::function<Sint32(const std::string& mdlName, std::string source, std::map<std::string, std::string>& pinned,
                                     nl::ITransaction* transaction, nl::IMdl_execution_context* context)>;

class DraftModule final : public ModuleBuilder::Draft {
public:
    DraftModule(ModuleLoader& loader, Compile compile, ModuleBuilder::Kind kind, std::string moduleName, std::vector<std::string> names)
        : m_compile(std::move(compile)), m_kind(kind), m_mdlName(std::move(moduleName)), m_build(nullptr, loader, m_mdlName),
          // Resource values are printed as placeholder paths that resolve to their own elements.
          m_printer(nullptr, [this](const nl::IValue_resource& value, std::string&) -> std::optional<std::string> {
              const std::string placeholder = "/mdlrt_resource_" + std::to_string(m_pinned.size());
              m_pinned[placeholder] = value.get_value();
              return placeholder;
          })
    {
        m_printer.beginMaterials(m_mdlName, names);
    }

    Sint32 add(nl::ITransaction* transaction, const mi::IStructure* item, nl::IMdl_execution_context* context) override;
    Sint32 create(nl::ITransaction* transaction, nl::IMdl_execution_context* context) override;

private:
    // The module's name and whether it is free, once before the first item (an empty module
    // is refused by create).
    Sint32 checkTarget(nl::ITransaction* transaction, nl::IMdl_execution_context* context, bool empty);
    Sint32 fail(nl::IMdl_execution_context* context, Sint32 code, const std::string& message)
    {
        m_result = reportError(context, code, message);
        return code;
    }

    Compile m_compile;
    ModuleBuilder::Kind m_kind;
    std::string m_mdlName;
    Build m_build;
    MdlPrinter m_printer;
    std::map<std::string, std::string> m_pinned;
    std::size_t m_added = 0;
    bool m_checked = false;
    std::size_t m_warned = 0; // the printer's warnings reported
    // Set by a failure (a step without an open transaction among them: the items it dropped
    // would leave a module of fewer), or by the end: what every later step answers.
    std::optional<Sint32> m_result;
};

Sint32 DraftModule::checkTarget(nl::ITransaction* transaction, nl::IMdl_execution_context* context, bool empty)
{
    m_checked = true;
    bool validName = ModuleLoader::isValidModuleName(m_mdlName);
    for (const std::string& part : validName ? ModuleLoader::nameComponents(m_mdlName) : std::vector<std::string>{})
        validName = validName && MdlPrinter::isIdentifier(part);
    if (!validName)
        return fail(context, -1, "The module name '" + m_mdlName + "' is invalid.");
    if (empty)
        return fail(context, -5, "The list of \"" + std::string(itemTypeOf(m_kind)) + "\" for module '" + m_mdlName + "' is empty.");
    const Sint32 existing = transaction->get_element_type(("mdl" + m_mdlName).c_str());
    if (existing == nl::ELEMENT_TYPE_MODULE && m_kind == ModuleBuilder::Kind::Variants)
        return *(m_result = 1);
    if (existing != 0)
        return fail(context, -3, "The DB name 'mdl" + m_mdlName + "' is already in use.");
    return 0;
}

Sint32 DraftModule::add(nl::ITransaction* transaction, const mi::IStructure* item, nl::IMdl_execution_context* context)
{
    if (m_result)
        return *m_result;
    if (!transaction || !transaction->is_open())
        return *(m_result = refuseParameters(m_kind, context));
    if (!m_checked)
        if (const Sint32 code = checkTarget(transaction, context, false))
            return code;
    const char* itemType = itemTypeOf(m_kind);
    if (!item || std::string(item->get_type_name()) != itemType)
        return fail(context, -5, "Element " + std::to_string(m_added) + " of the list is not a \"" + itemType + "\".");
    m_build.setTransaction(transaction);
    m_printer.setTransaction(transaction);
    // Described now and let go once printed: the descriptions of a module of many materials
    // (some 14 KB each) are never all held.
    std::shared_ptr<DefinitionData> def;
    if (!(m_kind == ModuleBuilder::Kind::Materials ? m_build.material(*item, def) : m_build.variant(*item, def)))
        return fail(context, m_build.failure().code ? m_build.failure().code : -8, m_build.failure().message);
    if (!m_printer.addMaterial(*def))
        return fail(context, -2, "Failed to compile the module '" + m_mdlName + "': " + m_printer.error());
    // What the item leaves out: conditions its copy cannot resolve.
    std::vector<std::string> warnings = m_build.takeWarnings();
    warnings.insert(warnings.end(), m_printer.warnings().begin() + std::ptrdiff_t(m_warned),
                    m_printer.warnings().end());
    m_warned = m_printer.warnings().size();
    for (const std::string& line : warnings)
        report(context, nl::IMessage::MSG_INTEGRATION, mi::base::MESSAGE_SEVERITY_WARNING, 0, line);
    ++m_added;
    return 0;
}

Sint32 DraftModule::create(nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    if (m_result)
        return *m_result;
    if (!transaction || !transaction->is_open())
        return *(m_result = refuseParameters(m_kind, context));
    if (!m_checked || m_added == 0)
        if (const Sint32 code = checkTarget(transaction, context, m_added == 0))
            return code;
    std::string source;
    if (!m_printer.finishMaterials(source))
        return fail(context, -2, "Failed to compile the module '" + m_mdlName + "': " + m_printer.error());
    m_result = m_compile(m_mdlName, std::move(source), m_pinned, transaction, context);
    return *m_result;
}

} // namespace

std::unique_ptr<ModuleBuilder::Draft> ModuleBuilder::draft(Kind kind, std::string moduleName, std::vector<std::string> names)
{
    return std::make_unique<DraftModule>(
        m_loader,
        [this](const std::string& mdlName, std::string source, std::map<std::string, std::string>& pinned,
               nl::ITransaction* transaction, nl::IMdl_execution_context* context) {
            return compile(mdlName, std::move(source), pinned, transaction, context);
        },
        kind, std::move(moduleName), std::move(names));
}

Sint32 ModuleBuilder::build(Kind kind, nl::ITransaction* transaction, const char* moduleName, const mi::IArray* data,
                            nl::IMdl_execution_context* context)
{
    if (!transaction || !moduleName || !data || !transaction->is_open())
        return refuseParameters(kind, context);
    // The printer needs every material's name before the first one; an element that is not
    // such an item is refused when its turn comes, as it was.
    std::vector<std::string> names;
    for (Size i = 0; i < data->get_length(); ++i) {
        const Handle<const mi::IStructure> item(data->get_element<mi::IStructure>(i));
        names.push_back(item ? text(*item, kind == Kind::Materials ? "material_name" : "variant_name") : std::string());
    }
    const std::unique_ptr<Draft> built = draft(kind, moduleName, std::move(names));
    for (Size i = 0; i < data->get_length(); ++i)
        if (const Sint32 code = built->add(transaction, Handle<const mi::IStructure>(data->get_element<mi::IStructure>(i)).get(), context))
            return code;
    return built->create(transaction, context);
}

Sint32 ModuleBuilder::compile(const std::string& mdlName, std::string source, std::map<std::string, std::string>& pinned,
                              nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    m_pinned = std::move(pinned);
    // A module of this name left over from a transaction that was not committed.
    m_loader.forget(mdlName);
    // Kept for a module that imports this one later: its checked form goes once stored, and
    // each definition is converted for the database as the check completes it, its checked
    // body let go at once (so never all materials' bodies in both forms). Without the text no
    // module could import it later, so it is checked whole.
    std::optional<PackedText> packed = PackedText::pack(source);
    ConvertedDefinitions converted;
    Diagnostics diags;
    const SemanticModule* module = m_loader.loadFromSource(mdlName, ModuleSource{std::move(source), {}}, diags,
                                                           packed ? m_importer.converter(converted) : CheckedDefinition());
    if (!module) {
        m_pinned.clear();
        ModuleImporter::report(diags, context);
        bool importFailed = false;
        for (const Diagnostic& d : diags.all())
            importFailed = importFailed || (d.severity == Severity::Error && d.kind == MessageKind::ImportExport);
        return importFailed ? reportError(context, -4, "Initialization of a module imported by '" + mdlName + "' failed.")
                            : reportError(context, -2, "Failed to compile the module '" + mdlName + "'.");
    }
    const int stored = m_importer.importModule(transaction, mdlName, context, converted);
    m_pinned.clear();
    if (stored < 0) {
        m_loader.forget(mdlName);
        return reportError(context, -3, "The module '" + mdlName + "' cannot be stored: a DB name of one of its definitions is in use.");
    }
    // Its users read the stored module; what is left of its checked definitions is of use to
    // no importer.
    if (packed)
        m_loader.setAside(mdlName, [text = std::move(*packed)] { return text.unpack(); });
    return 0;
}

} // namespace mdlrt::lang
