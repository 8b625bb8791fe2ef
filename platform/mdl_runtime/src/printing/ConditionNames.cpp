/*
 * Finds the names inside the text of an `enable_if` condition, resolves them in the module that
 * declares the parameter, and writes the text again with other names in their place. namesOf cuts
 * the text into names with their ranges, resolve looks each one up among parameters, the module's
 * declarations and its imports, and renameCondition splices replacements into those ranges.
 * printedCondition joins these steps and turns a failure into a warning line;
 * withAbsoluteConditions applies it to a whole annotation block. The ranges are offsets into the
 * condition string, so names and text must be passed on together, unchanged. One name that cannot
 * be resolved or renamed gives up the whole condition, as a half-renamed one could mean something
 * else.
 */
#include "platform/mdl_runtime/src/printing/ConditionNames.h"

#include "platform/mdl_runtime/src/printing/MdlPrinter.h"
#include "platform/mdl_runtime/src/printing/PrintedNames.h"
#include "platform/mdl_runtime/src/types/Types.h"
#include "platform/mdl_runtime/src/types/Values.h"

#include <cctype>

namespace mdlrt {
namespace {

using mi::base::Handle;

// The cast matters: std::isalpha and std::isalnum are undefined for a negative char, which bytes
// above 127 can be. Digits are refused here and accepted only by continuesName, so a number never
// starts a name.
bool startsName(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool continuesName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A name of the text: "a", "a::b", "::a::b", with the parts and where it lies.
struct NameAt {
    // Half-open range [begin, end) in the condition, a leading "::" included: in "x == ::m::on"
    // the second name takes [5, 12) and has the parts "m" and "on".
    std::size_t begin = 0;
    std::size_t end = 0;
    // Whether the name is written with a leading "::"; the parts leave that prefix out, so this
    // flag is the only record of it.
    bool absolute = false;
    bool member = false; // after a ".": a field or a vector component
    std::vector<std::string> parts;
};

// The names of a condition, outside its string literals and past the digits of its numbers.
std::vector<NameAt> namesOf(const std::string& text)
{
    std::vector<NameAt> names;
    std::size_t i = 0;
    char previous = 0; // the last character that is not a blank
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A backslash steps over the character after it, so an escaped quote does not end the
            // literal. If the closing quote is absent, `i` runs past the end of the text, which
            // simply ends the outer loop.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                i += text[i] == '\\' ? 1 : 0;
            ++i;
            previous = '"';
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Takes letters and dots along with the digits: the "f" of "1.5f" would otherwise be
            // read as a name, and the dot would make what follows look like a member.
            while (i < text.size() && (continuesName(text[i]) || text[i] == '.'))
                ++i;
            previous = '0';
        } else if (startsName(c) || (text.compare(i, 2, "::") == 0 && i + 2 < text.size() && startsName(text[i + 2]))) {
            NameAt name{i, i, text.compare(i, 2, "::") == 0, previous == '.', {}};
            std::size_t k = name.absolute ? i + 2 : i;
            while (true) {
                const std::size_t start = k;
                while (k < text.size() && continuesName(text[k]))
                    ++k;
                name.parts.push_back(text.substr(start, k - start));
                // "::" continues the name only if another name starts right after it. compare
                // accepts k == text.size() and then just reports a difference, so a name at the
                // very end needs no check of its own.
                if (text.compare(k, 2, "::") != 0 || k + 2 >= text.size() || !startsName(text[k + 2]))
                    break;
                k += 2;
            }
            name.end = i = k;
            names.push_back(std::move(name));
            previous = 'a';
        } else {
            // Blanks leave `previous` alone, so the "b" of "a . b" still counts as a member.
            if (!std::isspace(static_cast<unsigned char>(c)))
                previous = c;
            ++i;
        }
    }
    return names;
}

// The returned data belongs to the database element that `hold` keeps referenced, so the pointer
// may be used only while the caller's `hold` is alive and not reassigned.
const ModuleData* moduleNamed(nl::ITransaction* transaction, const std::string& moduleDb,
                              Handle<const mi::base::IInterface>& hold)
{
    hold = Handle<const mi::base::IInterface>(transaction->access(moduleDb.c_str()));
    return moduleData(hold.get());
}

// What the module declares under the simple name, if anything.
std::optional<ConditionName> declaredIn(const ModuleData& module, const std::string& simple)
{
    // begin and end stay 0 here; resolve fills them in, since only it knows where the name stands
    // in the text.
    ConditionName found;
    found.moduleDb = module.dbName;
    found.absolute = module.mdlName + "::" + simple;
    found.kind = ConditionName::Kind::Entity;
    // Functions and materials count only if exported. Names are compared without signature and
    // scope, so every overload of a function matches, and the first one is enough.
    for (const auto* list : {&module.functions, &module.materials})
        for (const auto& definition : *list)
            if (definition->exported && simpleOf(withoutSignature(definition->mdlName())) == simple)
                return found;
    for (const auto& [name, value] : module.constants)
        if (name == simple)
            return found;
    for (const auto& [symbol, type] : module.types) {
        if (simpleOf(symbol) == simple)
            return found;
        // An enum's values are declared beside the enum itself, so a bare value name has to be
        // searched through each enum type; aliases are skipped to reach the enum behind them.
        const TypeHandle plain = types::skipAliases(type.get());
        if (!plain || plain->get_kind() != nl::IType::TK_ENUM)
            continue;
        const auto* enumType = static_cast<const nl::IType_enum*>(plain.get());
        for (mi::Size i = 0; i < enumType->get_size(); ++i) {
            if (simple != enumType->get_value_name(i))
                continue;
            found.kind = ConditionName::Kind::Enumerator;
            found.enumSymbol = enumType->get_symbol();
            // The scope comes from the enum's own symbol, not from the searched module: the value
            // "v" of "::m::e" becomes "::m::v" even when found through an alias declared
            // elsewhere.
            found.absolute = scopeOf(found.enumSymbol) + "::" + simple;
            return found;
        }
    }
    return std::nullopt;
}

// The module a relative qualified name's scope ("math" of "math::max_value") names from the
// module `from`: one it imports, named by its whole path or by its end (a relative import).
std::string importedModule(const ModuleData& from, const std::string& path)
{
    std::string match;
    for (const std::string& imported : from.imports) {
        // Drops the "mdl" of a database name: "mdl::base::math" gives "::base::math". The path
        // "math" then matches by its end, while "base::math" matches whole.
        const std::string mdlName = imported.substr(3);
        if (mdlName == "::" + path)
            return imported;
        // An end match is only remembered, since a later import may still match by its whole path,
        // which returns at once. Requiring "::" before the path keeps "math" from matching
        // "::mymath".
        if (mdlName.size() > path.size() + 2 && mdlName.ends_with("::" + path))
            match = imported;
    }
    return match;
}

// `scope` is null for a module not yet stored (one being built), where absolute names resolve.
std::optional<ConditionName> resolve(nl::ITransaction* transaction, const NameAt& name, const ModuleData* scope,
                                     const std::vector<ParameterDecl>& parameters)
{
    ConditionName kept{name.begin, name.end, ConditionName::Kind::Kept, {}, {}, {}};
    const std::string& simple = name.parts.back();
    std::optional<ConditionName> found;
    // Checked before any lookup: a field or component may share its spelling with a declaration of
    // the module, and must not be replaced by it.
    if (name.member)
        return kept;
    if (name.parts.size() == 1 && !name.absolute) {
        if (!MdlPrinter::isIdentifier(simple))
            return kept; // a reserved word: a built-in type, "true", "false"
        // A parameter hides a declaration of the same name, so parameters are tried before the
        // module.
        for (const ParameterDecl& p : parameters)
            if (p.name == simple)
                return kept;
        // The module's own declarations win over imported ones, and imports are tried in their
        // order until one declares the name. Without a scope, a simple name that is no parameter
        // stays unresolved.
        found = scope ? declaredIn(*scope, simple) : std::nullopt;
        for (std::size_t i = 0; !found && scope && i < scope->imports.size(); ++i) {
            Handle<const mi::base::IInterface> hold;
            if (const ModuleData* imported = moduleNamed(transaction, scope->imports[i], hold))
                found = declaredIn(*imported, simple);
        }
    } else {
        // Joins all parts but the last: "::a::b::c" gives the path "a::b" and leaves "c" as the
        // simple name.
        std::string path;
        for (std::size_t i = 0; i + 1 < name.parts.size(); ++i)
            path += (i ? "::" : "") + name.parts[i];
        // An absolute path, or the module's own name written without "::", leads straight to the
        // database name. Other relative paths go through the imports; with no scope or no match
        // the name stays empty and nothing is looked up.
        const std::string moduleDb = name.absolute || (scope && "::" + path == scope->mdlName) ? "mdl::" + path
                                     : scope ? importedModule(*scope, path)
                                             : std::string();
        Handle<const mi::base::IInterface> hold;
        const ModuleData* module = moduleDb.empty() ? nullptr : moduleNamed(transaction, moduleDb, hold);
        if (module)
            found = declaredIn(*module, simple);
    }
    if (found) {
        found->begin = name.begin;
        found->end = name.end;
    }
    return found;
}

// The line saying that a condition of a parameter of `owner` is not copied, and why: `name`
// names nothing in the owner's module (no `module`), or names a declaration of `module` that the
// copy cannot name (a self-contained file copies that module into itself).
std::string leftOutLine(const std::string& condition, const DefinitionData& owner, const std::string& name,
                        const std::string* module)
{
    return "The annotation 'enable_if(" + MdlPrinter::stringLiteral(condition) + ")' of a parameter of '" +
           withoutSignature(owner.mdlName()) + "' is left out of its copy: '" + name + "' " +
           (module ? "names a declaration of '" + module->substr(3) +
                         "', a module the file copies into itself, where the condition cannot name it."
                   : "names nothing in '" + owner.moduleDbName.substr(3) + "'.");
}

} // namespace

