#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include "platform/mdl_runtime/src/DeepStack.h"
#include "platform/mdl_runtime/src/Helpers.h"
#include "platform/mdl_runtime/src/database/SemanticCodes.h"
#include "platform/mdl_runtime/src/printing/ConditionNames.h"
#include "platform/mdl_runtime/src/printing/ImportLines.h"
#include "platform/mdl_runtime/src/printing/PrintedNames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mdlrt {
namespace {

using mi::Size;
using mi::base::Handle;

constexpr const char* indentUnit = "    ";
// Outside material bodies MDL has no let-expression: a value used by several calls is written
// at each use, and an expression is refused when that would write more calls than this.
constexpr std::uint64_t maxWrittenCalls = 1000000;
// Expressions nested one inside the other, counted on through the copies of the definitions they
// call (each printed where its first call is met): a bound the deep stack holds with room.
constexpr std::size_t maxPrintedNesting = 50000;
// Calls whose one-line text is longer than this put each argument on its own line.
constexpr std::size_t wrapWidth = 100;

// The text with each of its lines after the first one level deeper.
std::string shiftedLines(const std::string& text)
{
    std::string shifted;
    for (char c : text) {
        shifted += c;
        if (c == '\n')
            shifted += indentUnit;
    }
    return shifted;
}

// Self-contained text imports the standard modules only: ::base is copied like user modules.
bool isImportable(const std::string& moduleDb, nl::ITransaction* transaction)
{
    if (moduleDb == "mdl::<builtins>")
        return true;
    // A standard module is imported by name, also when nothing has loaded it yet (the
    // ::anno of the annotations that copies add).
    const std::vector<std::string>& standard = standardModuleNames();
    if (moduleDb.rfind("mdl::", 0) == 0 && std::find(standard.begin(), standard.end(), moduleDb.substr(3)) != standard.end())
        return true;
    const Handle<const mi::base::IInterface> element(transaction->access(moduleDb.c_str()));
    const ModuleData* data = moduleData(element.get());
    return data && data->standard;
}

std::string indentText(int depth)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += indentUnit;
    return out;
}

// Whether a parameter type of `def` declares the deferred array size `symbol` ("T[<N>]").
bool declaresSize(const DefinitionData& def, const std::string& symbol)
{
    for (const ParameterDecl& p : def.parameters) {
        const TypeHandle type = types::skipAliases(p.type.get());
        const auto* array = type && type->get_kind() == nl::IType::TK_ARRAY ? static_cast<const nl::IType_array*>(type.get()) : nullptr;
        const char* size = array && !array->is_immediate_sized() ? array->get_deferred_size() : nullptr;
        if (size && symbol == size)
            return true;
    }
    return false;
}

// One printed expression: its text and whether it is a call (a candidate for sharing).
struct Node {
    std::string text;
    bool call = false;
};

} // namespace

// ------------------------------------------------------------------------------------------

class MdlPrinter::Impl {
public:
    Impl(nl::ITransaction* transaction, ResourcePrinter resources, bool selfContained)
        : m_transaction(transaction), m_resources(std::move(resources)), m_selfContained(selfContained) {}

    bool print(const ModuleView& view, std::string& text, std::string& error);
    void beginMaterials(const std::string& mdlName, const std::vector<std::string>& names);
    bool addMaterial(const DefinitionData& material, std::string& error);
    bool finishMaterials(std::string& text, std::string& error);
    void setTransaction(nl::ITransaction* transaction) { m_transaction = transaction; }
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    // Calls of a material body whose text occurs more than once in the body written out as a
    // tree become let temporaries. A body is a graph: a value used by several calls is one
    // expression that they share, so the tree it stands for may be exponentially larger than the
    // graph. Sharing is therefore found on the graph, each expression visited once: the first
    // pass (`Counting`) gives each call a key, equal for calls of equal text (its text with every
    // argument call written as its key's token), and counts how often each key occurs in the
    // tree (paths through the graph, saturated at two); the second (`Writing`) writes each shared
    // call once, as its temporary, and the rest in place.
    struct BodySharing {
        enum class Pass { None, Counting, Writing };
        struct Visit {
            std::size_t key = std::numeric_limits<std::size_t>::max(); // set once its arguments are walked
            bool call = false;
            std::vector<std::size_t> arguments; // visits, once per use
        };
        Pass pass = Pass::None;
        std::unordered_map<const nl::IExpression*, std::size_t> visitOf;
        std::vector<Visit> visits;
        std::vector<std::size_t> finished; // visits in the order their walk ended
        std::vector<std::size_t> open;     // the visits whose arguments are being walked
        // Texts with tokens, and tokens themselves (a folded "true ? x : x" is x), -> key.
        std::unordered_map<std::string, std::size_t> keys;
        std::vector<const nl::IExpression*> firstOfKey;
        std::unordered_map<std::size_t, std::size_t> temporaryOfKey;
        std::vector<std::pair<std::string, std::string>> temporaries; // declaration type, text

        // Not "\x01" + std::to_string(key): inlined, g++ 12 warns of it falsely (-Wrestrict).
        static std::string token(std::size_t key)
        {
            return std::string(1, '\x01').append(std::to_string(key)) + '\x02';
        }
    };

    // ---- names and imports
    std::string entityName(const std::string& qualified, const std::string& moduleDb);
    std::string typeName(const nl::IType* type);
    // The type of a declared parameter, field or variable: resource types are always uniform.
    std::string declarationTypeName(const nl::IType* type);
    std::string symbolName(const std::string& symbol, const nl::IType* declared);
    std::string calleeName(const DefinitionData& callee);
    // Copies a definition of a module that cannot be imported into the text (self-contained).
    bool inlineDefinition(const std::shared_ptr<const DefinitionData>& definition);
    bool inlineType(const nl::IType* type);
    // The name of the copy of an outside entity, shared by the overloads of one original.
    std::string copyName(const std::string& qualified);
    // Self-contained: the copies that an exported definition's signature and defaults use are
    // exported too (and hidden), and so is what their own signatures and defaults use.
    void exportUses(const DefinitionData& def);
    void exportType(const nl::IType* type);
    void exportExpression(const nl::IExpression* e);
    void exportDefinition(const std::shared_ptr<const DefinitionData>& def);
    // The annotations a copy adds to its original's: where it came from, and hidden when exported.
    std::vector<std::string> copyAnnotations(const std::string& original, const nl::IAnnotation_block* block, bool exported);
    // An enumerator as the text names it ("::tex::gamma_srgb", or plain for the module's own
    // and copied enums).
    std::string enumerator(const nl::IType* enumType, const std::string& name);

    // ---- values and expressions
    std::string value(const nl::IValue* v);
    std::string valueList(const nl::IValue_compound* v, const std::string& head, bool named);
    Node expression(const nl::IExpression* e, const DefinitionData* owner);
    Node call(const DefinitionData& callee, const nl::IExpression_list* args, const nl::IType* resultType,
              const DefinitionData* owner);
    std::string callText(const std::string& head, const std::vector<std::string>& args, const char* close = ")");
    // The type an expression was declared with: a parameter's or variable's own type (bodies
    // type their uses of enums as int), else the expression's.
    TypeHandle declaredType(const nl::IExpression* e, const DefinitionData* owner);
    std::shared_ptr<const DefinitionData> definitionOf(const std::string& dbName);
    std::shared_ptr<const DefinitionData> modernOverload(const DefinitionData& legacy, const nl::IExpression_list* args);

    // ---- declarations
    // The module's text from its printed declarations: the version, the imports they need,
    // its annotations and the copies they use first. Each declaration goes once copied.
    bool finish(std::vector<std::string> declarations, const nl::IAnnotation_block* annotations, std::string& text,
                std::string& error);
    std::string annotationBlock(const nl::IAnnotation_block* block, int depth, bool ownLine,
                                const std::vector<std::string>& extra = {});
    std::vector<std::string> annotationTexts(const nl::IAnnotation_block* block);
    std::string annotation(const nl::IAnnotation* a);
    // How a condition names an entity it uses: imported, or the copy's name in self-contained text.
    std::optional<std::string> conditionName(const ConditionName& n);
    bool declareType(const nl::IType* type, const std::string& name, bool exported, std::string& out,
                     const std::vector<std::string>& extraAnnotations = {});
    // The elemental constructor of a struct (its parameters' defaults are the field defaults).
    std::shared_ptr<const DefinitionData> structConstructor(const std::string& symbol);
    bool declareDefinition(const DefinitionData& def, const std::string& name, bool exported, std::string& out,
                           const std::vector<std::string>& extraAnnotations = {});
    void declareAnnotation(const DefinitionData& def, std::string& out);
    // Whether a declaration's parameters use a type the printed module declares.
    bool usesOwnType(const DefinitionData& def);
    std::string body(const nl::IExpression* e, const DefinitionData& owner);
    // The text of an expression where its shared values cannot be shared (`what` names it in
    // the refusal); empty with a failure past maxWrittenCalls.
    std::string unshared(const nl::IExpression* e, const DefinitionData* owner, const std::string& what);
    // "{ ... }" of a function with statements: its variables declared first, named v0, v1, ...
    std::string statementBody(const DefinitionData& def);
    void statements(const std::vector<BodyStatement>& list, const DefinitionData& def, int depth, std::string& out);
    std::string assignment(const BodyStatement& s, const DefinitionData& def);
    void collectVariables(const std::vector<BodyStatement>& list, std::size_t parameters);
    std::string localPrefix(const std::string& base, const DefinitionData& def);

