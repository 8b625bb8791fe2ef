#pragma once
// One MDL module of the runtime's database with its types and definitions, read on demand.

#include "mdl/wrapper/definitions/Definition.h"

#include <QMetaType>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Zelk::IRay {

class Context;
class MDLTypeBase;

// Items inserted under names, in insertion order, with a lookup by name that allocates
// nothing on a miss. The table by name is made at the first lookup: a description walks a
// module's 100,000 definitions in order and never asks one by name, and the table was a
// hashed entry and a list of its own per definition. With `OwnName` (a type whose `of(item)`
// answers the item's name) the items are inserted under the names they hold, and no copy of
// a name is kept until the table is made.
template <typename T, typename OwnName = void>
class NamedIndex
{
public:
    using Item = std::shared_ptr<T>;
    using List = std::vector<Item>;

    void insert(std::string name, const Item& item)
        requires std::is_void_v<OwnName>
    {
        if (indexed.load(std::memory_order_relaxed))
            byName[name].push_back(item);
        keys.push_back(std::move(name));
        all.push_back(item);
    }

    void insert(const Item& item)
        requires(!std::is_void_v<OwnName>)
    {
        if (indexed.load(std::memory_order_relaxed))
            byName[OwnName::of(*item)].push_back(item);
        all.push_back(item);
    }

    const List& find(const std::string& name) const
    {
        index();
        const auto found = byName.find(name);
        return found == byName.end() ? empty() : found->second;
    }

    void clear()
    {
        byName.clear();
        keys.clear();
        all.clear();
        indexed.store(false, std::memory_order_relaxed);
    }

    void reserve(std::size_t count)
    {
        if constexpr (std::is_void_v<OwnName>)
            keys.reserve(count);
        all.reserve(count);
    }

    const List& getAll() const { return all; }

private:
    static const List& empty()
    {
        static const List none;
        return none;
    }

    const std::string& keyAt(std::size_t i) const
    {
        if constexpr (std::is_void_v<OwnName>)
            return keys[i];
        else
            return OwnName::of(*all[i]);
    }

    // Lookups are const and may come from several threads at once: the first makes the table.
    void index() const
    {
        if (indexed.load(std::memory_order_acquire))
            return;
        const std::lock_guard lock(indexing);
        if (indexed.load(std::memory_order_relaxed))
            return;
        // Room for every name at once: a table of 100,000 would otherwise rehash each time it doubles.
        byName.reserve(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            byName[keyAt(i)].push_back(all[i]);
        indexed.store(true, std::memory_order_release);
    }

    mutable std::unordered_map<std::string, List> byName;
    mutable std::mutex indexing;
    mutable std::atomic<bool> indexed{false};
    std::vector<std::string> keys; // without `OwnName`
    List all;
};

// A definition is listed under its database name.
struct DefinitionName
{
    static const std::string& of(const Definition& definition) { return definition.getDBName(); }
};

// Keeps only the overloads that pass every check that is switched on.
struct OverloadFilter
{
    bool checkParameterCount = false;
    bool checkReturnType = false;
    // Parameters not named in parameterTypes are not checked.
    bool checkParameterTypes = false;
    std::uint64_t parameterCount = 0;
    std::shared_ptr<MDLTypeBase> returnType;
    std::unordered_map<std::string, std::shared_ptr<MDLTypeBase>> parameterTypes;
};

// The types of the values a caller wants to pass, by parameter name.
using ArgumentTypes = std::unordered_map<std::string, std::shared_ptr<MDLTypeBase>>;

// One MDL module of the runtime's database, named by its database name. Holds no runtime
// handle between operations: each read opens one short transaction of the current scope.
// Dropping the last reference removes the module from the database.
class MDLModule
{
public:
    using SPtr = std::shared_ptr<MDLModule>;
    using FunctionList = NamedIndex<FunctionDefinition, DefinitionName>::List;
    using MaterialList = NamedIndex<MaterialDefinition, DefinitionName>::List;
    using TypeList = NamedIndex<MDLTypeBase>::List;

    MDLModule(Context* context, std::string dbName);
    ~MDLModule();
    // The runtime's database ends with the context that stops: the module and its definitions
    // go with it, and the ends of their wrappers remove nothing.
    void leaveToDatabaseEnd();
    MDLModule(const MDLModule&) = delete;
    MDLModule& operator=(const MDLModule&) = delete;

