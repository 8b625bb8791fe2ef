// A small generator whose sequence depends on its seed alone (not on the standard library's
// distributions), so that a seed names the same modules on every build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace MdlDiff {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n).
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    // True with probability percent / 100.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T> const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }
    const char* pick(std::initializer_list<const char*> items) { return items.begin()[below(items.size())]; }
    std::string pick(std::initializer_list<std::string> items) { return items.begin()[below(items.size())]; }

private:
    std::uint64_t m_state;
};

} // namespace MdlDiff
