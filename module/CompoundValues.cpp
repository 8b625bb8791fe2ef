/*
 * Implements the enum, struct and matrix values of the module system and the lookups in their
 * descriptions. An Enum holds a shared description and an index into its entries, with -1 for no
 * entry, and its accessors reach the entry through the bounds check in getEntry. A Struct builds
 * its members from its description and accepts new values only of the declared type. A Matrix
 * keeps its elements in one flat array sized by its description. Lookups and setters report a miss
 * by an empty optional, null or false, while an oversized matrix throws.
 */
#include "module/CompoundValues.h"

#include "core/text/StringSplit.h"

#include <stdexcept>

namespace Zelk::Module {

namespace {

// Entry matching: both payloads empty, or both present and equal.
bool payloadsMatch(const Value& entryValue, const Value& value) { return entryValue == value; }

Value plainInt(int value) { return Value(value); }

} // namespace

CompoundDesc::~CompoundDesc() = default;

// ---- EnumDesc ------------------------------------------------------------------------

void EnumDesc::addEntry(Entry&& entry) { entries.push_back(std::move(entry)); }

void EnumDesc::addEntry(std::string entryName, int value) { addEntry(std::move(entryName), plainInt(value)); }

// Entries are appended without a check for duplicates. Appending keeps the indices that existing
// Enum values hold valid; reordering entries would make them point elsewhere.
void EnumDesc::addEntry(std::string entryName, Value value)
{
    entries.push_back(Entry{std::move(entryName), std::move(value), {}, {}});
}

bool EnumDesc::hasEntry(const std::string& entryName) const
{
    for (const Entry& e : entries)
        if (e.name == entryName)
            return true;
    return false;
}

// With duplicate values the first entry wins: for A = 1 and B = 1, the value 1 finds A, so
// getEntryName(1) gives "A" and not "B".
std::optional<std::size_t> EnumDesc::findEntry(const Value& value) const
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (payloadsMatch(entries[i].value, value))
            return i;
    return std::nullopt;
}

bool EnumDesc::hasValue(const Value& value) const { return findEntry(value).has_value(); }
bool EnumDesc::hasValue(int value) const { return hasValue(plainInt(value)); }

std::optional<int> EnumDesc::getFirstIntValue() const
{
    if (entries.empty())
        return std::nullopt;
    const int* v = entries.front().value.getPtr<int>();
    return v ? std::optional<int>(*v) : std::nullopt;
}

std::optional<std::string> EnumDesc::getEntryName(int value) const
{
    const auto i = findEntry(plainInt(value));
    return i ? std::optional<std::string>(entries[*i].name) : std::nullopt;
}

std::optional<int> EnumDesc::getIntValue(const std::string& entryName) const
{
    for (const Entry& e : entries) {
        // The first entry of that name settles the result; if its value is not an int, later
        // entries are not searched.
        if (e.name == entryName) {
            const int* v = e.value.getPtr<int>();
            return v ? std::optional<int>(*v) : std::nullopt;
        }
    }
    return std::nullopt;
}

Type EnumDesc::getEntryType() const { return entries.empty() ? Type() : entries.front().value.getType(); }

// ---- Enum ----------------------------------------------------------------------------

Enum::Enum(std::shared_ptr<EnumDesc> desc_, const Value& value) : desc(std::move(desc_)), index(-1)
{
    // Without a match the index stays -1, and the accessors then report no entry.
    if (const auto i = findIndex(value))
        index = *i;
}

Enum::Enum(std::shared_ptr<EnumDesc> desc_, int value) : Enum(std::move(desc_), plainInt(value)) {}

std::optional<std::int64_t> Enum::getIndex() const
{
    return getEntry(index) ? std::optional<std::int64_t>(index) : std::nullopt;
}

// The pointer leads into the description's vector, so it must not be kept across an addEntry,
// which may reallocate.
const EnumDesc::Entry* Enum::getEntry(std::int64_t i) const
{
    if (!desc || i < 0 || std::uint64_t(i) >= desc->entries.size())
        return nullptr;
    return &desc->entries[std::size_t(i)];
}

std::optional<std::string> Enum::getName() const
{
    const auto* entry = getEntry(index);
    return entry ? std::optional<std::string>(entry->name) : std::nullopt;
}

Value Enum::getValue() const
{
    const auto* entry = getEntry(index);
    return entry ? entry->value : Value();
}

std::optional<int> Enum::getIntValue() const
{
    const auto* entry = getEntry(index);
    const int* v = entry ? entry->value.getPtr<int>() : nullptr;
    return v ? std::optional<int>(*v) : std::nullopt;
}

std::optional<std::int64_t> Enum::findIndex(const Value& value) const
{
    if (!desc)
        return std::nullopt;
    const auto i = desc->findEntry(value);
    return i ? std::optional<std::int64_t>(std::int64_t(*i)) : std::nullopt;
}

bool Enum::setValue(const Value& value)
{
    // A value without an entry leaves the current index unchanged.
    const auto i = findIndex(value);
    if (i)
        index = *i;
    return i.has_value();
}

bool Enum::setIntValue(int value) { return setValue(plainInt(value)); }

