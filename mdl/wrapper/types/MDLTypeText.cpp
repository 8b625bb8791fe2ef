#include "mdl/wrapper/types/MDLTypeText.h"

#include "mdl/wrapper/types/MDLType.h"

#include <string>

namespace {

namespace nl = mi::neuraylib;

void writeModifierPrefix(std::ostream& out, unsigned modifier)
{
    if (modifier & Zelk::IRay::MDLTypeBase::Uniform)
        out << "[uniform] ";
    if (modifier & Zelk::IRay::MDLTypeBase::Varying)
        out << "[varying] ";
    if (modifier == 0)
        out << "[auto] ";
}

// "2D", "3D", "CUBE", "PTEX"; empty for any other shape.
const char* textureShapeText(long long shape)
{
    switch (shape) {
    case 0:
        return "2D";
    case 1:
        return "3D";
    case 2:
        return "CUBE";
    case 3:
        return "PTEX";
    default:
        return "";
    }
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// The enum or struct name without the "mdl" of "mdl::".
std::string wrapperTypeSymbol(const std::string& dbName)
{
    return dbName.rfind("mdl::", 0) == 0 ? dbName.substr(3) : dbName;
}

void writeWrapperKind(std::ostream& out, const Zelk::IRay::MDLTypeBase& type)
{
    using namespace Zelk::IRay;
    if (dynamic_cast<const MDLTypeBoolean*>(&type)) {
        out << "bool";
    } else if (dynamic_cast<const MDLTypeInteger*>(&type)) {
        out << "int";
    } else if (dynamic_cast<const MDLTypeEnum*>(&type)) {
        out << "enum '" << wrapperTypeSymbol(type.getName()) << "'";
    } else if (dynamic_cast<const MDLTypeFloat*>(&type)) {
        out << "float";
    } else if (dynamic_cast<const MDLTypeDouble*>(&type)) {
        out << "double";
    } else if (dynamic_cast<const MDLTypeString*>(&type)) {
        out << "string";
    } else if (const auto* vector = dynamic_cast<const MDLTypeVector*>(&type)) {
        out << "vector[" << vector->getSize() << "] of ";
        if (const std::shared_ptr<MDLTypeBase> element = vector->getMemberType(0))
            out << *element;
    } else if (const auto* matrix = dynamic_cast<const MDLTypeMatrix*>(&type)) {
        out << "matrix[" << matrix->getColumns() << "][" << matrix->getRows() << "] of ";
        if (const std::shared_ptr<MDLTypeBase> element = matrix->getMemberType(0))
            out << *element;
    } else if (dynamic_cast<const MDLTypeColor*>(&type)) {
        out << "color";
    } else if (const auto* array = dynamic_cast<const MDLTypeArray*>(&type)) {
        out << "array[";
        if (array->getArraySize() >= 0)
            out << array->getArraySize();
        else
            out << array->getSizeSymbol();
        out << "] of ";
        if (array->getElementType())
            out << *array->getElementType();
    } else if (dynamic_cast<const MDLTypeStruct*>(&type)) {
        out << "struct '" << wrapperTypeSymbol(type.getName()) << "'";
    } else if (const auto* texture = dynamic_cast<const MDLTypeTextureReference*>(&type)) {
        out << "texture" << textureShapeText(texture->getShape());
    } else if (dynamic_cast<const MDLTypeLightProfileReference*>(&type)) {
        out << "light_profile";
    } else if (dynamic_cast<const MDLTypeBSDFMeasurementReference*>(&type)) {
        out << "bsdf_measurement";
    } else if (dynamic_cast<const MDLTypeBSDF*>(&type)) {
        out << "bsdf";
    } else if (dynamic_cast<const MDLTypeHairBSDF*>(&type)) {
        out << "hairbsdf";
    } else if (dynamic_cast<const MDLTypeEDF*>(&type)) {
        out << "edf";
    } else if (dynamic_cast<const MDLTypeVDF*>(&type)) {
        out << "vdf";
    }
}

// The kind-specific interface of an SDK type, written by its own overload.
template <typename Kind>
void writeSdkKindAs(std::ostream& out, const nl::IType* type)
{
    const mi::base::Handle<const Kind> kind(type->get_interface<Kind>());
    if (kind)
        out << kind.get();
}

void writeSdkKind(std::ostream& out, const nl::IType* type)
{
    switch (type->get_kind()) {
    case nl::IType::TK_ALIAS:
        return writeSdkKindAs<nl::IType_alias>(out, type);
    case nl::IType::TK_BOOL:
        return writeSdkKindAs<nl::IType_bool>(out, type);
    case nl::IType::TK_INT:
        return writeSdkKindAs<nl::IType_int>(out, type);
    case nl::IType::TK_ENUM:
        return writeSdkKindAs<nl::IType_enum>(out, type);
    case nl::IType::TK_FLOAT:
        return writeSdkKindAs<nl::IType_float>(out, type);
    case nl::IType::TK_DOUBLE:
        return writeSdkKindAs<nl::IType_double>(out, type);
    case nl::IType::TK_STRING:
        return writeSdkKindAs<nl::IType_string>(out, type);
    case nl::IType::TK_VECTOR:
        return writeSdkKindAs<nl::IType_vector>(out, type);
    case nl::IType::TK_MATRIX:
        return writeSdkKindAs<nl::IType_matrix>(out, type);
    case nl::IType::TK_COLOR:
        return writeSdkKindAs<nl::IType_color>(out, type);
    case nl::IType::TK_ARRAY:
        return writeSdkKindAs<nl::IType_array>(out, type);
    case nl::IType::TK_STRUCT:
        return writeSdkKindAs<nl::IType_struct>(out, type);
    case nl::IType::TK_TEXTURE:
        return writeSdkKindAs<nl::IType_texture>(out, type);
    case nl::IType::TK_LIGHT_PROFILE:
        return writeSdkKindAs<nl::IType_light_profile>(out, type);
    case nl::IType::TK_BSDF_MEASUREMENT:
        return writeSdkKindAs<nl::IType_bsdf_measurement>(out, type);
    case nl::IType::TK_BSDF:
        return writeSdkKindAs<nl::IType_bsdf>(out, type);
    case nl::IType::TK_HAIR_BSDF:
        return writeSdkKindAs<nl::IType_hair_bsdf>(out, type);
    case nl::IType::TK_EDF:
        return writeSdkKindAs<nl::IType_edf>(out, type);
    case nl::IType::TK_VDF:
        return writeSdkKindAs<nl::IType_vdf>(out, type);
    }
}

} // namespace

namespace Zelk::IRay {

std::ostream& operator<<(std::ostream& out, const MDLTypeBase& type)
{
    writeModifierPrefix(out, unsigned(type.getModifier()));
    writeWrapperKind(out, type);
    return out;
}

} // namespace Zelk::IRay

namespace mi::neuraylib {

std::ostream& operator<<(std::ostream& out, const IType* type)
{
    if (!type)
        return out;
    writeModifierPrefix(out, type->get_all_type_modifiers());
    writeSdkKind(out, type);
    return out;
}

std::ostream& operator<<(std::ostream& out, const base::Handle<const IType>& type)
{
    return out << type.get();
}

std::ostream& operator<<(std::ostream& out, const IType_alias* type)
{
    const base::Handle<const IType> aliased(type->get_aliased_type());
    return out << "alias '" << orEmpty(type->get_symbol()) << "' for " << aliased.get();
}

std::ostream& operator<<(std::ostream& out, const IType_array* type)
{
    const base::Handle<const IType> element(type->get_element_type());
    out << "array[";
    if (type->is_immediate_sized())
        out << type->get_size();
    else
        out << orEmpty(type->get_deferred_size());
    return out << "] of " << element.get();
}

std::ostream& operator<<(std::ostream& out, const IType_bool*)
{
    return out << "bool";
}

std::ostream& operator<<(std::ostream& out, const IType_bsdf*)
{
    return out << "bsdf";
}

std::ostream& operator<<(std::ostream& out, const IType_bsdf_measurement*)
{
    return out << "bsdf_measurement";
}

std::ostream& operator<<(std::ostream& out, const IType_color*)
{
    return out << "color";
}

std::ostream& operator<<(std::ostream& out, const IType_double*)
{
    return out << "double";
}

std::ostream& operator<<(std::ostream& out, const IType_edf*)
{
    return out << "edf";
}

std::ostream& operator<<(std::ostream& out, const IType_enum* type)
{
    return out << "enum '" << orEmpty(type->get_symbol()) << "'";
}

std::ostream& operator<<(std::ostream& out, const IType_float*)
{
    return out << "float";
}

std::ostream& operator<<(std::ostream& out, const IType_hair_bsdf*)
{
    return out << "hairbsdf";
}

std::ostream& operator<<(std::ostream& out, const IType_int*)
{
    return out << "int";
}

std::ostream& operator<<(std::ostream& out, const IType_light_profile*)
{
    return out << "light_profile";
}

std::ostream& operator<<(std::ostream& out, const IType_matrix* type)
{
    const base::Handle<const IType_vector> column(type->get_element_type());
    out << "matrix[" << type->get_size() << "][" << (column ? column->get_size() : 0) << "] of ";
    const base::Handle<const IType> element(column ? column->get_element_type() : nullptr);
    return out << element.get();
}

std::ostream& operator<<(std::ostream& out, const IType_string*)
{
    return out << "string";
}

std::ostream& operator<<(std::ostream& out, const IType_struct* type)
{
    return out << "struct '" << orEmpty(type->get_symbol()) << "'";
}

std::ostream& operator<<(std::ostream& out, const IType_texture* type)
{
    return out << "texture" << textureShapeText(type->get_shape());
}

std::ostream& operator<<(std::ostream& out, const IType_vdf*)
{
    return out << "vdf";
}

std::ostream& operator<<(std::ostream& out, const IType_vector* type)
{
    const base::Handle<const IType> element(type->get_element_type());
    return out << "vector[" << type->get_size() << "] of " << element.get();
}

} // namespace mi::neuraylib