std::optional<std::vector<ConditionName>>
resolveConditionNames(nl::ITransaction* transaction, const std::string& condition, const std::string& moduleDb,
                      const std::vector<ParameterDecl>& parameters, std::string& unresolved)
{
    // Held for the whole loop, because `scope` points into what it references.
    Handle<const mi::base::IInterface> hold;
    const ModuleData* scope = moduleNamed(transaction, moduleDb, hold);
    std::vector<ConditionName> resolved;
    for (const NameAt& name : namesOf(condition)) {
        std::optional<ConditionName> found = resolve(transaction, name, scope, parameters);
        if (!found) {
            unresolved = condition.substr(name.begin, name.end - name.begin);
            return std::nullopt;
        }
        resolved.push_back(std::move(*found));
    }
    return resolved;
}

std::optional<std::string>
renameCondition(const std::string& condition, const std::vector<ConditionName>& names,
                const std::function<std::optional<std::string>(const ConditionName&)>& rename, std::string& unreachable)
{
    std::string out;
    std::size_t at = 0;
    // Relies on the names being in text order without overlap, as namesOf yields them. For "mode
    // == on" with `on` renamed to "::m::on", the text before [8, 10) is copied, then the new name,
    // giving "mode == ::m::on". An empty list returns the condition unchanged.
    for (const ConditionName& name : names) {
        out += condition.substr(at, name.begin - at);
        at = name.end;
        const std::string written = condition.substr(name.begin, name.end - name.begin);
        const std::optional<std::string> renamed =
            name.kind == ConditionName::Kind::Kept ? std::optional<std::string>(written) : rename(name);
        if (!renamed) {
            unreachable = written;
            return std::nullopt;
        }
        out += *renamed;
    }
    return out + condition.substr(at);
}