bool Enum::operator==(const Enum& other) const
{
    if (!desc || !other.desc || desc->name != other.desc->name)
        return false;
    // Entries are compared by value, not by index, since two descriptions of one name may order
    // them differently. With {off = 0, on = 1} and {on = 1, off = 0}, index 1 of the first equals
    // index 0 of the second.
    const auto* a = getEntry(index);
    const auto* b = other.getEntry(other.index);
    const bool aHas = a && !a->value.isEmpty();
    const bool bHas = b && !b->value.isEmpty();
    if (!aHas || !bHas)
        return aHas == bHas;
    return a->value == b->value;
}

// ---- Struct --------------------------------------------------------------------------

Struct::Struct(std::shared_ptr<StructDesc> desc_) : desc(std::move(desc_))
{
    if (!desc)
        return;
    members.reserve(desc->members.size());
    for (const auto& memberDesc : desc->members)
        if (memberDesc)
            appendMember(memberDesc);
}

void Struct::appendMember(const std::shared_ptr<StructDesc::Member>& memberDesc)
{
    // The default is shared with the description, not copied. The value stays null only for a
    // member with neither a default nor a type.
    std::shared_ptr<Value> value = memberDesc->defaultValue;
    if (!value && memberDesc->type.kind != KindNone)
        value = std::make_shared<Value>(Value::makeDefault(memberDesc->type));
    members.push_back(std::make_shared<Member>(Member{memberDesc, std::move(value)}));
}

bool Struct::addMember(const std::shared_ptr<StructDesc::Member>& memberDesc)
{
    // Names must be unique because findMember returns the first match, which would hide a second
    // member. The member joins this struct only; the description is not changed.
    if (!memberDesc || findMember(memberDesc->name))
        return false;
    appendMember(memberDesc);
    return true;
}

std::shared_ptr<Struct::Member> Struct::findMember(const std::string& name) const
{
    for (const auto& member : members)
        if (member && member->desc && member->desc->name == name)
            return member;
    return nullptr;
}

bool Struct::setMemberValue(const std::string& path, const Value& value)
{
    const std::vector<std::string> parts = Core::splitString(path, '.', false);
    if (parts.empty())
        return false;
    // Walks down to the struct that owns the last part. For "a.b.c", a and b must be members
    // holding structs, and c is the member that is set. A missing step returns false before
    // anything is assigned.
    Struct* current = this;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto member = current->findMember(parts[i]);
        if (!member || !member->value)
            return false;
        current = member->value->getPtr<Struct>();
        if (!current || member->value->getType().kind != KindStruct)
            return false;
    }
    const auto member = current->findMember(parts.back());
    if (!member)
        return false;
    // The type must match exactly and nothing is converted, so an int is refused by a float
    // member.
    const Type valueType = value.getType();
    const Type& declared = member->desc->type;
    if (valueType.kind != declared.kind || valueType.modifier != declared.modifier ||
        !metasEqual(valueType.meta, declared.meta))
        return false;
    // A new Value takes the place of the old pointer, which may be the default shared with the
    // description.
    member->value = std::make_shared<Value>(value);
    return true;
}

bool Struct::operator==(const Struct& other) const
{
    if (desc && other.desc && desc->name != other.desc->name)
        return false;
    if (members.size() != other.members.size())
        return false;
    // Members are compared by position and not by name; two absent values count as equal.
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& a = members[i] ? members[i]->value : nullptr;
        const auto& b = other.members[i] ? other.members[i]->value : nullptr;
        if (!a || !b) {
            if (a || b)
                return false;
            continue;
        }
        if (!(*a == *b))
            return false;
    }
    return true;
}

// ---- Matrix --------------------------------------------------------------------------

Matrix::Matrix(std::shared_ptr<MatrixDesc> desc_) : desc(std::move(desc_))
{
    if (!desc)
        return;
    // Dividing avoids the overflow that the product itself could hit: 2^33 times 2^31 would wrap
    // to 0 and leave an empty array. The test for zero guards the division.
    if (desc->size1 != 0 && desc->size0 > UINT64_MAX / desc->size1)
        throw std::length_error("matrix too large");
    const Value element = Value::makeDefault(desc->elementType);
    values.assign(desc->size0 * desc->size1, element);
}

std::uint64_t Matrix::elementCount() const { return values.size(); }

bool Matrix::setValue(std::uint64_t i, std::uint64_t j, const Value::Data* payload)
{
    if (!desc || i >= desc->size0 || j >= desc->size1)
        return false;
    // Both indices are checked first because a j that is too large would land in the next i: with
    // size1 4, (2, 1) is at 1 + 2 * 4 = 9, but (0, 4) would hit (1, 0).
    const std::uint64_t at = j + i * desc->size1;
    if (at >= values.size())
        return false;
    // The payload is cloned, so the caller keeps its own and may free it at once, as matrixFromMDL
    // does. Null stores an empty value.
    values[at] = payload ? Value(payload->clone()) : Value();
    return true;
}

bool Matrix::operator==(const Matrix& other) const { return values == other.values; }

} // namespace Zelk::Module
