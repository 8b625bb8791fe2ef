#pragma once
// Recursive-descent parser for MDL 1.0 to 1.7 modules.

#include "platform/mdl_runtime/lang/Ast.h"
#include "platform/mdl_runtime/lang/Lexer.h"
#include "platform/mdl_runtime/lang/Token.h"
#include "platform/mdl_runtime/lang/TokenWindow.h"

#include <memory>
#include <string_view>

namespace mdlrt::lang {

// Recursive-descent parser for MDL 1.0-1.7 modules. Syntax errors are reported with
// their position; the parser then resynchronises at the next declaration.
class Parser {
public:
    Parser(std::string_view source, std::string file, Diagnostics& diags, bool builtinMode = false);

    std::unique_ptr<ast::SourceModule> parseModule();

    // Nesting limit for statements and expressions (a nested call counts twice); deeper input
    // is refused. Modules are read on a deep stack (src/DeepStack.h) that holds this with room to spare.
    // An expression tree higher than this is refused too: a chain of binary operators nests
    // one level per operator in the tree although the parser reads it in a loop.
    static constexpr int MaxDepth = 10000;
    static std::string tooDeep();

private:
    struct SyntaxError {};

    const Token& cur() const { return token(m_pos); }
    const Token& at(std::size_t ahead) const { return token(m_pos + ahead); }
    // Tokens are read on demand; references stay valid while the window grows. Asked millions
    // of times for a large module, most often for a token read already.
    const Token& token(std::size_t index) const { return index < m_tokens.size() ? m_tokens[index] : lexedToken(index); }
    const Token& lexedToken(std::size_t index) const;
    void dropConsumedTokens();
    // Within a long declaration (a struct of 100,000 fields is 600,000 tokens), forgets the
    // tokens of its finished parts, keeping what synchronize() needs of them.
    void dropFinishedTokens();
    bool is(Tok k) const { return cur().kind == k; }
    bool accept(Tok k);
    const Token& expect(Tok k, const char* what = nullptr);
    [[noreturn]] void fail(SourcePos pos, const std::string& message);
    [[noreturn]] void failExpected(const char* what);
    // Skips the rest of the broken declaration that began at m_declarationStart.
    void synchronize();
    bool atAnnotationOpen() const;
    bool atAnnotationClose() const;

    // False when the module declares a version this runtime does not read (reported).
    bool parseVersion(ast::SourceModule& module);
    ast::DeclPtr parseImportLike(bool exported);
    ast::DeclPtr parseGlobalDecl(bool& importsClosed);
    ast::QualifiedName parseImportPath(bool& star, bool allowStar, bool aliasTarget = false);
    ast::QualifiedName parseQualifiedName();
    std::string parseIdentifier(const char* what);
    // A name being declared: an identifier that is no reserved type word.
    std::string parseDeclaredName(const char* what);

    bool looksLikeDeclaration() const;
    bool scanType(std::size_t& p) const;
    ast::TypeName parseType();
    void parseArraySuffix(ast::TypeName& type);

    ast::AnnotationBlock parseOptionalAnnotations();
    std::vector<ast::Argument> parseArguments();
    std::vector<ast::FormalParameter> parseParameters(bool& variant, bool allowVariant);

    ast::DeclPtr parseAnnotationDecl(SourcePos pos);
    ast::DeclPtr parseStruct(SourcePos pos);
    ast::DeclPtr parseEnum(SourcePos pos);
    ast::DeclPtr parseTypedef(SourcePos pos);
    std::unique_ptr<ast::VarDecl> parseVarDecl(ast::DeclKind kind, ast::TypeName type, SourcePos pos);
    ast::DeclPtr parseFunction(ast::TypeName type, SourcePos pos, bool native);

    ast::StmtPtr parseStatement();
    std::unique_ptr<ast::CompoundStmt> parseCompound();
    ast::StmtPtr parseDeclOrExprStatement();

    ast::ExprPtr parseExpression();
    ast::ExprPtr parseAssignment();
    ast::ExprPtr parseConditional();
    ast::ExprPtr parseBinary(int minPrecedence);
    ast::ExprPtr parseUnary();
    ast::ExprPtr parsePostfix(ast::ExprPtr base);
    ast::ExprPtr parsePrimary();
    ast::ExprPtr parseLet();
    // `e` with its height set from its operands'; refused above MaxDepth.
    ast::ExprPtr measured(ast::ExprPtr e);

    class DepthGuard;

    mutable Lexer m_lexer;
    mutable TokenWindow m_tokens;
    mutable bool m_lexedEnd = false; // the last token read is Tok::End
    std::size_t m_pos = 0;
    // The current declaration's first token, and the braces its tokens dropped so far left open.
    std::size_t m_declarationStart = 0;
    bool m_moduleAnnotated = false; // a module annotation block was read
    int m_droppedDepth = 0;
    std::string m_file;
    Diagnostics& m_diags;
    bool m_builtin;
    int m_depth = 0;
};

} // namespace mdlrt::lang
