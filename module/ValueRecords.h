#pragma once
// Plain value records (colours, vectors, matrices) held by the typed value data.

#include <array>
#include <cstdint>
#include <string>

namespace Zelk::Module {

// Plain value records held by the typed value data. Equality is IEEE equality of every
// component: a NaN never equals anything, +0 equals -0.

struct ColorRGB {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    ColorRGB() = default;
    explicit ColorRGB(float v) : r(v), g(v), b(v) {}
    ColorRGB(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const ColorRGB& o) const { return r == o.r && g == o.g && b == o.b; }
    // True only when every component compares so.
    bool operator<(const ColorRGB& o) const { return r < o.r && g < o.g && b < o.b; }
    bool operator>(const ColorRGB& o) const { return r > o.r && g > o.g && b > o.b; }
};

struct ColorRGBA {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    ColorRGBA() = default;
    ColorRGBA(const ColorRGB& c, float a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    ColorRGBA(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const ColorRGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator<(const ColorRGBA& o) const { return r < o.r && g < o.g && b < o.b && a < o.a; }
    bool operator>(const ColorRGBA& o) const { return r > o.r && g > o.g && b > o.b && a > o.a; }
};

struct SpotColor {
    std::uint32_t id = 0;
    std::string name;
    ColorRGB color;
    bool operator==(const SpotColor& o) const { return id == o.id && name == o.name && color == o.color; }
};

// Square matrices stored as consecutive groups (rows) of N components; identity by default.
template<class T, std::size_t N>
struct SquareMatrix {
    std::array<T, N * N> m{};
    SquareMatrix() { for (std::size_t i = 0; i < N; ++i) m[i * N + i] = T(1); }
    explicit SquareMatrix(T v) { m.fill(v); }
    explicit SquareMatrix(const std::array<T, N>& row) { for (std::size_t i = 0; i < N * N; ++i) m[i] = row[i % N]; }
    static constexpr std::size_t size() { return N; }
    std::array<T, N> row(std::size_t i) const
    {
        std::array<T, N> r{};
        for (std::size_t j = 0; j < N; ++j) r[j] = m[i * N + j];
        return r;
    }
    void setRow(std::size_t i, const std::array<T, N>& r) { for (std::size_t j = 0; j < N; ++j) m[i * N + j] = r[j]; }
    bool operator==(const SquareMatrix& o) const { return m == o.m; }
};

struct Matrix3f : SquareMatrix<float, 3> { using SquareMatrix::SquareMatrix; };
struct Matrix4f : SquareMatrix<float, 4> { using SquareMatrix::SquareMatrix; };
struct Matrix4d : SquareMatrix<double, 4> {
    using SquareMatrix::SquareMatrix;
    explicit Matrix4d(float v) : SquareMatrix(double(v)) {}
};

struct Transform {
    Matrix3f matrix;
    std::array<float, 3> translation{};
    Transform() = default;
    explicit Transform(float v) : matrix(v) { translation.fill(v); }
    Transform(const Matrix3f& m, const std::array<float, 3>& t) : matrix(m), translation(t) {}
    bool operator==(const Transform& o) const { return matrix == o.matrix && translation == o.translation; }
};

// The value of a custom kind the system does not interpret, carried as its text.
struct OpaqueCustomValue {
    std::string text;
    bool operator==(const OpaqueCustomValue& o) const { return text == o.text; }
};

// An asset path of the scene: the authored path and the path it resolved to.
struct AssetPath {
    std::string assetPath;
    std::string resolvedPath;
    bool operator==(const AssetPath& o) const { return assetPath == o.assetPath && resolvedPath == o.resolvedPath; }
};

} // namespace Zelk::Module
