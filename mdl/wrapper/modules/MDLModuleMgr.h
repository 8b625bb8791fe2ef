#pragma once
// The one place that imports MDL modules into the runtime's database and hands out their wrappers.

#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/context/PathMgr.h"

#include <QObject>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;

// The one place that imports MDL modules into the runtime's database and hands out
// their wrappers: one cached wrapper per module database name, each announced once.
class MDLModuleMgr : public QObject
{
    Q_OBJECT

public:
    explicit MDLModuleMgr(Context* context);
    ~MDLModuleMgr() override;

    // Empty when the database holds no such module; "mdl" answers the cached built-ins.
    MDLModule::SPtr getModule(const std::string& dbName);
    MDLModule::SPtr getBuiltinsModule();
    std::vector<MDLModule::SPtr> getModules();
    // The module of that database name, compiled from the search paths (with what it imports)
    // when it is not known yet; null, with the compiler's messages logged, when it fails.
    [[nodiscard]] MDLModule::SPtr compileModule(const std::string& dbName);
    // The wrapper, no longer cached.
    MDLModule::SPtr takeModule(const std::string& dbName);
    [[nodiscard]] MDLModule::SPtr importModule(const std::string& file);
    // As importModule; for an archive "pkg.mdr" lying directly in a search root, every module
    // its manifest lists ("::pkg::m"), the last one imported returned.
    [[nodiscard]] MDLModule::SPtr importModuleFile(const std::string& file);
    // When modules found in a search folder are compiled: at once, or when the database is
    // first used (the import's log line is written at once either way); or never by the
    // folder: only modules asked for by name (and what they import) are compiled.
    enum class Loading { Now, OnFirstUse, ByName };
    // None when the folder is on the search path, else why not (naming the folder).
    [[nodiscard]] std::optional<std::string> addSearchPath(const std::string& folder);
    // Why each folder that could not be put on the search path was not (each reason names its
    // folder), for the caller to tell; the others are added all the same. Empty when all were.
    [[nodiscard]] std::vector<std::string> addSearchPaths(const std::list<std::string>& folders,
                                                          Loading loading = Loading::Now);
    // None when the folder left the search path, else why not.
    [[nodiscard]] std::optional<std::string> removeSearchPath(const std::string& folder);
    const std::list<std::string>& getSearchPaths() const { return searchPaths; }
    // The eight standard modules, then the built-ins, compiled on first use: an action that
    // never looks into the database never pays for them.
    void loadStandardModules();
    // Compiles the imports left for first use, in the order they were logged. Every
    // transaction and every module lookup calls it first.
    void loadPendingModules();
    void clear();
    // As clear, when the runtime's database ends next: the modules are left to its end, not
    // removed from it one by one.
    void clearForDatabaseEnd();

    // Whether modules loaded from now on that name a missing resource file load, the resource
    // kept as its path with a warning (to describe them), instead of failing (the default).
    void setKeepMissingResources(bool keep) { keepMissingResources = keep; }
    // Whether a module that the scan of a search folder found, not one asked for by name, and
    // that does not compile is one warning naming it with the compiler's reasons (a run that
    // reads the folders for the modules it uses, which the others do not concern), instead of
    // the compiler's errors (the default: a run that describes every module of the folders).
    void setScanFailuresWarned(bool warned) { scanFailuresWarned = warned; }
    // Whether modules loaded from now on decode the images of their textures (the default);
    // describing a module needs no pixel, so nothing reads them then.
    void setDecodeResourceImages(bool decode) { decodeResourceImages = decode; }
    // Whether modules loaded from now on make the wrappers of their definitions at their load
    // (the default), or when first asked for: a description reads the definitions' names from
    // the runtime, and a struct of 100,000 fields made as many wrappers it never asked for.
    // Wrappers made on demand are made on the thread that asks, one at a time.
    void setWrapDefinitionsOnLoad(bool wrap) { wrapDefinitionsOnLoad = wrap; }

    // The load warnings of a loaded module about resource files that are there but cannot be
    // used (a damaged or refused texture, light profile or measured BSDF); the module loads.
    std::vector<std::string> unreadableResources(const std::string& dbName) const;
    // The modules that did not compile, in the order they were tried (the compiler's
    // messages are logged by then).
    const std::vector<std::string>& failedModules() const { return failed; }
    // The compiler's reasons, joined, of a module the scan found that did not compile, when
    // its failure was one warning (setScanFailuresWarned); none otherwise.
    std::optional<std::string> warnedFailure(const std::string& dbName) const;

signals:
    void signalMDLModuleAdded(Zelk::IRay::MDLModule::SPtr module);

private:
    MDLModule::SPtr getModule(const std::string& dbName, bool quiet);
    // `scanned`: the module was found by the scan of a search folder.
    MDLModule::SPtr importReference(const ModuleReference& reference, Loading loading = Loading::Now,
                                    bool scanned = false);
    MDLModule::SPtr loadReference(const ModuleReference& reference, bool scanned = false);
    MDLModule::SPtr importFile(const std::string& file, Loading loading, bool scanned);
    bool isSearchPath(const std::string& folder) const;
    // None when the folder is on the search path, else why not.
    [[nodiscard]] std::optional<std::string> registerFolder(const std::string& folder);
    void scanFolder(const std::string& folder, Loading loading);

    Context* context;
    std::unordered_map<std::string, MDLModule::SPtr> cache;
    std::list<std::string> searchPaths;
    // Logged imports not compiled yet; an empty path stands for the built-ins. Announced:
    // whether anyone listened to signalMDLModuleAdded when the import was logged.
    struct PendingImport
    {
        ModuleReference reference;
        bool announced = false;
        bool scanned = false;
    };
    std::vector<PendingImport> pending;
    std::unordered_map<std::string, std::vector<std::string>> unreadable;
    std::vector<std::string> failed;
    std::unordered_map<std::string, std::string> warnedFailures;
    bool keepMissingResources = false;
    bool scanFailuresWarned = false;
    bool decodeResourceImages = true;
    bool wrapDefinitionsOnLoad = true;
    bool hasModuleListener() const;
};

// The module the database names as the definition's, from the manager of the definition's
// context; empty when the context or its manager is gone or the manager does not know it.
MDLModule::SPtr moduleOf(const Definition& definition);

} // namespace Zelk::IRay
