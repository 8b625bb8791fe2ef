#pragma once
// MDL values of our own (scalars, texts, calls, resources, compounds) and the factory of defaults.

#include "mdl/wrapper/types/MDLType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mi::neuraylib {
class IValue;
}

namespace Zelk::IRay {

class FunctionDefinition;
class MaterialInstance;
class MDLReference;
class MDLTypeFactory;

// Makes the default values of types for the rest of the system; holds only the context.
class MDLValueFactory
{
public:
    explicit MDLValueFactory(Context* context = nullptr) : context(context) {}
    // Empty for an empty type; a type that makes no value is also logged.
    std::shared_ptr<Data> createData(const std::shared_ptr<MDLTypeBase>& type) const;
    // The value of a runtime constant; empty for null and for kinds without a value class.
    // Each type of the value is converted once however deep it is nested.
    std::shared_ptr<Data> fromSDKValue(const mi::neuraylib::IValue* value) const;
    Context* getContext() const { return context; }

private:
    std::shared_ptr<Data> fromSDKValue(const mi::neuraylib::IValue* value, const MDLTypeFactory& types) const;

    Context* context;
};

// An MDL value of our own. The text form (toString / fromString) is what packages store,
// so it must read back what it writes.
class Data
{
public:
    explicit Data(std::shared_ptr<MDLTypeBase> type) : type(std::move(type)) {}
    virtual ~Data();

    virtual void reset() = 0;
    virtual std::string toString() const = 0;
    [[nodiscard]] virtual bool fromString(const std::string& text) = 0;
    virtual std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const = 0;
    virtual std::shared_ptr<Data> clone() const = 0;
    // The value as a resource reference, or null: asked of every default a description lists,
    // where a cast that fails walks the whole class tree.
    virtual const MDLReference* asReference() const { return nullptr; }

    const std::shared_ptr<MDLTypeBase>& getType() const { return type; }

protected:
    Data(const Data&) = default;
    Data& operator=(const Data&) = delete;

private:
    std::shared_ptr<MDLTypeBase> type;
};

template <typename Derived, typename TypeClass, typename T>
class MDLScalar : public Data
{
public:
    using ValueType = T;
    MDLScalar(std::shared_ptr<MDLTypeBase> type, T value) : Data(std::move(type)), value(value) {}
    // Of its kind's one plain type, which values share as their clones do (a type is never
    // changed once made): a description reads 100,000 defaults for a struct's constructor.
    static std::shared_ptr<Derived> create(T value)
    {
        static const std::shared_ptr<MDLTypeBase> type = TypeClass::create();
        return std::make_shared<Derived>(type, value);
    }

    void reset() override { value = T(); }
    std::shared_ptr<Data> clone() const override { return std::make_shared<Derived>(getType(), value); }
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override
    {
        return std::make_shared<Derived>(getType()->cloneWithModifier(context, modifier), value);
    }
    T getValue() const { return value; }
    void setValue(T newValue) { value = newValue; }

protected:
    T value;
};

#define VORNIK_SCALAR_DATA(Class, TypeClass, T)                                                            \
    class Class final : public MDLScalar<Class, TypeClass, T>                                              \
    {                                                                                                      \
    public:                                                                                                \
        using MDLScalar::MDLScalar;                                                                        \
        std::string toString() const override;                                                             \
        [[nodiscard]] bool fromString(const std::string& text) override;                                   \
    };

VORNIK_SCALAR_DATA(MDLBoolean, MDLTypeBoolean, bool)
VORNIK_SCALAR_DATA(MDLInteger, MDLTypeInteger, std::int32_t)
VORNIK_SCALAR_DATA(MDLFloat, MDLTypeFloat, float)
VORNIK_SCALAR_DATA(MDLDouble, MDLTypeDouble, double)

#undef VORNIK_SCALAR_DATA

// A value held as text: strings, call names, resource paths.
template <typename Derived>
class TextData : public Data
{
public:
    TextData(std::shared_ptr<MDLTypeBase> type, std::string text) : Data(std::move(type)), text(std::move(text)) {}