std::optional<std::string>
printedCondition(nl::ITransaction* transaction, const std::string& condition, const DefinitionData& owner,
                 const std::function<std::optional<std::string>(const ConditionName&)>& rename, std::string& warning)
{
    // Receives the offending name from whichever step fails, resolving or renaming; `names` being
    // set tells the two apart, and with it which wording the warning takes.
    std::string name;
    const auto names = resolveConditionNames(transaction, condition, owner.moduleDbName, owner.parameters, name);
    std::optional<std::string> printed = names ? renameCondition(condition, *names, rename, name) : std::nullopt;
    if (printed)
        return printed;
    // Resolved, but `rename` gave nothing for that name: the module it names is said.
    const std::string* module = nullptr;
    if (names)
        for (const ConditionName& resolved : *names)
            if (condition.compare(resolved.begin, resolved.end - resolved.begin, name) == 0)
                module = &resolved.moduleDb;
    warning = leftOutLine(condition, owner, name, module);
    return printed;
}

std::optional<std::string> enableIfCondition(const nl::IAnnotation* annotation)
{
    if (!annotation || withoutSignature(annotation->get_name() ? annotation->get_name() : "") != "::anno::enable_if")
        return std::nullopt;
    // Only a single constant string argument gives a condition; anything else ends as nullopt
    // through the chain of null checks. Each handle takes over the reference its getter returns.
    const Handle<const nl::IExpression_list> arguments(annotation->get_arguments());
    const Handle<const nl::IExpression> argument(
        arguments && arguments->get_size() == 1 ? arguments->get_expression(mi::Size(0)) : nullptr);
    const Handle<const nl::IExpression_constant> constant(argument ? argument->get_interface<nl::IExpression_constant>()
                                                                   : nullptr);
    const Handle<const nl::IValue> value(constant ? constant->get_value() : nullptr);
    const Handle<const nl::IValue_string> text(value ? value->get_interface<nl::IValue_string>() : nullptr);
    if (!text || !text->get_value())
        return std::nullopt;
    // Copied into a std::string because the characters belong to the value, which the handles
    // release on return.
    return std::string(text->get_value());
}

