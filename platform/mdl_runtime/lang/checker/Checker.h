#pragma once
// Semantic analysis of one parsed module: declarations, types, overloads, uniformity, folding.

#include "platform/mdl_runtime/lang/Builtins.h"
#include "platform/mdl_runtime/lang/Semantic.h"
#include "platform/mdl_runtime/lang/UniformFlow.h"

#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mdlrt::lang {

class ModuleLoader;

// Semantic analysis of one parsed module: imports, declarations, types of all
// expressions and statements, overload resolution, uniform/varying rules, constant folding
// of defaults and annotation arguments, DB names.
class Checker {
public:
    Checker(ModuleLoader& loader, SemanticModule& module, Diagnostics& diags, const BuiltinHandles& handles,
            CheckedDefinition onChecked = {});
    bool run();

    // Largest immediate array size accepted (default values are materialised).
    static constexpr int MaxArraySize = 1 << 16;
    // Deepest nesting accepted of calls in one checked expression, the defaults its calls take
    // included, and of structs in a struct: chained through declarations (a function defaulting
    // to a call of the one before, a struct holding the one before) they nest beyond what the
    // text of one declaration can, and every later walk of them goes as deep.
    static constexpr std::uint32_t MaxNesting = 10000;

    // Implicit conversion rank: 0 identical, 1 implicit conversion, -1 none.
    static int conversionRank(const SemanticType* from, const SemanticType* to);

private:
    struct Typed {
        const SemanticType* type = nullptr; // null after an error (already reported)
        Uniformity uniformity = Uniformity::Uniform;
        ExpressionPtr dag;          // null when the value is not expressible as a call graph
        bool lvalue = false;
        bool uniformTarget = false; // an lvalue declared 'uniform'
        int slot = -1;              // function bodies: the slot an lvalue lives in
        std::vector<ExpressionPtr> path; // and the field / element indices within it
        bool stringLiteral = false; // a string literal as written: the one form of a resource name
        explicit operator bool() const { return type != nullptr; }
    };
    struct Local {
        const SemanticType* type = nullptr;
        Uniformity uniformity = Uniformity::Uniform; // let-bound names: their value's
        bool constant = false;
        bool readOnly = false; // let-bound names of a function defined by an expression
        bool uniform = false;
        ExpressionPtr dag;
        int slot = -1; // function body variables
        const Symbol* typedefSymbol = nullptr; // a typedef of the body: the type it names
        // What an array size may take it for: the size name of a parameter's deferred array, or
        // a named constant or enumeration value (its value). Any other local is no constant
        // expression, whatever value it holds.
        enum class ArraySize { None, SizeName, Value } arraySize = ArraySize::None;
    };
    struct Context {
        std::vector<std::map<std::string, Local>> scopes;
        const std::vector<ParameterInfo>* params = nullptr;
        std::size_t visibleParams = 0;
        bool parametersMayVary = false; // function bodies: parameters are assignable local copies
        // Parameter defaults: an earlier parameter may be assigned, the assignment giving the
        // value it stores (the conforming compiler's reading; the text is silent).
        bool parameterDefaults = false;
        // A function body given as an expression, a variant or a material body: the places of
        // let-expressions.
        bool letExpressions = false;
        const SemanticType* returnType = nullptr; // null until the first return of an 'auto' function
        SemanticDefinition* deducedReturn = nullptr; // the 'auto' function whose result type a return sets
        int loops = 0;
        int switches = 0;
        // Function bodies: where checked statements go (null: nowhere), the variables so far,
        // and whether every statement had a form the evaluator can run.
        std::vector<Statement>* out = nullptr;
        std::size_t variables = 0;
        bool lowerable = true;
        // Function bodies: how varying the parameters and variables are (all their stores).
        UniformFlow* flow = nullptr;
    };
    struct ImportEntry {
        const SemanticModule* module = nullptr;
        bool all = false;
        std::set<std::string> names;
        std::string qualifier; // how names of the module are qualified: "::a::b" (dots dropped)
    };
    struct Arg {
        Typed value;
        std::string name;
        SourcePos pos;
        SourcePos namePos; // of a named argument, else its value's
    };