    bool importable(const std::string& moduleDb)
    {
        auto it = m_importable.find(moduleDb);
        if (it == m_importable.end())
            it = m_importable.emplace(moduleDb, isImportable(moduleDb, m_transaction)).first;
        return it->second;
    }
    bool fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
        return false;
    }

    nl::ITransaction* m_transaction;
    ResourcePrinter m_resources;
    bool m_selfContained;
    std::string m_module;   // "::a::b" of the printed module
    std::string m_error;
    std::vector<std::string> m_warnings;
    const DefinitionData* m_conditionOwner = nullptr; // whose parameter's annotations are printed
    std::size_t m_nesting = 0; // expressions being printed, one inside the other
    std::set<std::string> m_imports;
    // Self-contained printing: copies of outside definitions and types, in dependency order.
    std::vector<std::string> m_inlined;
    std::map<std::string, std::string> m_inlinedNames; // DB name or type symbol -> printed name
    std::set<std::string> m_exportedCopies;            // DB names and type symbols
    std::map<std::string, std::string> m_copiedEnumerators; // enumerator -> symbol of its enum
    std::map<std::string, std::string> m_copyNames;         // qualified original -> name of its copies
    std::set<std::string> m_takenCopyNames;
    // Sharing inside the material body being printed.
    BodySharing m_sharing;
    bool m_inStatements = false;
    std::map<std::size_t, TypeHandle> m_variables; // statement bodies: slot -> type
    // Names of let temporaries ("tmp0") and statement variables ("v0"): a prefix that no
    // parameter, size or name of the module's scope continues with digits.
    std::string m_temporaryPrefix = "tmp";
    std::string m_variablePrefix = "v";
    std::set<std::string> m_moduleNames; // simple names declared in the printed module's scope
    std::vector<std::string> m_materials; // the declarations of the materials printed one at a time
    // Lookups repeated for every call: definitions by DB name, modules by importability.
    std::unordered_map<std::string, std::shared_ptr<const DefinitionData>> m_definitions;
    std::unordered_map<std::string, bool> m_importable;
    std::unordered_map<std::string, std::unordered_map<std::string, std::shared_ptr<const DefinitionData>>> m_constructors;
};

std::string MdlPrinter::Impl::entityName(const std::string& qualified, const std::string& moduleDb)
{
    const std::string scope = scopeOf(qualified);
    if (scope.empty() || scope == m_module)
        return scope.empty() ? qualified : simpleOf(qualified);
    if (!m_selfContained || importable(moduleDb))
        m_imports.insert("import " + qualified + ";");
    return qualified;
}

// Module-prefixed name of a copied entity: "::a::b::f" -> "a_b_0_f".
static std::string prefixedName(const std::string& qualified)
{
    std::string prefix = scopeOf(qualified).substr(2);
    std::replace(prefix.begin(), prefix.end(), ':', '_');
    std::string collapsed;
    for (char c : prefix)
        if (!(c == '_' && !collapsed.empty() && collapsed.back() == '_'))
            collapsed += c;
    return collapsed + "_0_" + simpleOf(qualified);
}

std::string MdlPrinter::Impl::copyName(const std::string& qualified)
{
    const auto known = m_copyNames.find(qualified);
    if (known != m_copyNames.end())
        return known->second;
    // "::a_b::c::f" and "::a::b_c::f" prefix alike: the later original's copies are numbered,
    // since two definitions of one signature under one name do not compile.
    const std::string prefixed = prefixedName(qualified);
    std::string name = prefixed;
    for (int n = 1; m_takenCopyNames.count(name); ++n)
        name = prefixed + "_" + std::to_string(n);
    m_takenCopyNames.insert(name);
    return m_copyNames.emplace(qualified, name).first->second;
}

std::string MdlPrinter::Impl::symbolName(const std::string& symbol, const nl::IType* declared)
{
    const std::string scope = scopeOf(symbol);
    if (scope.empty() || scope == m_module)
        return simpleOf(symbol);
    if (m_selfContained && !importable(moduleDbName(scope))) {
        if (!inlineType(declared))
            return symbol;
        return m_inlinedNames[symbol];
    }
    return entityName(symbol, moduleDbName(scope));
}

std::string MdlPrinter::Impl::typeName(const nl::IType* type)
{
    switch (type->get_kind()) {
    case nl::IType::TK_ALIAS: {
        const auto* alias = static_cast<const nl::IType_alias*>(type);
        const TypeHandle inner(alias->get_aliased_type());
        if (alias->get_symbol() && *alias->get_symbol())
            return symbolName(alias->get_symbol(), type);
        const mi::Uint32 modifiers = alias->get_type_modifiers();
        const std::string prefix = (modifiers & nl::IType::MK_UNIFORM) ? "uniform "
                                   : (modifiers & nl::IType::MK_VARYING) ? "varying "
                                                                         : "";
        return prefix + typeName(inner.get());
    }
    case nl::IType::TK_ENUM: return symbolName(static_cast<const nl::IType_enum*>(type)->get_symbol(), type);
    case nl::IType::TK_STRUCT: return symbolName(static_cast<const nl::IType_struct*>(type)->get_symbol(), type);
    case nl::IType::TK_ARRAY: {
        const auto* array = static_cast<const nl::IType_array*>(type);
        const TypeHandle element(array->get_element_type());
        const std::string head = typeName(element.get());
        if (array->is_immediate_sized())
            return head + "[" + std::to_string(array->get_size()) + "]";
        const char* symbol = array->get_deferred_size();
        return head + (symbol && *symbol ? "[<" + std::string(symbol) + ">]" : std::string("[]"));
    }
    default: return types::signatureName(type);
    }
}

std::string MdlPrinter::Impl::declarationTypeName(const nl::IType* type)
{
    const std::string name = typeName(type);
    TypeHandle plain = types::skipAliases(type);
    while (plain && plain->get_kind() == nl::IType::TK_ARRAY)
        plain = types::skipAliases(TypeHandle(static_cast<const nl::IType_array*>(plain.get())->get_element_type()).get());
    const bool resource = plain && (plain->get_kind() == nl::IType::TK_TEXTURE || plain->get_kind() == nl::IType::TK_LIGHT_PROFILE
                                    || plain->get_kind() == nl::IType::TK_BSDF_MEASUREMENT);
    return resource && name.rfind("uniform ", 0) != 0 ? "uniform " + name : name;
}

std::shared_ptr<const DefinitionData> MdlPrinter::Impl::definitionOf(const std::string& dbName)
{
    auto it = m_definitions.find(dbName);
    if (it == m_definitions.end()) {
        const Handle<const mi::base::IInterface> element(m_transaction->access(dbName.c_str()));
        it = m_definitions.emplace(dbName, definitionData(element.get())).first;
    }
    return it->second;
}

std::string MdlPrinter::Impl::calleeName(const DefinitionData& callee)
{
    const std::string qualified = withoutSignature(callee.mdlName());
    if (m_selfContained && !importable(callee.moduleDbName) && scopeOf(qualified) != m_module) {
        auto shared = definitionOf(callee.dbName);
        if (!shared || !inlineDefinition(shared))
            return qualified;
        return m_inlinedNames[callee.dbName];
    }
    return entityName(qualified, callee.moduleDbName);
}

// ---- values --------------------------------------------------------------------------------

std::string MdlPrinter::Impl::enumerator(const nl::IType* enumType, const std::string& name)
{
    // Enumerators live in the enum's scope: "::tex::gamma_srgb". Each is a declaration of its
    // own there, which importing the enum type alone does not make accessible: the module
    // whose type is imported is imported whole as well.
    const std::string typeText = symbolName(static_cast<const nl::IType_enum*>(enumType)->get_symbol(), enumType);
    const std::string scope = scopeOf(typeText);
    if (!scope.empty() && m_imports.count("import " + typeText + ";"))
        m_imports.insert("import " + scope + "::*;");
    return (scope.empty() ? std::string() : scope + "::") + name;
}

std::string MdlPrinter::Impl::valueList(const nl::IValue_compound* v, const std::string& head, bool named)
{
    const Handle<const nl::IType_struct> structType(named ? v->get_type<nl::IType_struct>() : nullptr);
    std::vector<std::string> parts;
    for (Size i = 0; i < v->get_size(); ++i) {
        const Handle<const nl::IValue> part(v->get_value(i));
        std::string text = value(part.get());
        if (structType)
            text = std::string(structType->get_field_name(i)) + ": " + text;
        parts.push_back(std::move(text));
    }
    return callText(head + "(", parts);
}