    void reset() override { text.clear(); }
    std::string toString() const override { return text; }
    [[nodiscard]] bool fromString(const std::string& newText) override
    {
        text = newText;
        return true;
    }
    std::shared_ptr<Data> clone() const override { return std::make_shared<Derived>(getType(), text); }
    const std::string& getText() const { return text; }
    void setText(const std::string& newText) { text = newText; }

protected:
    std::string text;
};

class MDLString final : public TextData<MDLString>
{
public:
    using TextData::TextData;
    static std::shared_ptr<MDLString> create(const std::string& text);
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
};

// Names a function call of the runtime's database; empty for none.
class MDLCall final : public TextData<MDLCall>
{
public:
    using TextData::TextData;
    static std::shared_ptr<MDLCall> create(const std::string& callName);
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    // The definition of the named function call; empty without name, call or definition.
    std::shared_ptr<FunctionDefinition> getFunctionDefinition(Context* context) const;
    // A wrapper of the named call, which stays in the database with it.
    std::shared_ptr<MaterialInstance> toMaterialInstance(Context* context) const;
};

// A resource path or name; the class tells the resource kind. A copy with another
// modifier is always a plain reference.
class MDLReference : public TextData<MDLReference>
{
public:
    using TextData::TextData;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    const MDLReference* asReference() const override { return this; }
    // The file path a module wrote the resource with, kept when the file is missing or
    // unusable and the reference names nothing; empty when none is known.
    const std::string& getFilePath() const { return filePath; }
    void setFilePath(const std::string& path) { filePath = path; }

private:
    std::string filePath;
};

template <typename Derived, typename Base = MDLReference>
class ReferenceKind : public Base
{
public:
    using Base::Base;
    std::shared_ptr<Data> clone() const override
    {
        auto copy = std::make_shared<Derived>(this->getType(), this->text);
        copy->setFilePath(this->getFilePath());
        return copy;
    }
};

class MDLTextureReference final : public ReferenceKind<MDLTextureReference>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLLightProfileReference final : public ReferenceKind<MDLLightProfileReference>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLBSDFMeasurementReference final : public ReferenceKind<MDLBSDFMeasurementReference>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLDF : public ReferenceKind<MDLDF>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLBSDF final : public ReferenceKind<MDLBSDF, MDLDF>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLEDF final : public ReferenceKind<MDLEDF, MDLDF>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLVDF final : public ReferenceKind<MDLVDF, MDLDF>
{
public:
    using ReferenceKind::ReferenceKind;
};
class MDLHairBSDF final : public ReferenceKind<MDLHairBSDF, MDLDF>
{
public:
    using ReferenceKind::ReferenceKind;
};

class MDLColor final : public Data
{
public:
    MDLColor(std::shared_ptr<MDLTypeBase> type, const std::vector<float>& components);
    static std::shared_ptr<MDLColor> create(float red, float green, float blue);

    void reset() override;
    std::string toString() const override;
    [[nodiscard]] bool fromString(const std::string& text) override;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    const std::vector<float>& getComponents() const { return components; }
    void setComponents(const std::vector<float>& channels) { components = channels; }
    // The first three channels converted; further channels copied.
    std::vector<float> toSRGB() const;
    std::vector<float> toLinear() const;

private:
    std::vector<float> components;
};

float linearToSRGB(float channel);
float sRGBToLinear(float channel);

class MDLEnum final : public Data
{
public:
    explicit MDLEnum(const std::shared_ptr<MDLTypeEnum>& type);
    static std::shared_ptr<MDLEnum> create(const std::shared_ptr<MDLTypeEnum>& type);

    void reset() override;
    std::string toString() const override;
    [[nodiscard]] bool fromString(const std::string& text) override;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;

    // Looked up by the type's name; empty, with a log line, when it names no enum type.
    static std::shared_ptr<MDLEnum> create(Context* context, const std::string& typeName);

    std::int32_t getValue() const { return value; }
    // Each is false, with the value unchanged, for a code, position or name the type does not define.
    [[nodiscard]] bool setValue(std::int32_t code);
    [[nodiscard]] bool setValueByIndex(std::uint32_t index);
    [[nodiscard]] bool setValueByName(const std::string& name);
    // Of the first enumerator with the current code; error tells when the type has none.
    std::string getValueName(bool* error) const;
    std::uint32_t getValueIndex(bool* error) const;
    const std::shared_ptr<MDLTypeEnum>& getEnumType() const { return enumType; }

private:
    std::int32_t value = 0;
    std::shared_ptr<MDLTypeEnum> enumType;
};

class MDLParameterReference final : public Data
{
public:
    MDLParameterReference(std::shared_ptr<MDLTypeBase> type, std::shared_ptr<MDLTypeBase> parameterType, std::uint64_t index);
    static std::shared_ptr<MDLParameterReference> create(std::shared_ptr<MDLTypeBase> parameterType, std::uint64_t index);

    void reset() override { index = 0; }
    std::string toString() const override;
    [[nodiscard]] bool fromString(const std::string& text) override;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    std::uint64_t getIndex() const { return index; }
    const std::shared_ptr<MDLTypeBase>& getParameterType() const { return parameterType; }

private:
    std::shared_ptr<MDLTypeBase> parameterType;
    std::uint64_t index;
};

// Values made of component values: vectors, matrices, arrays and structs.
class MDLCompoundData : public Data
{
public:
    using Data::Data;
    void reset() override;
    std::size_t getCount() const { return components.size(); }
    // Shared with this value: changing it changes this value. Empty past the end.
    std::shared_ptr<Data> getComponent(std::size_t index) const;
    // False when the index is past the end or the value is empty.
    [[nodiscard]] bool setComponent(std::size_t index, std::shared_ptr<Data> value);

protected:
    // Deep copies of the other value's components over this value's.
    void copyComponentsFrom(const MDLCompoundData& other);

