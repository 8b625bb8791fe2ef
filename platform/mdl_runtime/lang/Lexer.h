#pragma once
// Splits MDL source text into tokens.

#include "platform/mdl_runtime/lang/Token.h"

#include <string>
#include <string_view>
#include <vector>

namespace mdlrt::lang {

// Reserved words that the lexer reads as identifiers because they name types or enumerators
// ("float3", "material", "hair_bsdf", "intensity_power", "auto", ...): never declaration names.
bool isReservedTypeWord(std::string_view word);

// Splits MDL source text into tokens. Built-in module sources may additionally use the
// "native" keyword and versioned names ("name$1.6").
class Lexer {
public:
    Lexer(std::string_view source, std::string file, Diagnostics& diags, bool builtinMode = false);

    // All tokens, ending with Tok::End. Lexical errors are reported and the offending
    // characters skipped.
    std::vector<Token> tokenize();
    // The next token; Tok::End at the end of the text.
    Token next();
    // True once MaxErrorsPerModule errors were reported: the rest of the text is skipped.
    bool gaveUp() const { return m_gaveUp; }

private:
    void skipSpaceAndComments(bool& sawSpace);
    // The end of the text, where it stands.
    Token endToken() const;
    Token lexNumber();
    Token lexString();
    Token lexIdentifier();
    Token lexPunct();
    bool readEscape(std::string& out);
    char peek(std::size_t ahead = 0) const;
    void advance(std::size_t n = 1);
    // Past `n` bytes that hold no line end and no UTF-8 continuation byte (a name, a number).
    void advanceInLine(std::size_t n);
    void advanceCharacter();
    void error(SourcePos pos, const std::string& message);
    void wrapWarning(Token& t);

    std::string_view m_src;
    std::string m_file;
    Diagnostics& m_diags;
    bool m_builtin;
    std::size_t m_off = 0;
    int m_line = 1;
    int m_col = 1;
    int m_errors = 0;
    bool m_gaveUp = false;
};

} // namespace mdlrt::lang
