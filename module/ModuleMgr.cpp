#include "module/ModuleMgr.h"

#include "module/FileUtils.h"
#include "module/ScopedName.h"

#include <algorithm>

namespace Zelk::Module {

namespace {

std::string absoluteOf(const std::string& path)
{
    std::string absolute;
    return FileUtils::getAbsolutePath(absolute, path) ? absolute : std::string();
}

// The part of a path below a folder; empty when the path is the folder or lies elsewhere.
std::string restUnder(const std::string& path, const std::string& folder)
{
    if (!FileUtils::isSameOrSubPath(path, folder) || path == folder)
        return {};
    const std::size_t skip = (!folder.empty() && folder.back() == '/') ? folder.size() : folder.size() + 1;
    return skip < path.size() ? path.substr(skip) : std::string();
}

} // namespace

Module::~Module() = default;

ModuleMgr::~ModuleMgr() = default;

bool ModuleMgr::addModule(const std::shared_ptr<Module>& module)
{
    if (!module || module->name.empty() || !m_modules.try_emplace(module->name, module).second)
        return false;
    moduleAdded.emitSignal(module);
    return true;
}

bool ModuleMgr::removeModule(const std::shared_ptr<Module>& module)
{
    if (!module)
        return false;
    const auto it = m_modules.find(module->name);
    if (it == m_modules.end())
        return false;
    moduleRemoved.emitSignal(module);
    m_modules.erase(it);
    return true;
}

void ModuleMgr::removeAllModules()
{
    beforeRemoveAllModules();
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        moduleRemoved.emitSignal(it->second);
        it = m_modules.erase(it);
    }
}

std::weak_ptr<Module> ModuleMgr::loadModule(const std::string& path)
{
    const std::string absolute = absoluteOf(path);
    const std::string name = moduleNameFromPath(absolute);
    if (name.empty())
        return {};
    if (const auto it = m_modules.find(name); it != m_modules.end())
        return it->second;
    std::shared_ptr<Module> module = createModule(name, absolute);
    if (!module)
        return {};
    m_modules.emplace(name, module);
    moduleAdded.emitSignal(module);
    return module;
}

void ModuleMgr::loadModulesIn(const std::string& folder)
{
    for (const std::string& file : findModuleFiles(folder))
        loadModule(file);
}

bool ModuleMgr::addSearchPath(const std::string& path)
{
    const std::string absolute = absoluteOf(path);
    if (!hasSearchPath(absolute)) {
        m_searchPaths.push_back(absolute);
        loadModulesIn(absolute);
    }
    return true;
}

bool ModuleMgr::addSearchPaths(const std::list<std::string>& paths)
{
    std::vector<std::string> added;
    for (const std::string& path : paths) {
        const std::string absolute = absoluteOf(path);
        if (!hasSearchPath(absolute)) {
            m_searchPaths.push_back(absolute);
            added.push_back(absolute);
        }
    }
    for (const std::string& folder : added)
        loadModulesIn(folder);
    return true;
}

bool ModuleMgr::removeSearchPath(const std::string& path)
{
    const std::string absolute = absoluteOf(path);
    const auto found = std::find(m_searchPaths.begin(), m_searchPaths.end(), absolute);
    if (found == m_searchPaths.end())
        return false;
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        if (FileUtils::isSameOrSubPath(it->second->path, absolute)) {
            moduleRemoved.emitSignal(it->second);
            it = m_modules.erase(it);
        } else {
            ++it;
        }
    }
    m_searchPaths.erase(found);
    return true;
}

bool ModuleMgr::hasSearchPath(const std::string& path) const
{
    const std::string absolute = absoluteOf(path);
    return std::find(m_searchPaths.begin(), m_searchPaths.end(), absolute) != m_searchPaths.end();
}

std::string ModuleMgr::moduleNameFromPath(const std::string& absolutePath) const
{
    if (absolutePath.empty())
        return {};
    for (const std::string& folder : m_searchPaths) {
        std::string rest = restUnder(absolutePath, folder);
        if (rest.empty())
            continue;
        const std::size_t dot = rest.rfind('.');
        if (dot != std::string::npos)
            rest.erase(dot);
        std::string scoped;
        for (const char c : rest) {
            if (c == '/')
                scoped += "::";
            else
                scoped += c;
        }
        return toModuleName(scoped);
    }
    return normalizeScopedName(absolutePath);
}

std::weak_ptr<Module> ModuleMgr::findModule(const std::string& name) const
{
    const auto it = m_modules.find(name);
    return it != m_modules.end() ? std::weak_ptr<Module>(it->second) : std::weak_ptr<Module>();
}

std::shared_ptr<Module> ModuleMgr::getModule(const std::shared_ptr<PluginDesc>& desc) const
{
    if (!desc || desc->getIdentifier().empty())
        return nullptr;
    return findModule(getModuleName(desc->getIdentifier())).lock();
}

std::shared_ptr<PluginDesc> ModuleMgr::getPluginDesc(const std::string& identifier) const
{
    const std::string moduleName = getModuleName(identifier);
    if (moduleName.empty())
        return nullptr;
    const auto module = findModule(moduleName).lock();
    PluginDescMgr* registry = module ? module->getPluginDescMgr() : nullptr;
    return registry ? registry->getPluginDesc(identifier) : nullptr;
}

void ModuleMgr::forAllModules(std::function<bool(const std::weak_ptr<Module>&)> visitor) const
{
    for (const auto& [name, module] : m_modules)
        if (!visitor(module))
            return;
}

} // namespace Zelk::Module