    // imports, 'using' aliases, lookup and the module's own names (CheckerNames.cpp)
    void processImports();
    std::string resolveModulePath(const ast::QualifiedName& path, std::size_t count, SourcePos pos);
    // The path with a leading alias replaced by what it stands for; `count` (parts of the
    // path that name the module) is adjusted to match.
    ast::QualifiedName substituteAlias(const ast::QualifiedName& path, std::size_t& count) const;
    // Whether one of the first `count` parts of the path is an alias.
    bool usesAlias(const ast::QualifiedName& path, std::size_t count) const;
    // How names of the module a path imports are qualified: the path after alias substitution,
    // without "." and ".." ("::a::b").
    std::string writtenQualifier(const ast::QualifiedName& path, std::size_t count) const;
    const SemanticModule* importModule(const std::string& name, SourcePos pos);
    void reexport(const std::string& name, const Symbol& sym, SourcePos pos);
    // The export `name` of `m` that an import may name; null (reported at pos) otherwise.
    const Symbol* importableName(const SemanticModule& m, const std::string& name, SourcePos pos);
    const Symbol* withImportedOverloads(const std::string& name, const Symbol& own, const Symbol& imported);
    void define(const std::string& name, Symbol sym, bool exported, SourcePos pos);
    const Symbol* lookup(const ast::QualifiedName& name);
    const Symbol* lookupIn(const SymbolTable& table, const std::string& name) const;
    // A name of this module is seen only after its declaration (an annotation anywhere): the
    // symbol, or null while the declaration being checked precedes it.
    const Symbol* declaredYet(const Symbol* s) const;
    bool declaredYet(const SemanticDefinition& d) const;
    // "unknown <what> 'name'", or that the name is declared after its use.
    std::string unknownName(const ast::QualifiedName& name, const std::string& what);

    // types, structs and enums (CheckerTypes.cpp)
    void declareTypes();
    void declareTypeDetails();
    void declareStruct(const ast::StructDecl& d, SemanticType* t, const Context* body = nullptr);
    std::string sizeName(const ast::Expr& size);
    bool sizeBound(const std::string& size, SourcePos pos, const Context* ctx);
    void checkFieldDefault(const ast::StructDecl& d, std::size_t field, StructMember& m, Context& ctx);
    bool callsUnknownFunction(const ast::Expr& e);
    void checkLaterFieldDefaults(const ast::StructDecl& d);
    // `local`: an enumeration of a body, its values named in the body's scope.
    void declareEnum(const ast::EnumDecl& d, SemanticType* t, Context* local = nullptr);
    void declareStructMembers(const ast::StructDecl& d, SemanticType* t, Context* ctx);
    void declareLocalType(const ast::Decl& d, Context& ctx);
    void declareLocalEnumValue(const std::string& name, const SemanticValue& value, SourcePos pos, Context& ctx);
    const SemanticType* resolveType(const ast::TypeName& t, Context* ctx, bool allowUnsized = false);
    // False (and an error) for a type the module's MDL version does not have.
    bool typeAvailable(const SemanticType* t, SourcePos pos);

    // signatures (CheckerSignatures.cpp)
    void declareSignatures();
    void declareFunction(const ast::FunctionDecl& d);
    // declareFunction's parts: its result, its parameters, the declaration it repeats or completes.
    bool declareResult(const ast::FunctionDecl& d, SemanticDefinition& def);
    bool declareParameters(const ast::FunctionDecl& d, SemanticDefinition& def);
    bool joinEarlierDeclaration(const ast::FunctionDecl& d, const SemanticDefinition& def);

