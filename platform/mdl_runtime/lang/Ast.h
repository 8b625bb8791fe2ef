#pragma once
// The syntax tree of one MDL module as written; the checker resolves its names later.

#include "platform/mdl_runtime/lang/Diagnostics.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Syntax tree of one MDL module, as written; names are resolved later by the checker.
namespace mdlrt::lang::ast {

struct Expr;
struct Stmt;
struct Decl;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using DeclPtr = std::unique_ptr<Decl>;

// "a::b::c" or "::a::b::c"; import paths may hold "." and ".." components.
struct QualifiedName {
    bool absolute = false;
    std::vector<std::string> parts;
    SourcePos pos;
    std::vector<SourcePos> partPositions; // as parsed; empty for names made by the checker

    std::string text() const;
    // Where the part i starts (the name's own position when it was not parsed).
    SourcePos partPos(std::size_t i) const { return i < partPositions.size() ? partPositions[i] : pos; }
};

enum class Frequency { None, Uniform, Varying };

enum class ArrayKind { None, Immediate, Deferred, Unsized };

struct TypeName {
    Frequency frequency = Frequency::None;
    QualifiedName name;
    ArrayKind array = ArrayKind::None;
    ExprPtr arraySize;          // Immediate
    std::string deferredSymbol; // Deferred: T[<N>]
    SourcePos pos;
};

struct Argument {
    std::string name; // empty for positional
    SourcePos namePos;
    ExprPtr value;
};

struct Annotation {
    QualifiedName name;
    std::vector<Argument> args;
    SourcePos pos;
};
using AnnotationBlock = std::vector<Annotation>;

// ---- expressions

enum class ExprKind {
    Literal, Name, Unary, Binary, Conditional, Call, Member, Index, Cast, Let, ArrayCtor
};

enum class LiteralKind { Bool, Int, Float, Double, String };

enum class Op {
    // unary
    Neg, Pos, BitNot, LogicalNot, PreInc, PreDec, PostInc, PostDec,
    // binary
    Mul, Div, Mod, Add, Sub, Shl, Shr, Ushr, Lt, Le, Gt, Ge, Eq, Ne, BitAnd, BitXor, BitOr,
    LogicalAnd, LogicalOr, Comma,
    Assign, MulAssign, DivAssign, ModAssign, AddAssign, SubAssign, ShlAssign, ShrAssign,
    UshrAssign, AndAssign, XorAssign, OrAssign
};
const char* opSpelling(Op op);
bool isAssignment(Op op);

struct Expr {
    explicit Expr(ExprKind k, SourcePos p) : kind(k), pos(p) {}
    virtual ~Expr() = default;
    ExprKind kind;
    SourcePos pos;
    // Expressions on the longest path down to a leaf, this one included: every walk of the
    // tree recurses this deep (set and bounded by the parser).
    std::uint32_t height = 1;
};
// The highest of the heights set on `e`'s operands (0 for a leaf); it does not recurse.
std::uint32_t operandHeight(const Expr& e);

struct LiteralExpr : Expr {
    explicit LiteralExpr(SourcePos p) : Expr(ExprKind::Literal, p) {}
    LiteralKind literal = LiteralKind::Int;
    bool boolValue = false;
    std::uint64_t intValue = 0;
    double floatValue = 0.0;
    std::string stringValue;
};

struct NameExpr : Expr {
    explicit NameExpr(SourcePos p) : Expr(ExprKind::Name, p) {}
    QualifiedName name;
};

struct UnaryExpr : Expr {
    explicit UnaryExpr(SourcePos p) : Expr(ExprKind::Unary, p) {}
    Op op = Op::Neg;
    ExprPtr operand;
};

struct BinaryExpr : Expr {
    BinaryExpr(SourcePos start, SourcePos opAt) : Expr(ExprKind::Binary, start), opPos(opAt) {}
    SourcePos opPos; // the operator; pos is the start of the left operand
    Op op = Op::Add;
    ExprPtr lhs;
    ExprPtr rhs;
};

struct ConditionalExpr : Expr {
    explicit ConditionalExpr(SourcePos p) : Expr(ExprKind::Conditional, p) {}
    ExprPtr cond;
    ExprPtr thenExpr;
    ExprPtr elseExpr;
};

struct CallExpr : Expr {
    explicit CallExpr(SourcePos p) : Expr(ExprKind::Call, p) {}
    ExprPtr callee; // a NameExpr
    std::vector<Argument> args;
};

// T[](a, b) or T[n](a, b)
struct ArrayCtorExpr : Expr {
    explicit ArrayCtorExpr(SourcePos p) : Expr(ExprKind::ArrayCtor, p) {}
    TypeName element;
    ExprPtr size; // null for T[]
    std::vector<Argument> args;
};

struct MemberExpr : Expr {
    explicit MemberExpr(SourcePos p) : Expr(ExprKind::Member, p) {}
    ExprPtr object;
    std::string member;
};

struct IndexExpr : Expr {
    explicit IndexExpr(SourcePos p) : Expr(ExprKind::Index, p) {}
    ExprPtr object;
    ExprPtr index;
};

struct CastExpr : Expr {
    explicit CastExpr(SourcePos p) : Expr(ExprKind::Cast, p) {}
    TypeName target;
    ExprPtr operand;
};

struct LetExpr : Expr {
    explicit LetExpr(SourcePos p) : Expr(ExprKind::Let, p) {}
    std::vector<DeclPtr> decls; // variable and constant declarations
    ExprPtr body;
};

// ---- statements

enum class StmtKind {
    Compound, Decl, Expression, If, Switch, While, DoWhile, For, Break, Continue, Return, Empty
};

struct Stmt {
    explicit Stmt(StmtKind k, SourcePos p) : kind(k), pos(p) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    SourcePos pos;
};

struct CompoundStmt : Stmt {
    explicit CompoundStmt(SourcePos p) : Stmt(StmtKind::Compound, p) {}
    std::vector<StmtPtr> body;
};

struct DeclStmt : Stmt {
    explicit DeclStmt(SourcePos p) : Stmt(StmtKind::Decl, p) {}
    DeclPtr decl;
};

struct ExprStmt : Stmt {
    explicit ExprStmt(SourcePos p) : Stmt(StmtKind::Expression, p) {}
    ExprPtr expr;
};

struct IfStmt : Stmt {
    explicit IfStmt(SourcePos p) : Stmt(StmtKind::If, p) {}
    ExprPtr cond;
    StmtPtr thenStmt;
    StmtPtr elseStmt;
};

struct SwitchCase {
    ExprPtr label; // null for "default"
    SourcePos pos;
    std::vector<StmtPtr> body;
};

struct SwitchStmt : Stmt {
    explicit SwitchStmt(SourcePos p) : Stmt(StmtKind::Switch, p) {}
    ExprPtr cond;
    std::vector<SwitchCase> cases;
};

struct LoopStmt : Stmt { // while, do-while, for
    LoopStmt(StmtKind k, SourcePos p) : Stmt(k, p) {}
    StmtPtr init; // for
    ExprPtr cond;
    ExprPtr step; // for
    StmtPtr body;
};

struct ReturnStmt : Stmt {
    explicit ReturnStmt(SourcePos p) : Stmt(StmtKind::Return, p) {}
    ExprPtr value;
};

// ---- declarations

enum class DeclKind {
    Import, UsingImport, UsingAlias, ModuleAnnotation, Annotation, Typedef, Struct, Enum,
    Constant, Variable, Function
};

struct Decl {
    Decl(DeclKind k, SourcePos p) : kind(k), pos(p) {}
    virtual ~Decl() = default;
    DeclKind kind;
    SourcePos pos;
    bool exported = false;
};

struct ImportItem {
    QualifiedName path; // module path and, unless star, the entity as last part
    bool star = false;
};

// import a::b::*, ::c::d;
struct ImportDecl : Decl {
    explicit ImportDecl(SourcePos p) : Decl(DeclKind::Import, p) {}
    std::vector<ImportItem> items;
};

// [export] using a::b import *;   using a::b import f, g;
struct UsingImportDecl : Decl {
    explicit UsingImportDecl(SourcePos p) : Decl(DeclKind::UsingImport, p) {}
    QualifiedName module;
    bool star = false;
    std::vector<std::pair<std::string, SourcePos>> names;
};

// using alias = ::some::package;
struct UsingAliasDecl : Decl {
    explicit UsingAliasDecl(SourcePos p) : Decl(DeclKind::UsingAlias, p) {}
    std::string alias;
    QualifiedName target;
};

struct ModuleAnnotationDecl : Decl {
    explicit ModuleAnnotationDecl(SourcePos p) : Decl(DeclKind::ModuleAnnotation, p) {}
    AnnotationBlock annotations;
};

struct FormalParameter {
    TypeName type;
    std::string name;
    SourcePos pos;
    ExprPtr defaultValue;
    AnnotationBlock annotations;
};

struct AnnotationDecl : Decl {
    explicit AnnotationDecl(SourcePos p) : Decl(DeclKind::Annotation, p) {}
    std::string name;
    std::vector<FormalParameter> params;
    AnnotationBlock annotations;
};

struct TypedefDecl : Decl {
    explicit TypedefDecl(SourcePos p) : Decl(DeclKind::Typedef, p) {}
    TypeName type;
    std::string name;
};

struct StructField {
    TypeName type;
    std::string name;
    SourcePos pos;
    ExprPtr defaultValue;
    AnnotationBlock annotations;
};

struct StructDecl : Decl {
    explicit StructDecl(SourcePos p) : Decl(DeclKind::Struct, p) {}
    std::string name;
    AnnotationBlock annotations;
    // In blocks that stay where they are: a vector of 100,000 fields (20 MB) was copied into
    // twice its room each time it filled, and the buffers it left were given back to the
    // system and taken again.
    std::deque<StructField> fields;
};

struct EnumValue {
    std::string name;
    SourcePos pos;
    ExprPtr value;
    AnnotationBlock annotations;
};

struct EnumDecl : Decl {
    explicit EnumDecl(SourcePos p) : Decl(DeclKind::Enum, p) {}
    std::string name;
    AnnotationBlock annotations;
    std::vector<EnumValue> values;
};

struct Declarator {
    std::string name;
    SourcePos pos;
    ExprPtr init;            // "= expr"
    std::vector<Argument> ctorArgs; // "name(args)" form
    bool hasCtorArgs = false;
    AnnotationBlock annotations;
};

// const T a = 1, b = 2;  (Constant)   T x = 1, y;  (Variable, in bodies and let)
struct VarDecl : Decl {
    VarDecl(DeclKind k, SourcePos p) : Decl(k, p) {}
    TypeName type;
    std::vector<Declarator> vars;
};

enum class BodyKind { None, Native, Compound, Expression };

struct FunctionDecl : Decl {
    explicit FunctionDecl(SourcePos p) : Decl(DeclKind::Function, p) {}
    TypeName returnType;
    AnnotationBlock returnAnnotations;
    std::string name; // may carry a "$major.minor" suffix in built-in modules
    SourcePos namePos;
    std::vector<FormalParameter> params;
    bool variant = false; // material v(*) = base(...)
    Frequency frequency = Frequency::None; // qualifier after the parameter list
    AnnotationBlock annotations;
    BodyKind bodyKind = BodyKind::None;
    std::unique_ptr<CompoundStmt> body;
    ExprPtr bodyExpr;
};

struct SourceModule {
    std::string file;
    int versionMajor = 1;
    int versionMinor = 0;
    bool hasVersion = false;
    std::vector<DeclPtr> decls;
};

} // namespace mdlrt::lang::ast
