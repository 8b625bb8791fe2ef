#pragma once

// Function graphs of the front end: the dynamic values of parameters and the bodies of
// package functions become FuncGraphStructs. Package functions are loaded once per URL into
// the cook's function cache.

#include "cooker/structures/FuncGraphStruct.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zelk::Data {
class BaseObject;
}
namespace Zelk::QLMData::Content {
struct FuncGraph;
struct Function;
} // namespace Zelk::QLMData::Content
namespace Zelk::QLMData::Desc {
class Functions;
}
namespace Zelk::Cooker {
class Errors;
}

namespace Zelk::Cooker::Detail {

// What the variable check of a function graph collects for the loader. Ordered containers,
// so that generated uids do not depend on hashing.
struct FuncGraphVariableTables
{
    std::map<std::uint32_t, std::string> loopVariables; // loop uid -> "_loop_<uid in hex>"
    std::map<std::string, int> inputCopies;             // input read inside a loop -> get kind
    std::set<std::uint32_t> redirected;                 // plain get nodes that read a copy
};

class FuncGraphLoader
{
public:
    using Root = const Data::BaseObject*;
    // Told the name of every variable, graph input or function input a get node reads.
    using VariableReadHook = std::function<void(const std::string&)>;

    // Deepest chain of package functions instancing each other that is loaded.
    static constexpr std::size_t MaxFunctionNesting = 64;

    FuncGraphLoader(Errors& errors, const QLMData::Desc::Functions& functions, FunctionMap& cache);
    FuncGraphLoader(const FuncGraphLoader&) = delete;
    FuncGraphLoader& operator=(const FuncGraphLoader&) = delete;

    const QLMData::Desc::Functions& functions() const { return m_functions; }

    // The graph of a dynamic value (owner: its ParamStruct) or of a package function (owner:
    // its FunctionStruct). Empty after a reported failure. `root` resolves package URLs.
    std::shared_ptr<FuncGraphStruct> loadFuncGraph(
        Root root, const QLMData::Content::FuncGraph& content, IntermStruct* owner);
    // The cached structure of a package function, loading it on first use. Null only when the
    // function instances itself or nests too deeply (reported, and hasRefused() is true).
    std::shared_ptr<FunctionStruct> loadFunction(Root root, const QLMData::Content::Function& function);

    // The Get-Eval rules of variables read inside loops, and the tables of the rewrites.
    // False after reporting the first broken rule.
    bool checkFuncGraphVariables(
        const QLMData::Content::FuncGraph& content, IntermStruct* owner, FuncGraphVariableTables& tables);

    void setVariableReadHook(VariableReadHook hook) { m_variableRead = std::move(hook); }
    // Whether a graph was refused (the cook must fail): a recursive or too deeply nested
    // function, a connection to a node that does not exist, a datum of an unknown type.
    bool hasRefused() const { return m_refused; }
    FunctionMap& functionCache() { return *m_cache; }
    // Loads into cache from now on (the cook's cache, which outlives the front end).
    void useFunctionCache(FunctionMap& cache) { m_cache = &cache; }

    // Parameter and graph names of the diagnostics about a function graph of that owner.
    static QString parameterNameOf(const IntermStruct* owner);
    static QString graphNameOf(const IntermStruct* owner);
    // "Node <uid> of graph <url>, parameter "<name>"" (or "Function <url>"): where a function
    // graph of that owner sits, as its diagnostics begin.
    static QString ownerTextOf(const IntermStruct* owner);

private:
    struct Build;

    void loadInstanceNode(Root root, FuncNodeStruct& node);
    void rewriteLoops(Build& build, const FuncGraphVariableTables& tables);
    void copyLoopInputs(
        Build& build, const FuncGraphVariableTables& tables, const std::map<std::string, std::string>& copyNames);
    void recordVariableRead(const std::string& name) const;

    Errors& m_errors;
    const QLMData::Desc::Functions& m_functions;
    FunctionMap* m_cache;
    VariableReadHook m_variableRead;
    // URLs of the functions whose graphs are being loaded, outermost first.
    std::vector<QString> m_loadingFunctions;
    bool m_refused = false;
};

} // namespace Zelk::Cooker::Detail