    // annotations (CheckerAnnotations.cpp)
    void declareAnnotation(const ast::AnnotationDecl& d);
    // annotated: the type of the parameter or member the block annotates, if any.
    AnnotationList checkAnnotations(const ast::AnnotationBlock& block, Context& ctx, const SemanticType* annotated = nullptr);
    void warnStandardAnnotation(const AnnotationUse& use, SourcePos pos);

    // bodies, in declaration order (CheckerBodies.cpp)
    void checkBodies();
    void checkConstant(const ast::VarDecl& d);
    void checkAnnotationDetails(SemanticDefinition& def, const ast::AnnotationDecl& d);
    void checkFunctionDetails(SemanticDefinition& def);
    void declareSizeLocals(const SemanticDefinition& def, Context& ctx);
    void checkMaterialBody(SemanticDefinition& def, const ast::FunctionDecl& d);
    void checkVariant(SemanticDefinition& def, const ast::FunctionDecl& d);
    void checkParameters(SemanticDefinition& def, const std::vector<ast::FormalParameter>& params);

    // the form of single declarations (CheckerForms.cpp); false when reported
    void checkDefaultOrder(const std::vector<ast::FormalParameter>& params);
    void checkFieldType(const ast::StructField& f, const SemanticType* t);
    bool constantTypeUnqualified(const ast::VarDecl& d);
    bool constantTypeAllowed(const SemanticType* t, SourcePos pos);
    bool letAllowed(const ast::LetExpr& e, const Context& ctx);
    bool declareSizeNames(const ast::FunctionDecl& d);
    bool refuseNamingItself(const std::string& name, const ast::Expr& init);
    bool initializerNamesItself(const ast::Declarator& v);
    static bool redeclaresParameter(const std::string& name, const Context& ctx);
    bool sameDeducedType(const Typed& value, SourcePos pos, const Context& ctx);

    // call cycles (CheckerRecursion.cpp)
    void refuseRecursion(); // a function or material that reaches itself through its calls

    // a body's local declarations (CheckerLocals.cpp)
    void declareLocals(const ast::VarDecl& d, Context& ctx);
    void declareLocalTypedef(const ast::TypedefDecl& d, Context& ctx);
    static const Local* localNamed(const ast::QualifiedName& name, const Context* ctx);
    static const Symbol* localTypedef(const ast::QualifiedName& name, const Context* ctx);
    // "variable" or "parameter" when a call's name declares one innermost, else null.
    static const char* calledValue(const ast::QualifiedName& name, const Context& ctx);

    // expressions (CheckerExpressions.cpp)
    Typed constructDeferredArray(const SemanticType* arrayType, const std::vector<Arg>& args, SourcePos pos);
    Typed checkExpr(const ast::Expr& e, Context& ctx);
    Typed checkLiteral(const ast::LiteralExpr& e);
    Typed checkName(const ast::NameExpr& e, Context& ctx);
    Typed checkCall(const ast::CallExpr& e, Context& ctx);
    Typed checkArrayCtor(const ast::ArrayCtorExpr& e, Context& ctx);
    Typed checkUnary(const ast::UnaryExpr& e, Context& ctx);
    Typed checkBinary(const ast::BinaryExpr& e, Context& ctx);
    Typed checkConditional(const ast::ConditionalExpr& e, Context& ctx);
    Typed checkMember(const ast::MemberExpr& e, Context& ctx);
    Typed checkIndex(const ast::IndexExpr& e, Context& ctx);
    Typed checkCast(const ast::CastExpr& e, Context& ctx);
    Typed checkLet(const ast::LetExpr& e, Context& ctx);
    static bool castCompatible(const SemanticType* from, const SemanticType* to);
    void checkResourceName(const Arg& arg);
    void checkResourcePath(const Arg& arg);
    bool climbsAboveRoot(const std::string& path, SourcePos pos);

