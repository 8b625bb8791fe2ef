/*
 * Turns MDL source text into tokens on demand: each call of next() passes over blanks and
 * comments, picks a scanner by the first character and returns one token, and tokenize() repeats
 * this until the end token. All scanners share one cursor (offset, line and column), which moves
 * only through the advance functions and error(), so positions stay in step with the text. Errors
 * go to the diagnostics and scanning carries on with a usable token, until too many errors move
 * the cursor to the end of the text. The word tables are built on first use and shared by all
 * lexers.
 */
#include "platform/mdl_runtime/lang/Lexer.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace mdlrt::lang {

namespace {

// "native" is left out on purpose: outside built-in modules it is a reserved word, and
// lexIdentifier recognises it by itself in built-in mode.
const std::unordered_map<std::string_view, Tok>& keywords()
{
    static const std::unordered_map<std::string_view, Tok> table = {
        {"annotation", Tok::KwAnnotation}, {"break", Tok::KwBreak}, {"case", Tok::KwCase},
        {"cast", Tok::KwCast}, {"const", Tok::KwConst}, {"continue", Tok::KwContinue},
        {"default", Tok::KwDefault}, {"do", Tok::KwDo}, {"else", Tok::KwElse},
        {"enum", Tok::KwEnum}, {"export", Tok::KwExport}, {"false", Tok::KwFalse},
        {"for", Tok::KwFor}, {"if", Tok::KwIf}, {"import", Tok::KwImport}, {"in", Tok::KwIn},
        {"let", Tok::KwLet}, {"mdl", Tok::KwMdl}, {"module", Tok::KwModule},
        {"return", Tok::KwReturn}, {"struct", Tok::KwStruct}, {"switch", Tok::KwSwitch},
        {"true", Tok::KwTrue}, {"typedef", Tok::KwTypedef}, {"uniform", Tok::KwUniform},
        {"using", Tok::KwUsing}, {"varying", Tok::KwVarying}, {"while", Tok::KwWhile},
    };
    return table;
}

// Words MDL reserves for future use or to avoid misleading use: never identifiers. They share
// one table with the keywords (as Tok::Ident), so an identifier costs one lookup.
const std::unordered_map<std::string_view, Tok>& keywordsAndReserved()
{
    static const std::unordered_map<std::string_view, Tok> table = [] {
        // Starts from a copy of the keywords. emplace never replaces an entry, so a word listed in
        // both places would stay a keyword.
        std::unordered_map<std::string_view, Tok> words = keywords();
        for (const std::string_view w :
             {"catch", "char", "class", "const_cast", "delete", "dynamic_cast", "explicit", "extern",
              "foreach", "friend", "goto", "graph", "half", "half2", "half2x2", "half2x3", "half3", "half3x2",
              "half3x3", "half3x4", "half4", "half4x3", "half4x4", "half4x2", "half2x4", "inline", "inout",
              "long", "mutable", "namespace", "native", "new", "operator", "out", "phenomenon",
              "private", "protected", "public", "reinterpret_cast", "sampler", "shader", "short", "signed",
              "sizeof", "static", "static_cast", "technique", "template", "this", "throw", "try", "typeid",
              "typename", "union", "unsigned", "virtual", "void", "volatile", "wchar_t"})
            words.emplace(w, Tok::Ident);
        // Matrices of int and bool are no types, and their names are reserved.
        static const std::vector<std::string> matrices = [] {
            // Builds the 18 names from "int2x2" to "bool4x4". The vector is static because the
            // table keeps only views of these strings; a local one would leave the keys dangling
            // once the lambda returns.
            std::vector<std::string> out;
            for (const char* scalar : {"int", "bool"})
                for (int c = 2; c <= 4; ++c)
                    for (int r = 2; r <= 4; ++r)
                        out.push_back(scalar + std::to_string(c) + "x" + std::to_string(r));
            return out;
        }();
        for (const std::string& m : matrices)
            words.emplace(m, Tok::Ident);
        return words;
    }();
    return table;
}

// The length of the UTF-8 encoding `text` starts with, 0 when it is invalid: a stray or
// overlong sequence, a surrogate or a code point above U+10FFFF.
std::size_t utf8Length(std::string_view text)
{
    // Reads past the end as 0, which is no continuation byte, so a sequence cut off by the end of
    // the text is found invalid without a separate length check.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong forms and those from 0xF5 lie past U+10FFFF,
    // so they get length 0, as does a stray continuation byte.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // The second byte bounds what the lead allows: no overlong forms, surrogates or values past U+10FFFF.
    const unsigned second = byte(1);
    // For example ED A0 80 has well-formed continuation bytes but would be U+D800, a surrogate:
    // its second byte 0xA0 is above 0x9F, so it is refused.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

} // namespace

// Kept apart from the table lexIdentifier uses: these words come out of the lexer as plain
// identifiers without an error, and whoever reads a declaration has to ask here.
bool isReservedTypeWord(std::string_view word)
{
    static const std::unordered_set<std::string> words = [] {
        std::unordered_set<std::string> table = {
            "auto", "bool", "bool2", "bool3", "bool4", "bsdf", "bsdf_measurement", "color", "edf", "hair_bsdf",
            "int", "int2", "int3", "int4", "intensity_mode", "intensity_power", "intensity_radiant_exitance",
            "light_profile", "material", "material_emission", "material_geometry", "material_surface",
            "material_volume", "package", "string", "texture_2d", "texture_3d", "texture_cube", "texture_ptex", "vdf"};
        // Each of the two scalars adds 13 names: itself, three vectors and nine matrices, as in
        // "float", "float3" and "float3x4". The set owns its strings, so the temporaries may go.
        for (const std::string scalar : {"float", "double"}) {
            table.insert(scalar);
            for (int n = 2; n <= 4; ++n) {
                table.insert(scalar + std::to_string(n));
                for (int r = 2; r <= 4; ++r)
                    table.insert(scalar + std::to_string(n) + "x" + std::to_string(r));
            }
        }
        return table;
    }();
    return words.count(std::string(word)) != 0;
}

namespace {

// The underscore counts as a start so that lexIdentifier takes the whole name and reports it once,
// instead of lexPunct finding an invalid character.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller has checked isHex. Setting bit 0x20 turns upper case into lower case: 'B' (0x42)
// becomes 'b' (0x62), which gives 11.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Encodes without checking: readEscape has already refused surrogates and values above U+10FFFF.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The texts are made for messages, so quoted spellings stand for fixed tokens and plain words for
// classes of them; float and double literals read the same.
const char* tokenSpelling(Tok kind)
{
    switch (kind) {
    case Tok::End: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::IntLit: return "integer literal";
    case Tok::FloatLit:
    case Tok::DoubleLit: return "floating-point literal";
    case Tok::StringLit: return "string literal";
    case Tok::KwAnnotation: return "'annotation'";
    case Tok::KwBreak: return "'break'";
    case Tok::KwCase: return "'case'";
    case Tok::KwCast: return "'cast'";
    case Tok::KwConst: return "'const'";
    case Tok::KwContinue: return "'continue'";
    case Tok::KwDefault: return "'default'";
    case Tok::KwDo: return "'do'";
    case Tok::KwElse: return "'else'";
    case Tok::KwEnum: return "'enum'";
    case Tok::KwExport: return "'export'";
    case Tok::KwFalse: return "'false'";
    case Tok::KwFor: return "'for'";
    case Tok::KwIf: return "'if'";
    case Tok::KwImport: return "'import'";
    case Tok::KwIn: return "'in'";
    case Tok::KwLet: return "'let'";
    case Tok::KwMdl: return "'mdl'";
    case Tok::KwModule: return "'module'";
    case Tok::KwNative: return "'native'";
    case Tok::KwReturn: return "'return'";
    case Tok::KwStruct: return "'struct'";
    case Tok::KwSwitch: return "'switch'";
    case Tok::KwTrue: return "'true'";
    case Tok::KwTypedef: return "'typedef'";
    case Tok::KwUniform: return "'uniform'";
    case Tok::KwUsing: return "'using'";
    case Tok::KwVarying: return "'varying'";
    case Tok::KwWhile: return "'while'";
    case Tok::Semicolon: return "';'";
    case Tok::Comma: return "','";
    case Tok::Colon: return "':'";
    case Tok::ColonColon: return "'::'";
    case Tok::Dot: return "'.'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::Question: return "'?'";
    case Tok::Assign: return "'='";
    case Tok::PlusAssign: return "'+='";
    case Tok::MinusAssign: return "'-='";
    case Tok::StarAssign: return "'*='";
    case Tok::SlashAssign: return "'/='";
    case Tok::PercentAssign: return "'%='";
    case Tok::ShlAssign: return "'<<='";
    case Tok::ShrAssign: return "'>>='";
    case Tok::UshrAssign: return "'>>>='";
    case Tok::AndAssign: return "'&='";
    case Tok::XorAssign: return "'^='";
    case Tok::OrAssign: return "'|='";
    case Tok::OrOr: return "'||'";
    case Tok::AndAnd: return "'&&'";
    case Tok::Or: return "'|'";
    case Tok::Xor: return "'^'";
    case Tok::And: return "'&'";
    case Tok::Eq: return "'=='";
    case Tok::Ne: return "'!='";
    case Tok::Lt: return "'<'";
    case Tok::Le: return "'<='";
    case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='";
    case Tok::Shl: return "'<<'";
    case Tok::Shr: return "'>>'";
    case Tok::Ushr: return "'>>>'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Percent: return "'%'";
    case Tok::PlusPlus: return "'++'";
    case Tok::MinusMinus: return "'--'";
    case Tok::Not: return "'!'";
    case Tok::Tilde: return "'~'";
    }
    // Reached only for a value without a case. The switch has no default label, so a compiler can
    // warn when a new token kind is missing here.
    return "token";
}

// The lexer keeps a view of the source and a reference to the diagnostics, so both must outlive
// it. Skipping the byte order mark leaves the column at 1, where the first real character belongs.
Lexer::Lexer(std::string_view source, std::string file, Diagnostics& diags, bool builtinMode)
    : m_src(source), m_file(std::move(file)), m_diags(diags), m_builtin(builtinMode)
{
    // A UTF-8 byte order mark is not part of the text.
    if (m_src.substr(0, 3) == "\xEF\xBB\xBF")
        m_off = 3;
}

// Answers '\0' past the end, so lookahead needs no bounds check. A zero byte within the text looks
// the same, which is why loops that must tell the two apart compare m_off with the size.
char Lexer::peek(std::size_t ahead) const
{
    return m_off + ahead < m_src.size() ? m_src[m_off + ahead] : '\0';
}

void Lexer::advance(std::size_t n)
{
    for (std::size_t i = 0; i < n && m_off < m_src.size(); ++i) {
        const char c = m_src[m_off++];
        // CR, LF and CR LF each end a line (old Mac files end theirs with CR alone).
        if (c == '\n' || (c == '\r' && (m_off >= m_src.size() || m_src[m_off] != '\n'))) {
            ++m_line;
            m_col = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++m_col; // columns count characters, not UTF-8 continuation bytes
        }
    }
}

// Unlike advance this checks neither the end of the text nor line ends, so the caller must have
// looked at all `n` bytes first.
void Lexer::advanceInLine(std::size_t n)
{
    m_off += n;
    m_col += static_cast<int>(n);
}

// The text of comments and strings is UTF-8: a byte that starts no valid, shortest encoding of
// a code point is an error, and is passed over alone.
void Lexer::advanceCharacter()
{
    const std::size_t length = utf8Length(m_src.substr(m_off));
    if (length == 0)
        error({m_line, m_col}, "invalid UTF-8 encoding");
    // An invalid byte still moves the cursor by one, otherwise the loops over comments and strings
    // would never end.
    advance(length == 0 ? 1 : length);
}

// int is 32-bit two's complement and wraps around: a literal beyond it keeps its low 32 bits.
void Lexer::wrapWarning(Token& t)
{
    // Callers set t.text before this, as the message quotes it. Only the low 32 bits survive:
    // 0x1FFFFFFFF becomes 0xFFFFFFFF.
    t.intValue &= 0xFFFFFFFFull;
    m_diags.warning(m_file, t.pos, "integer literal '" + t.text + "' does not fit in 'int' and wraps around");
}

void Lexer::error(SourcePos pos, const std::string& message)
{
    // Once the limit is passed nothing more is reported, so a scanner that runs into the moved
    // end, say inside a string, adds no misleading follow-up error.
    if (m_gaveUp)
        return;
    // The first MaxErrorsPerModule errors are reported as they are; the next one is replaced by
    // the closing message. Moving the offset to the end makes the scanning loops stop by
    // themselves, and next() then returns the end token.
    if (++m_errors > MaxErrorsPerModule) {
        m_diags.error(m_file, pos, TooManyErrors);
        m_gaveUp = true;
        m_off = m_src.size();
        return;
    }
    m_diags.error(m_file, pos, message);
}

std::vector<Token> Lexer::tokenize()
{
    std::vector<Token> tokens;
    // Room for about one token per four bytes, a guess that saves most regrowth; the vector still
    // grows when the text is denser.
    tokens.reserve(m_src.size() / 4 + 1);
    for (;;) {
        tokens.push_back(next());
        if (tokens.back().kind == Tok::End)
            return tokens;
    }
}

void Lexer::skipSpaceAndComments(bool& sawSpace)
{
    for (;;) {
        const char c = peek();
        // Blanks, tabulators and line endings; a form feed is none of them.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v') {
            advance();
            sawSpace = true;
        } else if (c == '/' && peek(1) == '/') {
            // Stops in front of the line end and leaves it to the blank branch, so that advance
            // counts the line. The offset is tested because peek's '\0' at the end would not stop
            // the loop.
            while (m_off < m_src.size() && peek() != '\n' && peek() != '\r')
                advanceCharacter();
            sawSpace = true;
        } else if (c == '/' && peek(1) == '*') {
            // Kept for the message: an unterminated comment is reported where it opens, not at the
            // end of the text.
            const SourcePos start{m_line, m_col};
            advance(2);
            while (m_off < m_src.size() && !(peek() == '*' && peek(1) == '/'))
                advanceCharacter();
            if (m_off >= m_src.size()) {
                error(start, "unterminated comment");
                return;
            }
            advance(2);
            sawSpace = true;
        } else {
            return;
        }
    }
}

Token Lexer::next()
{
    for (;;) {
        bool sawSpace = false;
        skipSpaceAndComments(sawSpace);
        // Judged by the offset and not by the character, so a zero byte in the text goes to
        // lexPunct and is reported instead of ending the module early.
        const bool atEnd = m_off >= m_src.size();
        const char c = peek();
        // Made in place: a token is not moved out of a temporary, half a million times for a
        // large module.
        Token t = atEnd                                           ? endToken()
                  : isDigit(c) || (c == '.' && isDigit(peek(1))) ? lexNumber()
                  : c == '"'                                      ? lexString()
                  : isIdentStart(c)                               ? lexIdentifier()
                                                                  : lexPunct();
        if (!atEnd && t.kind == Tok::End)
            continue; // an invalid character, already reported
        t.spaceBefore = sawSpace;
        return t;
    }
}

Token Lexer::endToken() const
{
    // Sets only the position and leaves the kind as a new Token has it; next() and tokenize() rely
    // on that being Tok::End.
    Token t;
    t.pos = {m_line, m_col};
    return t;
}

// Reads an integer or floating-point literal without its sign, which is a token of its own. After
// an error the token still carries the value read so far, so that the parser can go on.
Token Lexer::lexNumber()
{
    Token t;
    t.pos = {m_line, m_col};
    const std::size_t start = m_off;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        advance(2);
        if (!isHex(peek()))
            error(t.pos, "hexadecimal literal without digits");
        std::uint64_t v = 0;
        bool overflow = false;
        while (isHex(peek())) {
            // The top four bits are in use, so the shift is about to lose them. The low 32 bits,
            // the part wrapWarning keeps, stay right all the same.
            if (v > (UINT64_MAX >> 4))
                overflow = true;
            v = (v << 4) | static_cast<std::uint64_t>(hexValue(peek()));
            advance();
        }
        t.kind = Tok::IntLit;
        t.intValue = v;
        t.text = std::string(m_src.substr(start, m_off - start));
        // Hex literals may name any 32-bit pattern, so 0xFFFFFFFF passes without a warning
        // although it is beyond the largest int.
        if (overflow || v > 0xFFFFFFFFull)
            wrapWarning(t);
        return t;
    }
    bool isFloat = false;
    while (isDigit(peek()))
        advanceInLine(1);
    // "1." is a floating-point literal, but in "1.." the number ends before the first dot and
    // stays an integer.
    if (peek() == '.' && !(peek(1) == '.')) {
        isFloat = true;
        advanceInLine(1);
        while (isDigit(peek()))
            advanceInLine(1);
    }
    // The 'e' is taken only when digits follow it, with or without a sign. In "1e" it is left over
    // and reported below as an invalid suffix.
    if ((peek() == 'e' || peek() == 'E') &&
        (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
        isFloat = true;
        // Passes the 'e' and the character after it, a sign or the first digit; the loop takes the
        // remaining digits.
        advance(2);
        while (isDigit(peek()))
            advanceInLine(1);
    }
    // Kept without the suffix for the conversions below, while t.text gains the suffix and is what
    // messages show.
    const std::string digits(m_src.substr(start, m_off - start));
    t.text = digits;
    // A type suffix belongs to a floating-point literal only: "1f" has neither a decimal
    // point nor an exponent.
    const char suffix = peek();
    if (isFloat && (suffix == 'f' || suffix == 'F' || suffix == 'd' || suffix == 'D')) {
        advance();
        t.text += suffix;
        t.kind = (suffix == 'd' || suffix == 'D') ? Tok::DoubleLit : Tok::FloatLit;
    } else {
        t.kind = isFloat ? Tok::FloatLit : Tok::IntLit;
    }
    // Letters glued to a number are swallowed whole: "12abc" gives one error and the integer 12,
    // not a number followed by an identifier. The error points at the first of the letters.
    if (isIdentStart(peek())) {
        const SourcePos p{m_line, m_col};
        const std::size_t suffixStart = m_off;
        while (isIdentStart(peek()) || isDigit(peek()))
            advance();
        const std::string_view written = m_src.substr(suffixStart, m_off - suffixStart);
        if (!isFloat && (written == "f" || written == "F" || written == "d" || written == "D"))
            error(p, "the suffix '" + std::string(written) + "' needs a decimal point or an exponent in '" + t.text +
                         std::string(written) + "'");
        else
            error(p, "invalid suffix on numeric literal '" + t.text + "'");
    }
    if (isFloat) {
        // The value is held as a double for either suffix. strtod answers infinity for a literal
        // such as 1e400, which is how the overflow is noticed.
        t.floatValue = std::strtod(digits.c_str(), nullptr);
        if (std::isinf(t.floatValue))
            error(t.pos, "the literal '" + t.text + "' is too big for a double");
        return t;
    }
    // Decimal, or octal with a leading zero.
    const bool octal = digits.size() > 1 && digits[0] == '0';
    std::uint64_t v = 0;
    bool overflow = false;
    for (char d : digits) {
        const int digit = d - '0';
        if (octal && digit > 7) {
            // The digits before the wrong one keep their value: "0778" is reported and yields 63,
            // the value of 077.
            error(t.pos, "invalid digit '" + std::string(1, d) + "' in octal literal");
            break;
        }
        const std::uint64_t base = octal ? 8 : 10;
        // Tests v * base + digit > UINT64_MAX without computing it, as the product itself would
        // wrap. Wrapping modulo 2^64 leaves the low 32 bits right for wrapWarning.
        if (v > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / base)
            overflow = true;
        v = v * base + static_cast<std::uint64_t>(digit);
    }
    // Decimal 4294967297 is warned about and becomes 1. Octal may fill all 32 bits as hex does, so
    // 037777777777 is 0xFFFFFFFF without a warning.
    t.intValue = v;
    // 2147483648 is exact so that -2147483648 can be written.
    if (overflow || (v > 0x80000000ull && !octal) || (octal && v > 0xFFFFFFFFull))
        wrapWarning(t);
    return t;
}

// Called with the cursor on the backslash; appends the decoded bytes to `out`. On failure the
// error is already reported and nothing is appended, so the caller can simply read on.
bool Lexer::readEscape(std::string& out)
{
    const SourcePos pos{m_line, m_col};
    advance(); // backslash
    const char c = peek();
    switch (c) {
    case 'a': out += '\a'; advance(); return true;
    case 'b': out += '\b'; advance(); return true;
    case 'f': out += '\f'; advance(); return true;
    case 'n': out += '\n'; advance(); return true;
    case 'r': out += '\r'; advance(); return true;
    case 't': out += '\t'; advance(); return true;
    case 'v': out += '\v'; advance(); return true;
    case '\\': case '\'': case '"': case '?': out += c; advance(); return true;
    case 'x': {
        advance();
        if (!isHex(peek())) {
            error(pos, "\\x used with no following hex digits");
            return false;
        }
        // Two digits at most: "\x4142" is 'A' and "42".
        unsigned v = 0;
        for (int i = 0; i < 2 && isHex(peek()); ++i) {
            v = (v << 4) | static_cast<unsigned>(hexValue(peek()));
            advance();
        }
        out += static_cast<char>(v);
        return true;
    }
    case 'u':
    case 'U': {
        // Exactly four or eight digits are needed, unlike the other numeric escapes, which take
        // what they find. Eight hex digits just fill the 32 bits of `cp`.
        const int count = c == 'u' ? 4 : 8;
        advance();
        std::uint32_t cp = 0;
        for (int i = 0; i < count; ++i) {
            if (!isHex(peek())) {
                error(pos, std::string("incomplete universal character name \\") + c);
                return false;
            }
            cp = (cp << 4) | static_cast<std::uint32_t>(hexValue(peek()));
            advance();
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            error(pos, "invalid universal character name");
            return false;
        }
        appendUtf8(out, cp);
        return true;
    }
    default:
        // One to three octal digits: "\101" is 65, 'A'. Three digits reach 511, so "\400" (256) is
        // refused because it does not fit a byte.
        if (c >= '0' && c <= '7') {
            unsigned v = 0;
            for (int i = 0; i < 3 && peek() >= '0' && peek() <= '7'; ++i) {
                v = v * 8 + static_cast<unsigned>(peek() - '0');
                advance();
            }
            if (v > 0xFF) {
                error(pos, "octal escape sequence out of range");
                return false;
            }
            out += static_cast<char>(v);
            return true;
        }
        error(pos, std::string("unknown escape sequence '\\") + (c ? std::string(1, c) : "") + "'");
        // A line end is left in place so that lexString sees it and reports the unterminated
        // string; any other unknown character is dropped together with its backslash.
        if (c && c != '\n' && c != '\r')
            advance();
        return false;
    }
}

// The token's text is the decoded content without quotes. A string may not span lines: at a line
// end or the end of the text the error points at the opening quote and the part read so far is
// returned.
Token Lexer::lexString()
{
    Token t;
    t.kind = Tok::StringLit;
    t.pos = {m_line, m_col};
    advance(); // opening quote
    for (;;) {
        const char c = peek();
        if (m_off >= m_src.size() || c == '\n' || c == '\r') {
            error(t.pos, "unterminated string literal");
            return t;
        }
        if (c == '"') {
            advance();
            return t;
        }
        if (c == '\\') {
            // The result is ignored on purpose: a bad escape is already reported and the rest of
            // the string is still wanted. Escapes are handled before the plain quote test can see
            // them, so \" does not end the string.
            readEscape(t.text);
        } else {
            const std::size_t start = m_off;
            advanceCharacter();
            t.text.append(m_src.substr(start, m_off - start));
        }
    }
}

Token Lexer::lexIdentifier()
{
    Token t;
    t.pos = {m_line, m_col};
    const std::size_t start = m_off;
    std::size_t end = m_off;
    while (end < m_src.size() && (isIdentStart(m_src[end]) || isDigit(m_src[end])))
        ++end;
    // Allowed here because the scan above accepted only ASCII letters, digits and underscores.
    advanceInLine(end - m_off);
    t.text.assign(m_src.data() + start, m_off - start);
    if (t.text[0] == '_')
        error(t.pos, "identifier '" + t.text + "' does not start with a letter");
    // Versioned legacy names exist only inside the built-in modules.
    if (m_builtin && peek() == '$' && isDigit(peek(1)) && peek(2) == '.' && isDigit(peek(3))) {
        // Takes exactly four characters, as "$1.6" in "name$1.6". Outside built-in modules the '$'
        // stays behind and lexPunct reports it.
        t.text += std::string(m_src.substr(m_off, 4));
        advance(4);
    }
    // Has to come before the lookup, where "native" is found as a reserved word and would be
    // reported as an error.
    if (m_builtin && t.text == "native") {
        t.kind = Tok::KwNative;
        return t;
    }
    const auto& words = keywordsAndReserved();
    const auto it = words.find(t.text);
    t.kind = it == words.end() ? Tok::Ident : it->second;
    // An entry mapped to Tok::Ident marks a reserved word. It is reported but stays an identifier,
    // so the parser sees the shape it expects.
    if (it != words.end() && it->second == Tok::Ident)
        error(t.pos, "'" + t.text + "' is a reserved word");
    return t;
}

// Needs at least one character left, which next() has made sure of. Only kind and position are
// set; the text of such a token stays empty.
Token Lexer::lexPunct()
{
    struct Punct {
        std::string_view text;
        Tok kind;
    };
    // Longest first.
    static const Punct table[] = {
        {">>>=", Tok::UshrAssign}, {">>>", Tok::Ushr}, {"<<=", Tok::ShlAssign}, {">>=", Tok::ShrAssign},
        {"::", Tok::ColonColon}, {"+=", Tok::PlusAssign}, {"-=", Tok::MinusAssign},
        {"*=", Tok::StarAssign}, {"/=", Tok::SlashAssign}, {"%=", Tok::PercentAssign},
        {"&=", Tok::AndAssign}, {"^=", Tok::XorAssign}, {"|=", Tok::OrAssign}, {"||", Tok::OrOr},
        {"&&", Tok::AndAnd}, {"==", Tok::Eq}, {"!=", Tok::Ne}, {"<=", Tok::Le}, {">=", Tok::Ge},
        {"<<", Tok::Shl}, {">>", Tok::Shr}, {"++", Tok::PlusPlus}, {"--", Tok::MinusMinus},
        {";", Tok::Semicolon}, {",", Tok::Comma}, {":", Tok::Colon}, {".", Tok::Dot},
        {"(", Tok::LParen}, {")", Tok::RParen}, {"[", Tok::LBracket}, {"]", Tok::RBracket},
        {"{", Tok::LBrace}, {"}", Tok::RBrace}, {"?", Tok::Question}, {"=", Tok::Assign},
        {"|", Tok::Or}, {"^", Tok::Xor}, {"&", Tok::And}, {"<", Tok::Lt}, {">", Tok::Gt},
        {"+", Tok::Plus}, {"-", Tok::Minus}, {"*", Tok::Star}, {"/", Tok::Slash},
        {"%", Tok::Percent}, {"!", Tok::Not}, {"~", Tok::Tilde},
    };
    // The table's entries by their first character, longest still first: a token tries the
    // few that can match, not the whole table.
    static const auto byFirst = [] {
        std::array<std::vector<Punct>, 256> entries;
        // The cast keeps bytes from 0x80 up at indices 128 to 255 where char is signed. Appending
        // in table order keeps ">>>=" ahead of ">>>", ">>=", ">=", ">>" and ">"; a new operator
        // must stand before its own prefixes.
        for (const Punct& p : table)
            entries[static_cast<unsigned char>(p.text[0])].push_back(p);
        return entries;
    }();
    Token t;
    t.pos = {m_line, m_col};
    const std::string_view rest = m_src.substr(m_off);
    for (const Punct& p : byFirst[static_cast<unsigned char>(rest[0])]) {
        if (rest.compare(0, p.text.size(), p.text) != 0)
            continue;
        t.kind = p.kind;
        advanceInLine(p.text.size());
        return t;
    }
    const unsigned char c = static_cast<unsigned char>(peek());
    // Printable ASCII is shown as it is, any other byte as two hex digits: a form feed reads as
    // \x0C.
    std::string shown = c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                               : "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                                                     "0123456789ABCDEF"[c & 15];
    error(t.pos, "invalid character '" + shown + "'");
    advance();
    // Marks the character as passed over. next() knows that the text had not ended and goes on to
    // the following token, so this value never reaches a caller.
    t.kind = Tok::End;
    return t;
}

} // namespace mdlrt::lang
