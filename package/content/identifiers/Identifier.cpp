/*
 * Sanitizes identifiers against a fixed character table and looks them up in graph input and
 * output lists. The lookups take the text as given, so a name to be stored sanitized must be
 * sanitized before it is tested.
 */
#include "package/content/identifiers/Identifier.h"

#include "package/content/ContentLookups.h"
#include "package/content/graphs/Graph.h"

#include <bitset>

namespace Zelk::QLMData {

namespace {

const std::bitset<128>& allowedCharacters()
{
    static const std::bitset<128> allowed = [] {
        std::bitset<128> set;
        for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_[]{}-+^@=%,!"; *c; ++c)
            set.set(static_cast<unsigned char>(*c));
        return set;
    }();
    return allowed;
}

} // namespace

QString sanitizeIdentifier(const QString& text)
{
    const std::bitset<128>& allowed = allowedCharacters();
    QString result = text;
    for (QChar& character : result) {
        const char16_t unit = character.unicode();
        // The range check comes first because bitset::test throws for positions from 128 up. "a
        // b.c" becomes "a_b_c".
        if (unit < 128 && !allowed.test(unit))
            character = QLatin1Char('_');
    }
    return result;
}

QString sanitizeIdentifierOr(const QString& text, const QString& fallback)
{
    // Emptiness is judged before sanitizing, so a single space gives "_" and not the fallback.
    return sanitizeIdentifier(text.isEmpty() ? fallback : text);
}

bool isGraphInputIdentifierTaken(const Data::DataPointerBox<Content::GraphInputsList>& inputs,
                                 const QString& identifier)
{
    // An empty box counts as a list without names.
    return inputs && findByIdentifier(*inputs, identifier.toStdString()) != nullptr;
}

bool isGraphOutputIdentifierTaken(const Data::DataPointerBox<Content::GraphOutputsList>& outputs,
                                  const QString& identifier)
{
    return outputs && findByIdentifier(*outputs, identifier.toStdString()) != nullptr;
}

} // namespace Zelk::QLMData
