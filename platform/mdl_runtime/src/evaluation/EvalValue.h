#pragma once
// Values as the expression evaluator computes with them: plain data without reference
// counts, so that worker threads share nothing while they evaluate.

#include "platform/mdl_runtime/src/types/Values.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mdlrt {

struct EvalValue {
    enum Kind : std::uint8_t { Bool, Int, Float, Double, Enum, String, Vector, Matrix, Color, Array, Struct, Texture, Resource, Df };

    Kind kind = Float;
    Kind element = Float;   // scalar kind of vectors and matrices (colours: Float)
    std::uint8_t size = 1;  // components of a vector or colour, columns of a matrix
    std::uint8_t rows = 1;  // components of a matrix column
    // Numbers (bool and int exact), matrices column by column. Float values are always
    // rounded to float precision, so that results do not depend on how they were reached.
    std::array<double, 16> n{};
    std::vector<EvalValue> parts; // array elements, struct fields
    int texture = -1;             // index of the evaluator's texture, -1 for an invalid one
    std::string text;             // strings; resources other than textures: DB name

    EvalValue() = default;
    EvalValue(const EvalValue&) = default;
    EvalValue(EvalValue&&) noexcept = default;
    EvalValue& operator=(EvalValue&&) noexcept = default;
    // Numbers are copied without touching the empty parts and text they carry (the evaluator
    // copies values at every node), inline; the parts and text out of line.
    EvalValue& operator=(const EvalValue& other)
    {
        kind = other.kind;
        element = other.element;
        size = other.size;
        rows = other.rows;
        n = other.n;
        texture = other.texture;
        if (!parts.empty() || !other.parts.empty() || !text.empty() || !other.text.empty())
            copyStorage(other);
        return *this;
    }

    void copyStorage(const EvalValue& other);

    int count() const { return kind == Matrix ? size * rows : (kind == Vector || kind == Color ? size : 1); }
    bool isNumeric() const { return kind <= Double || kind == Enum || kind == Vector || kind == Matrix || kind == Color; }
    // The scalar kind its components are computed in.
    Kind scalar() const { return kind == Vector || kind == Matrix ? element : (kind == Color ? Float : kind); }
};

// The value of that type with every component zero / default (arrays of deferred size empty).
EvalValue evalDefault(const nl::IType* type);
// Converts runtime values; textures map their DB name to an index (-1: not available).
EvalValue evalFromValue(const nl::IValue* value, const std::function<int(const std::string&)>& textureIndex);
// Back to a runtime value of `type`; empty when the value has no runtime form (textures).
ValueHandle evalToValue(const EvalValue& value, const nl::IType* type);

} // namespace mdlrt