    // statements (CheckerStatements.cpp)
    void checkStmt(const ast::Stmt& s, Context& ctx);
    // The statements with nested lists: a switch with its cases, and the loops.
    void checkSwitch(const ast::SwitchStmt& sw, Context& ctx);
    void checkLoop(const ast::LoopStmt& l, Context& ctx);
    // Checked statements of a function body go to ctx.out (nowhere while it is null); a
    // nested list takes the statements checked inside it. A condition that is not expressible
    // as a call graph makes the body unlowerable.
    static void emitStatement(Context& ctx, Statement statement);
    template <class Check>
    static void checkInto(Context& ctx, std::vector<Statement>& list, const Check& check);
    static ExpressionPtr conditionValue(Context& ctx, const Typed& t);
    // Adds an assignment to the lvalue `target` to the statements of a function body.
    void lowerAssignment(const Typed& target, const Typed& value, Context& ctx);

    // conversions, overloads and calls (CheckerCalls.cpp)
    bool checkArgs(const std::vector<ast::Argument>& in, Context& ctx, std::vector<Arg>& out);
    // How a call is written: a call, an operator, or the call a variant is defined by (which
    // may leave parameters without default unbound).
    enum class CallForm { Call, Operator, Variant };
    const SemanticDefinition* resolveOverload(const std::vector<const SemanticDefinition*>& candidates,
                                              const std::vector<Arg>& args, const std::string& name,
                                              SourcePos pos, std::vector<int>& binding, CallForm form = CallForm::Call);
    // A call of `def` at `pos`; a uniform parameter's default is judged by the arguments it
    // depends on.
    Typed buildCall(const SemanticDefinition& def, const std::vector<Arg>& args, const std::vector<int>& binding, SourcePos pos);
    Typed callOperator(const std::string& op, std::vector<Arg> args, SourcePos pos);
    Typed templateCall(const SemanticDefinition* def, const SemanticType* type, std::vector<ExpressionPtr> args, Uniformity uniformity);
    Typed convert(Typed v, const SemanticType* to, SourcePos pos);
    Typed initialize(Typed v, const SemanticType* to, SourcePos pos);
    // A scalar as the vector or matrix `to` (whose type it takes by the constructor of one scalar).
    Typed promoteScalar(Typed v, const SemanticType* to, SourcePos pos);
    Typed initialValue(const ast::Declarator& v, const SemanticType* t, Context& ctx);
    Typed constructArray(const SemanticType* arrayType, const std::vector<Arg>& args, SourcePos pos);
    Typed constant(SemanticValue v);
    ExpressionPtr substitute(const ExpressionPtr& e, const std::vector<ExpressionPtr>& params);
    // What the tree below a call holds, found once per call: defaults that call a function
    // defaulting to a call of the one before share the chain below them, and every call that
    // takes such a default would walk the whole chain again.
    struct TreeFacts {
        ExpressionPtr call;        // held, so that its address names it while the module is checked
        bool parameters = false;   // a parameter of its definition is read in it
        bool varying = false;      // a call in it is varying
        bool exportedOnly = false; // found to use nothing unexported (entities only become exported)
    };
    TreeFacts& treeFacts(const ExpressionPtr& call) const;
    ExpressionPtr fold(ExpressionPtr call);
    // The getter of the member at `member` of a struct, null where the struct has none.
    const SemanticDefinition* fieldGetter(const SemanticType* st, std::size_t member);
    std::vector<const SemanticDefinition*> constructorsOf(const SemanticType* t);
    bool versionVisible(const SemanticDefinition& d) const;

