#pragma once
// The runtime's MDL types. Types are immutable and shared; build them with the functions
// below (atomic and built-in types are single shared objects).

#include "mi/MdlModel.h"
#include "platform/mdl_runtime/src/types/NamedList.h"

#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

namespace nl = mi::neuraylib;
using TypeHandle = mi::base::Handle<const nl::IType>;
using AnnotationBlockHandle = mi::base::Handle<const nl::IAnnotation_block>;

struct EnumValueDecl {
    std::string name;
    mi::Sint32 code = 0;
    AnnotationBlockHandle annotations; // may be empty
};

struct StructFieldDecl {
    std::string name;
    TypeHandle type;
    AnnotationBlockHandle annotations; // may be empty
};

namespace types {

TypeHandle boolType();
TypeHandle intType();
TypeHandle floatType();
TypeHandle doubleType();
TypeHandle stringType();
TypeHandle colorType();
TypeHandle lightProfileType();
TypeHandle bsdfMeasurementType();
TypeHandle bsdfType();
TypeHandle hairBsdfType();
TypeHandle edfType();
TypeHandle vdfType();
TypeHandle textureType(nl::IType_texture::Shape shape);

// Null when the element is not bool/int/float/double or the size is not 2..4.
TypeHandle vectorType(const nl::IType* element, mi::Size size);
// Null when the column is not a float/double vector or columns is not 2..4.
TypeHandle matrixType(const nl::IType* column, mi::Size columns);
TypeHandle arrayType(const nl::IType* element, mi::Size size);
// `symbol` may be empty (a deferred size without a name).
TypeHandle deferredArrayType(const nl::IType* element, const std::string& symbol);
// `symbol` empty for a pure modifier alias ("uniform float").
TypeHandle aliasType(const nl::IType* type, mi::Uint32 modifiers, const std::string& symbol = {});
// Declared types; the symbol is the MDL name with leading "::" ("::m::texture_return").
TypeHandle structType(const std::string& symbol, std::vector<StructFieldDecl> fields,
                      AnnotationBlockHandle annotations = {},
                      nl::IType_struct::Predefined_id id = nl::IType_struct::SID_USER);
TypeHandle enumType(const std::string& symbol, std::vector<EnumValueDecl> values,
                    AnnotationBlockHandle annotations = {},
                    nl::IType_enum::Predefined_id id = nl::IType_enum::EID_USER);

// The built-in enums (::tex::gamma_mode, ::intensity_mode) and material structs.
TypeHandle predefinedEnum(nl::IType_enum::Predefined_id id);
TypeHandle predefinedStruct(nl::IType_struct::Predefined_id id);
// A predefined struct or enum by its symbol; empty when the symbol names none.
TypeHandle predefinedBySymbol(const std::string& symbol);

// The "<0>" placeholder of template definitions (operator?, operator[], the array
// constructor, ...): an alias of that name; arrays of it are deferred-size arrays.
TypeHandle templateType();
bool isTemplateType(const nl::IType* type);

// The type behind all aliases.
TypeHandle skipAliases(const nl::IType* type);

// Total order, 0 for equal types (structs and enums by symbol and content).
mi::Sint32 compare(const nl::IType* lhs, const nl::IType* rhs);
// 0 same, 1 structurally compatible, -1 not.
mi::Sint32 compatibility(const nl::IType* src, const nl::IType* dst);

// The name of a type as MDL signatures write it: "float3", "float3x3", "color",
// "texture_2d", "::m::s", "material_surface" (built-ins unqualified), "T[]", "T[N]", "T[3]",
// "uniform float" for modifier aliases.
std::string signatureName(const nl::IType* type, bool withModifiers = false);

} // namespace types
} // namespace mdlrt
