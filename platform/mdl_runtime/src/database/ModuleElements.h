#pragma once
// Module, definition, call and instance elements. The front end describes a module with
// ModuleData and its definitions with DefinitionData; the functions below turn them into
// database elements (store them under the names the data carries).

#include "mi/MdlElements.h"
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/types/Expressions.h"
#include "platform/mdl_runtime/src/database/FunctionBody.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt {

struct ParameterDecl {
    std::string name;
    TypeHandle type;                   // with its modifiers ("uniform float" is an alias)
    ConstExpressionHandle defaultValue; // empty: no default
    AnnotationBlockHandle annotations;  // may be empty
};

// The small members together, without padding between them: a module's load makes one per
// definition (100,000 for a struct's selectors), each in an allocation of the next size up.
struct DefinitionData {
    bool isMaterial = false;
    bool exported = true;
    nl::IFunction_definition::Semantics semantic = nl::IFunction_definition::DS_UNKNOWN;
    // IType::MK_UNIFORM or MK_VARYING when the function is declared so after its parameter
    // list; 0 when auto-typed.
    mi::Uint32 functionFrequency = 0;
    // Where the MDL name starts in the DB name: 3 after "mdl", 5 after "mdl::" for built-ins.
    std::uint8_t mdlNameAt = 3;
    std::string dbName;       // "mdl::a::b::f(float3)" (materials: "mdl::a::b::m")
    std::string moduleDbName; // "mdl::a::b"
    TypeHandle returnType; // materials: the material struct
    std::vector<ParameterDecl> parameters;
    AnnotationBlockHandle annotations;
    AnnotationBlockHandle returnAnnotations;
    std::shared_ptr<const FunctionBody> body; // null for natives and built-ins

    // "::a::b::f(float3)": the end of the DB name, so NUL-terminated. One text for both names
    // is one allocation less for each of a module's definitions.
    std::string_view mdlName() const { return std::string_view(dbName).substr(mdlNameAt); }
};

struct ModuleData {
    std::string dbName;   // "mdl::a::b"
    std::string mdlName;  // "::a::b"
    std::string fileName; // empty for built-in modules
    bool standard = false;
    std::vector<std::string> imports;           // DB names
    std::vector<std::pair<std::string, TypeHandle>> types; // by MDL symbol, declaration order
    std::vector<std::shared_ptr<const DefinitionData>> functions;
    std::vector<std::shared_ptr<const DefinitionData>> materials;
    // Exported constants by name, in declaration order (local ones live on folded into their uses).
    std::vector<std::pair<std::string, mi::base::Handle<const nl::IValue>>> constants;
    // Declared annotations: parameters and annotations; no return type and no body.
    std::vector<std::shared_ptr<const DefinitionData>> annotationDeclarations;
    AnnotationBlockHandle annotations;
};

// Ranks how well an argument type fits a parameter type: 0 exact, > 0 the cost of an implicit
// conversion, < 0 not at all. The default knows int -> float -> double, element-wise for
// vectors; the front end installs the full MDL rules.
using ConversionCost = std::function<int(const nl::IType* argument, const nl::IType* parameter)>;
int defaultConversionCost(const nl::IType* argument, const nl::IType* parameter);

// "::std", "::limits", ...: the modules every MDL integration has, loaded or not.
const std::vector<std::string>& standardModuleNames();

InterfaceHandle makeModule(ModuleData data, ConversionCost cost = defaultConversionCost);
// A function definition (30) or material definition (32) element.
InterfaceHandle makeDefinition(std::shared_ptr<const DefinitionData> data);
// A function call (31) or material instance (33); null with *errors set as
// IFunction_definition::create_function_call describes.
InterfaceHandle makeCall(std::shared_ptr<const DefinitionData> definition, const nl::IExpression_list* arguments,
                         mi::Sint32* errors, bool immutable = false);

// The data behind a definition, call or instance element (calls of templates: the bound
// definition); null for other objects.
std::shared_ptr<const DefinitionData> definitionData(const mi::base::IInterface* element);
// The data behind a module element; null for other objects.
const ModuleData* moduleData(const mi::base::IInterface* element);

} // namespace mdlrt