    static std::string getBuiltinsDBName();

    // Reads the module's imports (loading them), types and, unless `wrapDefinitions` is false,
    // the wrappers of its definitions, which are then made when a finder first needs them.
    [[nodiscard]] bool load(bool wrapDefinitions = true);
    bool exists() const;
    bool isBuiltins() const { return builtins; }
    const std::string& getDBName() const { return dbName; }
    const std::vector<std::string>& getImports() const { return imports; }

    // The built-ins hold the fixed registry of built-in types; any other module the types it
    // declares, read on first use, then whatever addType adds.
    const TypeList& getTypes();
    std::shared_ptr<MDLTypeBase> getType(const std::string& name);
    bool hasType(const std::string& name);
    // A type already listed under the name stays.
    void addType(const std::shared_ptr<MDLTypeBase>& type);

    // The database names of its functions or of its materials in the runtime's order, read
    // without making their wrappers.
    std::vector<std::string> readFunctionNames() const;
    std::vector<std::string> readMaterialNames() const;
    // The same names handed to `visit` one at a time, none held after its call (a struct of
    // 100,000 fields has as many selectors).
    void visitFunctionNames(const std::function<void(const std::string&)>& visit) const;
    void visitMaterialNames(const std::function<void(const std::string&)>& visit) const;
    const MaterialList& getMaterialDefinitions();
    std::shared_ptr<MaterialDefinition> getMaterialDefinition(const std::string& name);
    const FunctionList& getFunctionDefinitions();
    std::shared_ptr<FunctionDefinition> getFunctionDefinition(const std::string& name) const;
    // The definitions of a name with or without its parameter list; empty for a name of
    // another module or one the module does not define.
    FunctionList findFunctionDefinitions(const std::string& name);

    bool ownsName(const std::string& name) const;
    // Whether the database names this module as the definition's module.
    bool ownsDefinition(const Definition& definition) const;
    // None for a module the runtime read from no file (a built-in or one made in memory).
    std::optional<std::string> getFileName() const;
    bool isStandardModule() const;
    // Writes the module as MDL text with its resources beside it.
    [[nodiscard]] bool exportToFile(const std::string& path) const;

    // Overloads of a name of this module, in the runtime's order.
    FunctionList findOverloads(const std::string& name, const OverloadFilter& filter = OverloadFilter());
    FunctionList findOverloads(const FunctionDefinition& definition, const OverloadFilter& filter = OverloadFilter());
    // The overload of the definition's name that the runtime lists first for arguments of
    // these types; empty when none.
    std::shared_ptr<FunctionDefinition> findOverloadForArguments(const FunctionDefinition& definition,
                                                                 const ArgumentTypes& arguments);
    // The key under which this module indexes a name.
    std::string toLookupName(const std::string& name) const;

private:
    enum LoadedBits : std::uint8_t { MaterialsLoaded = 1, FunctionsLoaded = 2, TypesLoaded = 4 };

    void loadImports();
    // Const: a module loaded without them makes them when a finder first needs them, once,
    // whichever thread asks first.
    void loadMaterialDefinitions() const;
    void loadFunctionDefinitions() const;
    template <typename Index>
    void loadDefinitions(LoadedBits bit, Index& index, std::vector<std::string> (MDLModule::*readNames)() const) const;
    void loadTypes();
    void registerBuiltinTypes();
    FunctionList searchOverloads(const std::string& name, const OverloadFilter& filter);
    // The one wrapper indexed under the overload's name, or empty.
    std::shared_ptr<FunctionDefinition> uniqueFunction(const char* overloadName) const;
    // The context, or null once it is gone (a wrapper kept past the runtime's end).
    Context* liveContext() const;

    Context* context;
    std::weak_ptr<const void> contextLifetime;
    std::string dbName;
    // Set once what a bit names is complete: finders read it without the lock.
    mutable std::atomic<std::uint8_t> loaded{0};
    mutable std::mutex definitionsLoading;
    bool leftToDatabaseEnd = false;
    bool builtins;
    mutable NamedIndex<MaterialDefinition, DefinitionName> materialDefinitions;
    mutable NamedIndex<FunctionDefinition, DefinitionName> functionDefinitions;
    NamedIndex<MDLTypeBase> types;
    std::vector<std::string> imports;
};

} // namespace Zelk::IRay

Q_DECLARE_METATYPE(Zelk::IRay::MDLModule::SPtr)