std::string MdlPrinter::Impl::value(const nl::IValue* v)
{
    const TypeHandle type(v->get_type());
    switch (v->get_kind()) {
    case nl::IValue::VK_BOOL: return static_cast<const nl::IValue_bool*>(v)->get_value() ? "true" : "false";
    case nl::IValue::VK_INT: return MdlPrinter::intLiteral(static_cast<const nl::IValue_int*>(v)->get_value());
    case nl::IValue::VK_FLOAT: {
        const float f = static_cast<const nl::IValue_float*>(v)->get_value();
        if (!std::isfinite(f))
            fail("the float value " + std::to_string(f) + " has no MDL literal");
        return MdlPrinter::floatLiteral(f);
    }
    case nl::IValue::VK_DOUBLE: {
        const double d = static_cast<const nl::IValue_double*>(v)->get_value();
        if (!std::isfinite(d))
            fail("the double value " + std::to_string(d) + " has no MDL literal");
        return MdlPrinter::doubleLiteral(d);
    }
    case nl::IValue::VK_STRING: {
        const char* text = static_cast<const nl::IValue_string*>(v)->get_value();
        return MdlPrinter::stringLiteral(text ? text : "");
    }
    case nl::IValue::VK_ENUM: return enumerator(type.get(), static_cast<const nl::IValue_enum*>(v)->get_name());
    case nl::IValue::VK_VECTOR:
    case nl::IValue::VK_COLOR:
        return valueList(static_cast<const nl::IValue_compound*>(v), typeName(type.get()), false);
    case nl::IValue::VK_MATRIX: {
        // Column vectors, as the matrix constructor from columns takes them.
        return valueList(static_cast<const nl::IValue_compound*>(v), typeName(type.get()), false);
    }
    case nl::IValue::VK_ARRAY: {
        const auto* array = static_cast<const nl::IType_array*>(type.get());
        const TypeHandle element(array->get_element_type());
        return valueList(static_cast<const nl::IValue_compound*>(v), typeName(element.get()) + "[]", false);
    }
    case nl::IValue::VK_STRUCT:
        return valueList(static_cast<const nl::IValue_compound*>(v), typeName(type.get()), true);
    case nl::IValue::VK_INVALID_DF: return typeName(type.get()) + "()";
    case nl::IValue::VK_TEXTURE:
    case nl::IValue::VK_LIGHT_PROFILE:
    case nl::IValue::VK_BSDF_MEASUREMENT: {
        const auto* resource = static_cast<const nl::IValue_resource*>(v);
        const std::string head = typeName(type.get()) + "(";
        if (!resource->get_value())
            return head + ")";
        std::string error;
        const std::optional<std::string> path = m_resources ? m_resources(*resource, error) : std::nullopt;
        if (!path) {
            fail(error.empty() ? "resource '" + std::string(resource->get_value()) + "' cannot be written" : error);
            return head + ")";
        }
        std::string text = head + MdlPrinter::stringLiteral(*path);
        if (v->get_kind() == nl::IValue::VK_TEXTURE) {
            // A value without a gamma of its own shows the gamma of the texture it names, so a
            // texture made in the database keeps its gamma through a written module.
            float gamma = static_cast<const nl::IValue_texture*>(v)->get_gamma();
            if (gamma == 0.0f && m_transaction) {
                const Handle<const nl::ITexture> texture(m_transaction->access<nl::ITexture>(resource->get_value()));
                gamma = texture ? texture->get_gamma() : 0.0f;
            }
            const char* mode = gamma == 1.0f ? "gamma_linear" : gamma == 2.2f ? "gamma_srgb" : "gamma_default";
            const TypeHandle gammaType = types::predefinedEnum(nl::IType_enum::EID_TEX_GAMMA_MODE);
            text += ", " + enumerator(gammaType.get(), mode);
        }
        return text + ")";
    }
    }
    fail("a value of an unknown kind cannot be printed");
    return {};
}

// ---- expressions ---------------------------------------------------------------------------

std::string MdlPrinter::Impl::callText(const std::string& head, const std::vector<std::string>& args, const char* close)
{
    std::size_t length = head.size();
    std::size_t lineBreaks = 0;
    for (const std::string& a : args) {
        length += a.size() + 2;
        lineBreaks += std::count(a.begin(), a.end(), '\n');
    }
    const std::string_view indent = indentUnit;
    std::string out;
    if (length <= wrapWidth && lineBreaks == 0) {
        out.reserve(length + std::strlen(close));
        out += head;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i)
                out += ", ";
            out += args[i];
        }
        out += close;
        return out;
    }
    // The first argument stays directly after the parenthesis; the others follow on their own
    // lines, one level deeper than the line they continue. The text is copied a line at a time:
    // a deep call tree is reindented once per level, so this copy is what its printing costs.
    out.reserve(length + (lineBreaks + args.size()) * indent.size() + std::strlen(close));
    out += head;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) {
            out += ",\n";
            out += indent;
        }
        const std::string_view a = args[i];
        for (std::size_t start = 0; start < a.size();) {
            const std::size_t lineEnd = a.find('\n', start);
            if (lineEnd == std::string_view::npos) {
                out += a.substr(start);
                break;
            }
            out += a.substr(start, lineEnd + 1 - start);
            out += indent;
            start = lineEnd + 1;
        }
    }
    out += close;
    return out;
}

std::shared_ptr<const DefinitionData> MdlPrinter::Impl::modernOverload(const DefinitionData& legacy,
                                                                       const nl::IExpression_list* args)
{
    // "::m::f$1.6(...)" -> the overloads of "::m::f" whose parameters take every argument by
    // name and type; the parameters they add keep their defaults.
    const std::string name = withoutSignature(legacy.mdlName());
    const std::string plain = name.substr(0, name.find('$'));
    const Handle<const nl::IModule> module(m_transaction->access<nl::IModule>(legacy.moduleDbName.c_str()));
    if (!module)
        return nullptr;
    const std::string dbPlain = plain.rfind("::", 0) == 0 ? "mdl" + plain : "mdl::" + plain;
    for (Size i = 0; i < module->get_function_count(); ++i) {
        const std::string candidateName = module->get_function(i);
        if (candidateName.compare(0, dbPlain.size() + 1, dbPlain + "(") != 0)
            continue;
        auto candidate = definitionOf(candidateName);
        if (!candidate)
            continue;
        bool fits = true;
        for (Size a = 0; fits && args && a < args->get_size(); ++a) {
            const std::string argName = args->get_name(a);
            auto it = std::find_if(candidate->parameters.begin(), candidate->parameters.end(),
                                   [&](const ParameterDecl& p) { return p.name == argName; });
            const Handle<const nl::IExpression> argument(args->get_expression(a));
            fits = it != candidate->parameters.end()
                   && types::compare(types::skipAliases(it->type.get()).get(),
                                     types::skipAliases(TypeHandle(argument->get_type()).get()).get()) == 0;
        }
        for (const ParameterDecl& p : candidate->parameters)
            fits = fits && (p.defaultValue || (args && args->get_index(p.name.c_str()) >= 0));
        if (fits)
            return candidate;
    }
    return nullptr;
}

TypeHandle MdlPrinter::Impl::declaredType(const nl::IExpression* e, const DefinitionData* owner)
{
    TypeHandle type(e->get_type());
    if (e->get_kind() == nl::IExpression::EK_PARAMETER && owner) {
        const Size index = static_cast<const nl::IExpression_parameter*>(e)->get_index();
        if (index < owner->parameters.size())
            type = owner->parameters[index].type;
    } else if (e->get_kind() == nl::IExpression::EK_TEMPORARY && m_inStatements && owner) {
        const auto variable = m_variables.find(static_cast<const nl::IExpression_temporary*>(e)->get_index() + owner->parameters.size());
        if (variable != m_variables.end())
            type = variable->second;
    }
    return types::skipAliases(type.get());
}

