#pragma once
// The front end's MDL types, their signature spelling and the table that owns one compilation's types.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt::lang {

struct SemanticModule;
struct Expression;
struct AnnotationUse;

// Type kinds; the numbers are those the runtime's public type interface reports.
enum class TypeKind {
    Alias = 0, Bool = 1, Int = 2, Enum = 3, Float = 4, Double = 5, String = 6, Vector = 7,
    Matrix = 8, Color = 9, Array = 10, Struct = 11, Texture = 12, LightProfile = 13,
    BsdfMeasurement = 14, Bsdf = 15, HairBsdf = 16, Edf = 17, Vdf = 18
};

enum class TextureShape { Tex2d = 0, Tex3d = 1, Cube = 2, Ptex = 3 };

struct SemanticType;

struct EnumerationValue {
    std::string name;
    int code = 0;
    std::vector<AnnotationUse> annotations;
};

struct StructMember {
    std::string name;
    const SemanticType* type = nullptr;
    bool uniform = false;
    bool varying = false; // declared so (a use of the struct may not give it the other modifier)
    std::shared_ptr<const Expression> defaultValue; // null: the member type's default
    std::vector<AnnotationUse> annotations;
};

// One MDL type. Types are interned by the TypeTable: equal types are the same object,
// so comparing pointers compares types.
struct SemanticType {
    TypeKind kind = TypeKind::Bool;
    const SemanticType* element = nullptr; // vector: scalar; matrix: column vector; array: element; alias: aliased
    int size = 0;                  // vector components, matrix columns, immediate array length
    bool deferred = false;         // array of deferred size
    std::string deferredSymbol;    // its size name, e.g. "N"
    int modifiers = 0;             // alias only
    TextureShape shape = TextureShape::Tex2d;
    std::string symbol;            // enum, struct, alias: MDL name ("::tex::gamma_mode", "material")
    int predefinedId = -1;         // material structs and the built-in enums
    const SemanticModule* module = nullptr; // declaring module of enum/struct types
    std::vector<EnumerationValue> enumValues;
    std::vector<StructMember> members;
    std::vector<AnnotationUse>* annotations = nullptr; // declaration annotations (owned by the module)
    int nesting = 0; // declared structs: the structs nested in it, itself included

    // The structs nested in a value of this type, through arrays and aliases.
    int structNesting() const;

    bool isScalar() const { return kind == TypeKind::Bool || kind == TypeKind::Int || kind == TypeKind::Float || kind == TypeKind::Double; }
    bool isNumericScalar() const { return kind == TypeKind::Int || kind == TypeKind::Float || kind == TypeKind::Double; }
    bool isDf() const { return kind >= TypeKind::Bsdf && kind <= TypeKind::Vdf; }
    bool isResource() const { return kind >= TypeKind::Texture && kind <= TypeKind::BsdfMeasurement; }
    const SemanticType* skipAlias() const;
    int findMember(const std::string& name) const;
    int findEnumValue(const std::string& name) const;
};

// Signature spelling of a type: built-ins unqualified ("float3", "material"), user types
// with their MDL name ("::a::b::s"), arrays "T[]" (deferred) or "T[N]".
std::string typeSignatureName(const SemanticType* t);

// Owns every type of one compilation.
class TypeTable {
public:
    TypeTable() : TypeTable(nullptr) {}
    // A table that goes on from a finished one (the built-in modules' types, shared by every
    // loader): it hands out that table's types, which it neither owns nor changes, as its own,
    // and makes only the types that one lacks, so equal types stay one object. `finished`
    // outlives it unchanged; null: a table of its own.
    explicit TypeTable(const TypeTable* finished);
    TypeTable(const TypeTable&) = delete;
    TypeTable& operator=(const TypeTable&) = delete;

    const SemanticType* boolType() const { return m_bool; }
    const SemanticType* intType() const { return m_int; }
    const SemanticType* floatType() const { return m_float; }
    const SemanticType* doubleType() const { return m_double; }
    const SemanticType* stringType() const { return m_string; }
    const SemanticType* colorType() const { return m_color; }
    const SemanticType* lightProfileType() const { return m_lightProfile; }
    const SemanticType* bsdfMeasurementType() const { return m_bsdfMeasurement; }
    const SemanticType* dfType(TypeKind kind) const;
    const SemanticType* textureType(TextureShape shape) const;
    const SemanticType* vectorType(const SemanticType* scalar, int size);
    const SemanticType* matrixType(const SemanticType* scalar, int columns, int rows);
    const SemanticType* immediateArray(const SemanticType* element, int size);
    const SemanticType* deferredArray(const SemanticType* element, const std::string& symbol);

    // Enum and struct types are created empty and filled by their declaration.
    SemanticType* newUserType(TypeKind kind, const std::string& symbol, const SemanticModule* module);

    // Built-in type by its MDL keyword ("float3", "texture_2d", "bsdf"), or null.
    const SemanticType* builtinByName(const std::string& name);

private:
    SemanticType* make(TypeKind kind);
    // The type under `key` in the finished table's `slots`, else in this table's, made by
    // `create` when neither holds it.
    template <typename Key, typename Create>
    const SemanticType* interned(std::map<Key, const SemanticType*> TypeTable::*slots, const Key& key, Create create);

    const TypeTable* m_finished;

    std::vector<std::unique_ptr<SemanticType>> m_types;
    const SemanticType* m_bool;
    const SemanticType* m_int;
    const SemanticType* m_float;
    const SemanticType* m_double;
    const SemanticType* m_string;
    const SemanticType* m_color;
    const SemanticType* m_lightProfile;
    const SemanticType* m_bsdfMeasurement;
    const SemanticType* m_df[4];
    const SemanticType* m_textures[4];
    std::map<std::pair<const SemanticType*, int>, const SemanticType*> m_vectors;
    std::map<std::pair<const SemanticType*, int>, const SemanticType*> m_arrays;
    std::map<std::pair<const SemanticType*, std::string>, const SemanticType*> m_deferredArrays;
};

} // namespace mdlrt::lang
