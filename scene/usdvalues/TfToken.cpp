#include "scene/usdvalues/TfToken.h"

#include <mutex>
#include <unordered_set>

namespace Zelk::UsdValues {

namespace {

// The interned texts; never destroyed, so tokens stay valid during static destruction.
struct TokenTable {
    std::mutex mutex;
    std::unordered_set<std::string> texts;
};

TokenTable& tokenTable()
{
    static TokenTable* table = new TokenTable;
    return *table;
}

const std::string* internText(const std::string& text)
{
    if (text.empty())
        return nullptr;
    TokenTable& table = tokenTable();
    std::lock_guard lock(table.mutex);
    return &*table.texts.insert(text).first; // node-based: the address stays put
}

} // namespace

TfToken::TfToken(const std::string& text) : m_text(internText(text)) {}

TfToken::TfToken(const char* text) : m_text(text ? internText(std::string(text)) : nullptr) {}

const std::string& TfToken::GetString() const
{
    static const std::string* empty = new std::string;
    return m_text ? *m_text : *empty;
}

} // namespace Zelk::UsdValues