Node MdlPrinter::Impl::call(const DefinitionData& calleeIn, const nl::IExpression_list* args,
                            const nl::IType* resultType, const DefinitionData* owner)
{
    const DefinitionData* callee = &calleeIn;
    std::shared_ptr<const DefinitionData> modern;
    // Built-in struct constructors print by type name with named fields: the newer fields
    // take their defaults, so a legacy constructor needs no other overload.
    const TypeHandle resultPlain = types::skipAliases(resultType);
    const bool builtinStruct = callee->moduleDbName == "mdl::<builtins>" && resultPlain
                               && resultPlain->get_kind() == nl::IType::TK_STRUCT && callee->semantic != 0;
    if (callee->mdlName().find('$') != std::string::npos && !builtinStruct) {
        modern = modernOverload(*callee, args);
        if (!modern) {
            fail("'" + std::string(callee->mdlName()) + "' has no MDL 1.7 form to print");
            return {};
        }
        callee = modern.get();
    }
    std::vector<std::string> texts;
    std::vector<std::string> names;
    for (Size i = 0; args && i < args->get_size(); ++i) {
        const Handle<const nl::IExpression> arg(args->get_expression(i));
        texts.push_back(expression(arg.get(), owner).text);
        names.emplace_back(args->get_name(i));
    }
    const int semantic = callee->semantic;
    const std::string qualified = withoutSignature(callee->mdlName());
    const std::string simple = simpleOf(qualified);
    auto operand = [&](std::size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    if (const char* op = Semantic::binaryOperatorToken(semantic); op && texts.size() == 2) {
        // An enum compared with the int code of one of its enumerators (as bodies hold
        // enum comparisons) compares with the enumerator: MDL does not compare enums with
        // integers.
        const bool comparison = Semantic::isComparison(semantic);
        for (Size i = 0; comparison && i < 2; ++i) {
            const TypeHandle type = declaredType(Handle<const nl::IExpression>(args->get_expression(i)).get(), owner);
            const Handle<const nl::IExpression> other(args->get_expression(1 - i));
            const Handle<const nl::IValue_int> code(
                other->get_kind() == nl::IExpression::EK_CONSTANT
                    ? static_cast<const nl::IExpression_constant*>(other.get())->get_value<nl::IValue_int>()
                    : nullptr);
            if (!type || type->get_kind() != nl::IType::TK_ENUM || !code)
                continue;
            const auto* enumType = static_cast<const nl::IType_enum*>(type.get());
            for (Size e = 0; e < enumType->get_size(); ++e)
                if (enumType->get_value_code(e) == code->get_value()) {
                    texts[1 - i] = enumerator(enumType, enumType->get_value_name(e));
                    break;
                }
        }
        // A left operand of the same operator needs no parentheses of its own: a chain of 10,000
        // terms is written as its source was, not 10,000 parentheses deep.
        const Handle<const nl::IExpression> left(args->get_expression(Size(0)));
        const auto leftCallee =
            left && left->get_kind() == nl::IExpression::EK_DIRECT_CALL
                ? definitionOf(static_cast<const nl::IExpression_direct_call*>(left.get())->get_definition())
                : nullptr;
        if (leftCallee && static_cast<int>(leftCallee->semantic) == semantic && texts[0].starts_with('('))
            texts[0] = texts[0].substr(1, texts[0].size() - 2);
        return {"(" + operand(0) + " " + op + " " + operand(1) + ")", true};
    }
    if (const char* op = Semantic::unaryOperatorToken(semantic); op && texts.size() == 1)
        return {"(" + std::string(op) + operand(0) + ")", true};
    switch (semantic) {
    case nl::IFunction_definition::DS_TERNARY: {
        // The program's selector calls are "true ? x : x"; a constant condition folds.
        const Handle<const nl::IExpression> cond(args->get_expression(Size(0)));
        const Handle<const nl::IValue_bool> constant(
            cond && cond->get_kind() == nl::IExpression::EK_CONSTANT
                ? static_cast<const nl::IExpression_constant*>(cond.get())->get_value<nl::IValue_bool>()
                : nullptr);
        if (constant)
            return {constant->get_value() ? operand(1) : operand(2), true};
        return {"(" + operand(0) + " ? " + operand(1) + " : " + operand(2) + ")", true};
    }
    case nl::IFunction_definition::DS_ARRAY_INDEX: return {operand(0) + "[" + operand(1) + "]", true};
    case nl::IFunction_definition::DS_CAST: return {"cast<" + typeName(resultType) + ">(" + operand(0) + ")", true};
    case nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS: {
        // A field is selected only where its struct type is in scope: naming the type imports it
        // (::base::file_texture(...).tint needs ::base::texture_return).
        const Handle<const nl::IExpression> structArg(args ? args->get_expression(Size(0)) : nullptr);
        if (structArg)
            typeName(TypeHandle(structArg->get_type()).get());
        return {operand(0) + "." + simple.substr(simple.find('.') + 1), true};
    }
    case nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_LENGTH: {
        // Inside a function body the length is the array's size: its literal, or the size
        // identifier that a parameter type of the function declares (in any form of body).
        const Handle<const nl::IExpression> arrayArg(args ? args->get_expression(Size(0)) : nullptr);
        const TypeHandle arrayType = types::skipAliases(arrayArg ? TypeHandle(arrayArg->get_type()).get() : nullptr);
        const auto* sized = arrayType && arrayType->get_kind() == nl::IType::TK_ARRAY
                                ? static_cast<const nl::IType_array*>(arrayType.get())
                                : nullptr;
        if (sized && sized->is_immediate_sized())
            return {std::to_string(sized->get_size()), false};
        const char* symbol = sized ? sized->get_deferred_size() : nullptr;
        if (symbol && *symbol && owner && declaresSize(*owner, symbol))
            return {symbol, false};
        fail("the length of a deferred-size array cannot be printed outside its function");
        return {};
    }
    case nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR: {
        const TypeHandle array = types::skipAliases(resultType);
        const TypeHandle element(static_cast<const nl::IType_array*>(array.get())->get_element_type());
        return {callText(typeName(element.get()) + "[](", texts), true};
    }
    default: break;
    }
    // Constructors of built-in types take their arguments by position; struct constructors
    // and every other function by name.
    const bool builtin = callee->moduleDbName == "mdl::<builtins>";
    const TypeHandle result = types::skipAliases(resultType);
    const bool structConstructor = result && result->get_kind() == nl::IType::TK_STRUCT
                                   && (semantic == nl::IFunction_definition::DS_ELEM_CONSTRUCTOR || (builtin && semantic != 0));
    std::string head;
    if (builtin)
        head = result && result->get_kind() == nl::IType::TK_STRUCT ? typeName(result.get()) : qualified;
    else if (semantic == nl::IFunction_definition::DS_ELEM_CONSTRUCTOR && result && result->get_kind() == nl::IType::TK_STRUCT)
        head = typeName(result.get());
    else {
        head = calleeName(*callee);
        // A module that calls a function imports its result type too
        // (::base::transform_coordinate(...) needs ::base::texture_coordinate_info).
        if (result && (result->get_kind() == nl::IType::TK_STRUCT || result->get_kind() == nl::IType::TK_ENUM))
            typeName(result.get());
    }
    if (!builtin || structConstructor)
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = names[i] + ": " + texts[i];
    return {callText(head + "(", texts), true};
}

Node MdlPrinter::Impl::expression(const nl::IExpression* e, const DefinitionData* owner)
{
    const NestingLevel nested(m_nesting);
    if (m_nesting > maxPrintedNesting) {
        fail((owner ? "'" + std::string(owner->mdlName()) + "'" : std::string("a value")) +
             " nests calls deeper than " + std::to_string(maxPrintedNesting) +
             " levels, counted through the functions they call");
        return {};
    }
    const bool isCall = e->get_kind() == nl::IExpression::EK_DIRECT_CALL || e->get_kind() == nl::IExpression::EK_CALL;
    BodySharing& sharing = m_sharing;
    const auto visited = isCall ? sharing.visitOf.find(e) : sharing.visitOf.end();
    std::size_t visit = 0;
    if (isCall && sharing.pass == BodySharing::Pass::Counting) {
        if (visited != sharing.visitOf.end()) {
            visit = visited->second;
            if (!sharing.open.empty())
                sharing.visits[sharing.open.back()].arguments.push_back(visit);
            const BodySharing::Visit& known = sharing.visits[visit];
            if (known.key == std::numeric_limits<std::size_t>::max()) {
                fail("a call that is its own argument cannot be printed");
                return {};
            }
            return {BodySharing::token(known.key), known.call};
        }
        visit = sharing.visits.size();
        sharing.visits.emplace_back();
        sharing.visitOf.emplace(e, visit);
        if (!sharing.open.empty())
            sharing.visits[sharing.open.back()].arguments.push_back(visit);
        sharing.open.push_back(visit);
    } else if (isCall && sharing.pass == BodySharing::Pass::Writing && visited != sharing.visitOf.end()) {
        const auto temporary = sharing.temporaryOfKey.find(sharing.visits[visited->second].key);
        if (temporary != sharing.temporaryOfKey.end())
            return {m_temporaryPrefix + std::to_string(temporary->second), false};
    }
    Node node;
    switch (e->get_kind()) {
    case nl::IExpression::EK_CONSTANT: {
        const Handle<const nl::IValue> v(static_cast<const nl::IExpression_constant*>(e)->get_value());
        return {value(v.get()), false};
    }
    case nl::IExpression::EK_PARAMETER: {
        const Size index = static_cast<const nl::IExpression_parameter*>(e)->get_index();
        if (!owner || index >= owner->parameters.size()) {
            fail("a parameter reference outside its definition cannot be printed");
            return {};
        }
        return {owner->parameters[index].name, false};
    }
    case nl::IExpression::EK_TEMPORARY:
        // Inside statement bodies a temporary reads a declared variable.
        if (m_inStatements)
            return {m_variablePrefix + std::to_string(static_cast<const nl::IExpression_temporary*>(e)->get_index()), false};
        fail("a temporary of a compiled material cannot be printed");
        return {};
    case nl::IExpression::EK_DIRECT_CALL: {
        const auto* direct = static_cast<const nl::IExpression_direct_call*>(e);
        const std::string dbName = direct->get_definition();
        auto callee = definitionOf(dbName);
        if (!callee) {
            fail("the definition '" + dbName + "' is not in the database");
            return {};
        }
        const Handle<const nl::IExpression_list> args(direct->get_arguments());
        node = call(*callee, args.get(), TypeHandle(e->get_type()).get(), owner);
        break;
    }
    case nl::IExpression::EK_CALL: {
        // A stored call or instance (module builder): printed as a nested call.
        const std::string name = static_cast<const nl::IExpression_call*>(e)->get_call();
        const Handle<const nl::ICall_base> element(m_transaction->access<nl::ICall_base>(name.c_str()));
        auto callee = definitionData(element.get());
        if (!element || !callee) {
            fail("the call '" + name + "' is not in the database");
            return {};
        }
        const Handle<const nl::IExpression_list> args(element->get_arguments());
        node = call(*callee, args.get(), TypeHandle(e->get_type()).get(), owner);
        break;
    }
    }
    if (isCall && sharing.pass == BodySharing::Pass::Counting) {
        sharing.open.pop_back();
        const auto [known, added] = sharing.keys.try_emplace(std::move(node.text), sharing.firstOfKey.size());
        if (added) {
            sharing.firstOfKey.push_back(e);
            sharing.keys.emplace(BodySharing::token(known->second), known->second);
        }
        sharing.visits[visit].key = known->second;
        sharing.visits[visit].call = node.call;
        sharing.finished.push_back(visit);
        return {BodySharing::token(known->second), node.call};
    }
    return node;
}

std::string MdlPrinter::Impl::body(const nl::IExpression* e, const DefinitionData& owner)
{
    m_sharing = BodySharing();
    if (!owner.isMaterial)
        return unshared(e, &owner, "the body of '" + std::string(owner.mdlName()) + "'");
    m_temporaryPrefix = localPrefix("tmp", owner);
    BodySharing& sharing = m_sharing;
    sharing.pass = BodySharing::Pass::Counting;
    expression(e, &owner);
    const auto root = sharing.visitOf.find(e);
    // How often each key occurs in the tree: the paths to each visit, from the root down
    // (every visit's users end their walk after it).
    std::vector<std::uint8_t> paths(sharing.visits.size(), 0);
    std::vector<std::uint8_t> uses(sharing.firstOfKey.size(), 0);
    if (root != sharing.visitOf.end())
        paths[root->second] = 1;
    for (auto v = sharing.finished.rbegin(); v != sharing.finished.rend(); ++v) {
        const BodySharing::Visit& visit = sharing.visits[*v];
        for (const std::size_t argument : visit.arguments)
            paths[argument] = std::uint8_t(std::min(2, paths[argument] + paths[*v]));
        if (visit.call)
            uses[visit.key] = std::uint8_t(std::min(2, uses[visit.key] + paths[*v]));
    }
    // The body itself is no temporary. Keys are numbered as their walks ended: a shared
    // call's own shared calls come before it, so each temporary may use the earlier ones.
    if (root != sharing.visitOf.end())
        uses[sharing.visits[root->second].key] = 0;
    sharing.pass = BodySharing::Pass::Writing;
    for (std::size_t key = 0; key < uses.size() && m_error.empty(); ++key) {
        if (uses[key] < 2)
            continue;
        const nl::IExpression* first = sharing.firstOfKey[key];
        const std::string declared = expression(first, &owner).text;
        sharing.temporaryOfKey.emplace(key, sharing.temporaries.size());
        sharing.temporaries.emplace_back(declarationTypeName(TypeHandle(first->get_type()).get()), declared);
    }
    const std::string result = expression(e, &owner).text;
    const std::vector<std::pair<std::string, std::string>> temporaries = std::move(sharing.temporaries);
    m_sharing = BodySharing();
    if (temporaries.empty())
        return result;
    std::string out = "let {\n";
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        const std::string declaration =
            temporaries[i].first + " " + m_temporaryPrefix + std::to_string(i) + " = " + temporaries[i].second;
        out += indentUnit + shiftedLines(declaration) + ";\n";
    }
    return out + "} in " + result;
}