    std::vector<std::shared_ptr<Data>> components;
};

// Vectors and matrices: ";"-separated scalar components, a matrix column after column.
class MDLScalarList : public MDLCompoundData
{
public:
    using MDLCompoundData::MDLCompoundData;
    std::string toString() const override;
    [[nodiscard]] bool fromString(const std::string& text) override;

    // The components as numbers of T (bool, int32, float or double); none when there are
    // none or one is of another kind. setValues takes one value per component.
    template <typename T>
    std::optional<std::vector<T>> getValues() const;
    template <typename T>
    [[nodiscard]] bool setValues(const std::vector<T>& values);
};

class MDLVector final : public MDLScalarList
{
public:
    explicit MDLVector(const std::shared_ptr<MDLTypeVector>& type);
    static std::shared_ptr<MDLVector> create(const std::shared_ptr<MDLTypeVector>& type);
    // Zero vectors of n scalars, over new types without modifier.
    static std::shared_ptr<MDLVector> createBool(std::uint64_t count);
    static std::shared_ptr<MDLVector> createInt(std::uint64_t count);
    static std::shared_ptr<MDLVector> createFloat(std::uint64_t count);
    static std::shared_ptr<MDLVector> createDouble(std::uint64_t count);
    static std::shared_ptr<MDLVector> createFloat3(float x, float y, float z);
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    const std::shared_ptr<MDLTypeVector>& getVectorType() const { return vectorType; }

private:
    std::shared_ptr<MDLTypeVector> vectorType;
};

class MDLMatrix final : public MDLScalarList
{
public:
    explicit MDLMatrix(const std::shared_ptr<MDLTypeMatrix>& type);
    static std::shared_ptr<MDLMatrix> create(const std::shared_ptr<MDLTypeMatrix>& type);
    // Zero matrices; empty unless columns and rows lie in 2 to 4.
    static std::shared_ptr<MDLMatrix> createFloat(std::uint64_t columns, std::uint64_t rows);
    static std::shared_ptr<MDLMatrix> createDouble(std::uint64_t columns, std::uint64_t rows);
    std::uint64_t getRows() const { return matrixType ? matrixType->getRows() : 0; }
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    const std::shared_ptr<MDLTypeMatrix>& getMatrixType() const { return matrixType; }

private:
    std::shared_ptr<MDLTypeMatrix> matrixType;
};

// Arrays and structs: one "[...]" group per element or member.
class MDLBracketList : public MDLCompoundData
{
public:
    using MDLCompoundData::MDLCompoundData;
    std::string toString() const override;
};

class MDLArray final : public MDLBracketList
{
public:
    MDLArray(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeArray>& type);
    // Empty when the type is not an array type.
    static std::shared_ptr<MDLArray> create(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& type);

    [[nodiscard]] bool fromString(const std::string& text) override;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    // Only a deferred-size array changes its count.
    [[nodiscard]] bool resize(std::uint64_t count);
    const std::shared_ptr<MDLTypeArray>& getArrayType() const { return arrayType; }

private:
    std::shared_ptr<MDLArray> copyWithType(const std::shared_ptr<MDLTypeBase>& type) const;

    MDLValueFactory factory;
    std::shared_ptr<MDLTypeArray> arrayType;
};

class MDLStruct final : public MDLBracketList
{
public:
    MDLStruct(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeStruct>& type);
    // A value of the given fields, one per field of the type, taken as they are.
    MDLStruct(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeStruct>& type,
              std::vector<std::shared_ptr<Data>> fields);
    // Empty when the type is not a struct type.
    static std::shared_ptr<MDLStruct> create(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& type);

    [[nodiscard]] bool fromString(const std::string& text) override;
    std::shared_ptr<Data> cloneWithModifier(Context* context, int modifier) const override;
    std::shared_ptr<Data> clone() const override;
    std::shared_ptr<Data> getMember(const std::string& name) const;
    const std::shared_ptr<MDLTypeStruct>& getStructType() const { return structType; }

private:
    std::shared_ptr<MDLStruct> copyWithType(const std::shared_ptr<MDLTypeBase>& type) const;

    MDLValueFactory factory;
    std::shared_ptr<MDLTypeStruct> structType;
};

// The texts inside consecutive "[...]" groups (no groups for an empty text); nullopt when
// anything else stands between them or a bracket is left open.
std::optional<std::vector<std::string>> splitBracketGroups(const std::string& text);

} // namespace Zelk::IRay
