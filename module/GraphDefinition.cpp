#include "module/GraphDefinition.h"

#include "module/ScopedName.h"

namespace Zelk::Module {

namespace {

const char* iconKey(int which)
{
    return which == 0 ? "icon_file_path" : which == 1 ? "icon_file_path_new_graph" : nullptr;
}

} // namespace

GraphDefinition::GraphDefinition(std::string name_)
    : name(std::move(name_)), annotations(std::make_unique<AnnotationMap>())
{
}

GraphDefinition::~GraphDefinition()
{
    // The forwarding slots refer to this definition: end them before its signals close.
    connections.clear();
}

void GraphDefinition::setModuleMgr(std::shared_ptr<ModuleMgr> mgr)
{
    connections.clear();
    moduleMgr = std::move(mgr);
    if (!moduleMgr)
        return;
    moduleMgr->forAllModules([this](const std::weak_ptr<Module>& weak) {
        const auto module = weak.lock();
        PluginDescMgr* registry = module ? module->getPluginDescMgr() : nullptr;
        if (registry) {
            connections.emplace_back(
                registry->pluginDescAdded.connect([this](const std::shared_ptr<PluginDesc>& d) { pluginDescAdded.emitSignal(d); }),
                registry->pluginDescRemoved.connect(
                    [this](const std::shared_ptr<PluginDesc>& d) { pluginDescRemoved.emitSignal(d); }));
        }
        return true;
    });
}

void GraphDefinition::forAllAvailablePluginDescs(
    const std::function<bool(const std::shared_ptr<PluginDesc>&)>& visitor) const
{
    if (!moduleMgr)
        return;
    moduleMgr->forAllModules([&visitor](const std::weak_ptr<Module>& weak) {
        const auto module = weak.lock();
        PluginDescMgr* registry = module ? module->getPluginDescMgr() : nullptr;
        return !registry || registry->forAllPluginDescs(visitor);
    });
}

std::shared_ptr<PluginDesc> GraphDefinition::getPluginDesc(const std::string& path) const
{
    return moduleMgr ? moduleMgr->getPluginDesc(path) : nullptr;
}

bool GraphDefinition::addPluginDesc(const std::shared_ptr<PluginDesc>& desc)
{
    if (!moduleMgr)
        return false;
    auto* custom = dynamic_cast<CustomModule*>(moduleMgr->getModule(desc).get());
    return custom && custom->getPluginDescMgr()->addPluginDesc(desc);
}

bool GraphDefinition::removePluginDesc(const std::string& identifier)
{
    if (!moduleMgr)
        return false;
    const auto module = moduleMgr->findModule(getModuleName(identifier)).lock();
    auto* custom = dynamic_cast<CustomModule*>(module.get());
    return custom && custom->getPluginDescMgr()->removePluginDesc(identifier);
}

void GraphDefinition::setDisplayName(const std::string& displayName)
{
    Zelk::Module::setDisplayName(*annotations, displayName);
}

std::string GraphDefinition::getDisplayName() const
{
    const std::string displayName = getAnnotation(*annotations, "displayName");
    return displayName.empty() ? name : displayName;
}

std::string GraphDefinition::getIconFilePath(int which) const
{
    const char* key = iconKey(which);
    return key ? getAnnotation(*annotations, key) : std::string();
}

void GraphDefinition::setIconFilePath(int which, const std::string& path)
{
    if (const char* key = iconKey(which))
        setAnnotation(*annotations, key, path);
}

} // namespace Zelk::Module