    // uniform and varying values (CheckerUniformity.cpp)
    // Checks the statements of a function body in passes until what the uniformity of its
    // variables is settles; the last pass's statements and messages are kept.
    void checkSettledStatements(const std::vector<ast::StmtPtr>& body, Context& ctx, std::vector<Statement>& out);
    // Refuses the result of a function declared uniform (or uniform after its parameters)
    // that the body does not keep uniform, and a function uniform after its parameters whose
    // body calls a varying function.
    void checkUniformResult(const SemanticDefinition& def, const ast::FunctionDecl& d, Uniformity returned);
    // One error unless the value is uniform: `whenVarying`, or "<whenAutoTyped> depends on
    // auto-typed parameters".
    void requireUniform(Uniformity u, SourcePos pos, const std::string& whenVarying, const std::string& whenAutoTyped);
    static Uniformity parameterUniformity(const ParameterInfo& p);
    static Uniformity localUniformity(const Local& local, Context& ctx);
    // Records a store into an lvalue of a function body of the target and value read since
    // `reads`; the stored value with the conditions it is stored under (and a varying index
    // it is stored at). `counting`: the whole variable set to a constant or to itself plus or
    // minus one (UniformFlow).
    static Uniformity storedUniformity(const Typed& target, const Typed& value, std::size_t reads, Context& ctx, bool counting = false);
    static bool countingStore(const ast::BinaryExpr& assignment, const Typed& target, const Typed& value);
    // The variables read so far in a function body, a mark for the reads of the value that
    // follows; forgetReads drops the reads between two marks that do not reach it.
    static std::size_t readMark(const Context& ctx);
    static void forgetReads(Context& ctx, std::size_t from, std::size_t to);
    // A default of a call's parameter with the uniformity of the earlier arguments it names.
    Uniformity defaultUniformity(const ExpressionPtr& e, const std::vector<Uniformity>& arguments) const;
    // Checks the body of a function of this module defined after its prototype, before the call
    // or variant being checked reads how it varies.
    void checkBodyFirst(const SemanticDefinition& callee);
    static Uniformity callUniformity(const SemanticDefinition& def, const std::vector<Uniformity>& arguments, bool varyingParameter);

    // what the parts share: messages, versions, kinds of type, searches of expressions (Checker.cpp)
    void error(SourcePos pos, const std::string& message, MessageKind kind = MessageKind::CompilerCore);
    bool versionBefore(int version) const; // the module's MDL version is older than major * 100 + minor
    static std::string versionText(int version);
    static bool isResourceType(const SemanticType* t); // a resource type or an array of one
    static bool isMaterialType(const SemanticType* t);
    static int versionNumber(const std::string& v); // "1.7" is 107; 0 without a dot
    static std::string typeListText(const std::vector<const SemanticType*>& types); // "int,float", "?" for none
    static bool isAutoType(const ast::TypeName& t); // the placeholder 'auto'
    static const ast::Expr* findExpr(const ast::Expr& e, const std::function<bool(const ast::Expr&)>& wanted);
    // The first `?:` or let-expression in an expression, which constant expressions may not use
    // (6.6 has no such operator), null if none; reported as "'?:' is not allowed in <where>".
    // A call of a struct's constructor that takes a field default holding them counts too.
    const ast::Expr* findNotConstant(const ast::Expr& e);
    std::string notConstantDefault(const ast::Expr& call);
    bool refuseNotConstant(const ast::Expr& e, const std::string& where);
    const ast::Expr* findFunctionCall(const ast::Expr& e);
    // A name `e` writes that stands for something of this module that is not exported (a constant,
    // an enumeration value, a struct's constructor, a function), as written; empty if none.
    // Folding leaves no trace of most of them.
    std::string unexportedNameIn(const ast::Expr& e);
    // Whether the module imported the type (a field of a struct value needs that).
    bool typeVisible(const SemanticType* t) const;
    // Const and typedef names of this module; false (reported) when the name is taken.
    bool declareGlobalName(const std::string& name, SourcePos pos);
    // Types of this module used by exported signatures must be exported themselves.
    bool exportedType(const SemanticType* t) const;
    // The first entity of this module an expression uses that is not exported; empty if none.
    std::string unexportedIn(const ExpressionPtr& e) const;
    // Importers take the defaults of what is exported: what a default names or calls is exported too.
    // `of` names the default's owner for the error, made only when there is one (a struct of
    // 100,000 fields would otherwise spell as many names for nothing).
    void refuseUnexportedDefault(const ast::Expr& written, const ExpressionPtr& value, const std::function<std::string()>& of);

