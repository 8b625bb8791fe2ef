#pragma once
// MDL types of our own, independent of the runtime: immutable once built and shared.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class MDLValueFactory;

// An MDL type of our own, independent of the runtime: immutable once built and shared.
// The name is in database form ("mdl::float3"); the modifier holds the runtime's bits
// (2 uniform, 4 varying).
class MDLTypeBase
{
public:
    enum Modifier : int { NoModifier = 0, Uniform = 2, Varying = 4 };

    MDLTypeBase(const std::string& name, int modifier);
    virtual ~MDLTypeBase();
    MDLTypeBase(const MDLTypeBase&) = delete;
    MDLTypeBase& operator=(const MDLTypeBase&) = delete;

    // A new type of the same kind and parts with another modifier.
    virtual std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const = 0;
    // The default value; self is the caller's pointer to this very type.
    virtual std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const = 0;

    const std::string& getName() const { return name; }
    int getModifier() const { return modifier; }

private:
    std::string name;
    int modifier;
};

class MDLType : public MDLTypeBase
{
public:
    using MDLTypeBase::MDLTypeBase;
};

class MDLTypeAtomic : public MDLType
{
public:
    using MDLType::MDLType;
};

class MDLTypeCompound : public MDLType
{
public:
    using MDLType::MDLType;
    virtual std::uint64_t getSize() const = 0;
    virtual std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t index) const = 0;
};

class MDLTypeReference : public MDLType
{
public:
    using MDLType::MDLType;
};

class MDLTypeResource : public MDLTypeReference
{
public:
    using MDLTypeReference::MDLTypeReference;
};

class MDLTypeDF : public MDLTypeReference
{
public:
    using MDLTypeReference::MDLTypeReference;
};

// Tested against by other code; runtime aliases become the aliased type with the alias's
// modifier, so nothing makes one.
class MDLTypeAlias : public MDLType
{
public:
    using MDLType::MDLType;
};

// A type whose name is fixed; Derived supplies createData.
template <typename Derived, typename Base>
class FixedNameType : public Base
{
public:
    static std::shared_ptr<Derived> create(int modifier = 0) { return std::make_shared<Derived>(modifier); }
    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context*, int modifier) const override { return create(modifier); }

protected:
    FixedNameType(const char* simpleName, int modifier) : Base(simpleName, modifier) {}
};

#define VORNIK_FIXED_TYPE(Class, Base, simpleName)                                                        \
    class Class final : public FixedNameType<Class, Base>                                                  \
    {                                                                                                      \
    public:                                                                                                \
        explicit Class(int modifier = 0) : FixedNameType(simpleName, modifier) {}                          \
        std::shared_ptr<Data> createData(const MDLValueFactory& factory,                                   \
                                         const std::shared_ptr<MDLTypeBase>& self) const override;         \
    };

VORNIK_FIXED_TYPE(MDLTypeBoolean, MDLTypeAtomic, "bool")
VORNIK_FIXED_TYPE(MDLTypeInteger, MDLTypeAtomic, "int")
VORNIK_FIXED_TYPE(MDLTypeFloat, MDLTypeAtomic, "float")
VORNIK_FIXED_TYPE(MDLTypeDouble, MDLTypeAtomic, "double")
VORNIK_FIXED_TYPE(MDLTypeString, MDLTypeAtomic, "string")
VORNIK_FIXED_TYPE(MDLTypeLightProfileReference, MDLTypeResource, "light_profile")
VORNIK_FIXED_TYPE(MDLTypeBSDFMeasurementReference, MDLTypeResource, "bsdf_measurement")
VORNIK_FIXED_TYPE(MDLTypeBSDF, MDLTypeDF, "bsdf")
VORNIK_FIXED_TYPE(MDLTypeEDF, MDLTypeDF, "edf")
VORNIK_FIXED_TYPE(MDLTypeVDF, MDLTypeDF, "vdf")
VORNIK_FIXED_TYPE(MDLTypeHairBSDF, MDLTypeDF, "hair_bsdf")
VORNIK_FIXED_TYPE(MDLTypeCall, MDLType, "call")
VORNIK_FIXED_TYPE(MDLTypeParameterReference, MDLType, "paramref")

#undef VORNIK_FIXED_TYPE

