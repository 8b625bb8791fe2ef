#pragma once
// Finds, reads and checks modules by MDL name: built-ins, search roots, archives and MDLE files.

#include "platform/mdl_runtime/lang/Builtins.h"
#include "platform/mdl_runtime/lang/Diagnostics.h"
#include "platform/mdl_runtime/lang/Semantic.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt::lang {

struct ModuleSource {
    std::string text;
    std::string fileName; // shown in messages and reported as the module's file
    bool oversized = false; // larger than MaxSourceBytes: not read
    bool missing = false;   // the name's only place holds no readable file: the search ends there
    std::string refusal{};  // a container found but refused (damaged): the reason
};

// Finds and checks modules by MDL name ("::a::b"): the built-in modules first, then
// "<root>/a/b.mdl" in each search root in order, then any extra locators (archives and
// MDLE files plug in there). Checked modules are cached for the loader's lifetime. The
// built-in modules are checked once for the program, in a set that every loader shares and
// none changes (loaders on different threads included): a loader takes a module from it, with
// the modules that one imports, when it is first named, as it would load it.
class ModuleLoader {
public:
    using Locator = std::function<std::optional<ModuleSource>(const std::string& mdlName)>;

    ModuleLoader();
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    void setSearchPaths(std::vector<std::string> roots) { m_roots = std::move(roots); }
    const std::vector<std::string>& searchPaths() const { return m_roots; }
    // `beforeRoots`: asked before the search roots (a package that overrides them).
    void addLocator(Locator locator, bool beforeRoots = false)
    {
        (beforeRoots ? m_firstLocators : m_locators).push_back(std::move(locator));
    }

    // How a resource whose file is not there is judged in the modules read from files that are
    // checked from now on (loaded modules keep their verdict): an error of the module (the
    // default); a warning, the module loading with the resource kept as its path (to describe
    // a module, never to compile one); or not at all (a module checked before its resources
    // are written). Modules built from descriptions name elements, not files: never judged.
    enum class MissingResources { Error, Warning, Unchecked };
    void setMissingResources(MissingResources judgement) { m_missingResources = judgement; }
    MissingResources missingResources() const { return m_missingResources; }
    // Whether the file a resource path of `module` names is there. Without a finder it is looked
    // for on the search roots by the resource path rules (archive and MDLE members included).
    using ResourceFinder = std::function<bool(const std::string& path, const SemanticModule& module)>;
    void setResourceFinder(ResourceFinder finder) { m_resourceFinder = std::move(finder); }
    bool resourceExists(const std::string& path, const SemanticModule& module) const;

    // Loads a module and everything it imports. Null on failure; the reasons are in diags.
    const SemanticModule* load(const std::string& mdlName, Diagnostics& diags);
    // Checks the given text as module `mdlName` (which must not be loaded yet). The text is
    // let go once read, before the check; `onChecked` sees each definition as it is complete.
    const SemanticModule* loadFromSource(const std::string& mdlName, ModuleSource source, Diagnostics& diags,
                                         const CheckedDefinition& onChecked = {});
    const SemanticModule* find(const std::string& mdlName) const;
    // Drops a module that no other loaded module imports (a generated module whose
    // transaction did not keep it), or the text of one set aside; false when it is neither
    // loaded nor set aside, or still imported.
    bool forget(const std::string& mdlName);
    // Lets the definitions of a module that no other loaded module imports go, keeping a way
    // to its text, which is checked again when a module imports it or it is loaded by name: a
    // built module once stored is read from the database, and its checked definitions were a
    // second copy of it (the bodies of thousands of materials in a package export). False
    // when it is not loaded or still imported.
    using TextSource = std::function<std::string()>;
    bool setAside(const std::string& mdlName, TextSource text);
    // Lets modules that failed be tried again (the search paths or files may have changed).
    void forgetFailures() { m_failed.clear(); }
    // Whether a module of that name is loaded, set aside or can be found (nothing is reported).
    bool exists(const std::string& mdlName) const;
    const SemanticModule* builtins() const { return m_builtins; }
    TypeTable& types() { return m_types; }

    // Every loaded module, in load order.
    std::vector<const SemanticModule*> modules() const;

    // Names of the language's standard modules, in the order they are usually loaded.
    static const std::vector<std::string>& standardModuleNames();
    static bool isValidModuleName(const std::string& mdlName);
    // A module file's text (an oversized file is marked, not read); none when unreadable.
    static std::optional<ModuleSource> readFile(const std::string& file);
    // "::a::b" -> {"a", "b"}
    static std::vector<std::string> nameComponents(const std::string& mdlName);

    static constexpr int MaxImportDepth = 64;
    static constexpr std::size_t MaxSourceBytes = 64u << 20;

private:
    friend class Checker;
    // `shared`: the set of built-in modules the loader takes from; null: that set itself, which
    // checks them all.
    explicit ModuleLoader(const ModuleLoader* shared);
    static const ModuleLoader& sharedBuiltins();
    // Makes a module of the shared set (and first the modules it imports) one of this loader's,
    // with the messages its check gave.
    void take(const SemanticModule& module, Diagnostics& diags);
    void reportSharedMessages(const std::string& mdlName, Diagnostics& diags) const;
    const SemanticModule* loadInternal(const std::string& mdlName, Diagnostics& diags,
                                       const std::string& fromFile, SourcePos fromPos);
    std::optional<ModuleSource> locate(const std::string& mdlName) const;
    // Whether no loaded module imports the module.
    bool unimported(const SemanticModule& module) const;
    std::optional<std::string> findFile(const std::string& mdlName) const;
    const SemanticModule* check(const std::string& mdlName, ModuleSource source, bool builtin, Diagnostics& diags,
                                const CheckedDefinition& onChecked = {});
    void bootstrapBuiltins();
    void completeBuiltins(const SemanticModule& state);

    const ModuleLoader* m_shared;
    TypeTable m_types;
    std::vector<std::string> m_roots;
    std::vector<Locator> m_firstLocators;
    std::vector<Locator> m_locators;
    std::map<std::string, std::unique_ptr<SemanticModule>> m_modules; // checked by this loader
    std::map<std::string, const SemanticModule*> m_taken;             // taken from the shared set
    std::vector<const SemanticModule*> m_order;
    struct SetAside {
        TextSource text;
        std::string fileName;
    };
    std::map<std::string, SetAside> m_setAside;
    std::vector<std::string> m_loading; // import chain, for cycle detection
    std::set<std::string> m_failed;
    const SemanticModule* m_builtins = nullptr;
    std::size_t m_startModules = 0; // in the shared set: the modules every loader starts with
    Diagnostics m_sharedMessages;   // in the shared set: what checking its modules reported
    BuiltinHandles m_handles;
    MissingResources m_missingResources = MissingResources::Error;
    ResourceFinder m_resourceFinder;
};

} // namespace mdlrt::lang