    ModuleLoader& m_loader;
    SemanticModule& m_module;
    Diagnostics& m_diags;
    const BuiltinHandles& m_handles;
    TypeTable& m_types;
    CheckedDefinition m_onChecked;
    std::string m_file;
    std::vector<ImportEntry> m_imports;
    SymbolTable m_using;
    std::map<std::string, const SemanticModule*> m_usingFrom; // the module a name imported unqualified comes from
    std::map<std::string, std::pair<std::size_t, Symbol>> m_overloadUnions; // own overloads joined with imported ones
    std::map<std::string, ast::QualifiedName> m_aliases; // alias -> the path it stands for
    std::vector<std::pair<const ast::Decl*, SemanticDefinition*>> m_pending; // definitions in order
    std::map<const ast::Decl*, SemanticType*> m_declaredTypes;
    std::set<const SemanticType*> m_completeStructs;
    std::deque<Symbol> m_localTypedefs; // the types the typedefs of bodies name
    std::map<const ast::Decl*, const Symbol*> m_localTypes; // the structs and enumerations of bodies
    std::set<std::string> m_localTypeNames;
    struct LaterFieldDefaults {
        SemanticType* type;
        SemanticDefinition* constructor;
        std::vector<std::size_t> fields;
    };
    std::map<const ast::StructDecl*, LaterFieldDefaults> m_laterFieldDefaults; // initializers that call the module's functions
    std::map<const SemanticType*, std::vector<std::size_t>> m_notConstantFields; // fields whose default holds '?:' or 'let'

    std::map<std::string, const SemanticDefinition*> m_prototypes;
    SourcePos m_at{INT_MAX, 0}; // the declaration being checked, which sees the names declared before it
    std::set<std::string> m_globalNames;
    std::set<std::string> m_sizeNames; // deferred array sizes of the signature being declared
    std::map<const SemanticDefinition*, const SemanticDefinition*> m_reexports; // imported declaration -> its re-export
    std::unordered_map<std::string, const SemanticDefinition*> m_operatorCache;
    mutable std::unordered_map<const Expression*, TreeFacts> m_treeFacts;
    const SemanticDefinition* m_varyingCallee = nullptr; // the first varying function the body being checked calls
    const SemanticDefinition* m_checking = nullptr; // the function or material whose details are being checked
    std::map<const SemanticDefinition*, std::vector<const SemanticDefinition*>> m_calls; // its calls of the module's own definitions
    std::set<const SemanticDefinition*> m_used; // the module's own definitions that a call or a variant names
    std::unordered_set<const SemanticType*> m_exportedTypes; // the module's exported types (aliases skipped)
    std::unordered_set<const SemanticDefinition*> m_bodiesChecked; // or being checked
    std::map<const SemanticDefinition*, std::vector<Diagnostic>> m_earlyMessages; // of bodies checked before their place
    std::set<const ast::Stmt*> m_coveringSwitches; // switches whose cases name every enumerator
    // nesting bounds (CheckerNesting.cpp)
    // Reports a call nested deeper than MaxNesting; true when it is.
    bool refuseDeepCall(const Expression& call, const SemanticDefinition& callee, SourcePos pos);
    // Sets the struct's nesting from its members'; a member that nests it too deep is reported
    // and takes the type int, so that the structs after it stay within the bound.
    void limitStructNesting(const ast::StructDecl& d, SemanticType& t);

    bool m_errorsAsWarnings = false; // annotation overloads: what does not fit is ignored
    bool m_tooDeep = false; // a nesting bound was passed: the errors that follow from it are not reported
    int m_errors = 0; // reported by this checker; further ones are dropped past the limit
};

} // namespace mdlrt::lang