std::string MdlPrinter::Impl::unshared(const nl::IExpression* e, const DefinitionData* owner, const std::string& what)
{
    // The calls each expression writes out, counted once per expression of the graph.
    std::unordered_map<const nl::IExpression*, std::uint64_t> written;
    const std::function<std::uint64_t(const nl::IExpression*)> count = [&](const nl::IExpression* x) -> std::uint64_t {
        if (x->get_kind() != nl::IExpression::EK_DIRECT_CALL && x->get_kind() != nl::IExpression::EK_CALL)
            return 0;
        if (const auto known = written.find(x); known != written.end())
            return known->second;
        Handle<const nl::IExpression_list> args;
        if (x->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
            args = Handle<const nl::IExpression_list>(static_cast<const nl::IExpression_direct_call*>(x)->get_arguments());
        } else {
            const Handle<const nl::ICall_base> element(
                m_transaction->access<nl::ICall_base>(static_cast<const nl::IExpression_call*>(x)->get_call()));
            if (element)
                args = Handle<const nl::IExpression_list>(element->get_arguments());
        }
        std::uint64_t calls = 1;
        for (Size i = 0; args && i < args->get_size(); ++i)
            calls = std::min(maxWrittenCalls + 1, calls + count(Handle<const nl::IExpression>(args->get_expression(i)).get()));
        written.emplace(x, calls);
        return calls;
    };
    if (count(e) > maxWrittenCalls) {
        fail(what + " would be written out as more than " + std::to_string(maxWrittenCalls)
             + " calls: it uses values several times, and only a material body can share them");
        return {};
    }
    return expression(e, owner).text;
}

// ---- statement bodies ----------------------------------------------------------------------

std::string MdlPrinter::Impl::localPrefix(const std::string& base, const DefinitionData& def)
{
    // Only names that start with the prefix can clash: the module's (and the copied
    // enumerators') form one sorted range each, so a module of many definitions is not
    // walked for every one of them.
    std::vector<std::string> names;
    for (const ParameterDecl& p : def.parameters) {
        names.push_back(p.name);
        const TypeHandle type = types::skipAliases(p.type.get());
        const auto* array = type && type->get_kind() == nl::IType::TK_ARRAY ? static_cast<const nl::IType_array*>(type.get()) : nullptr;
        if (const char* size = array && !array->is_immediate_sized() ? array->get_deferred_size() : nullptr)
            names.emplace_back(size);
    }
    const auto clashes = [](const std::string& name, const std::string& prefix) {
        return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
               && std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto startsWith = [](const std::string& name, const std::string& prefix) {
        return name.compare(0, prefix.size(), prefix) == 0;
    };
    auto taken = [&](const std::string& prefix) {
        for (auto it = m_moduleNames.lower_bound(prefix); it != m_moduleNames.end() && startsWith(*it, prefix); ++it)
            if (clashes(*it, prefix))
                return true;
        for (auto it = m_copiedEnumerators.lower_bound(prefix); it != m_copiedEnumerators.end() && startsWith(it->first, prefix);
             ++it)
            if (clashes(it->first, prefix))
                return true;
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return clashes(name, prefix); });
    };
    std::string prefix = base;
    while (taken(prefix))
        prefix += "_";
    return prefix;
}

void MdlPrinter::Impl::collectVariables(const std::vector<BodyStatement>& list, std::size_t parameters)
{
    for (const BodyStatement& s : list) {
        // A declaration is the first assignment of the whole variable.
        if (s.kind == BodyStatement::Assign && s.slot >= parameters && s.path.empty() && s.value && !m_variables.count(s.slot))
            m_variables[s.slot] = TypeHandle(s.value->get_type());
        collectVariables(s.body, parameters);
        collectVariables(s.otherwise, parameters);
    }
}

std::string MdlPrinter::Impl::assignment(const BodyStatement& s, const DefinitionData& def)
{
    const std::size_t n = def.parameters.size();
    std::string target = s.slot < n ? def.parameters[s.slot].name : m_variablePrefix + std::to_string(s.slot - n);
    TypeHandle type = s.slot < n ? def.parameters[s.slot].type : m_variables[s.slot];
    for (const ConstExpressionHandle& index : s.path) {
        const TypeHandle plain = types::skipAliases(type.get());
        if (!plain) {
            fail("an assignment in '" + std::string(def.mdlName()) + "' cannot be printed");
            return {};
        }
        if (plain->get_kind() == nl::IType::TK_STRUCT) {
            const Handle<const nl::IValue_int> field(
                index->get_kind() == nl::IExpression::EK_CONSTANT
                    ? static_cast<const nl::IExpression_constant*>(index.get())->get_value<nl::IValue_int>()
                    : nullptr);
            const auto* st = static_cast<const nl::IType_struct*>(plain.get());
            if (!field || field->get_value() < 0 || Size(field->get_value()) >= st->get_size()) {
                fail("an assignment to a field in '" + std::string(def.mdlName()) + "' cannot be printed");
                return {};
            }
            target += std::string(".") + st->get_field_name(Size(field->get_value()));
            type = TypeHandle(st->get_field_type(Size(field->get_value())));
        } else {
            target.append("[").append(expression(index.get(), &def).text).append("]");
            type = TypeHandle(static_cast<const nl::IType_compound*>(plain.get())->get_component_type(0));
        }
    }
    return target + " = " + expression(s.value.get(), &def).text;
}

