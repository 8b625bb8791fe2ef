#pragma once
// Turns checked modules into the runtime's module data: types, values, expressions, annotations.

#include "platform/mdl_runtime/lang/Semantic.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mdlrt::lang {

// Definitions converted ahead of their module's conversion, by checked definition.
using ConvertedDefinitions = std::unordered_map<const SemanticDefinition*, std::shared_ptr<const DefinitionData>>;

// Turns checked modules into the runtime's module data: types, values, expressions and
// annotations in the runtime's own representation.
class RuntimeBridge {
public:
    // DB name of the element a resource value refers to; empty leaves the resource invalid.
    // Called with the resource value ("./a.png", gamma), a texture's selector (MDL 1.7; empty
    // for none) and its module.
    using ResourceResolver =
        std::function<std::string(const SemanticValue& resource, const std::string& selector, const SemanticModule& module)>;

    explicit RuntimeBridge(ResourceResolver resolver = {});

    TypeHandle type(const SemanticType* t);
    // Parameter and field types carry their uniform/varying modifiers as aliases.
    TypeHandle parameterType(const ParameterInfo& p);
    ValueHandle value(const SemanticValue& v, const SemanticModule& module);
    AnnotationBlockHandle annotations(const AnnotationList& list, const SemanticModule& module);
    std::shared_ptr<const DefinitionData> definition(const SemanticDefinition& def);
    // The definitions found in `converted` are taken from there.
    ModuleData module(const SemanticModule& m, const ConvertedDefinitions& converted = {});

    // MDL's implicit conversion rules on runtime types: 0 same, > 0 an implicit conversion
    // (the more steps of bool -> int -> float -> double, the higher), -1 none.
    static int conversionCost(const nl::IType* argument, const nl::IType* parameter);

private:
    // `t` made of its parts, which are converted already.
    TypeHandle builtType(const SemanticType* t);
    ValueHandle resource(const SemanticValue& v, const std::string& selector, const SemanticModule& module);

    // A checked expression converted once: a value that several uses share (a let variable, a
    // call argument in the defaults of a chain of functions each calling the one before) is
    // converted once and shared the same way, so a body is as large as its checked graph, not
    // as the tree of its paths.
    struct Converted {
        ExpressionHandle expression;
        // Set for a call argument, which stays known to the module's later definitions: kept, so
        // that its address stays its own until the module's conversion ends. Without it the
        // entry goes when its definition's conversion ends (its checked body may go then).
        ExpressionPtr kept;
    };
    using ConversionKey = std::pair<const Expression*, const SemanticModule*>;
    struct ConversionKeyHash {
        std::size_t operator()(const ConversionKey& key) const
        {
            return std::hash<const void*>{}(key.first) ^ (std::hash<const void*>{}(key.second) << 1);
        }
    };

    // Expressions and statement bodies (variables as temporaries) are converted within a
    // definition's conversion, which ends the entries of the expressions it reached; a call
    // argument is converted once for all of its module's definitions that share it.
    ExpressionHandle expression(const Expression& e, const SemanticModule& module);
    std::vector<BodyStatement> statements(const std::vector<Statement>& list, const SemanticModule& module);
    // `e` alone, its arguments converted already.
    ExpressionHandle convertedExpression(const Expression& e, const SemanticModule& module);

    ResourceResolver m_resolver;
    std::map<const SemanticType*, TypeHandle> m_types;
    std::unordered_map<ConversionKey, Converted, ConversionKeyHash> m_converted;
    // The entries of the definition being converted that are not kept.
    std::vector<ConversionKey> m_definitionEntries;
};

} // namespace mdlrt::lang
