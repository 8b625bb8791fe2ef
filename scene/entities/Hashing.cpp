/*
 * Turns plain values into 64-bit hashes and folds them into a running seed. Callers start a seed
 * at 0 and pass each value's hash to hashCombineInto, which mixes it in; the fold depends on
 * order, so callers must keep theirs fixed.
 */
#include "scene/entities/Hashing.h"

#include <QHash>
#include <QStringView>

#include <cstring>

namespace Zelk::SceneGraph {

namespace {
// Qt's integer qHash, with seed 0, of the FNV-1a hash of four zero bytes.
constexpr std::size_t textHashSeed = 0x7056449876c74c0aULL;
} // namespace

std::uint64_t hashMix(std::uint64_t x)
{
    constexpr std::uint64_t m = 0xe9846af9b1a615dULL;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 28;
    return x;
}

std::uint64_t hashCombine(std::uint64_t seed, std::uint64_t value)
{
    // hashMix maps 0 to 0, so without the added constant a zero value would leave a zero seed
    // unchanged.
    return hashMix(seed + 0x9e3779b9ULL + value);
}

void hashCombineInto(std::uint64_t& seed, std::uint64_t value)
{
    seed = hashCombine(seed, value);
}

std::uint64_t fnv1a64(const void* bytes, std::size_t count)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // The bytes are unsigned, so no sign extension reaches the upper bits. With a count of 0
        // the starting value is returned.
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::uint64_t hashBool(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return fnv1a64(&byte, 1);
}

std::uint64_t hashInt32(std::int32_t value)
{
    return fnv1a64(&value, sizeof value);
}

std::uint64_t hashFloat(float value)
{
    // Both zeros pass this test and leave as +0.0, so floats that compare equal hash equally.
    if (value == 0.0f)
        value = 0.0f;
    return fnv1a64(&value, sizeof value);
}

std::uint64_t hashPointer(const void* pointer)
{
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    static_assert(sizeof address == 8);
    return fnv1a64(&address, sizeof address);
}

std::uint64_t hashMatrix(const Eigen::Matrix4f& matrix)
{
    std::uint64_t seed = 0;
    for (int i = 0; i < 16; ++i)
        hashCombineInto(seed, hashFloat(matrix.data()[i]));
    return seed;
}

std::uint64_t hashText(const QString& text)
{
    return qHash(QStringView(text), textHashSeed);
}

} // namespace Zelk::SceneGraph