void MdlPrinter::Impl::statements(const std::vector<BodyStatement>& list, const DefinitionData& def, int depth, std::string& out)
{
    const std::string pad = indentText(depth);
    auto block = [&](const std::vector<BodyStatement>& inner) {
        std::string text = "{\n";
        statements(inner, def, depth + 1, text);
        return text + pad + "}";
    };
    for (const BodyStatement& s : list) {
        switch (s.kind) {
        case BodyStatement::Block: out += pad + block(s.body) + "\n"; break;
        case BodyStatement::Assign: out += pad + assignment(s, def) + ";\n"; break;
        case BodyStatement::Break: out += pad + "break;\n"; break;
        case BodyStatement::Continue: out += pad + "continue;\n"; break;
        case BodyStatement::Return: out += pad + "return " + expression(s.value.get(), &def).text + ";\n"; break;
        case BodyStatement::If:
            out += pad + "if (" + expression(s.value.get(), &def).text + ") " + block(s.body);
            out += s.otherwise.empty() ? "\n" : " else " + block(s.otherwise) + "\n";
            break;
        case BodyStatement::Loop: {
            const std::string condition = s.value ? expression(s.value.get(), &def).text : "true";
            if (!s.testFirst) {
                out += pad + "do " + block(s.body) + " while (" + condition + ");\n";
                break;
            }
            // The step runs after each pass, "continue" included: a for loop's step expression.
            std::string step;
            for (const BodyStatement& x : s.otherwise) {
                if (x.kind != BodyStatement::Assign) {
                    fail("a loop step of '" + std::string(def.mdlName()) + "' cannot be printed");
                    return;
                }
                step += (step.empty() ? "" : ", ") + assignment(x, def);
            }
            out += pad + "for (; " + condition + "; " + step + ") " + block(s.body) + "\n";
            break;
        }
        case BodyStatement::Switch: {
            out += pad + "switch (" + expression(s.value.get(), &def).text + ") {\n";
            // A switch over an enum is labelled with its enumerators: MDL does not compare
            // enums with integers.
            const TypeHandle switched = types::skipAliases(TypeHandle(s.value->get_type()).get());
            const auto* enumType = switched && switched->get_kind() == nl::IType::TK_ENUM
                                       ? static_cast<const nl::IType_enum*>(switched.get())
                                       : nullptr;
            auto label = [&](mi::Sint32 code) {
                for (Size e = 0; enumType && e < enumType->get_size(); ++e)
                    if (enumType->get_value_code(e) == code)
                        return enumerator(enumType, enumType->get_value_name(e));
                if (enumType)
                    fail("the case " + std::to_string(code) + " of a switch in '" + std::string(def.mdlName()) + "' names no enumerator");
                return MdlPrinter::intLiteral(code);
            };
            for (std::size_t i = 0; i <= s.body.size(); ++i) {
                for (const auto& [code, first] : s.cases)
                    if (first == i)
                        out += pad + "case " + label(code) + ":\n";
                if (s.defaultCase == i)
                    out += pad + "default:\n";
                if (i < s.body.size())
                    statements({s.body[i]}, def, depth + 1, out);
            }
            out += pad + "}\n";
            break;
        }
        }
    }
}

std::string MdlPrinter::Impl::statementBody(const DefinitionData& def)
{
    m_variablePrefix = localPrefix("v", def);
    m_variables.clear();
    collectVariables(def.body->statements, def.parameters.size());
    std::string out = "{\n";
    for (const auto& [slot, type] : m_variables)
        out += indentText(1) + declarationTypeName(type.get()) + " " + m_variablePrefix + std::to_string(slot - def.parameters.size()) + ";\n";
    m_inStatements = true;
    statements(def.body->statements, def, 1, out);
    m_inStatements = false;
    return out + "}\n";
}

// ---- declarations --------------------------------------------------------------------------

std::string MdlPrinter::Impl::annotation(const nl::IAnnotation* a)
{
    const std::string name = withoutSignature(a->get_name());
    const std::string scope = scopeOf(name);
    if (m_selfContained && !scope.empty() && !importable(moduleDbName(scope)))
        return {}; // annotations of copied modules have no declaration here
    std::string head = entityName(name, moduleDbName(scope));
    if (const std::optional<std::string> condition = m_conditionOwner ? enableIfCondition(a) : std::nullopt) {
        std::string warning;
        const auto text = printedCondition(
            m_transaction, *condition, *m_conditionOwner, [this](const ConditionName& n) { return conditionName(n); },
            warning);
        if (!text)
            m_warnings.push_back(warning);
        return text ? head + "(" + MdlPrinter::stringLiteral(*text) + ")" : std::string();
    }
    const Handle<const nl::IExpression_list> args(a->get_arguments());
    std::string out = head + "(";
    for (Size i = 0; args && i < args->get_size(); ++i)
        out.append(i ? "," : "").append(expression(Handle<const nl::IExpression>(args->get_expression(i)).get(), nullptr).text);
    return out + ")";
}

std::optional<std::string> MdlPrinter::Impl::conditionName(const ConditionName& n)
{
    if (m_selfContained && !importable(n.moduleDb)) // copied enums keep their enumerators' names
        return n.kind == ConditionName::Kind::Enumerator && m_inlinedNames.count(n.enumSymbol)
                   ? std::optional(simpleOf(n.absolute))
                   : std::nullopt;
    if (n.kind == ConditionName::Kind::Entity)
        return entityName(n.absolute, n.moduleDb);
    const std::string type = entityName(n.enumSymbol, n.moduleDb); // an enumerator: its module whole
    return scopeOf(type).empty() ? simpleOf(n.absolute)
                                 : (m_imports.insert("import " + scopeOf(type) + "::*;"), n.absolute);
}

std::vector<std::string> MdlPrinter::Impl::annotationTexts(const nl::IAnnotation_block* block)
{
    std::vector<std::string> lines;
    for (Size i = 0; block && i < block->get_size(); ++i) {
        std::string text = annotation(Handle<const nl::IAnnotation>(block->get_annotation(i)).get());
        if (!text.empty())
            lines.push_back(std::move(text));
    }
    return lines;
}

std::string MdlPrinter::Impl::annotationBlock(const nl::IAnnotation_block* block, int depth, bool ownLine,
                                             const std::vector<std::string>& extra)
{
    std::vector<std::string> lines = annotationTexts(block);
    lines.insert(lines.end(), extra.begin(), extra.end());
    if (lines.empty())
        return {};
    std::string out = ownLine ? "\n" + indentText(depth) + "[[\n" : " [[\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += indentText(depth + 1) + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return out + indentText(depth) + "]]";
}

std::shared_ptr<const DefinitionData> MdlPrinter::Impl::structConstructor(const std::string& symbol)
{
    const std::string module = moduleDbName(scopeOf(symbol));
    auto known = m_constructors.find(module);
    if (known == m_constructors.end()) {
        // Indexed once per module: the elemental constructor of each struct by the struct's symbol.
        known = m_constructors.emplace(module, std::unordered_map<std::string, std::shared_ptr<const DefinitionData>>()).first;
        const Handle<const mi::base::IInterface> element(m_transaction->access(module.c_str()));
        if (const ModuleData* data = moduleData(element.get()))
            for (const auto& function : data->functions)
                if (function->semantic == nl::IFunction_definition::DS_ELEM_CONSTRUCTOR)
                    known->second.emplace(withoutSignature(function->mdlName()), function);
    }
    auto it = known->second.find(symbol);
    return it == known->second.end() ? nullptr : it->second;
}

bool MdlPrinter::Impl::declareType(const nl::IType* type, const std::string& name, bool exported, std::string& out,
                                   const std::vector<std::string>& extraAnnotations)
{
    const std::string head = exported ? "export " : "";
    if (type->get_kind() == nl::IType::TK_ALIAS) {
        const TypeHandle inner(static_cast<const nl::IType_alias*>(type)->get_aliased_type());
        out += head + "typedef " + typeName(inner.get()) + " " + name + ";\n";
        return true;
    }
    if (type->get_kind() == nl::IType::TK_ENUM) {
        const auto* e = static_cast<const nl::IType_enum*>(type);
        out += head + "enum " + name
               + annotationBlock(Handle<const nl::IAnnotation_block>(e->get_annotations()).get(), 0, false, extraAnnotations) + " {\n";
        for (Size i = 0; i < e->get_size(); ++i) {
            out += indentUnit + std::string(e->get_value_name(i)) + " = " + MdlPrinter::intLiteral(e->get_value_code(i))
                   + annotationBlock(Handle<const nl::IAnnotation_block>(e->get_value_annotations(i)).get(), 1, true)
                   + (i + 1 < e->get_size() ? ",\n" : "\n");
        }
        out += "};\n";
        return true;
    }
    if (type->get_kind() != nl::IType::TK_STRUCT)
        return fail("the type '" + name + "' cannot be declared");
    const auto* s = static_cast<const nl::IType_struct*>(type);
    // Field defaults are the defaults of the struct's elemental constructor.
    const std::shared_ptr<const DefinitionData> constructor = structConstructor(s->get_symbol());
    out += head + "struct " + name
           + annotationBlock(Handle<const nl::IAnnotation_block>(s->get_annotations()).get(), 0, false, extraAnnotations) + " {\n";
    for (Size i = 0; i < s->get_size(); ++i) {
        const TypeHandle field(s->get_field_type(i));
        std::string line = indentUnit + declarationTypeName(field.get()) + " " + s->get_field_name(i);
        if (constructor && i < constructor->parameters.size() && constructor->parameters[i].defaultValue)
            line += " = " + expression(constructor->parameters[i].defaultValue.get(), constructor.get()).text;
        line += annotationBlock(Handle<const nl::IAnnotation_block>(s->get_field_annotations(i)).get(), 1, true);
        out += line + ";\n";
    }
    out += "};\n";
    return m_error.empty();
}

