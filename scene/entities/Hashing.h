#pragma once
// The hash rules of components, entities and scenes: one 64-bit fold and FNV-1a of plain values.

#include <Eigen/Core>

#include <QString>

#include <cstdint>

namespace Zelk::SceneGraph {

// The hash rules of components, entities and scenes. Values fold into a 64-bit seed that
// starts at 0; the fold is the 64-bit combining step of Boost.ContainerHash 1.81 and later
// (not the 32-bit-style step of Boost 1.74), and plain values are hashed with 64-bit FNV-1a
// over their little-endian bytes.

// The five-step 64-bit mix of the combining step.
std::uint64_t hashMix(std::uint64_t x);
// seed + 0x9e3779b9 + value, mixed.
std::uint64_t hashCombine(std::uint64_t seed, std::uint64_t value);
void hashCombineInto(std::uint64_t& seed, std::uint64_t value);

std::uint64_t fnv1a64(const void* bytes, std::size_t count);
std::uint64_t hashBool(bool value);
std::uint64_t hashInt32(std::int32_t value);
// -0.0 hashes as +0.0; a NaN keeps its bits.
std::uint64_t hashFloat(float value);
// The address as eight bytes: identity, not content; null is eight zero bytes.
std::uint64_t hashPointer(const void* pointer);
// An enumeration value, sign-extended.
inline std::uint64_t hashEnum(std::int64_t value) { return static_cast<std::uint64_t>(value); }
// The 16 elements in storage order, each as a float.
std::uint64_t hashMatrix(const Eigen::Matrix4f& matrix);
// Qt's qHash of the text's view with the entities' fixed seed; a null text as an empty view.
std::uint64_t hashText(const QString& text);

} // namespace Zelk::SceneGraph
