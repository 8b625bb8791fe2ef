#include "mdl/wrapper/types/MDLType.h"

#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Zelk::IRay {

MDLTypeBase::MDLTypeBase(const std::string& typeName, int typeModifier) : name(toDBName(typeName)), modifier(typeModifier) {}

MDLTypeBase::~MDLTypeBase() = default;

// ---------------------------------------------------------------- fixed-name types

std::shared_ptr<Data> MDLTypeBoolean::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return MDLBoolean::create(false);
}

std::shared_ptr<Data> MDLTypeInteger::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return MDLInteger::create(0);
}

std::shared_ptr<Data> MDLTypeFloat::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return MDLFloat::create(0.0f);
}

std::shared_ptr<Data> MDLTypeDouble::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return MDLDouble::create(0.0);
}

std::shared_ptr<Data> MDLTypeString::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return MDLString::create(std::string());
}

std::shared_ptr<Data> MDLTypeLightProfileReference::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return std::make_shared<MDLLightProfileReference>(MDLTypeLightProfileReference::create(), std::string());
}

std::shared_ptr<Data> MDLTypeBSDFMeasurementReference::createData(const MDLValueFactory&,
                                                                  const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLBSDFMeasurementReference>(self, std::string());
}

std::shared_ptr<Data> MDLTypeBSDF::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLBSDF>(self, std::string());
}

std::shared_ptr<Data> MDLTypeEDF::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLEDF>(self, std::string());
}

std::shared_ptr<Data> MDLTypeVDF::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLVDF>(self, std::string());
}

std::shared_ptr<Data> MDLTypeHairBSDF::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLHairBSDF>(self, std::string());
}

std::shared_ptr<Data> MDLTypeCall::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLCall>(self, std::string());
}

std::shared_ptr<Data> MDLTypeParameterReference::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLParameterReference>(self, nullptr, 0);
}

// ---------------------------------------------------------------- vector

MDLTypeVector::MDLTypeVector(std::shared_ptr<MDLTypeBase> elementType, std::uint64_t count, int modifier)
    : MDLTypeCompound((elementType ? elementType->getName() : std::string()) + std::to_string(count), modifier),
      element(std::move(elementType)), size(count)
{
}

std::shared_ptr<MDLTypeVector> MDLTypeVector::create(std::shared_ptr<MDLTypeBase> elementType, std::uint64_t count, int modifier)
{
    return std::make_shared<MDLTypeVector>(std::move(elementType), count, modifier);
}

std::shared_ptr<MDLTypeVector> MDLTypeVector::createBool(std::uint64_t count, int modifier)
{
    return create(MDLTypeBoolean::create(), count, modifier);
}

std::shared_ptr<MDLTypeVector> MDLTypeVector::createInt(std::uint64_t count, int modifier)
{
    return create(MDLTypeInteger::create(), count, modifier);
}

std::shared_ptr<MDLTypeVector> MDLTypeVector::createFloat(std::uint64_t count, int modifier)
{
    return create(MDLTypeFloat::create(), count, modifier);
}

std::shared_ptr<MDLTypeVector> MDLTypeVector::createDouble(std::uint64_t count, int modifier)
{
    return create(MDLTypeDouble::create(), count, modifier);
}

std::shared_ptr<MDLTypeBase> MDLTypeVector::cloneWithModifier(Context*, int modifier) const
{
    return create(element, size, modifier);
}

std::shared_ptr<Data> MDLTypeVector::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return MDLVector::create(std::dynamic_pointer_cast<MDLTypeVector>(self));
}

// ---------------------------------------------------------------- matrix

namespace {

std::shared_ptr<MDLTypeBase> scalarOf(const std::shared_ptr<MDLTypeBase>& element)
{
    if (const auto vector = std::dynamic_pointer_cast<MDLTypeVector>(element))
        return vector->getMemberType(0);
    return element;
}

std::string matrixName(const std::shared_ptr<MDLTypeBase>& scalar, std::uint64_t columns, std::uint64_t rows)
{
    const std::string simple = scalar ? getSimpleName(scalar->getName()) : std::string();
    return simple + std::to_string(columns) + "x" + std::to_string(rows);
}

} // namespace

MDLTypeMatrix::MDLTypeMatrix(const std::shared_ptr<MDLTypeBase>& elementType, std::uint64_t columnCount, std::uint64_t rowCount,
                             int modifier)
    : MDLTypeCompound(matrixName(scalarOf(elementType), columnCount, rowCount), modifier), element(scalarOf(elementType)),
      columns(columnCount), rows(rowCount)
{
}

std::shared_ptr<MDLTypeMatrix> MDLTypeMatrix::create(const std::shared_ptr<MDLTypeBase>& elementType, std::uint64_t columnCount,
                                                     std::uint64_t rowCount, int modifier)
{
    return std::make_shared<MDLTypeMatrix>(elementType, columnCount, rowCount, modifier);
}

std::shared_ptr<MDLTypeBase> MDLTypeMatrix::cloneWithModifier(Context*, int modifier) const
{
    return create(element, columns, rows, modifier);
}

std::shared_ptr<Data> MDLTypeMatrix::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return MDLMatrix::create(std::dynamic_pointer_cast<MDLTypeMatrix>(self));
}

// ---------------------------------------------------------------- colour

MDLTypeColor::MDLTypeColor(int modifier) : MDLTypeCompound("color", modifier), element(MDLTypeFloat::create()) {}

std::shared_ptr<MDLTypeColor> MDLTypeColor::create(int modifier)
{
    return std::make_shared<MDLTypeColor>(modifier);
}

