#pragma once
// Turns checked modules into the runtime's module data: types, values, expressions, annotations.

#include "platform/mdl_runtime/lang/Semantic.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace mdlrt::lang {

// Definitions converted ahead of their module's conversion, by checked definition.
using ConvertedDefinitions = std::unordered_map<const SemanticDefinition*, std::shared_ptr<const DefinitionData>>;

// Turns checked modules into the runtime's module data: types, values, expressions and
// annotations in the runtime's own representation.
class RuntimeBridge {
public:
    // DB name of the element a resource value refers to; empty leaves the resource invalid.
    // Called with the resource value ("./a.png", gamma, selector) and its module.
    using ResourceResolver = std::function<std::string(const SemanticValue& resource, const SemanticModule& module)>;

    explicit RuntimeBridge(ResourceResolver resolver = {});

    TypeHandle type(const SemanticType* t);
    // Parameter and field types carry their uniform/varying modifiers as aliases.
    TypeHandle parameterType(const ParameterInfo& p);
    ValueHandle value(const SemanticValue& v, const SemanticModule& module);
    ExpressionHandle expression(const Expression& e, const SemanticModule& module);
    AnnotationBlockHandle annotations(const AnnotationList& list, const SemanticModule& module);
    std::shared_ptr<const DefinitionData> definition(const SemanticDefinition& def);
    // Statement bodies in the runtime's form (variables as temporaries).
    std::vector<BodyStatement> statements(const std::vector<Statement>& list, const SemanticModule& module);
    // The definitions found in `converted` are taken from there.
    ModuleData module(const SemanticModule& m, const ConvertedDefinitions& converted = {});

    // MDL's implicit conversion rules on runtime types: 0 same, > 0 an implicit conversion
    // (the more steps of bool -> int -> float -> double, the higher), -1 none.
    static int conversionCost(const nl::IType* argument, const nl::IType* parameter);

private:
    ExpressionHandle convertedExpression(const Expression& e, const SemanticModule& module);
    // A call argument converted once however many definitions share it (the defaults of a
    // chain of functions each calling the one before share their tails); the key's expression
    // is kept, so that its address stays its own.
    ExpressionHandle sharedExpression(const ExpressionPtr& e, const SemanticModule& module);

    ResourceResolver m_resolver;
    std::map<const SemanticType*, TypeHandle> m_types;
    // The expressions of the definition being converted: a checked value that several uses
    // share (a let variable) is converted once and shared the same way, so a body is as
    // large as its checked graph, not as the tree of its paths.
    std::unordered_map<const Expression*, ExpressionHandle> m_expressions;
    // By module, until its conversion ends.
    std::map<std::pair<const Expression*, const SemanticModule*>, std::pair<ExpressionPtr, ExpressionHandle>> m_calls;
};

} // namespace mdlrt::lang
