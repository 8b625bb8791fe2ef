/*
 * Creates the types of the checker, spells them for signatures and resolves built-in type names.
 * Each table owns the types it makes, and vectors, matrices and arrays are interned by their
 * parts, so equal ones are the same object and can be compared by pointer. A table built on a
 * finished one takes over its basic types and looks there before it creates a compound type, which
 * keeps pointers equal across both. The finished table is read but not changed, and must outlive
 * the tables built on it.
 */
#include "platform/mdl_runtime/lang/TypeTable.h"

#include "platform/mdl_runtime/lang/Semantic.h"

#include <algorithm>
#include <iterator>

namespace mdlrt::lang {

const SemanticType* SemanticType::skipAlias() const
{
    const SemanticType* t = this;
    while (t->kind == TypeKind::Alias)
        t = t->element;
    return t;
}

// Looks through aliases, then through one array level and the aliases of its element, so an array
// of structs reports the nesting of its struct. Other types give 0.
int SemanticType::structNesting() const
{
    const SemanticType* t = skipAlias();
    if (t->kind == TypeKind::Array)
        t = t->element->skipAlias();
    return t->kind == TypeKind::Struct ? t->nesting : 0;
}

int SemanticType::findMember(const std::string& name) const
{
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int SemanticType::findEnumValue(const std::string& name) const
{
    for (std::size_t i = 0; i < enumValues.size(); ++i)
        if (enumValues[i].name == name)
            return static_cast<int>(i);
    return -1;
}

namespace {

const char* scalarName(TypeKind k)
{
    switch (k) {
    case TypeKind::Bool: return "bool";
    case TypeKind::Int: return "int";
    case TypeKind::Float: return "float";
    case TypeKind::Double: return "double";
    default: return "?";
    }
}

} // namespace

// Aliases are spelled as their target, so two parameters that differ by an alias alone give the
// same signature.
std::string typeSignatureName(const SemanticType* t)
{
    switch (t->kind) {
    case TypeKind::Alias: return typeSignatureName(t->element);
    case TypeKind::Bool:
    case TypeKind::Int:
    case TypeKind::Float:
    case TypeKind::Double: return scalarName(t->kind);
    case TypeKind::String: return "string";
    case TypeKind::Color: return "color";
    case TypeKind::Vector: return scalarName(t->element->kind) + std::to_string(t->size);
    // A matrix is a vector of column vectors: size counts the columns and the element's size the
    // rows. Three columns of float2 are spelled "float3x2", the form that builtinByName reads
    // back.
    case TypeKind::Matrix:
        return scalarName(t->element->element->kind) + std::to_string(t->size) + "x" +
               std::to_string(t->element->size);
    case TypeKind::Array:
        // The symbol of a deferred array is left out, so arrays of the same element with different
        // size symbols share the spelling "float[]" though they are distinct types.
        return typeSignatureName(t->element) + (t->deferred ? "[]" : "[" + std::to_string(t->size) + "]");
    case TypeKind::Enum:
    case TypeKind::Struct: return t->symbol;
    case TypeKind::Texture:
        switch (t->shape) {
        case TextureShape::Tex2d: return "texture_2d";
        case TextureShape::Tex3d: return "texture_3d";
        case TextureShape::Cube: return "texture_cube";
        case TextureShape::Ptex: return "texture_ptex";
        }
        return "texture_2d";
    case TypeKind::LightProfile: return "light_profile";
    case TypeKind::BsdfMeasurement: return "bsdf_measurement";
    case TypeKind::Bsdf: return "bsdf";
    case TypeKind::HairBsdf: return "hair_bsdf";
    case TypeKind::Edf: return "edf";
    case TypeKind::Vdf: return "vdf";
    }
    return "?";
}

TypeTable::TypeTable(const TypeTable* finished) : m_finished(finished)
{
    // Sharing the pointers, rather than making new basic types, lets the keys of the finished
    // table's maps match those built here, since the keys contain element pointers.
    if (finished) {
        m_bool = finished->m_bool;
        m_int = finished->m_int;
        m_float = finished->m_float;
        m_double = finished->m_double;
        m_string = finished->m_string;
        m_color = finished->m_color;
        m_lightProfile = finished->m_lightProfile;
        m_bsdfMeasurement = finished->m_bsdfMeasurement;
        std::copy(std::begin(finished->m_df), std::end(finished->m_df), m_df);
        std::copy(std::begin(finished->m_textures), std::end(finished->m_textures), m_textures);
        return;
    }
    m_bool = make(TypeKind::Bool);
    m_int = make(TypeKind::Int);
    m_float = make(TypeKind::Float);
    m_double = make(TypeKind::Double);
    m_string = make(TypeKind::String);
    SemanticType* color = make(TypeKind::Color);
    color->element = m_float; // three float components
    color->size = 3;
    m_color = color;
    m_lightProfile = make(TypeKind::LightProfile);
    m_bsdfMeasurement = make(TypeKind::BsdfMeasurement);
    const TypeKind dfs[4] = {TypeKind::Bsdf, TypeKind::HairBsdf, TypeKind::Edf, TypeKind::Vdf};
    for (int i = 0; i < 4; ++i)
        m_df[i] = make(dfs[i]);
    // The array position is the shape's numeric value, which textureType uses as its index.
    for (int i = 0; i < 4; ++i) {
        SemanticType* t = make(TypeKind::Texture);
        t->shape = static_cast<TextureShape>(i);
        m_textures[i] = t;
    }
}

// Each type has its own allocation, so its address holds while the list of types grows.
SemanticType* TypeTable::make(TypeKind kind)
{
    m_types.push_back(std::make_unique<SemanticType>());
    m_types.back()->kind = kind;
    return m_types.back().get();
}

// The index is the distance from Bsdf, so the four kinds must be consecutive enumerators in the
// order in which the constructor fills the array.
const SemanticType* TypeTable::dfType(TypeKind kind) const
{
    return m_df[static_cast<int>(kind) - static_cast<int>(TypeKind::Bsdf)];
}

const SemanticType* TypeTable::textureType(TextureShape shape) const
{
    return m_textures[static_cast<int>(shape)];
}

// Returns the type stored under the key in the given map, or calls `create` once to make it. The
// finished table is searched first; a type missing there is stored in this table alone.
template <typename Key, typename Create>
const SemanticType* TypeTable::interned(std::map<Key, const SemanticType*> TypeTable::*slots, const Key& key, Create create)
{
    if (m_finished) {
        const auto& finished = m_finished->*slots;
        if (const auto it = finished.find(key); it != finished.end())
            return it->second;
    }
    // Indexing adds a null entry for a new key, which tells the next line to create the type. The
    // reference stays valid meanwhile, as insertions into a std::map do not move its entries.
    const SemanticType*& slot = (this->*slots)[key];
    if (!slot)
        slot = create();
    return slot;
}

const SemanticType* TypeTable::vectorType(const SemanticType* scalar, int size)
{
    return interned(&TypeTable::m_vectors, std::pair(scalar, size), [&] {
        SemanticType* t = make(TypeKind::Vector);
        t->element = scalar;
        t->size = size;
        return t;
    });
}

const SemanticType* TypeTable::matrixType(const SemanticType* scalar, int columns, int rows)
{
    const SemanticType* column = vectorType(scalar, rows);
    // Matrices can share the map of the vectors because their key holds a vector type where a
    // vector's key holds a scalar. For float3x2 the key is (float2, 3).
    return interned(&TypeTable::m_vectors, std::pair(column, columns), [&] {
        SemanticType* t = make(TypeKind::Matrix);
        t->element = column;
        t->size = columns;
        return t;
    });
}

const SemanticType* TypeTable::immediateArray(const SemanticType* element, int size)
{
    // Arrays need a map apart from the vectors: float[3] and float3 would both have the key
    // (float, 3).
    return interned(&TypeTable::m_arrays, std::pair(element, size), [&] {
        SemanticType* t = make(TypeKind::Array);
        t->element = element;
        t->size = size;
        return t;
    });
}

const SemanticType* TypeTable::deferredArray(const SemanticType* element, const std::string& symbol)
{
    // The symbol is part of the key, so uses of the same size symbol and element yield one type,
    // and another symbol yields another.
    return interned(&TypeTable::m_deferredArrays, std::pair(element, symbol), [&] {
        SemanticType* t = make(TypeKind::Array);
        t->element = element;
        t->deferred = true;
        t->deferredSymbol = symbol;
        return t;
    });
}

// Not interned: each call makes a distinct type, even for a repeated symbol. The result is mutable
// so that its contents can be filled in after creation.
SemanticType* TypeTable::newUserType(TypeKind kind, const std::string& symbol, const SemanticModule* module)
{
    SemanticType* t = make(kind);
    t->symbol = symbol;
    t->module = module;
    return t;
}

// Returns null for a name that is not built in. It may add a vector or matrix type to the table,
// which is why it is not const.
const SemanticType* TypeTable::builtinByName(const std::string& name)
{
    static const std::pair<const char*, int> simple[] = {
        {"bool", 0}, {"int", 1}, {"float", 2}, {"double", 3}, {"string", 4}, {"color", 5},
        {"light_profile", 6}, {"bsdf_measurement", 7}, {"bsdf", 8}, {"hair_bsdf", 9},
        {"edf", 10}, {"vdf", 11}, {"texture_2d", 12}, {"texture_3d", 13}, {"texture_cube", 14},
        {"texture_ptex", 15},
    };
    for (const auto& [text, index] : simple) {
        if (name != text)
            continue;
        switch (index) {
        case 0: return m_bool;
        case 1: return m_int;
        case 2: return m_float;
        case 3: return m_double;
        case 4: return m_string;
        case 5: return m_color;
        case 6: return m_lightProfile;
        case 7: return m_bsdfMeasurement;
        // Indices 8 to 11 follow the order of m_df and 12 to 15 that of m_textures, so "edf" (10)
        // reads m_df[2] and "texture_cube" (14) reads m_textures[2]. A new name must keep these
        // ranges.
        default:
            if (index < 12)
                return m_df[index - 8];
            return m_textures[index - 12];
        }
    }
    // boolN, intN, floatN, doubleN, floatNxM, doubleNxM
    const SemanticType* scalar = nullptr;
    std::size_t len = 0;
    for (const SemanticType* s : {m_bool, m_int, m_float, m_double}) {
        const std::string sn = scalarName(s->kind);
        // No scalar name is a prefix of another, so at most one matches. The bare names were
        // handled above; here something must follow the scalar.
        if (name.compare(0, sn.size(), sn) == 0 && name.size() > sn.size()) {
            scalar = s;
            len = sn.size();
        }
    }
    if (!scalar)
        return nullptr;
    const std::string rest = name.substr(len);
    // Dimensions run from 2 to 4; 0 marks any other character, so "float5" and "float1" are
    // rejected.
    auto dim = [](char c) { return c >= '2' && c <= '4' ? c - '0' : 0; };
    if (rest.size() == 1 && dim(rest[0]))
        return vectorType(scalar, dim(rest[0]));
    // For "float3x2" the rest is "3x2": 3 columns and 2 rows. The scalar test turns away "int2x2"
    // and "bool2x2".
    if (rest.size() == 3 && rest[1] == 'x' && dim(rest[0]) && dim(rest[2]) &&
        (scalar == m_float || scalar == m_double))
        return matrixType(scalar, dim(rest[0]), dim(rest[2]));
    return nullptr;
}

} // namespace mdlrt::lang