class MDLTypeVector final : public MDLTypeCompound
{
public:
    MDLTypeVector(std::shared_ptr<MDLTypeBase> element, std::uint64_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeVector> create(std::shared_ptr<MDLTypeBase> element, std::uint64_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeVector> createBool(std::uint64_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeVector> createInt(std::uint64_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeVector> createFloat(std::uint64_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeVector> createDouble(std::uint64_t size, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::uint64_t getSize() const override { return size; }
    std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t) const override { return element; }

private:
    std::shared_ptr<MDLTypeBase> element;
    std::uint64_t size;
};

// Columns of rows; the element is always the scalar, also when built from a column vector.
class MDLTypeMatrix final : public MDLTypeCompound
{
public:
    MDLTypeMatrix(const std::shared_ptr<MDLTypeBase>& element, std::uint64_t columns, std::uint64_t rows, int modifier = 0);
    static std::shared_ptr<MDLTypeMatrix> create(const std::shared_ptr<MDLTypeBase>& element, std::uint64_t columns,
                                                 std::uint64_t rows, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::uint64_t getSize() const override { return columns; }
    std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t) const override { return element; }
    std::uint64_t getColumns() const { return columns; }
    std::uint64_t getRows() const { return rows; }

private:
    std::shared_ptr<MDLTypeBase> element;
    std::uint64_t columns;
    std::uint64_t rows;
};

class MDLTypeColor final : public MDLTypeCompound
{
public:
    explicit MDLTypeColor(int modifier = 0);
    static std::shared_ptr<MDLTypeColor> create(int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::uint64_t getSize() const override { return std::uint64_t(size); }
    std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t) const override { return element; }

private:
    std::shared_ptr<MDLTypeBase> element;
    std::int32_t size = 3;
};

class MDLTypeTextureReference final : public MDLTypeResource
{
public:
    enum Shape : std::int32_t { Shape2D = 0, Shape3D = 1, ShapeCube = 2, ShapePtex = 3 };

    explicit MDLTypeTextureReference(std::int32_t shape, int modifier = 0);
    static std::shared_ptr<MDLTypeTextureReference> create(std::int32_t shape, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::int32_t getShape() const { return shape; }

private:
    std::int32_t shape;
};

class MDLTypeEnum final : public MDLType
{
public:
    struct Enumerator
    {
        std::string name;
        std::string displayName;
        std::int32_t value = 0;
        std::int32_t index = 0;
    };
    enum PredefinedId : std::int32_t { UserDefined = 0, TexGammaMode = 1, IntensityMode = 2, OtherPredefined = 3 };

    MDLTypeEnum(const std::string& name, std::vector<Enumerator> enumerators, std::int32_t predefinedId, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;

    const std::vector<Enumerator>& getEnumerators() const { return enumerators; }
    std::int32_t getPredefinedId() const { return predefinedId; }
    [[nodiscard]] const Enumerator* findValue(std::int32_t value) const;
    [[nodiscard]] const Enumerator* findValueByName(const std::string& name) const;
    const Enumerator* getValueAt(std::uint32_t index) const;

private:
    std::vector<Enumerator> enumerators;
    std::int32_t predefinedId;
};

class MDLTypeArray final : public MDLTypeCompound
{
public:
    // Deferred size (-1), named by the symbol (may be empty).
    MDLTypeArray(std::shared_ptr<MDLTypeBase> elementType, const std::string& sizeSymbol, int modifier = 0);
    MDLTypeArray(std::shared_ptr<MDLTypeBase> elementType, std::int32_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeArray> create(std::shared_ptr<MDLTypeBase> elementType, std::int32_t size, int modifier = 0);
    static std::shared_ptr<MDLTypeArray> createDeferredSize(std::shared_ptr<MDLTypeBase> elementType, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::uint64_t getSize() const override { return size < 0 ? 0 : std::uint64_t(size); }
    std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t) const override { return elementType; }

    std::int32_t getArraySize() const { return size; }
    bool isDeferredSize() const { return size < 0; }
    const std::string& getSizeSymbol() const { return sizeSymbol; }
    const std::shared_ptr<MDLTypeBase>& getElementType() const { return elementType; }

private:
    std::shared_ptr<MDLTypeBase> elementType;
    std::int32_t size;
    std::string sizeSymbol;
};

class MDLTypeStruct final : public MDLTypeCompound
{
public:
    struct Field
    {
        std::shared_ptr<MDLTypeBase> type;
        std::string name;
    };
    enum PredefinedId : std::int32_t {
        UserDefined = 0,
        MaterialEmission = 1,
        MaterialSurface = 2,
        MaterialVolume = 3,
        MaterialGeometry = 4,
        Material = 5,
        OtherPredefined = 6
    };

    MDLTypeStruct(const std::string& name, std::vector<Field> fields, std::int32_t predefinedId, int modifier = 0);

    std::shared_ptr<MDLTypeBase> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> createData(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& self) const override;
    std::uint64_t getSize() const override { return fields.size(); }
    // The index must be below getSize().
    std::shared_ptr<MDLTypeBase> getMemberType(std::int32_t index) const override { return fields.at(std::size_t(index)).type; }

    const std::vector<Field>& getFields() const { return fields; }
    std::int32_t getPredefinedId() const { return predefinedId; }
    std::int32_t getFieldIndex(const std::string& name) const;

private:
    std::vector<Field> fields;
    std::int32_t predefinedId;
};

} // namespace Zelk::IRay
