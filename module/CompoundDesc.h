#pragma once
// Shared, read-only descriptions of enum and struct types.

#include "module/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::Module {

// Shared, read-only descriptions of enum and struct types. Type equality and the type
// text read only the name.
class CompoundDesc {
public:
    explicit CompoundDesc(std::string name_) : name(std::move(name_)) {}
    virtual ~CompoundDesc();
    std::string name;
};

class EnumDesc : public CompoundDesc {
public:
    struct Entry {
        std::string name;
        Value value;
        std::string label;
        std::string extraText;
    };

    explicit EnumDesc(std::string name_) : CompoundDesc(std::move(name_)) {}

    void addEntry(Entry&& entry);
    void addEntry(std::string entryName, int value);
    void addEntry(std::string entryName, Value value);

    bool hasEntry(const std::string& entryName) const;
    bool hasValue(const Value& value) const;
    bool hasValue(int value) const;
    // Position of the first entry whose value matches (both empty, or equal payloads).
    std::optional<std::size_t> findEntry(const Value& value) const;
    std::optional<int> getFirstIntValue() const;
    std::optional<std::string> getEntryName(int value) const;
    std::optional<int> getIntValue(const std::string& entryName) const;
    // The type of the first entry's value; the empty type without one.
    Type getEntryType() const;

    std::vector<Entry> entries;
};

class StructDesc : public CompoundDesc {
public:
    struct Member {
        Member(std::string name_, Type type_, std::shared_ptr<Value> defaultValue_)
            : name(std::move(name_)), type(std::move(type_)), defaultValue(std::move(defaultValue_)) {}
        std::string name;
        Type type;
        std::shared_ptr<Value> defaultValue;
        std::string label;
        std::string extraText;
    };

    explicit StructDesc(std::string name_) : CompoundDesc(std::move(name_)) {}
    void reserveMembers(std::size_t count) { members.reserve(count); }
    void addMember(std::shared_ptr<Member> member) { members.push_back(std::move(member)); }

    std::vector<std::shared_ptr<Member>> members;
};

// Element type and the two sizes of a generic matrix; never changed once made.
struct MatrixDesc {
    MatrixDesc(Type elementType_, std::uint64_t size0_, std::uint64_t size1_)
        : elementType(std::move(elementType_)), size0(size0_), size1(size1_) {}
    Type elementType;
    std::uint64_t size0 = 0;
    std::uint64_t size1 = 0;
};

} // namespace Zelk::Module