std::shared_ptr<MDLTypeBase> MDLTypeColor::cloneWithModifier(Context*, int modifier) const
{
    return create(modifier);
}

std::shared_ptr<Data> MDLTypeColor::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>&) const
{
    return std::make_shared<MDLColor>(create(), std::vector<float>(getSize(), 0.0f));
}

// ---------------------------------------------------------------- texture

namespace {

const char* textureName(std::int32_t shape)
{
    switch (shape) {
    case MDLTypeTextureReference::Shape2D:
        return "texture_2d";
    case MDLTypeTextureReference::Shape3D:
        return "texture_3d";
    case MDLTypeTextureReference::ShapeCube:
        return "texture_cube";
    case MDLTypeTextureReference::ShapePtex:
        return "texture_ptex";
    default:
        return "texture";
    }
}

} // namespace

MDLTypeTextureReference::MDLTypeTextureReference(std::int32_t textureShape, int modifier)
    : MDLTypeResource(textureName(textureShape), modifier), shape(textureShape)
{
}

std::shared_ptr<MDLTypeTextureReference> MDLTypeTextureReference::create(std::int32_t textureShape, int modifier)
{
    return std::make_shared<MDLTypeTextureReference>(textureShape, modifier);
}

std::shared_ptr<MDLTypeBase> MDLTypeTextureReference::cloneWithModifier(Context*, int modifier) const
{
    return create(shape, modifier);
}

std::shared_ptr<Data> MDLTypeTextureReference::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return std::make_shared<MDLTextureReference>(self, std::string());
}

// ---------------------------------------------------------------- enum

MDLTypeEnum::MDLTypeEnum(const std::string& name, std::vector<Enumerator> values, std::int32_t predefined, int modifier)
    : MDLType(name, modifier), enumerators(std::move(values)), predefinedId(predefined)
{
}

std::shared_ptr<MDLTypeBase> MDLTypeEnum::cloneWithModifier(Context*, int modifier) const
{
    return std::make_shared<MDLTypeEnum>(getName(), enumerators, predefinedId, modifier);
}

std::shared_ptr<Data> MDLTypeEnum::createData(const MDLValueFactory&, const std::shared_ptr<MDLTypeBase>& self) const
{
    return MDLEnum::create(std::dynamic_pointer_cast<MDLTypeEnum>(self));
}

const MDLTypeEnum::Enumerator* MDLTypeEnum::findValue(std::int32_t value) const
{
    for (const Enumerator& enumerator : enumerators)
        if (enumerator.value == value)
            return &enumerator;
    return nullptr;
}

const MDLTypeEnum::Enumerator* MDLTypeEnum::findValueByName(const std::string& name) const
{
    for (const Enumerator& enumerator : enumerators)
        if (enumerator.name == name)
            return &enumerator;
    return nullptr;
}

const MDLTypeEnum::Enumerator* MDLTypeEnum::getValueAt(std::uint32_t index) const
{
    return index < enumerators.size() ? &enumerators[index] : nullptr;
}

// ---------------------------------------------------------------- array

namespace {

std::string arrayName(const std::shared_ptr<MDLTypeBase>& element, const std::string& sizeText)
{
    return (element ? element->getName() : std::string()) + "[" + sizeText + "]";
}

} // namespace

MDLTypeArray::MDLTypeArray(std::shared_ptr<MDLTypeBase> element, const std::string& symbol, int modifier)
    : MDLTypeCompound(arrayName(element, symbol), modifier), elementType(std::move(element)), size(-1), sizeSymbol(symbol)
{
}

MDLTypeArray::MDLTypeArray(std::shared_ptr<MDLTypeBase> element, std::int32_t count, int modifier)
    : MDLTypeCompound(arrayName(element, std::to_string(count)), modifier), elementType(std::move(element)), size(count)
{
}

std::shared_ptr<MDLTypeArray> MDLTypeArray::create(std::shared_ptr<MDLTypeBase> element, std::int32_t count, int modifier)
{
    return std::make_shared<MDLTypeArray>(std::move(element), count, modifier);
}

std::shared_ptr<MDLTypeArray> MDLTypeArray::createDeferredSize(std::shared_ptr<MDLTypeBase> element, int modifier)
{
    return std::make_shared<MDLTypeArray>(std::move(element), std::string(), modifier);
}

std::shared_ptr<MDLTypeBase> MDLTypeArray::cloneWithModifier(Context*, int modifier) const
{
    if (size < 0)
        return std::make_shared<MDLTypeArray>(elementType, sizeSymbol, modifier);
    return create(elementType, size, modifier);
}

std::shared_ptr<Data> MDLTypeArray::createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const
{
    return MDLArray::create(factory, self);
}

// ---------------------------------------------------------------- struct

MDLTypeStruct::MDLTypeStruct(const std::string& name, std::vector<Field> members, std::int32_t predefined, int modifier)
    : MDLTypeCompound(name, modifier), fields(std::move(members)), predefinedId(predefined)
{
}

std::shared_ptr<MDLTypeBase> MDLTypeStruct::cloneWithModifier(Context*, int modifier) const
{
    return std::make_shared<MDLTypeStruct>(getName(), fields, predefinedId, modifier);
}

std::shared_ptr<Data> MDLTypeStruct::createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const
{
    return MDLStruct::create(factory, self);
}

std::int32_t MDLTypeStruct::getFieldIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return std::int32_t(i);
    return -1;
}

} // namespace Zelk::IRay
