#pragma once
// Modules of the module system, each with a registry of plug-in descriptions, and their registry.

#include "module/PluginDesc.h"
#include "module/PluginDescMgr.h"
#include "module/Signal.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::Module {

// A named unit of the module system that owns a registry of plug-in descriptions.
class Module {
public:
    Module(std::string name_, std::string path_) : name(std::move(name_)), path(std::move(path_)) {}
    virtual ~Module();
    virtual PluginDescMgr* getPluginDescMgr() = 0;

    std::string name;
    std::string path;
    // Types the module names (exact, case-sensitive names).
    std::unordered_map<std::string, Type> namedTypes;
};

// A module whose registry the graph definitions edit.
class CustomModule : public Module {
public:
    using Module::Module;
    PluginDescMgr* getPluginDescMgr() override { return &m_pluginDescMgr; }

private:
    PluginDescMgr m_pluginDescMgr;
};

// The registry of modules. Concrete managers make modules from files of their search folders.
class ModuleMgr {
public:
    using ModuleSignal = Signal<const std::shared_ptr<Module>&>;

    ModuleMgr() = default;
    virtual ~ModuleMgr();
    ModuleMgr(const ModuleMgr&) = delete;
    ModuleMgr& operator=(const ModuleMgr&) = delete;

    bool addModule(const std::shared_ptr<Module>& module);
    bool removeModule(const std::shared_ptr<Module>& module);
    void removeAllModules();
    std::weak_ptr<Module> loadModule(const std::string& path);
    void loadModulesIn(const std::string& folder);
    bool addSearchPath(const std::string& path);
    bool addSearchPaths(const std::list<std::string>& paths);
    bool removeSearchPath(const std::string& path);
    bool hasSearchPath(const std::string& path) const;
    std::string moduleNameFromPath(const std::string& absolutePath) const;
    std::weak_ptr<Module> findModule(const std::string& name) const;
    std::shared_ptr<Module> getModule(const std::shared_ptr<PluginDesc>& desc) const;
    std::shared_ptr<PluginDesc> getPluginDesc(const std::string& identifier) const;
    void forAllModules(std::function<bool(const std::weak_ptr<Module>&)> visitor) const;
    const std::vector<std::string>& searchPaths() const { return m_searchPaths; }

    ModuleSignal moduleAdded;
    ModuleSignal moduleRemoved;

protected:
    virtual std::shared_ptr<Module> createModule(const std::string& moduleName, const std::string& absolutePath) = 0;
    virtual std::vector<std::string> findModuleFiles(const std::string& absoluteFolder) = 0;
    virtual std::string toModuleName(const std::string& relativeName) const = 0;
    virtual void beforeRemoveAllModules() {}

private:
    std::unordered_map<std::string, std::shared_ptr<Module>> m_modules;
    std::vector<std::string> m_searchPaths;
};

} // namespace Zelk::Module
