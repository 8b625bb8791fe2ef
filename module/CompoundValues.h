#pragma once
// Enum, struct and matrix values of the module system.

#include "module/CompoundDesc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Module {

// An enum value: its description and the position of the current entry (-1: none).
class Enum {
public:
    Enum() = default;
    explicit Enum(std::shared_ptr<EnumDesc> desc_) : desc(std::move(desc_)) {}
    Enum(std::shared_ptr<EnumDesc> desc_, const Value& value);
    Enum(std::shared_ptr<EnumDesc> desc_, int value);

    std::optional<std::int64_t> getIndex() const;
    const EnumDesc::Entry* getEntry(std::int64_t i) const;
    std::optional<std::string> getName() const;
    Value getValue() const;
    std::optional<int> getIntValue() const;
    std::optional<std::int64_t> findIndex(const Value& value) const;
    bool setValue(const Value& value);
    bool setIntValue(int value);

    bool operator==(const Enum& other) const;

    std::shared_ptr<EnumDesc> desc;
    std::int64_t index = 0;
};

// A struct value. Copies share the member objects, and so the member values.
class Struct {
public:
    struct Member {
        std::shared_ptr<StructDesc::Member> desc;
        std::shared_ptr<Value> value;
    };

    Struct() = default;
    explicit Struct(std::shared_ptr<StructDesc> desc_);

    void appendMember(const std::shared_ptr<StructDesc::Member>& memberDesc);
    bool addMember(const std::shared_ptr<StructDesc::Member>& memberDesc);
    std::shared_ptr<Member> findMember(const std::string& name) const;
    std::shared_ptr<Member> getMember(const std::string& name) const { return findMember(name); }
    // Walks a dotted path of struct members and sets the last one when the types agree.
    bool setMemberValue(const std::string& path, const Value& value);

    bool operator==(const Struct& other) const;

    std::shared_ptr<StructDesc> desc;
    std::vector<std::shared_ptr<Member>> members;
};

// A generic matrix value; element (i, j) sits at j + i * size1. Copies clone the elements.
class Matrix {
public:
    Matrix() = default;
    explicit Matrix(std::shared_ptr<MatrixDesc> desc_);

    std::uint64_t elementCount() const;
    // Replaces element (i, j) by a clone of the payload; false outside the matrix.
    bool setValue(std::uint64_t i, std::uint64_t j, const Value::Data* payload);

    bool operator==(const Matrix& other) const;

    std::shared_ptr<MatrixDesc> desc;
    std::vector<Value> values;
};

#define VORNIK_MODULE_EXTERN_COMPOUND(T)                                                       \
    extern template class Value::DataT<T>;                                                     \
    extern template class Value::DataT<std::vector<T>>;
VORNIK_MODULE_COMPOUND_TYPES(VORNIK_MODULE_EXTERN_COMPOUND)

} // namespace Zelk::Module
