#pragma once
// The names an "enable_if" condition uses, resolved where it is declared. A condition is MDL code
// in the scope of the module that declares its parameter, so a copy of the parameter in another
// module (a variant, a self-contained copy) must name the same entities from there.

#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

// One name of a condition: the text range it takes and what it names.
struct ConditionName {
    enum class Kind {
        Kept,      // a parameter of the definition, a field, a built-in or reserved word: written as is
        Entity,    // a function, material, constant or type of a module
        Enumerator // a value of an enum type of a module
    };
    std::size_t begin = 0;
    std::size_t end = 0;
    Kind kind = Kind::Kept;
    std::string absolute;   // "::m::x" (Entity, Enumerator)
    std::string moduleDb;   // "mdl::m" of the module declaring it
    std::string enumSymbol; // Enumerator: "::m::e" of its type
};

// The names of `condition` resolved in the scope of the module `moduleDb` (its own declarations,
// then those of the modules it imports) for a definition whose parameters are `parameters`;
// nullopt with `unresolved` set to the first name that names nothing there.
std::optional<std::vector<ConditionName>>
resolveConditionNames(nl::ITransaction* transaction, const std::string& condition, const std::string& moduleDb,
                      const std::vector<ParameterDecl>& parameters, std::string& unresolved);

// The condition with each resolved name replaced by what `rename` gives it (Kept names are kept
// without asking); nullopt with `unreachable` set to the first name `rename` gives nothing for.
std::optional<std::string>
renameCondition(const std::string& condition, const std::vector<ConditionName>& names,
                const std::function<std::optional<std::string>(const ConditionName&)>& rename,
                std::string& unreachable);

// The condition of a parameter of `owner` as the printed module writes it, its names resolved
// in the owner's module and renamed by `rename`; nullopt with `warning` saying why the annotation
// is left out.
std::optional<std::string>
printedCondition(nl::ITransaction* transaction, const std::string& condition, const DefinitionData& owner,
                 const std::function<std::optional<std::string>(const ConditionName&)>& rename, std::string& warning);

// The condition of an "::anno::enable_if" annotation; nullopt for another annotation.
std::optional<std::string> enableIfCondition(const nl::IAnnotation* annotation);

// The annotations of a parameter of `owner` with each "enable_if" condition written with absolute
// names, as resolved in the owner's module: the block to give a copy of the parameter in another
// module. A condition that does not resolve there is left out, with a line in `warnings`.
AnnotationBlockHandle withAbsoluteConditions(nl::ITransaction* transaction, const AnnotationBlockHandle& block,
                                             const DefinitionData& owner, std::vector<std::string>& warnings);

} // namespace mdlrt
