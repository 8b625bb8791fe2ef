#pragma once
// The checked form of MDL modules: definitions with names and signatures, folded values, annotations.

#include "platform/mdl_runtime/lang/Ast.h"
#include "platform/mdl_runtime/lang/TypeTable.h"
#include "platform/mdl_runtime/src/database/SemanticCodes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The checked form of MDL modules: definitions with DB names and signatures, folded
// default values and annotations. This is what the runtime's module objects are filled from.
namespace mdlrt::lang {

struct SemanticDefinition;

// A constant. Compound values (vector, matrix, color, array, struct) keep their parts in
// `elements`; resources keep their file path in `text` and gamma in `integer` (a texture's
// selector stays an argument of its call). The members are ordered so that no padding lies
// between them: a module holds one per literal, in an expression of 144 bytes.
struct SemanticValue {
    const SemanticType* type = nullptr;
    bool boolean = false;
    bool invalid = false;     // invalid resource or default DF
    std::int64_t integer = 0; // int, enum code, texture gamma
    double number = 0.0;      // float, double
    std::string text;         // string, resource path
    std::vector<SemanticValue> elements;

    bool operator==(const SemanticValue& other) const;
};

// Checked expressions in the shapes the runtime stores: constants, calls of definitions and
// references to the enclosing definition's parameters; in function bodies also the body's
// variables (Variable: parameterIndex is the variable's number).
enum class ExpressionKind { Constant = 0, Call = 1, Parameter = 2, Variable = 3 };

// The small members first, without padding between them: a struct's 100,000 field defaults
// are as many expressions, each in an allocation of the next size up.
struct Expression {
    ExpressionKind kind = ExpressionKind::Constant;
    bool varying = false;
    int parameterIndex = -1;            // Parameter
    // Call: the calls nested in it, itself included (1 + its highest argument's), through the
    // defaults it shares; 0 for the other kinds.
    std::uint32_t height = 0;
    const SemanticType* type = nullptr;
    SemanticValue value;                       // Constant
    const SemanticDefinition* callee = nullptr; // Call
    std::vector<std::shared_ptr<const Expression>> args; // Call, in parameter order
};
using ExpressionPtr = std::shared_ptr<const Expression>;

// The height of a call of these arguments.
std::uint32_t callHeight(const std::vector<ExpressionPtr>& args);

struct AnnotationUse {
    const SemanticDefinition* definition = nullptr; // the annotation declaration
    std::string name;                       // "::anno::description(string)"
    std::vector<std::pair<std::string, SemanticValue>> args; // every parameter, defaults filled in
};
using AnnotationList = std::vector<AnnotationUse>;

struct ParameterInfo {
    std::string name;
    const SemanticType* type = nullptr;    // without uniform/varying
    bool uniform = false;
    bool varying = false;          // declared 'varying'
    ExpressionPtr defaultValue;    // null: no default
    // A struct field without initializer: its constructor parameter has no default of its own;
    // `defaultValue` (the field type's default) serves the default constructor `s()` only.
    bool fieldDefault = false;
    AnnotationList annotations;
};

enum class DefinitionKind { Function, Material, Annotation };

// A statement of a function body that is not one expression, in the form the runtime's
// evaluator runs (its BodyStatement): slots are the parameters, then the body's variables;
// a declaration assigns its initial value; `for` is a block of its init and a loop.
struct Statement {
    enum class Kind { Block, Assign, If, Switch, Loop, Break, Continue, Return };
    Kind kind = Kind::Block;
    std::size_t slot = 0;                    // Assign: the slot written
    std::vector<ExpressionPtr> path;         // Assign: field, element or component indices
    ExpressionPtr value;                     // Assign, Return: value; If, Switch, Loop: condition
    std::vector<Statement> body;             // Block, If (then), Loop, Switch (all cases in order)
    std::vector<Statement> otherwise;        // If: else; Loop: the step
    std::vector<std::pair<std::int32_t, std::size_t>> cases; // Switch: label, first statement
    std::size_t defaultCase = static_cast<std::size_t>(-1);
    bool testFirst = true;                   // Loop: false for do-while
};

// What few definitions have: return annotations and a body of statements. A re-export's copy
// shares them; they are set while their definition is checked, never after.
struct DefinitionExtras {
    AnnotationList returnAnnotations;
    std::vector<Statement> statements; // other function bodies, when every part has a form
};

struct SemanticDefinition {
    // The small members together, without padding between them, and the rare ones apart: 224
    // bytes where 320 were, for each of a struct's 100,000 selectors.
    DefinitionKind kind = DefinitionKind::Function;
    int since = 0;            // MDL version (major * 100 + minor) that introduced it, 0: all
    int version = 0;          // 106 for a legacy overload "name$1.6" (one digit each), else 0
    int semantic = 0;
    const SemanticModule* module = nullptr;
    std::string simpleName;   // "f", "operator+", "T[]", "s.field"
    std::string dbName;       // "mdl::a::b::f(float3,::a::b::s)"; materials "mdl::a::b::m"
    bool exported = false;
    bool native = false;
    bool uniformResult = false; // return type declared 'uniform': result never varying
    bool uniformFunction = false; // 'uniform' after the parameters: calls nothing varying, so
                                  // its result varies only with its arguments
    bool varyingResult = false; // return type declared 'varying'
    bool varyingFunction = false; // 'varying' after the parameters (state functions): an
                                  // auto-typed result is varying too
    bool bodyVarying = false;   // the body calls something varying: an auto-typed result varies
                                // even with uniform arguments
    bool templated = false;     // "<0>" placeholder parameters: operators ?, [], cast, T[]
    std::uint8_t mdlNameAt = 3; // where the MDL name starts in the DB name (assignNames)
    std::uint32_t variableCount = 0; // the variables the statements use
    const SemanticType* returnType = nullptr; // materials: the material struct type
    std::vector<ParameterInfo> params;
    AnnotationList annotations;
    const ast::FunctionDecl* decl = nullptr; // null for generated definitions
    const SemanticDefinition* variantOf = nullptr;
    const SemanticDefinition* reexportOf = nullptr; // a re-export: the declaration it re-exports
    ExpressionPtr body; // expression bodies of materials, variants and functions (checked)
    std::shared_ptr<DefinitionExtras> extras; // null: neither
    SourcePos pos;

