#pragma once
// Interned text that compares and hashes by identity.

#include <cstddef>
#include <functional>
#include <string>

namespace Zelk::UsdValues {

// Interned text. Every token's text lives until the process ends, so tokens compare and
// hash by the identity of that text; the default token is the empty token.
class TfToken
{
public:
    struct Immortal {};

    TfToken() = default;
    explicit TfToken(const std::string& text);
    explicit TfToken(const char* text);
    TfToken(const char* text, Immortal) : TfToken(text) {}

    const std::string& GetString() const;
    const char* GetText() const { return GetString().c_str(); }
    bool IsEmpty() const { return m_text == nullptr; }
    std::size_t Hash() const { return std::hash<const void*>()(m_text); }

    bool operator==(const TfToken& other) const { return m_text == other.m_text; }
    bool operator!=(const TfToken& other) const { return m_text != other.m_text; }
    // Orders by text, so sorted containers of tokens read alphabetically.
    bool operator<(const TfToken& other) const { return GetString() < other.GetString(); }

    struct HashFunctor {
        std::size_t operator()(const TfToken& token) const { return token.Hash(); }
    };

private:
    const std::string* m_text = nullptr; // null for the empty token
};

} // namespace Zelk::UsdValues

template<>
struct std::hash<Zelk::UsdValues::TfToken> {
    std::size_t operator()(const Zelk::UsdValues::TfToken& token) const { return token.Hash(); }
};
