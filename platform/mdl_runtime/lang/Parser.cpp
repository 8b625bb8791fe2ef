/*
 * Turns MDL source text into a SourceModule tree by recursive descent, with precedence climbing
 * for binary operators. parseModule reads the version, then one global declaration at a time;
 * declarations lead down to statements, and both lead to expressions. The methods share one
 * cursor, m_pos, and a method that returns normally leaves it just past what it read, while
 * lookahead inspects later tokens without moving it. A syntax error goes through fail, which
 * throws SyntaxError up to parseModule to resynchronize; errors that do not disturb the reading
 * are only recorded in m_diags. MaxDepth limits both the recursion and the height of finished
 * expression trees.
 */
#include "platform/mdl_runtime/lang/Parser.h"

#include "platform/mdl_runtime/lang/Lexer.h"

#include <algorithm>
#include <charconv>

namespace mdlrt::lang {

using namespace ast;

// Counts one level of recursion while it lives. parseCompound, parseStatement, parseAssignment and
// parseUnary each hold one. Apart from parseBinary calling itself, which the number of precedence
// levels bounds, nested input recurses through at least one of these four, so a long run of '('
// ends in an error and not in an exhausted call stack. A new recursive rule that bypasses them
// needs a guard of its own.
class Parser::DepthGuard {
public:
    explicit DepthGuard(Parser& p) : m_p(p)
    {
        if (++m_p.m_depth > MaxDepth)
            m_p.fail(m_p.cur().pos, tooDeep());
    }
    ~DepthGuard() { --m_p.m_depth; }

private:
    Parser& m_p;
};

// A parenthesis costs 2 because two guards lie on its path: parseUnary reaches parsePrimary, whose
// '(' goes through parseExpression to parseAssignment and then the next parseUnary. Call arguments
// take the same path by way of parseArguments.
std::string Parser::tooDeep()
{
    return "nested too deeply: more than " + std::to_string(MaxDepth) + " levels (a parenthesis or a call counts 2)";
}

Parser::Parser(std::string_view source, std::string file, Diagnostics& diags, bool builtinMode)
    : m_lexer(source, file, diags, builtinMode), m_file(file), m_diags(diags), m_builtin(builtinMode)
{
}

bool Parser::accept(Tok k)
{
    if (!is(k))
        return false;
    ++m_pos;
    return true;
}

// A mismatch throws, so callers carry on without testing a result. The cursor is already past the
// returned token. Without a 'what' the message uses the spelling of the expected token.
const Token& Parser::expect(Tok k, const char* what)
{
    if (!is(k))
        failExpected(what ? what : tokenSpelling(k));
    const Token& t = cur();
    ++m_pos;
    return t;
}

// Does not return. Callers depend on that: parsePrimary, for one, has no return after its last
// failExpected. The half-built nodes are held by unique_ptr, so the unwinding frees them.
void Parser::fail(SourcePos pos, const std::string& message)
{
    // Once the lexer gave up, the end of the text it reports is no error of its own.
    if (!m_lexer.gaveUp())
        m_diags.error(m_file, pos, message);
    throw SyntaxError{};
}

void Parser::failExpected(const char* what)
{
    const Token& t = cur();
    std::string found = tokenSpelling(t.kind);
    if (t.kind == Tok::Ident)
        found = "'" + t.text + "'";
    fail(t.pos, std::string("syntax error: expected ") + what + " but found " + found);
}

// "[[" arrives as two '[' tokens, and only their adjacency makes them an annotation block: "x[["
// opens one, "x[ [" does not. parseType, parsePrimary and parsePostfix ask here first, so that an
// annotation after a type or an expression is not read as an array size or an index.
bool Parser::atAnnotationOpen() const
{
    return is(Tok::LBracket) && at(1).kind == Tok::LBracket && !at(1).spaceBefore;
}

// Asked only between the annotations of a block. The "]]" that ends a[b[0]] inside an argument has
// by then been consumed as two separate index brackets.
bool Parser::atAnnotationClose() const
{
    return is(Tok::RBracket) && at(1).kind == Tok::RBracket && !at(1).spaceBefore;
}

std::unique_ptr<SourceModule> Parser::parseModule()
{
    auto module = std::make_unique<SourceModule>();
    module->file = m_file;
    try {
        if (!parseVersion(*module))
            return module; // a language version this reader does not know: nothing after it is read
    } catch (const SyntaxError&) {
        // A malformed version is reported and the declarations are still read, unlike a
        // well-formed version that is unsupported, which ends the module above.
        synchronize();
    }
    bool importsClosed = false;
    // Taken after the version has been read, so its errors do not count towards
    // MaxErrorsPerModule.
    const int errorsBefore = m_diags.errorCount();
    while (!is(Tok::End)) {
        dropConsumedTokens();
        try {
            if (DeclPtr d = parseGlobalDecl(importsClosed))
                module->decls.push_back(std::move(d));
        } catch (const SyntaxError&) {
            synchronize();
            if (m_lexer.gaveUp())
                break;
            // Tested only after a syntax error, yet the difference also includes errors that were
            // recorded without a throw, such as a reserved word used as a name.
            if (m_diags.errorCount() - errorsBefore >= MaxErrorsPerModule) {
                m_diags.error(m_file, cur().pos, TooManyErrors);
                break;
            }
        }
    }
    return module;
}

namespace {

// A version part: decimal digits; false when empty, not digits or too large for an int.
bool readVersionPart(std::string_view text, int& value)
{
    // The digit test must come first: from_chars accepts a leading minus sign for an int, and a
    // version part may not have one.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for an int makes from_chars return an error and leave value untouched, so
    // the result is false and the caller's 0 stays.
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

bool Parser::parseVersion(SourceModule& module)
{
    if (!is(Tok::KwMdl)) {
        // Every module starts with its version; the rest is still read for its own errors.
        m_diags.error(m_file, cur().pos, "a module must start with its MDL version declaration ('mdl 1.7;')");
        // Nothing is consumed here, so the token found in place of 'mdl' becomes the start of the
        // first declaration.
        return true;
    }
    ++m_pos;
    const Token& v = cur();
    if (v.kind != Tok::FloatLit)
        failExpected("MDL version");
    ++m_pos;
    const std::string_view text = v.text;
    const std::size_t dot = text.find('.');
    // Without a dot, find returns npos and majorText is the whole text; digits is then false and
    // the version is rejected as invalid.
    const std::string_view majorText = text.substr(0, dot);
    const std::string_view minorText = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Both numbers are written: "1." and ".7" are floats, no versions.
    const bool digits = dot != std::string_view::npos && !majorText.empty() && !minorText.empty() &&
                        majorText.find_first_not_of("0123456789") == std::string_view::npos &&
                        minorText.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits)
        fail(v.pos, "invalid MDL version '" + v.text + "'");
    int major = 0;
    int minor = 0;
    // Numbers too large to read are versions this runtime does not know either.
    const bool fits = readVersionPart(majorText, major) && readVersionPart(minorText, minor);
    // The minor part is compared as a whole number, not as a decimal fraction: "1.10" gives major
    // 1 and minor 10, which is above 7 and unsupported, while "1.7" gives 7 and passes.
    if (!fits || major != 1 || minor > 7) {
        m_diags.error(m_file, v.pos, "unsupported MDL version " + v.text + " (this runtime reads MDL 1.0 to 1.7)");
        return false;
    }
    // Stored before the semicolon is checked: if it is missing, expect throws, but parseModule
    // keeps the module and with it the version.
    module.versionMajor = major;
    module.versionMinor = minor;
    module.hasVersion = true;
    expect(Tok::Semicolon);
    return true;
}

std::string Parser::parseIdentifier(const char* what)
{
    return expect(Tok::Ident, what).text;
}

// A reserved type word is recorded as an error without a throw, so the declaration is still built
// under that name and later errors in it are found too. In builtin mode such words may be
// declared.
std::string Parser::parseDeclaredName(const char* what)
{
    const SourcePos pos = cur().pos;
    std::string name = parseIdentifier(what);
    if (!m_builtin && isReservedTypeWord(name))
        m_diags.error(m_file, pos, "'" + name + "' is a reserved word");
    return name;
}

// parts and partPositions grow together, so entry i of one belongs to entry i of the other. Both
// hold at least one entry, since a missing first identifier throws.
QualifiedName Parser::parseQualifiedName()
{
    QualifiedName q;
    q.pos = cur().pos;
    q.absolute = accept(Tok::ColonColon);
    q.partPositions.push_back(cur().pos);
    q.parts.push_back(parseIdentifier("identifier"));
    // "::" is consumed only when an identifier follows. Otherwise it stays for the caller, whose
    // own check then reports it.
    while (is(Tok::ColonColon) && at(1).kind == Tok::Ident) {
        ++m_pos;
        q.partPositions.push_back(cur().pos);
        q.parts.push_back(cur().text);
        ++m_pos;
    }
    return q;
}

// Module paths: "::a::b", "a::b", ".::a", "..::..::a"; the components of an alias's target
// may be string literals (names that are not identifiers), those of imports not. An alias may
// name a package only: "::", "." or "..".
QualifiedName Parser::parseImportPath(bool& star, bool allowStar, bool aliasTarget)
{
    QualifiedName q;
    q.pos = cur().pos;
    star = false;
    q.absolute = accept(Tok::ColonColon);
    // The one path without any parts: an alias for "::" alone. Callers that look at the last part
    // must allow for an empty list here.
    if (aliasTarget && q.absolute && is(Tok::Semicolon))
        return q;
    for (;;) {
        q.partPositions.push_back(cur().pos);
        // ".." is two adjacent dots and may stand only at the start or after another "..". So
        // "..::..::a" gives the parts "..", "..", "a", while "a::..", "::.." and ".::.." fall
        // through to the module name error.
        if (is(Tok::Dot) && at(1).kind == Tok::Dot && !at(1).spaceBefore && !q.absolute &&
            (q.parts.empty() || q.parts.back() == "..")) {
            m_pos += 2;
            q.parts.push_back("..");
        } else if (is(Tok::Dot) && !q.absolute && q.parts.empty()) {
            ++m_pos;
            q.parts.push_back(".");
        } else if (is(Tok::Star) && allowStar && !q.parts.empty()) {
            // The star is no part of the path, so the position pushed for it at the top of the
            // loop is taken back to keep both lists the same length. "::a::*" yields the single
            // part "a" with star set; a star with nothing before it is an error.
            ++m_pos;
            q.partPositions.pop_back();
            star = true;
            return q;
        } else if (is(Tok::Ident) || (aliasTarget && is(Tok::StringLit))) {
            if (is(Tok::Ident) && !m_builtin && isReservedTypeWord(cur().text))
                m_diags.error(m_file, cur().pos, "'" + cur().text + "' is a reserved word");
            // A package named by a string is one file or folder name: no path separators, no
            // colon and no control codes.
            if (is(Tok::StringLit) && std::any_of(cur().text.begin(), cur().text.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 32 || c == 127 || c == ':' || c == '\\' || c == '/';
                }))
                m_diags.error(m_file, cur().pos, "the package name \"" + cur().text + "\" holds a control code, ':', '\\' or '/'");
            q.parts.push_back(cur().text);
            ++m_pos;
        } else if (is(Tok::StringLit)) {
            fail(cur().pos, "an import path names modules by identifiers; only a 'using' alias may name one by a string");
        } else {
            failExpected("module name");
        }
        if (!is(Tok::ColonColon))
            break;
        ++m_pos;
    }
    // A plain import needs a name after its dots. "import .::*;" is still accepted, because a star
    // returns from inside the loop before this test. Each pass that reaches the end of the loop
    // has added a part, so back() has an element to return.
    if (!aliasTarget && (q.parts.back() == "." || q.parts.back() == ".."))
        fail(q.pos, "incomplete module path '" + q.text() + "'");
    return q;
}

DeclPtr Parser::parseImportLike(bool exported)
{
    const SourcePos pos = cur().pos;
    if (accept(Tok::KwImport)) {
        if (exported)
            fail(pos, "'export' is not allowed on an import declaration");
        auto d = std::make_unique<ImportDecl>(pos);
        do {
            ImportItem item;
            item.path = parseImportPath(item.star, true);
            d->items.push_back(std::move(item));
        } while (accept(Tok::Comma));
        expect(Tok::Semicolon);
        return d;
    }
    expect(Tok::KwUsing);
    // Both forms start with 'using'; a name directly followed by '=' makes it an alias, as in
    // "using m = ::a::b;". Anything else is read as "using path import names;".
    if (is(Tok::Ident) && at(1).kind == Tok::Assign) {
        auto d = std::make_unique<UsingAliasDecl>(pos);
        d->alias = cur().text;
        m_pos += 2;
        bool star = false;
        d->target = parseImportPath(star, false, true);
        d->exported = exported;
        expect(Tok::Semicolon);
        // Raised only once the whole alias has been read, so a syntax error inside it is reported
        // first. The throw discards the node, and no alias reaches the module.
        if (exported)
            fail(pos, "'export' is not allowed on an alias declaration");
        return d;
    }
    auto d = std::make_unique<UsingImportDecl>(pos);
    d->exported = exported;
    // Only there to satisfy the signature: with allowStar false, parseImportPath leaves it false
    // and treats a '*' as an error. The star of this form comes after 'import' and is stored in
    // d->star.
    bool star = false;
    d->module = parseImportPath(star, false);
    expect(Tok::KwImport);
    if (accept(Tok::Star)) {
        d->star = true;
    } else {
        do {
            const SourcePos npos = cur().pos;
            d->names.emplace_back(parseIdentifier("imported name"), npos);
        } while (accept(Tok::Comma));
    }
    expect(Tok::Semicolon);
    return d;
}

DeclPtr Parser::parseGlobalDecl(bool& importsClosed)
{
    // Taken before 'export', so an exported declaration is positioned at that keyword.
    const SourcePos pos = cur().pos;
    const bool exported = accept(Tok::KwExport);
    if (is(Tok::KwImport) || is(Tok::KwUsing)) {
        if (importsClosed)
            fail(pos, "import declarations must precede all other declarations");
        return parseImportLike(exported);
    }
    // The old value is needed below for the module annotation. The flag itself is set before
    // anything is parsed, so a declaration that then fails still closes the imports.
    const bool afterDeclarations = importsClosed;
    importsClosed = true;
    // The repeated block is tested first because the first one has itself closed the imports:
    // without that order a second block would get the less exact message about its place. An
    // import after the block is rejected for the same reason.
    if (is(Tok::KwModule)) {
        // Once, between the imports and the other declarations.
        if (m_moduleAnnotated)
            fail(pos, "a module has one module annotation block");
        else if (afterDeclarations)
            fail(pos, "the module annotation must follow the imports and precede all other declarations");
        m_moduleAnnotated = true;
        ++m_pos;
        auto d = std::make_unique<ModuleAnnotationDecl>(pos);
        if (!atAnnotationOpen())
            failExpected("'[['");
        d->annotations = parseOptionalAnnotations();
        expect(Tok::Semicolon);
        if (exported)
            fail(pos, "'export' is not allowed on module annotations");
        return d;
    }
    DeclPtr d;
    if (accept(Tok::KwAnnotation))
        d = parseAnnotationDecl(pos);
    else if (accept(Tok::KwStruct))
        d = parseStruct(pos);
    else if (accept(Tok::KwEnum))
        d = parseEnum(pos);
    else if (accept(Tok::KwTypedef))
        d = parseTypedef(pos);
    else if (accept(Tok::KwConst)) {
        TypeName type = parseType();
        d = parseVarDecl(DeclKind::Constant, std::move(type), pos);
    } else {
        const bool native = accept(Tok::KwNative);
        // Checked here so that a stray token is reported as a missing "declaration"; parseType
        // would ask for an identifier instead.
        if (!is(Tok::Ident) && !is(Tok::ColonColon) && !is(Tok::KwUniform) && !is(Tok::KwVarying))
            failExpected("declaration");
        TypeName type = parseType();
        d = parseFunction(std::move(type), pos, native);
    }
    d->exported = exported;
    return d;
}

// Lookahead without consuming: "[uniform|varying] [::]a::b [ '[' ... ']' ]".
bool Parser::scanType(std::size_t& p) const
{
    // On success p stands just past the type. On failure it may have moved part of the way, so
    // callers pass a copy of the cursor.
    auto kind = [&](std::size_t i) { return token(i).kind; };
    if (kind(p) == Tok::KwUniform || kind(p) == Tok::KwVarying)
        ++p;
    if (kind(p) == Tok::ColonColon)
        ++p;
    if (kind(p) != Tok::Ident)
        return false;
    ++p;
    while (kind(p) == Tok::ColonColon && kind(p + 1) == Tok::Ident)
        p += 2;
    if (kind(p) == Tok::LBracket) {
        // Brackets are matched by depth, so "T[a[0]]" is skipped as one suffix. Stopping at ';' or
        // the end of the text makes the loop end when a bracket is left open.
        int depth = 0;
        do {
            if (kind(p) == Tok::LBracket)
                ++depth;
            else if (kind(p) == Tok::RBracket)
                --depth;
            else if (kind(p) == Tok::End || kind(p) == Tok::Semicolon)
                return false;
            ++p;
        } while (depth > 0);
    }
    return true;
}

bool Parser::looksLikeDeclaration() const
{
    if (is(Tok::KwUniform) || is(Tok::KwVarying))
        return true;
    // A type followed by another name starts a declaration, since no expression has two names in a
    // row. "color[n] x" stops at x and is a declaration; "a[i] = 3" stops at '=' and "f(x)" at
    // '(', so both are read as expressions.
    std::size_t p = m_pos;
    return scanType(p) && token(p).kind == Tok::Ident;
}

TypeName Parser::parseType()
{
    TypeName t;
    t.pos = cur().pos;
    if (accept(Tok::KwUniform))
        t.frequency = Frequency::Uniform;
    else if (accept(Tok::KwVarying))
        t.frequency = Frequency::Varying;
    t.name = parseQualifiedName();
    if (is(Tok::LBracket) && !atAnnotationOpen())
        parseArraySuffix(t);
    return t;
}

// '<' cannot start an expression, so "[<n>]" is told from a size by one token. The size is a
// conditional expression, which leaves out assignments and the comma operator.
void Parser::parseArraySuffix(TypeName& t)
{
    expect(Tok::LBracket);
    if (accept(Tok::RBracket)) {
        t.array = ArrayKind::Unsized;
        return;
    }
    if (accept(Tok::Lt)) {
        t.array = ArrayKind::Deferred;
        t.deferredSymbol = parseIdentifier("array size name");
        expect(Tok::Gt);
    } else {
        t.array = ArrayKind::Immediate;
        t.arraySize = parseConditional();
    }
    expect(Tok::RBracket);
}

// Returns an empty block, consuming nothing, when no "[[" follows, so callers may call it wherever
// annotations are allowed. An opened block must hold at least one annotation, so an empty result
// means that none was written.
AnnotationBlock Parser::parseOptionalAnnotations()
{
    AnnotationBlock block;
    if (!atAnnotationOpen())
        return block;
    m_pos += 2;
    // At least one annotation, separated by commas.
    do {
        // Reached at the start and after each comma, which tells the two cases apart: in "[[ ]]"
        // the block is still empty, in "[[ a(), ]]" it already holds one.
        if (atAnnotationClose())
            fail(cur().pos, block.empty() ? "syntax error: empty annotation block" : "syntax error: trailing comma in annotation block");
        Annotation a;
        a.pos = cur().pos;
        a.name = parseQualifiedName();
        if (!is(Tok::LParen))
            failExpected("'('");
        a.args = parseArguments();
        block.push_back(std::move(a));
    } while (accept(Tok::Comma));
    if (!atAnnotationClose())
        failExpected("']]'");
    m_pos += 2;
    return block;
}

std::vector<Argument> Parser::parseArguments()
{
    std::vector<Argument> args;
    expect(Tok::LParen);
    if (accept(Tok::RParen))
        return args;
    do {
        Argument a;
        // "name :" cannot be the start of a conditional expression, because its '?' would have to
        // come before the ':'. Two tokens are therefore enough to recognise a named argument.
        if (is(Tok::Ident) && at(1).kind == Tok::Colon) {
            a.name = cur().text;
            a.namePos = cur().pos;
            m_pos += 2;
        }
        a.value = parseAssignment();
        // Looking at the previous argument alone is enough, since each one before it passed the
        // same test. In f(1, x: 2, 3) the 3 fails because x precedes it.
        if (!args.empty() && !args.back().name.empty() && a.name.empty())
            fail(a.value->pos, "positional argument after named argument");
        args.push_back(std::move(a));
    } while (accept(Tok::Comma));
    expect(Tok::RParen);
    return args;
}

std::vector<FormalParameter> Parser::parseParameters(bool& variant, bool allowVariant)
{
    std::vector<FormalParameter> params;
    expect(Tok::LParen);
    // "(*)" marks a function variant and has no parameters. variant is only ever set to true here,
    // so the caller must start it as false.
    if (allowVariant && is(Tok::Star) && at(1).kind == Tok::RParen) {
        m_pos += 2;
        variant = true;
        return params;
    }
    if (accept(Tok::RParen))
        return params;
    do {
        FormalParameter p;
        p.type = parseType();
        p.pos = cur().pos;
        p.name = parseDeclaredName("parameter name");
        if (accept(Tok::Assign))
            p.defaultValue = parseAssignment();
        p.annotations = parseOptionalAnnotations();
        params.push_back(std::move(p));
    } while (accept(Tok::Comma));
    expect(Tok::RParen);
    return params;
}

DeclPtr Parser::parseAnnotationDecl(SourcePos pos)
{
    auto d = std::make_unique<AnnotationDecl>(pos);
    d->name = parseDeclaredName("annotation name");
    bool variant = false;
    d->params = parseParameters(variant, false);
    d->annotations = parseOptionalAnnotations();
    expect(Tok::Semicolon);
    return d;
}

DeclPtr Parser::parseStruct(SourcePos pos)
{
    auto d = std::make_unique<StructDecl>(pos);
    d->name = parseDeclaredName("struct name");
    d->annotations = parseOptionalAnnotations();
    expect(Tok::LBrace);
    bool initialised = false;
    // A struct without fields is accepted. If the text ends before '}', parseType finds no name
    // and throws, which ends the loop.
    while (!accept(Tok::RBrace)) {
        StructField f;
        f.type = parseType();
        f.pos = cur().pos;
        f.name = parseDeclaredName("field name");
        if (accept(Tok::Assign))
            f.defaultValue = parseAssignment();
        else if (initialised)
            m_diags.error(m_file, f.pos, "field '" + f.name + "' needs an initializer: an earlier field of struct '" + d->name + "' has one");
        // Once set it stays set, so every later field needs an initializer too. The error is only
        // recorded, and the field is still added.
        initialised = initialised || f.defaultValue;
        f.annotations = parseOptionalAnnotations();
        expect(Tok::Semicolon);
        d->fields.push_back(std::move(f));
        dropFinishedTokens();
    }
    expect(Tok::Semicolon);
    return d;
}

DeclPtr Parser::parseEnum(SourcePos pos)
{
    auto d = std::make_unique<EnumDecl>(pos);
    d->name = parseDeclaredName("enum name");
    d->annotations = parseOptionalAnnotations();
    expect(Tok::LBrace);
    do {
        // Covers only a comma before '}'. For an enum with nothing between its braces,
        // parseDeclaredName below reports the missing enumerator name.
        if (is(Tok::RBrace) && !d->values.empty())
            fail(cur().pos, "syntax error: trailing comma in enum '" + d->name + "'");
        EnumValue v;
        v.pos = cur().pos;
        v.name = parseDeclaredName("enumerator name");
        if (accept(Tok::Assign))
            v.value = parseAssignment();
        v.annotations = parseOptionalAnnotations();
        d->values.push_back(std::move(v));
    } while (accept(Tok::Comma));
    expect(Tok::RBrace);
    expect(Tok::Semicolon);
    if (d->values.empty())
        fail(pos, "enum '" + d->name + "' has no values");
    return d;
}

DeclPtr Parser::parseTypedef(SourcePos pos)
{
    auto d = std::make_unique<TypedefDecl>(pos);
    d->type = parseType();
    d->name = parseDeclaredName("type name");
    expect(Tok::Semicolon);
    return d;
}

// The caller has read the type already, and all declarators share it: "int a = 1, b(2);" gives one
// VarDecl with two entries. Initializers are parsed without the comma operator, so a comma starts
// the next declarator. The closing ';' is consumed here, for the declarations of a 'let' as well.
std::unique_ptr<VarDecl> Parser::parseVarDecl(DeclKind kind, TypeName type, SourcePos pos)
{
    auto d = std::make_unique<VarDecl>(kind, pos);
    d->type = std::move(type);
    do {
        Declarator v;
        v.pos = cur().pos;
        v.name = parseDeclaredName("variable name");
        if (accept(Tok::Assign)) {
            v.init = parseAssignment();
        } else if (is(Tok::LParen)) {
            v.ctorArgs = parseArguments();
            // Tells "T x()" from "T x", which both leave ctorArgs empty.
            v.hasCtorArgs = true;
        }
        v.annotations = parseOptionalAnnotations();
        d->vars.push_back(std::move(v));
    } while (accept(Tok::Comma));
    expect(Tok::Semicolon);
    return d;
}

DeclPtr Parser::parseFunction(TypeName type, SourcePos pos, bool native)
{
    auto d = std::make_unique<FunctionDecl>(pos);
    d->returnType = std::move(type);
    // Annotations may stand at two places: these, between return type and name, belong to the
    // return value; those after the parameter list belong to the function.
    d->returnAnnotations = parseOptionalAnnotations();
    d->namePos = cur().pos;
    d->name = parseDeclaredName("declaration name");
    if (!is(Tok::LParen))
        failExpected("'('");
    d->params = parseParameters(d->variant, true);
    // 12.7: a variant's "(*)" is followed by its annotations and '='.
    if (d->variant && (is(Tok::KwUniform) || is(Tok::KwVarying)))
        fail(cur().pos, "syntax error: a function variant takes no '" + std::string(is(Tok::KwUniform) ? "uniform" : "varying") + "' after its '(*)'");
    if (accept(Tok::KwUniform))
        d->frequency = Frequency::Uniform;
    else if (accept(Tok::KwVarying))
        d->frequency = Frequency::Varying;
    d->annotations = parseOptionalAnnotations();
    // The order of the tests matters: 'native' is settled first and takes only ';', and a variant
    // must have '=', so neither reaches the general choice between no body, an expression and a
    // block.
    if (native) {
        d->bodyKind = BodyKind::Native;
        expect(Tok::Semicolon);
    } else if (d->variant) {
        expect(Tok::Assign, "'=' after a variant's '(*)'");
        d->bodyKind = BodyKind::Expression;
        d->bodyExpr = parseExpression();
        expect(Tok::Semicolon);
    } else if (accept(Tok::Semicolon)) {
        d->bodyKind = BodyKind::None;
    } else if (accept(Tok::Assign)) {
        d->bodyKind = BodyKind::Expression;
        d->bodyExpr = parseExpression();
        expect(Tok::Semicolon);
    } else if (is(Tok::LBrace)) {
        d->bodyKind = BodyKind::Compound;
        d->body = parseCompound();
    } else {
        failExpected("'{', '=' or ';'");
    }
    return d;
}

// ---- statements

std::unique_ptr<CompoundStmt> Parser::parseCompound()
{
    DepthGuard guard(*this);
    auto s = std::make_unique<CompoundStmt>(cur().pos);
    expect(Tok::LBrace);
    while (!accept(Tok::RBrace)) {
        // Without this test the end of the text would be reported as a missing expression from
        // deep inside parseStatement, and not as the missing '}'.
        if (is(Tok::End))
            failExpected("'}'");
        s->body.push_back(parseStatement());
    }
    return s;
}

StmtPtr Parser::parseStatement()
{
    DepthGuard guard(*this);
    const SourcePos pos = cur().pos;
    switch (cur().kind) {
    case Tok::LBrace:
        return parseCompound();
    case Tok::Semicolon:
        ++m_pos;
        return std::make_unique<Stmt>(StmtKind::Empty, pos);
    case Tok::KwIf: {
        ++m_pos;
        auto s = std::make_unique<IfStmt>(pos);
        expect(Tok::LParen);
        s->cond = parseExpression();
        expect(Tok::RParen);
        s->thenStmt = parseStatement();
        // The innermost open 'if' takes the 'else': in "if (a) if (b) x; else y;" the recursive
        // call for "if (b)" sees it first. A chain of "else if" nests one statement level per link
        // and counts towards MaxDepth.
        if (accept(Tok::KwElse))
            s->elseStmt = parseStatement();
        return s;
    }
    case Tok::KwSwitch: {
        ++m_pos;
        auto s = std::make_unique<SwitchStmt>(pos);
        expect(Tok::LParen);
        s->cond = parseExpression();
        expect(Tok::RParen);
        expect(Tok::LBrace);
        while (!accept(Tok::RBrace)) {
            SwitchCase c;
            c.pos = cur().pos;
            // A case whose label stays null is the default. Cases are kept in source order, and a
            // body may be empty, as for the first label in "case 1: case 2: x;".
            if (accept(Tok::KwCase))
                c.label = parseConditional();
            else if (!accept(Tok::KwDefault))
                failExpected("'case' or 'default'");
            expect(Tok::Colon);
            while (!is(Tok::KwCase) && !is(Tok::KwDefault) && !is(Tok::RBrace)) {
                if (is(Tok::End))
                    failExpected("'}'");
                c.body.push_back(parseStatement());
            }
            s->cases.push_back(std::move(c));
        }
        return s;
    }
    case Tok::KwWhile: {
        ++m_pos;
        auto s = std::make_unique<LoopStmt>(StmtKind::While, pos);
        expect(Tok::LParen);
        s->cond = parseExpression();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    case Tok::KwDo: {
        ++m_pos;
        auto s = std::make_unique<LoopStmt>(StmtKind::DoWhile, pos);
        s->body = parseStatement();
        expect(Tok::KwWhile);
        expect(Tok::LParen);
        s->cond = parseExpression();
        expect(Tok::RParen);
        expect(Tok::Semicolon);
        return s;
    }
    case Tok::KwFor: {
        ++m_pos;
        auto s = std::make_unique<LoopStmt>(StmtKind::For, pos);
        expect(Tok::LParen);
        // In both branches the first ';' is consumed with the initializer, so only the second is
        // expected below. "for (;;)" gives an Empty init and leaves cond and step null.
        if (accept(Tok::Semicolon))
            s->init = std::make_unique<Stmt>(StmtKind::Empty, pos);
        else
            s->init = parseDeclOrExprStatement();
        if (!is(Tok::Semicolon))
            s->cond = parseExpression();
        expect(Tok::Semicolon);
        if (!is(Tok::RParen))
            s->step = parseExpression();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    case Tok::KwBreak:
    case Tok::KwContinue: {
        const StmtKind k = is(Tok::KwBreak) ? StmtKind::Break : StmtKind::Continue;
        ++m_pos;
        expect(Tok::Semicolon);
        return std::make_unique<Stmt>(k, pos);
    }
    case Tok::KwReturn: {
        ++m_pos;
        auto s = std::make_unique<ReturnStmt>(pos);
        // A bare "return;" leaves value null.
        if (!is(Tok::Semicolon))
            s->value = parseExpression();
        expect(Tok::Semicolon);
        return s;
    }
    default:
        return parseDeclOrExprStatement();
    }
}

StmtPtr Parser::parseDeclOrExprStatement()
{
    const SourcePos pos = cur().pos;
    if (accept(Tok::KwTypedef)) {
        auto s = std::make_unique<DeclStmt>(pos);
        s->decl = parseTypedef(pos);
        return s;
    }
    // The grammar's statement declares types too.
    if (const bool isStruct = accept(Tok::KwStruct); isStruct || accept(Tok::KwEnum)) {
        auto s = std::make_unique<DeclStmt>(pos);
        s->decl = isStruct ? parseStruct(pos) : parseEnum(pos);
        return s;
    }
    if (accept(Tok::KwConst)) {
        auto s = std::make_unique<DeclStmt>(pos);
        TypeName type = parseType();
        s->decl = parseVarDecl(DeclKind::Constant, std::move(type), pos);
        return s;
    }
    // Comes after the keyword forms, which the scan cannot recognise: it looks only for an
    // optional frequency, a qualified name, an optional array suffix and then a name.
    if (looksLikeDeclaration()) {
        auto s = std::make_unique<DeclStmt>(pos);
        TypeName type = parseType();
        s->decl = parseVarDecl(DeclKind::Variable, std::move(type), pos);
        return s;
    }
    auto s = std::make_unique<ExprStmt>(pos);
    s->expr = parseExpression();
    expect(Tok::Semicolon);
    return s;
}

// ---- expressions

ExprPtr Parser::parseExpression()
{
    ExprPtr e = parseAssignment();
    // Groups to the left: "a, b, c" becomes ((a, b), c). Lists separated by commas call
    // parseAssignment instead, so that their commas stay separators.
    while (is(Tok::Comma)) {
        auto b = std::make_unique<BinaryExpr>(e->pos, cur().pos);
        ++m_pos;
        b->op = Op::Comma;
        b->lhs = std::move(e);
        b->rhs = parseAssignment();
        e = measured(std::move(b));
    }
    return e;
}

// Guards the recursion on the right side of an assignment as well as the expressions nested in
// parentheses, arguments and indices.
ExprPtr Parser::parseAssignment()
{
    DepthGuard guard(*this);
    ExprPtr lhs = parseConditional();
    Op op;
    switch (cur().kind) {
    case Tok::Assign: op = Op::Assign; break;
    case Tok::PlusAssign: op = Op::AddAssign; break;
    case Tok::MinusAssign: op = Op::SubAssign; break;
    case Tok::StarAssign: op = Op::MulAssign; break;
    case Tok::SlashAssign: op = Op::DivAssign; break;
    case Tok::PercentAssign: op = Op::ModAssign; break;
    case Tok::ShlAssign: op = Op::ShlAssign; break;
    case Tok::ShrAssign: op = Op::ShrAssign; break;
    case Tok::UshrAssign: op = Op::UshrAssign; break;
    case Tok::AndAssign: op = Op::AndAssign; break;
    case Tok::XorAssign: op = Op::XorAssign; break;
    case Tok::OrAssign: op = Op::OrAssign; break;
    default: return lhs;
    }
    auto b = std::make_unique<BinaryExpr>(lhs->pos, cur().pos);
    ++m_pos;
    b->op = op;
    b->lhs = std::move(lhs);
    // Calling itself makes assignment group to the right: "a = b = c" is a = (b = c).
    b->rhs = parseAssignment();
    return measured(std::move(b));
}

// The middle part may hold a comma operator, as it is enclosed by '?' and ':'. The last part may
// not, so "a ? b : c, d" is (a ? b : c), d. A further '?' in the last part nests there, which
// groups chains to the right.
ExprPtr Parser::parseConditional()
{
    ExprPtr cond = parseBinary(0);
    if (!is(Tok::Question))
        return cond;
    auto c = std::make_unique<ConditionalExpr>(cond->pos);
    ++m_pos;
    c->cond = std::move(cond);
    c->thenExpr = parseExpression();
    expect(Tok::Colon);
    c->elseExpr = parseAssignment();
    return measured(std::move(c));
}

namespace {

struct BinaryInfo {
    int precedence; // higher binds tighter; -1: not a binary operator
    Op op;
};

BinaryInfo binaryInfo(Tok k)
{
    switch (k) {
    case Tok::OrOr: return {0, Op::LogicalOr};
    case Tok::AndAnd: return {1, Op::LogicalAnd};
    case Tok::Or: return {2, Op::BitOr};
    case Tok::Xor: return {3, Op::BitXor};
    case Tok::And: return {4, Op::BitAnd};
    case Tok::Eq: return {5, Op::Eq};
    case Tok::Ne: return {5, Op::Ne};
    case Tok::Lt: return {6, Op::Lt};
    case Tok::Le: return {6, Op::Le};
    case Tok::Gt: return {6, Op::Gt};
    case Tok::Ge: return {6, Op::Ge};
    case Tok::Shl: return {7, Op::Shl};
    case Tok::Shr: return {7, Op::Shr};
    case Tok::Ushr: return {7, Op::Ushr};
    case Tok::Plus: return {8, Op::Add};
    case Tok::Minus: return {8, Op::Sub};
    case Tok::Star: return {9, Op::Mul};
    case Tok::Slash: return {9, Op::Div};
    case Tok::Percent: return {9, Op::Mod};
    // -1 is below every minPrecedence in use, so any other token ends the loop in parseBinary; the
    // Op beside it is not read.
    default: return {-1, Op::Add};
    }
}

} // namespace

// Takes operators of at least minPrecedence. For "a - b * c - d", '-' (8) parses its right side
// with minimum 9, which takes "b * c" and stops at the second '-'. The loop then continues with a
// - (b * c) on the left, giving (a - (b * c)) - d.
ExprPtr Parser::parseBinary(int minPrecedence)
{
    ExprPtr lhs = parseUnary();
    for (;;) {
        const BinaryInfo info = binaryInfo(cur().kind);
        if (info.precedence < minPrecedence)
            return lhs;
        auto b = std::make_unique<BinaryExpr>(lhs->pos, cur().pos);
        ++m_pos;
        b->op = info.op;
        b->lhs = std::move(lhs);
        // The + 1 makes equal operators group to the left: after "a - b" a second '-' is too weak
        // for the inner call and returns to this loop. It also raises the minimum with each nested
        // call, which bounds the recursion between two operands.
        b->rhs = parseBinary(info.precedence + 1);
        lhs = measured(std::move(b));
    }
}

ExprPtr Parser::parseUnary()
{
    DepthGuard guard(*this);
    Op op;
    switch (cur().kind) {
    case Tok::Minus: op = Op::Neg; break;
    case Tok::Plus: op = Op::Pos; break;
    case Tok::Tilde: op = Op::BitNot; break;
    case Tok::Not: op = Op::LogicalNot; break;
    case Tok::PlusPlus: op = Op::PreInc; break;
    case Tok::MinusMinus: op = Op::PreDec; break;
    // A 'let' is returned without going through parsePostfix, and its body reaches as far right as
    // it can: in "1 + let ... in a + b" the body is a + b.
    case Tok::KwLet: return parseLet();
    default: return parsePostfix(parsePrimary());
    }
    auto u = std::make_unique<UnaryExpr>(cur().pos);
    ++m_pos;
    u->op = op;
    // Prefix operators apply after the postfix ones, since the recursion ends in parsePostfix:
    // "-a.b" is -(a.b).
    u->operand = parseUnary();
    return measured(std::move(u));
}

// Sets the height of a finished node and limits it. DepthGuard cannot do this for loops: "a + b +
// c + ..." is parsed at constant recursion depth, yet each operator puts the tree so far below a
// new node, and code that walks or frees the tree recursively would go as deep. A new kind of node
// with operands must pass through here once they are attached.
ExprPtr Parser::measured(ExprPtr e)
{
    e->height = operandHeight(*e) + 1;
    if (e->height > std::uint32_t(MaxDepth)) {
        // All nodes of a long chain such as "a + b + c" start at the same position, so the
        // operator's own position shows where the limit was crossed.
        const SourcePos at = e->kind == ExprKind::Binary ? static_cast<const BinaryExpr&>(*e).opPos : e->pos;
        fail(at, "expression nests deeper than " + std::to_string(MaxDepth) + " operations");
    }
    return e;
}

ExprPtr Parser::parseLet()
{
    auto l = std::make_unique<LetExpr>(cur().pos);
    expect(Tok::KwLet);
    // Reads one full declaration with its ';', so "let float x = 1.0; in x" needs the semicolon
    // even without braces.
    auto one = [&] {
        const SourcePos pos = cur().pos;
        TypeName type = parseType();
        l->decls.push_back(parseVarDecl(DeclKind::Variable, std::move(type), pos));
    };
    if (accept(Tok::LBrace)) {
        // At least one declaration: "let { } in e" has none.
        do {
            if (is(Tok::End))
                failExpected("'}'");
            one();
        } while (!accept(Tok::RBrace));
    } else {
        one();
    }
    expect(Tok::KwIn);
    // The body stops at a comma, so in f(let int i = 1; in i, 2) the 2 is the second argument.
    l->body = parseAssignment();
    return measured(std::move(l));
}

// Casts and array constructors are returned without a height; parsePostfix, its caller, passes the
// result through measured before using it.
ExprPtr Parser::parsePrimary()
{
    const Token& t = cur();
    switch (t.kind) {
    case Tok::IntLit:
    case Tok::FloatLit:
    case Tok::DoubleLit: {
        auto l = std::make_unique<LiteralExpr>(t.pos);
        l->literal = t.kind == Tok::IntLit     ? LiteralKind::Int
                     : t.kind == Tok::FloatLit ? LiteralKind::Float
                                               : LiteralKind::Double;
        l->intValue = t.intValue;
        l->floatValue = t.floatValue;
        ++m_pos;
        return l;
    }
    case Tok::KwTrue:
    case Tok::KwFalse: {
        auto l = std::make_unique<LiteralExpr>(t.pos);
        l->literal = LiteralKind::Bool;
        l->boolValue = t.kind == Tok::KwTrue;
        ++m_pos;
        return l;
    }
    case Tok::StringLit: {
        auto l = std::make_unique<LiteralExpr>(t.pos);
        l->literal = LiteralKind::String;
        while (is(Tok::StringLit)) { // adjacent literals concatenate
            l->stringValue += cur().text;
            ++m_pos;
        }
        return l;
    }
    case Tok::LParen: {
        ++m_pos;
        ExprPtr e = parseExpression();
        expect(Tok::RParen);
        return e;
    }
    case Tok::KwCast: {
        auto c = std::make_unique<CastExpr>(t.pos);
        ++m_pos;
        expect(Tok::Lt);
        c->target = parseType();
        expect(Tok::Gt);
        expect(Tok::LParen);
        c->operand = parseUnary(); // "cast<T>(a - b)" is no cast; "cast<T>((a - b))" is
        expect(Tok::RParen);
        return c;
    }
    case Tok::Ident:
    case Tok::ColonColon: {
        auto n = std::make_unique<NameExpr>(t.pos);
        n->name = parseQualifiedName();
        // Array constructors: T[](...), T[n](...)
        if (is(Tok::LBracket) && !atAnnotationOpen()) {
            // T[n](...) and an index a[n] look alike up to the token after ']'. The bracket's
            // content is therefore parsed on trial: if '(' follows, it is the array size, else the
            // cursor goes back and parsePostfix reads it as an index. So after a plain name,
            // "a[i](x)" is an array constructor and not a call of an element.
            const std::size_t save = m_pos;
            if (at(1).kind == Tok::RBracket && at(2).kind == Tok::LParen) {
                auto a = std::make_unique<ArrayCtorExpr>(t.pos);
                a->element.name = n->name;
                a->element.pos = t.pos;
                m_pos += 2;
                a->args = parseArguments();
                return a;
            }
            // An empty "[]" without '(' also gets here, and parseExpression then reports the
            // missing expression.
            ++m_pos;
            ExprPtr size = parseExpression();
            if (is(Tok::RBracket) && at(1).kind == Tok::LParen) {
                auto a = std::make_unique<ArrayCtorExpr>(t.pos);
                a->element.name = n->name;
                a->element.pos = t.pos;
                a->size = std::move(size);
                ++m_pos;
                a->args = parseArguments();
                return a;
            }
            m_pos = save; // plain indexing, handled as postfix
        }
        return n;
    }
    default:
        failExpected("expression");
    }
}

// Wraps base in one node per suffix, so the suffixes apply from left to right: "a.b[0](x)" is a
// call of the element 0 of a.b. Measuring a parenthesized expression again at the top adds
// nothing, as the height is computed anew from its operands.
ExprPtr Parser::parsePostfix(ExprPtr base)
{
    base = measured(std::move(base)); // a primary expression: casts and array constructors hold operands
    for (;;) {
        const SourcePos pos = cur().pos;
        if (is(Tok::LParen)) {
            auto c = std::make_unique<CallExpr>(pos);
            // The constructor is given the position of '('; pos is then set to the start of the
            // callee, in line with the other postfix nodes.
            c->pos = base->pos;
            c->callee = std::move(base);
            c->args = parseArguments();
            base = measured(std::move(c));
        } else if (is(Tok::LBracket) && !atAnnotationOpen()) {
            ++m_pos;
            auto i = std::make_unique<IndexExpr>(base->pos);
            i->object = std::move(base);
            i->index = parseExpression();
            expect(Tok::RBracket);
            base = measured(std::move(i));
        } else if (is(Tok::Dot)) {
            ++m_pos;
            auto m = std::make_unique<MemberExpr>(base->pos);
            m->object = std::move(base);
            m->member = parseIdentifier("member name");
            base = measured(std::move(m));
        } else if (is(Tok::PlusPlus) || is(Tok::MinusMinus)) {
            auto u = std::make_unique<UnaryExpr>(base->pos);
            u->op = is(Tok::PlusPlus) ? Op::PostInc : Op::PostDec;
            ++m_pos;
            u->operand = std::move(base);
            base = measured(std::move(u));
        } else {
            return base;
        }
    }
}

} // namespace mdlrt::lang