bool MdlPrinter::Impl::declareDefinition(const DefinitionData& def, const std::string& name, bool exported, std::string& out,
                                         const std::vector<std::string>& extraAnnotations)
{
    if (!def.body || (!def.body->expression && def.body->statements.empty()))
        return fail("'" + std::string(def.mdlName()) + "' cannot be printed: its body is not kept in the database");
    std::string text = exported ? "export " : "";
    text += def.isMaterial ? std::string("material") : declarationTypeName(def.returnType.get());
    // The annotations of the result stand between its type and the name, on the first line.
    const std::vector<std::string> resultAnnotations = def.isMaterial ? std::vector<std::string>() : annotationTexts(def.returnAnnotations.get());
    for (std::size_t i = 0; i < resultAnnotations.size(); ++i)
        text += (i ? ", " : " [[ ") + resultAnnotations[i] + (i + 1 < resultAnnotations.size() ? "" : " ]]");
    text += " " + name + "(";
    for (std::size_t i = 0; i < def.parameters.size(); ++i) {
        const ParameterDecl& p = def.parameters[i];
        text.append("\n").append(indentText(1)).append(declarationTypeName(p.type.get())).append(" ").append(p.name);
        if (p.defaultValue) {
            const std::string value =
                unshared(p.defaultValue.get(), &def, "the default of '" + p.name + "' of '" + name + "'");
            text += " = " + shiftedLines(value);
        }
        m_conditionOwner = &def;
        text += annotationBlock(p.annotations.get(), 1, true);
        m_conditionOwner = nullptr;
        text += i + 1 < def.parameters.size() ? "," : "";
    }
    text += def.parameters.empty() ? ")" : "\n)";
    if (!def.isMaterial && def.functionFrequency)
        text += def.functionFrequency == nl::IType::MK_UNIFORM ? " uniform" : " varying";
    text += annotationBlock(def.annotations.get(), 0, false, extraAnnotations);
    if (!def.body->expression) {
        text += "\n" + statementBody(def);
    } else {
        text += "\n" + std::string(indentUnit) + "= " + shiftedLines(body(def.body->expression.get(), def)) + ";\n";
    }
    if (!m_error.empty())
        return false;
    out += text;
    return true;
}

void MdlPrinter::Impl::declareAnnotation(const DefinitionData& def, std::string& out)
{
    std::vector<std::string> parameters;
    for (const ParameterDecl& p : def.parameters) {
        std::string text = declarationTypeName(p.type.get()) + " " + p.name;
        if (p.defaultValue)
            text += " = " + expression(p.defaultValue.get(), &def).text;
        parameters.push_back(text + annotationBlock(p.annotations.get(), 1, true));
    }
    out += std::string(def.exported ? "export " : "") + "annotation " + simpleOf(withoutSignature(def.mdlName()))
           + callText("(", parameters) + annotationBlock(def.annotations.get(), 0, false) + ";\n";
}

bool MdlPrinter::Impl::usesOwnType(const DefinitionData& def)
{
    for (const ParameterDecl& p : def.parameters) {
        TypeHandle type = types::skipAliases(p.type.get());
        while (type && type->get_kind() == nl::IType::TK_ARRAY)
            type = types::skipAliases(TypeHandle(static_cast<const nl::IType_array*>(type.get())->get_element_type()).get());
        const char* symbol = !type ? nullptr
                             : type->get_kind() == nl::IType::TK_STRUCT ? static_cast<const nl::IType_struct*>(type.get())->get_symbol()
                             : type->get_kind() == nl::IType::TK_ENUM   ? static_cast<const nl::IType_enum*>(type.get())->get_symbol()
                                                                        : nullptr;
        if (symbol && scopeOf(symbol) == m_module)
            return true;
    }
    return false;
}

bool MdlPrinter::Impl::inlineType(const nl::IType* type)
{
    std::string symbol;
    if (type->get_kind() == nl::IType::TK_STRUCT)
        symbol = static_cast<const nl::IType_struct*>(type)->get_symbol();
    else if (type->get_kind() == nl::IType::TK_ENUM)
        symbol = static_cast<const nl::IType_enum*>(type)->get_symbol();
    else if (type->get_kind() == nl::IType::TK_ALIAS && static_cast<const nl::IType_alias*>(type)->get_symbol())
        symbol = static_cast<const nl::IType_alias*>(type)->get_symbol();
    if (symbol.empty())
        return fail("a type without a name cannot be copied");
    if (m_inlinedNames.count(symbol))
        return true;
    const std::string name = copyName(symbol);
    m_inlinedNames[symbol] = name;
    // Enumerators keep their names in the copy, so two copied enums must not share one.
    if (type->get_kind() == nl::IType::TK_ENUM) {
        const auto* e = static_cast<const nl::IType_enum*>(type);
        for (Size i = 0; i < e->get_size(); ++i) {
            const auto [it, added] = m_copiedEnumerators.emplace(e->get_value_name(i), symbol);
            if (!added)
                return fail("the enumerator '" + it->first + "' of '" + symbol + "' and of '" + it->second
                            + "' cannot be copied into one module");
        }
    }
    const bool exported = m_exportedCopies.count(symbol) > 0;
    Handle<const nl::IAnnotation_block> annotations;
    if (type->get_kind() == nl::IType::TK_STRUCT)
        annotations = Handle<const nl::IAnnotation_block>(static_cast<const nl::IType_struct*>(type)->get_annotations());
    else if (type->get_kind() == nl::IType::TK_ENUM)
        annotations = Handle<const nl::IAnnotation_block>(static_cast<const nl::IType_enum*>(type)->get_annotations());
    std::string text;
    // A typedef takes no annotations.
    const std::vector<std::string> extra =
        type->get_kind() == nl::IType::TK_ALIAS ? std::vector<std::string>() : copyAnnotations(symbol, annotations.get(), exported);
    // A copy named in the middle of a body is printed on its own (its field defaults in full).
    BodySharing sharing = std::exchange(m_sharing, BodySharing());
    const bool declared = declareType(type, name, exported, text, extra);
    m_sharing = std::move(sharing);
    if (!declared)
        return false;
    m_inlined.push_back(text);
    return true;
}

bool MdlPrinter::Impl::inlineDefinition(const std::shared_ptr<const DefinitionData>& definition)
{
    if (m_inlinedNames.count(definition->dbName))
        return true;
    const std::string name = copyName(withoutSignature(definition->mdlName()));
    m_inlinedNames[definition->dbName] = name;
    // Temporaries belong to the body being printed: keep the caller's.
    BodySharing sharing = std::exchange(m_sharing, BodySharing());
    auto variables = std::move(m_variables);
    const std::string temporaryPrefix = m_temporaryPrefix;
    const std::string variablePrefix = m_variablePrefix;
    const bool inStatements = m_inStatements;
    m_inStatements = false;
    std::string text;
    const bool exported = m_exportedCopies.count(definition->dbName) > 0;
    const bool ok = declareDefinition(*definition, name, exported, text,
                                      copyAnnotations(withoutSignature(definition->mdlName()), definition->annotations.get(), exported));
    m_sharing = std::move(sharing);
    m_variables = std::move(variables);
    m_temporaryPrefix = temporaryPrefix;
    m_variablePrefix = variablePrefix;
    m_inStatements = inStatements;
    if (ok)
        m_inlined.push_back(text);
    return ok;
}

std::vector<std::string> MdlPrinter::Impl::copyAnnotations(const std::string& original, const nl::IAnnotation_block* block,
                                                           bool exported)
{
    bool hasOrigin = false;
    bool hidden = false;
    for (Size i = 0; block && i < block->get_size(); ++i) {
        const std::string name = withoutSignature(Handle<const nl::IAnnotation>(block->get_annotation(i))->get_name());
        hasOrigin = hasOrigin || name == "::anno::origin";
        hidden = hidden || name == "::anno::hidden";
    }
    // A copy of a copy keeps the first original, which its own origin annotation names.
    std::vector<std::string> lines;
    if (!hasOrigin)
        lines.push_back(entityName("::anno::origin", "mdl::anno") + "(" + MdlPrinter::stringLiteral(original) + ")");
    if (exported && !hidden)
        lines.push_back(entityName("::anno::hidden", "mdl::anno") + "()");
    return lines;
}

void MdlPrinter::Impl::exportUses(const DefinitionData& def)
{
    exportType(def.returnType.get());
    for (const ParameterDecl& p : def.parameters) {
        exportType(p.type.get());
        if (p.defaultValue)
            exportExpression(p.defaultValue.get());
    }
}

void MdlPrinter::Impl::exportType(const nl::IType* type)
{
    if (!type)
        return;
    std::string symbol;
    switch (type->get_kind()) {
    case nl::IType::TK_ALIAS: {
        const auto* alias = static_cast<const nl::IType_alias*>(type);
        if (alias->get_symbol() && *alias->get_symbol())
            symbol = alias->get_symbol();
        exportType(TypeHandle(alias->get_aliased_type()).get());
        break;
    }
    case nl::IType::TK_ARRAY: exportType(TypeHandle(static_cast<const nl::IType_array*>(type)->get_element_type()).get()); return;
    case nl::IType::TK_ENUM: symbol = static_cast<const nl::IType_enum*>(type)->get_symbol(); break;
    case nl::IType::TK_STRUCT: symbol = static_cast<const nl::IType_struct*>(type)->get_symbol(); break;
    default: return;
    }
    const std::string scope = scopeOf(symbol);
    if (symbol.empty() || scope.empty() || scope == m_module || importable(moduleDbName(scope)) || !m_exportedCopies.insert(symbol).second)
        return;
    if (type->get_kind() != nl::IType::TK_STRUCT)
        return;
    // An exported struct's fields and their defaults are part of what it shows.
    const auto* s = static_cast<const nl::IType_struct*>(type);
    for (Size i = 0; i < s->get_size(); ++i)
        exportType(TypeHandle(s->get_field_type(i)).get());
    if (const auto constructor = structConstructor(symbol))
        exportUses(*constructor);
}