    int parameterIndex(const std::string& name) const;
    // The declaration a re-export stands for (itself if it is none).
    const SemanticDefinition& origin() const;
    const AnnotationList& returnAnnotations() const;
    const std::vector<Statement>& statements() const;
    // Made at the first need.
    DefinitionExtras& ownExtras();
    // "::a::b::f(float3,::a::b::s)"; materials "::a::b::m": the end of the DB name, so
    // NUL-terminated. One text for both names is one allocation less for each definition.
    std::string_view mdlName() const { return std::string_view(dbName).substr(mdlNameAt); }
};

// A name visible at module level: a type (with its constructors), an overload set, a
// constant or an enumerator.
struct Symbol {
    enum class Kind { Type, Definitions, Constant, EnumValue };
    Kind kind = Kind::Definitions;
    const SemanticType* type = nullptr;
    std::vector<const SemanticDefinition*> definitions;
    SemanticValue value;
    int until = 0; // constants of older versions only: the last MDL version that has it
    int since = 0; // built-in names of later versions only: the first MDL version that has it
    SourcePos declaredAt; // names of the module being checked: where they are declared
};
using SymbolTable = std::map<std::string, Symbol>;

// A checked module.
struct SemanticModule {
    std::string mdlName;   // "::a::b", built-ins "::<builtins>"
    std::string dbName;    // "mdl::a::b", built-ins "mdl::<builtins>"
    std::string fileName;  // empty for embedded and built modules
    int versionMajor = 1;
    int versionMinor = 0;
    bool standard = false; // one of the language's standard modules
    bool builtin = false;  // embedded in the library
    std::vector<const SemanticModule*> imports;
    std::vector<std::unique_ptr<SemanticDefinition>> definitions; // in declaration order
    std::vector<const SemanticType*> types;                       // declared enums and structs
    std::vector<std::pair<std::string, const SemanticType*>> typedefs;
    std::vector<std::pair<std::string, SemanticValue>> constants; // exported and local constants
    std::vector<std::string> exportedConstants;
    AnnotationList annotations;
    std::vector<std::unique_ptr<AnnotationList>> ownedAnnotations;
    std::unique_ptr<ast::SourceModule> ast;
    SymbolTable exports; // what importers see
    SymbolTable locals;  // every module-level name, exported or not
    // A declared struct's field getters, in the order of its members.
    std::unordered_map<const SemanticType*, std::vector<const SemanticDefinition*>> fieldGetters;

    // Functions (incl. constructors, operators and field getters) and materials.
    std::vector<const SemanticDefinition*> functions() const;
    std::vector<const SemanticDefinition*> materials() const;
    std::vector<const SemanticDefinition*> annotationDefinitions() const;
    const SemanticDefinition* findByDbName(const std::string& dbName) const;
    std::vector<const SemanticDefinition*> findBySimpleName(const std::string& name) const;
};

// Called with each function and material definition of a module under check once it is
// complete (its body checked, nothing later changes it), in declaration order.
using CheckedDefinition = std::function<void(SemanticDefinition&)>;

// Fills mdlName and dbName from the module, name, version and parameter types; templates
// pass their own parameter spelling ("<0>[]", "int").
void assignNames(SemanticDefinition& def, const std::vector<std::string>* parameterSpelling = nullptr);

// "$1.6" of a legacy overload of version 106 ("name$1.6"), empty for version 0.
std::string versionSuffix(int version);

// Adds a definition to the overload set `name` of a symbol table.
void addSymbol(SymbolTable& table, const std::string& name, const SemanticDefinition* def);

} // namespace mdlrt::lang