AnnotationBlockHandle withAbsoluteConditions(nl::ITransaction* transaction, const AnnotationBlockHandle& block,
                                             const DefinitionData& owner, std::vector<std::string>& warnings)
{
    if (!block)
        return block;
    std::vector<Handle<const nl::IAnnotation>> annotations;
    bool changed = false;
    for (mi::Size i = 0; i < block->get_size(); ++i) {
        Handle<const nl::IAnnotation> annotation(block->get_annotation(i));
        const std::optional<std::string> condition = enableIfCondition(annotation.get());
        // Gives a name for every declaration, so here printedCondition can fail only on a name
        // that does not resolve.
        const auto absolute = [](const ConditionName& name) { return std::optional<std::string>(name.absolute); };
        std::string warning;
        const std::optional<std::string> rewritten =
            condition ? printedCondition(transaction, *condition, owner, absolute, warning) : std::nullopt;
        // Drops just this annotation; the others of the block keep their order.
        if (condition && !rewritten) {
            warnings.push_back(warning);
            changed = true;
            continue;
        }
        if (rewritten && *rewritten != *condition) {
            const ExpressionListHandle arguments = expressions::makeList();
            arguments->add_expression("condition", expressions::makeConstant(values::makeString(*rewritten)).get());
            annotation =
                Handle<const nl::IAnnotation>(expressions::makeAnnotation(annotation->get_name(), arguments.get()));
            changed = true;
        }
        annotations.push_back(annotation);
    }
    // Hands back the very block it was given unless a condition was rewritten or dropped. If the
    // last annotation was dropped, the result is a block made from an empty list, not a null
    // handle.
    return changed ? AnnotationBlockHandle(expressions::makeAnnotationBlock(std::move(annotations))) : block;
}

} // namespace mdlrt