void MdlPrinter::Impl::exportExpression(const nl::IExpression* e)
{
    exportType(TypeHandle(e->get_type()).get());
    Handle<const nl::IExpression_list> args;
    if (e->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
        const auto* direct = static_cast<const nl::IExpression_direct_call*>(e);
        exportDefinition(definitionOf(direct->get_definition()));
        args = Handle<const nl::IExpression_list>(direct->get_arguments());
    } else if (e->get_kind() == nl::IExpression::EK_CALL) {
        const Handle<const nl::ICall_base> element(
            m_transaction->access<nl::ICall_base>(static_cast<const nl::IExpression_call*>(e)->get_call()));
        if (!element)
            return;
        exportDefinition(definitionData(element.get()));
        args = Handle<const nl::IExpression_list>(element->get_arguments());
    }
    for (Size i = 0; args && i < args->get_size(); ++i)
        exportExpression(Handle<const nl::IExpression>(args->get_expression(i)).get());
}

void MdlPrinter::Impl::exportDefinition(const std::shared_ptr<const DefinitionData>& def)
{
    if (!def || importable(def->moduleDbName) || scopeOf(withoutSignature(def->mdlName())) == m_module
        || !m_exportedCopies.insert(def->dbName).second)
        return;
    exportUses(*def);
    // Overloads are exported all or none.
    const Handle<const mi::base::IInterface> element(m_transaction->access(def->moduleDbName.c_str()));
    const ModuleData* module = moduleData(element.get());
    const std::string name = withoutSignature(def->mdlName());
    for (const auto* list : {module ? &module->functions : nullptr, module ? &module->materials : nullptr})
        for (std::size_t i = 0; list && i < list->size(); ++i)
            if (withoutSignature((*list)[i]->mdlName()) == name)
                exportDefinition((*list)[i]);
}

bool MdlPrinter::Impl::print(const ModuleView& view, std::string& text, std::string& error)
{
    m_module = view.mdlName;
    for (const TypeHandle& type : view.types) {
        if (type->get_kind() == nl::IType::TK_STRUCT)
            m_moduleNames.insert(simpleOf(static_cast<const nl::IType_struct*>(type.get())->get_symbol()));
        if (type->get_kind() == nl::IType::TK_ENUM) {
            const auto* e = static_cast<const nl::IType_enum*>(type.get());
            m_moduleNames.insert(simpleOf(e->get_symbol()));
            for (Size i = 0; i < e->get_size(); ++i)
                m_moduleNames.insert(e->get_value_name(i));
        }
        if (type->get_kind() == nl::IType::TK_ALIAS && static_cast<const nl::IType_alias*>(type.get())->get_symbol())
            m_moduleNames.insert(simpleOf(static_cast<const nl::IType_alias*>(type.get())->get_symbol()));
    }
    for (const auto* list : {&view.functions, &view.materials, &view.annotationDeclarations})
        for (const auto& def : *list)
            m_moduleNames.insert(simpleOf(withoutSignature(def->mdlName())));
    for (const auto& [name, constant] : view.constants)
        m_moduleNames.insert(name);
    if (m_selfContained)
        for (const auto* list : {&view.functions, &view.materials})
            for (const auto& def : *list)
                if (def->exported)
                    exportUses(*def);
    // Annotations come first, so that types may carry them; one over a type of the module
    // itself comes after the types.
    std::vector<std::string> declarations;
    std::vector<std::string> lateAnnotations;
    for (const auto& def : view.annotationDeclarations) {
        std::string out;
        declareAnnotation(*def, out);
        (usesOwnType(*def) ? lateAnnotations : declarations).push_back(out);
    }
    for (const TypeHandle& type : view.types) {
        std::string symbol;
        if (type->get_kind() == nl::IType::TK_STRUCT)
            symbol = static_cast<const nl::IType_struct*>(type.get())->get_symbol();
        else if (type->get_kind() == nl::IType::TK_ENUM)
            symbol = static_cast<const nl::IType_enum*>(type.get())->get_symbol();
        else if (type->get_kind() == nl::IType::TK_ALIAS && static_cast<const nl::IType_alias*>(type.get())->get_symbol())
            symbol = static_cast<const nl::IType_alias*>(type.get())->get_symbol();
        std::string out;
        if (!declareType(type.get(), simpleOf(symbol), true, out))
            break;
        declarations.push_back(out);
    }
    declarations.insert(declarations.end(), lateAnnotations.begin(), lateAnnotations.end());
    for (const auto& [name, constant] : view.constants) {
        const TypeHandle type(constant->get_type());
        declarations.push_back("export const " + typeName(type.get()) + " " + name + " = " + value(constant.get()) + ";\n");
    }
    for (const auto* list : {&view.functions, &view.materials})
        for (const auto& def : *list) {
            std::string out;
            if (!m_error.empty() || !declareDefinition(*def, simpleOf(withoutSignature(def->mdlName())), def->exported, out))
                break;
            declarations.push_back(out);
        }
    return finish(std::move(declarations), view.annotations.get(), text, error);
}

void MdlPrinter::Impl::beginMaterials(const std::string& mdlName, const std::vector<std::string>& names)
{
    m_module = mdlName;
    m_moduleNames.insert(names.begin(), names.end());
}

bool MdlPrinter::Impl::addMaterial(const DefinitionData& material, std::string& error)
{
    std::string out;
    if (!m_error.empty() || !declareDefinition(material, simpleOf(withoutSignature(material.mdlName())), material.exported, out)) {
        error = m_error;
        return false;
    }
    // Held until the module's text is joined: at its size, not the capacity it grew to.
    out.shrink_to_fit();
    m_materials.push_back(std::move(out));
    return true;
}

bool MdlPrinter::Impl::finishMaterials(std::string& text, std::string& error)
{
    return finish(std::exchange(m_materials, {}), nullptr, text, error);
}

bool MdlPrinter::Impl::finish(std::vector<std::string> declarations, const nl::IAnnotation_block* annotations,
                              std::string& text, std::string& error)
{
    std::string moduleAnnotations = annotationBlock(annotations, 0, false);
    if (!m_error.empty()) {
        error = m_error;
        return false;
    }
    text = "mdl 1.7;\n\n";
    for (const std::string& line : importLines(m_imports))
        text += line + "\n";
    if (!m_imports.empty())
        text += "\n";
    if (!moduleAnnotations.empty())
        text += "module" + moduleAnnotations + ";\n\n";
    for (const std::string& d : m_inlined)
        text += d + "\n";
    // Made to size: a generated module's text (40 MB for 10000 materials) grown by doubling
    // held two copies and the declarations at once.
    std::size_t size = text.size() + declarations.size();
    for (const std::string& d : declarations)
        size += d.size();
    text.reserve(size);
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        text += declarations[i];
        if (i + 1 < declarations.size())
            text += '\n';
        std::string().swap(declarations[i]);
    }
    return true;
}

// ------------------------------------------------------------------------------------------

MdlPrinter::MdlPrinter(nl::ITransaction* transaction, ResourcePrinter resources, bool selfContained)
    : m_transaction(transaction), m_impl(std::make_unique<Impl>(transaction, std::move(resources), selfContained))
{
}

MdlPrinter::~MdlPrinter() = default;

// Printing recurses as deep as expressions nest, and deeper through the copies of what they call.
bool MdlPrinter::printView(const ModuleView& view, std::string& text)
{
    bool printed = false;
    runOnDeepStack([&] { printed = m_impl->print(view, text, m_error); });
    return printed;
}

void MdlPrinter::beginMaterials(const std::string& mdlName, const std::vector<std::string>& names)
{
    m_impl->beginMaterials(mdlName, names);
}

bool MdlPrinter::addMaterial(const DefinitionData& material)
{
    bool printed = false;
    runOnDeepStack([&] { printed = m_impl->addMaterial(material, m_error); });
    return printed;
}

bool MdlPrinter::finishMaterials(std::string& text)
{
    bool printed = false;
    runOnDeepStack([&] { printed = m_impl->finishMaterials(text, m_error); });
    return printed;
}

const std::vector<std::string>& MdlPrinter::warnings() const { return m_impl->warnings(); }

void MdlPrinter::setTransaction(nl::ITransaction* transaction)
{
    m_transaction = transaction;
    m_impl->setTransaction(transaction);
}

bool MdlPrinter::printModule(const std::string& moduleDbName, std::string& text)
{
    const ModuleView view = moduleView(m_transaction, moduleDbName);
    if (view.mdlName.empty()) {
        m_error = "there is no module '" + moduleDbName + "'";
        return false;
    }
    return printView(view, text);
}

} // namespace mdlrt
