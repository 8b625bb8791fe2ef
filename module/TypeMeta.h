/*
 * Describes what a kind number alone cannot say: the element and length of a list, the description
 * behind an enum, struct, matrix or plug-in, or the value class of a custom kind. A Type holds one
 * of these through its meta pointer and reads names, argument text and dimensions through the
 * virtual methods. Enum and struct metas share one compound base, while custom metas also build
 * the payloads for their values. Descriptions are held by shared pointer, so copies of a type
 * refer to the same one.
 */
#pragma once
// The extra descriptions of list, enum, struct, matrix, plug-in and custom types.

#include "module/CompoundDesc.h"
#include "module/Type.h"
#include "module/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::Module {

// Extra description of the kinds list, enum, struct, matrix, Plugin and custom. Metas are
// immutable and shared by every type that carries them.
class Type::Meta {
public:
    virtual ~Meta();
    virtual bool equals(const Meta& other) const = 0;
    virtual std::string getName() const = 0;          // written between braces
    virtual std::string getArgumentText() const = 0;  // written between angle brackets
    // The metas here report 0 for a type without dimensions, 1 for a list and 2 for a matrix;
    // valid indices for getDimensionSize run from 0 to the count minus one.
    virtual std::uint64_t getDimensionCount() const = 0;
    virtual std::uint64_t getDimensionSize(std::uint64_t index) const = 0;
    // The operations of custom kinds; the other metas keep these defaults.
    virtual std::unique_ptr<Value::Data> createData(const Type& type) const;
    virtual std::unique_ptr<Value::Data> createListData(const Type& listType) const;
    // The pointer carries no type, so an override must know the value class behind it and callers
    // must pair the value with its own meta.
    virtual std::string valueToString(const void* value) const;
    virtual bool valueFromString(void* value, const std::string& text) const;
};

// Holds the description as its compound base, which lets enums and structs share equality and
// naming; the derived classes only narrow the pointer again.
class Type::TypeMetaCompound : public Type::Meta {
public:
    explicit TypeMetaCompound(std::shared_ptr<CompoundDesc> desc_) : desc(std::move(desc_)) {}
    bool equals(const Meta& other) const override;
    std::string getName() const override;
    std::string getArgumentText() const override { return {}; }
    std::uint64_t getDimensionCount() const override { return 0; }
    std::uint64_t getDimensionSize(std::uint64_t) const override { return 0; }
    std::shared_ptr<CompoundDesc> getDesc() const { return desc; }

protected:
    std::shared_ptr<CompoundDesc> desc;
};

class Type::TypeMetaEnum final : public Type::TypeMetaCompound {
public:
    explicit TypeMetaEnum(std::shared_ptr<EnumDesc> d) : TypeMetaCompound(std::move(d)) {}
    // The constructor accepts nothing but an EnumDesc, so the cast gives null only when the stored
    // pointer is null.
    std::shared_ptr<EnumDesc> getEnumDesc() const { return std::dynamic_pointer_cast<EnumDesc>(desc); }
};

class Type::TypeMetaStruct final : public Type::TypeMetaCompound {
public:
    explicit TypeMetaStruct(std::shared_ptr<StructDesc> d) : TypeMetaCompound(std::move(d)) {}
    std::shared_ptr<StructDesc> getStructDesc() const { return std::dynamic_pointer_cast<StructDesc>(desc); }
};

class Type::TypeMetaList final : public Type::Meta {
public:
    TypeMetaList(Type elementType_, std::uint64_t size_) : elementType(std::move(elementType_)), size(size_) {}
    bool equals(const Meta& other) const override;
    std::string getName() const override { return {}; }
    // The length is not part of this text. A list of 4 floats gives just the float's text here,
    // and the 4 comes from getDimensionSize(0); index 1 gives 0.
    std::string getArgumentText() const override { return elementType.toString(); }
    std::uint64_t getDimensionCount() const override { return 1; }
    std::uint64_t getDimensionSize(std::uint64_t index) const override { return index == 0 ? size : 0; }
    const Type& getElementType() const { return elementType; }
    std::uint64_t getSize() const { return size; }

private:
    // A full Type with its own meta, so lists of lists nest.
    Type elementType;
    std::uint64_t size;
};

class Type::TypeMetaMatrix final : public Type::Meta {
public:
    explicit TypeMetaMatrix(std::shared_ptr<MatrixDesc> desc_) : desc(std::move(desc_)) {}
    bool equals(const Meta& other) const override;
    std::string getName() const override { return {}; }
    std::string getArgumentText() const override;
    std::uint64_t getDimensionCount() const override { return 2; }
    std::uint64_t getDimensionSize(std::uint64_t index) const override;
    std::shared_ptr<MatrixDesc> getMatrixDesc() const { return desc; }

private:
    std::shared_ptr<MatrixDesc> desc;
};

class Type::TypeMetaPlugin final : public Type::Meta {
public:
    explicit TypeMetaPlugin(std::shared_ptr<PluginDesc> desc_) : desc(std::move(desc_)) {}
    bool equals(const Meta& other) const override;
    std::string getName() const override;
    std::string getArgumentText() const override { return {}; }
    std::uint64_t getDimensionCount() const override { return 0; }
    std::uint64_t getDimensionSize(std::uint64_t) const override { return 0; }
    std::shared_ptr<PluginDesc> getPluginDesc() const { return desc; }

private:
    std::shared_ptr<PluginDesc> desc;
};

// The meta of a custom kind whose values are a plain value type T (asset paths, for one):
// all metas of one class are equal, data defaults to T{}, no text form of its own.
template<class T>
class Type::TypeMetaCustom final : public Type::Meta {
public:
    explicit TypeMetaCustom(std::string name_) : name(std::move(name_)) {}
    // The name plays no part: two metas for the same T are equal even when their names differ, and
    // metas for different T are not.
    bool equals(const Meta& other) const override { return dynamic_cast<const TypeMetaCustom*>(&other) != nullptr; }
    std::string getName() const override { return name; }
    std::string getArgumentText() const override { return {}; }
    std::uint64_t getDimensionCount() const override { return 0; }
    std::uint64_t getDimensionSize(std::uint64_t) const override { return 0; }
    std::unique_ptr<Value::Data> createData(const Type& type) const override
    {
        // The payload keeps the caller's type, including modifier and meta, because T has no fixed
        // kind to derive them from.
        return std::make_unique<Value::DataT<T>>(type, T{});
    }
    std::unique_ptr<Value::Data> createListData(const Type& listType) const override
    {
        // Takes the list's type, not the element's, since the length is read from it. A length of
        // 3 gives three value-initialised elements, and 0 gives an empty vector.
        return std::make_unique<Value::DataT<std::vector<T>>>(listType, std::vector<T>(listType.getListSize()));
    }

private:
    std::string name;
};

} // namespace Zelk::Module
