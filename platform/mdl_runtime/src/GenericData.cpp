/*
 * Builds typed values from type names and checks types when values are put into containers.
 * createData() parses a name and calls itself for element, member and map value types, so a nested
 * name yields a nested value. Containers hold references, not copies: a value read out is the same
 * object that sits inside, and changes to it show in the container. Array, structure and map slots
 * take a caller's value only if fits() accepts the type name it reports. A name that cannot be
 * parsed becomes an empty handle inside and null at create().
 */
#include "platform/mdl_runtime/src/GenericData.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt {
namespace {

using mi::base::IInterface;
using InterfaceHandle = Handle<IInterface>;

// Declared ahead because the array and structure classes make their elements through it, while it
// in turn constructs them.
InterfaceHandle createData(const std::string& typeName);

struct MemberDecl {
    const char* name;
    const char* type;
};

// The structures the runtime's callers fill in.
const std::map<std::string, std::vector<MemberDecl>>& structureDecls()
{
    // Member types must not lead back to the structure itself, not even through an array:
    // createData() builds a trial element to check an array type, so such a cycle would recurse
    // without end. "Parameter_data[]" inside "Material_data" ends, as "Parameter_data" holds only
    // strings, a Boolean and an untyped slot.
    static const std::map<std::string, std::vector<MemberDecl>> decls = {
        {"Manifest_field", {{"key", "String"}, {"value", "String"}}},
        {"Material_data",
         {{"material_name", "String"}, {"prototype_name", "String"}, {"parameters", "Parameter_data[]"},
          {"annotations", "Interface"}}},
        {"Parameter_data",
         {{"path", "String"}, {"name", "String"}, {"enforce_uniform", "Boolean"}, {"annotations", "Interface"}}},
        {"Variant_data",
         {{"variant_name", "String"}, {"prototype_name", "String"}, {"defaults", "Interface"},
          {"annotations", "Interface"}}},
        {"Mdle_data",
         {{"prototype_name", "String"}, {"defaults", "Interface"}, {"annotations", "Interface"},
          {"thumbnail_path", "String"}, {"user_files", "Interface"}}},
    };
    return decls;
}

// Whether `value` may sit in a slot of type `typeName`. A dynamic-array slot "T[]" takes any
// array of T.
bool fits(const std::string& typeName, const IInterface* value)
{
    if (!value)
        return false;
    if (typeName == "Interface")
        return true;
    // A value that is not IData has no type name to compare, so it fits only "Interface" slots.
    Handle<const mi::IData> data(value->get_interface<mi::IData>());
    if (!data)
        return false;
    const std::string actual = data->get_type_name();
    if (actual == typeName)
        return true;
    if (typeName.size() > 2 && typeName.ends_with("[]")) {
        const std::string element = typeName.substr(0, typeName.size() - 2);
        // The last test keeps nested arrays out. For the slot "Sint32[]", the value "Sint32[3]"
        // has no bracket after the one at position 6 and fits, while "Sint32[3][2]" has a second
        // one at position 9: it is an array of "Sint32[3]", not of "Sint32".
        return actual.rfind(element + "[", 0) == 0 && actual.back() == ']'
               && actual.find('[', element.size() + 1) == std::string::npos;
    }
    return false;
}

// Keeps the full type name the value was made under. fits() compares it as text, so it must be
// spelled as createData() expects it.
template <class I>
class DataBase : public mi::base::Interface_implement<I> {
public:
    explicit DataBase(std::string typeName) : m_typeName(std::move(typeName)) {}
    const char* get_type_name() const override { return m_typeName.c_str(); }

private:
    std::string m_typeName;
};

template <class I, class T>
class ValueData final : public DataBase<I> {
public:
    ValueData(std::string typeName, T value) : DataBase<I>(std::move(typeName)), m_value(value) {}
    T get_value() const override { return m_value; }
    // Structures come in by const reference and scalars by value, since the parameter must match
    // the interface's signature to override it.
    void set_value(std::conditional_t<std::is_class_v<T>, const T&, T> value) override { m_value = value; }

private:
    T m_value;
};

class StringData final : public DataBase<mi::IString> {
public:
    StringData() : DataBase("String") {}
    const char* get_c_str() const override { return m_text.c_str(); }
    void set_c_str(const char* text) override { m_text = text ? text : ""; }

private:
    std::string m_text;
};

// A box for one interface of any kind: set_pointer() makes no type check, and null empties the
// box.
class PointerData final : public DataBase<mi::IPointer> {
public:
    PointerData() : DataBase("Interface") {}
    Sint32 set_pointer(IInterface* value) override
    {
        m_value = make_handle_dup(value);
        return 0;
    }
    // The temporary handle adds a reference and extract() passes it to the caller, who must
    // release it. The container getters below work the same way.
    IInterface* get_pointer() const override { return InterfaceHandle(m_value).extract(); }

private:
    InterfaceHandle m_value;
};

template <class I>
class ArrayData : public DataBase<I> {
public:
    ArrayData(std::string typeName, std::string elementType, std::vector<InterfaceHandle> elements)
        : DataBase<I>(std::move(typeName)), m_elementType(std::move(elementType)), m_elements(std::move(elements)) {}
    Size get_length() const override { return m_elements.size(); }
    const IInterface* get_element(Size index) const override
    {
        // Elements are never null, as creation fills them and fits() refuses null. A null result
        // therefore means that the index is out of range.
        return index < m_elements.size() ? InterfaceHandle(m_elements[index]).extract() : nullptr;
    }
    IInterface* get_element(Size index) override
    {
        return index < m_elements.size() ? InterfaceHandle(m_elements[index]).extract() : nullptr;
    }
    Sint32 set_element(Size index, IInterface* value) override
    {
        if (index >= m_elements.size())
            return -1;
        if (!fits(m_elementType, value))
            return -2;
        m_elements[index] = make_handle_dup(value);
        return 0;
    }
    bool empty() const override { return m_elements.empty(); }

protected:
    std::string m_elementType;
    std::vector<InterfaceHandle> m_elements;
};

class DynamicArrayData final : public ArrayData<mi::IDynamic_array> {
public:
    explicit DynamicArrayData(const std::string& elementType) : ArrayData(elementType + "[]", elementType, {}) {}
    void set_length(Size size) override
    {
        // Growing is done by this loop, so the resize below only ever cuts: going from 2 to 5
        // pushes three fresh default values, going from 5 to 2 drops the last three. Resizing
        // alone would leave null elements.
        while (m_elements.size() < size)
            m_elements.push_back(createData(m_elementType));
        m_elements.resize(size);
    }
    void clear() override { m_elements.clear(); }
    Sint32 push_back(IInterface* value) override
    {
        if (!fits(m_elementType, value))
            return -2;
        m_elements.push_back(make_handle_dup(value));
        return 0;
    }
};

using StaticArrayData = ArrayData<mi::IArray>;

class StructureData final : public DataBase<mi::IStructure> {
public:
    StructureData(const std::string& typeName, const std::vector<MemberDecl>& members) : DataBase(typeName)
    {
        // "Interface" members start empty, so get_value() gives null until something is set. The
        // others start with a default value that callers can fill in place.
        for (const MemberDecl& member : members)
            m_members.push_back({member.name, member.type, std::string(member.type) == "Interface"
                                                               ? InterfaceHandle() : createData(member.type)});
    }
    Size get_length() const override { return m_members.size(); }
    const char* get_key(Size index) const override
    {
        return index < m_members.size() ? m_members[index].name.c_str() : nullptr;
    }
    bool has_key(const char* key) const override { return find(key) != nullptr; }
    const IInterface* get_value(const char* key) const override
    {
        const Member* member = find(key);
        // Null stands for an unknown key and for an unset "Interface" member alike; has_key()
        // tells them apart.
        return member ? InterfaceHandle(member->value).extract() : nullptr;
    }
    IInterface* get_value(const char* key) override
    {
        const Member* member = find(key);
        return member ? InterfaceHandle(member->value).extract() : nullptr;
    }
    Sint32 set_value(const char* key, IInterface* value) override
    {
        // Null is refused, so a member once set cannot be emptied again, only replaced.
        if (!value)
            return -1;
        Member* member = const_cast<Member*>(find(key));
        if (!member)
            return -2;
        if (!fits(member->type, value))
            return -3;
        member->value = make_handle_dup(value);
        return 0;
    }

private:
    struct Member {
        std::string name;
        std::string type;
        InterfaceHandle value;
    };
    const Member* find(const char* key) const
    {
        for (const Member& member : m_members)
            if (key && member.name == key)
                return &member;
        return nullptr;
    }
    std::vector<Member> m_members;
};

// Entries stay in insertion order and are searched one by one, so get_key(index) follows that
// order and erase() moves later keys down by one. Keys are unique because insert() refuses a known
// key, while set_value() replaces only existing ones.
class MapData final : public DataBase<mi::IMap> {
public:
    explicit MapData(const std::string& valueType) : DataBase("Map<" + valueType + ">"), m_valueType(valueType) {}
    Size get_length() const override { return m_entries.size(); }
    bool has_key(const char* key) const override { return find(key) != m_entries.end(); }
    const char* get_key(Size index) const override
    {
        return index < m_entries.size() ? m_entries[index].first.c_str() : nullptr;
    }
    const IInterface* get_value(const char* key) const override
    {
        auto it = find(key);
        return it == m_entries.end() ? nullptr : InterfaceHandle(it->second).extract();
    }
    IInterface* get_value(const char* key) override
    {
        auto it = find(key);
        return it == m_entries.end() ? nullptr : InterfaceHandle(it->second).extract();
    }
    Sint32 insert(const char* key, IInterface* value) override
    {
        if (!key || !value)
            return -1;
        if (has_key(key))
            return -2;
        if (!fits(m_valueType, value))
            return -3;
        m_entries.emplace_back(key, make_handle_dup(value));
        return 0;
    }
    Sint32 set_value(const char* key, IInterface* value) override
    {
        if (!key || !value)
            return -1;
        auto it = find(key);
        if (it == m_entries.end())
            return -2;
        if (!fits(m_valueType, value))
            return -3;
        const_cast<InterfaceHandle&>(it->second) = make_handle_dup(value);
        return 0;
    }
    Sint32 erase(const char* key) override
    {
        // find() gives the end for a null key, so erasing null answers -2 like an unknown key.
        auto it = find(key);
        if (it == m_entries.end())
            return -2;
        m_entries.erase(it);
        return 0;
    }

private:
    std::vector<std::pair<std::string, InterfaceHandle>>::const_iterator find(const char* key) const
    {
        auto it = m_entries.begin();
        while (key && it != m_entries.end() && it->first != key)
            ++it;
        return key ? it : m_entries.end();
    }
    std::string m_valueType;
    std::vector<std::pair<std::string, InterfaceHandle>> m_entries;
};

// Builds a whole value just to test the name, then drops it. "Interface" is answered without
// building one.
bool creatable(const std::string& typeName) { return typeName == "Interface" || createData(typeName); }

InterfaceHandle createData(const std::string& t)
{
    if (t == "Boolean")
        return InterfaceHandle(new ValueData<mi::IBoolean, bool>(t, false));
    if (t == "Sint32")
        return InterfaceHandle(new ValueData<mi::ISint32, Sint32>(t, 0));
    if (t == "Float32")
        return InterfaceHandle(new ValueData<mi::IFloat32, mi::Float32>(t, 0.0f));
    if (t == "Color")
        return InterfaceHandle(new ValueData<mi::IColor, mi::Color_struct>(t, {}));
    if (t == "Float32<3>")
        return InterfaceHandle(new ValueData<mi::IFloat32_3, mi::Float32_3_struct>(t, {}));
    if (t == "String")
        return InterfaceHandle(new StringData());
    if (t == "Interface")
        return InterfaceHandle(new PointerData());
    // "Map<Sint32>" has 11 characters, so 6 are taken from position 4, giving "Sint32". The test
    // of the last character sends "Map<Sint32>[2]" on to the array branch.
    if (t.rfind("Map<", 0) == 0 && t.back() == '>') {
        const std::string valueType = t.substr(4, t.size() - 5);
        return creatable(valueType) ? InterfaceHandle(new MapData(valueType)) : InterfaceHandle();
    }
    if (t.size() > 2 && t.back() == ']') {
        // The last bracket splits the name, so "Sint32[2][3]" is an array of three "Sint32[2]".
        const std::size_t open = t.rfind('[');
        if (open == std::string::npos || open == 0)
            return {};
        const std::string element = t.substr(0, open);
        const std::string sizeText = t.substr(open + 1, t.size() - open - 2);
        if (!creatable(element))
            return {};
        if (sizeText.empty())
            return InterfaceHandle(new DynamicArrayData(element));
        Size size = 0;
        auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
        // The whole text between the brackets must be a number: "3x" stops early and is refused.
        // Lengths above 1048576 are refused before the element list is filled, and 0 gives an
        // empty array.
        if (error != std::errc() || end != sizeText.data() + sizeText.size() || size > (1u << 20))
            return {};
        std::vector<InterfaceHandle> elements;
        // Each slot needs an object of its own; with one shared default, a change to one element
        // would show in all.
        for (Size i = 0; i < size; ++i)
            elements.push_back(createData(element));
        return InterfaceHandle(new StaticArrayData(t, element, std::move(elements)));
    }
    auto decl = structureDecls().find(t);
    if (decl != structureDecls().end())
        return InterfaceHandle(new StructureData(t, decl->second));
    return {};
}

} // namespace

IInterface* GenericDataFactory::create(const char* typeName) const
{
    return typeName ? createData(typeName).extract() : nullptr;
}

} // namespace mdlrt
