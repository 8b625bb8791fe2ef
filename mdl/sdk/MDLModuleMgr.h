#pragma once

#include "mdl/sdk/MDLModule.h"

#include <QObject>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
struct ModuleReference;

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
    std::vector<MDLModule::SPtr> getModules() const;
    // The wrapper, no longer cached.
    MDLModule::SPtr takeModule(const std::string& dbName);
    MDLModule::SPtr importModule(const std::string& file);
    // As importModule; for an archive "pkg.mdr" lying directly in a search root, every module
    // its manifest lists ("::pkg::m"), the last one imported returned.
    MDLModule::SPtr importModuleFile(const std::string& file);
    bool addSearchPath(const std::string& folder);
    bool addSearchPaths(const std::list<std::string>& folders);
    bool removeSearchPath(const std::string& folder);
    const std::list<std::string>& getSearchPaths() const { return searchPaths; }
    // The eight standard modules, then the built-ins.
    void loadStandardModules();
    void clear();

signals:
    void signalMDLModuleAdded(Zelk::IRay::MDLModule::SPtr module);

private:
    MDLModule::SPtr getModule(const std::string& dbName, bool quiet);
    MDLModule::SPtr importReference(const ModuleReference& reference);
    bool isSearchPath(const std::string& folder) const;
    bool registerFolder(const std::string& folder);
    void scanFolder(const std::string& folder);

    Context* context;
    std::unordered_map<std::string, MDLModule::SPtr> cache;
    std::list<std::string> searchPaths;
};

} // namespace Zelk::IRay
