/*
 * Registers plug-in descriptions by identifier and signals after each successful change, so
 * listeners see the map already updated.
 */
#include "module/PluginDescMgr.h"

namespace Zelk::Module {

bool PluginDescMgr::addPluginDesc(const std::shared_ptr<PluginDesc>& desc)
{
    if (!desc || desc->getIdentifier().empty() || !m_pluginDescs.try_emplace(desc->getIdentifier(), desc).second)
        return false;
    pluginDescAdded.emitSignal(desc);
    return true;
}

bool PluginDescMgr::removePluginDesc(const std::string& identifier)
{
    // Removal needs an exact identifier; an unknown one raises no signal.
    const auto it = m_pluginDescs.find(identifier);
    if (identifier.empty() || it == m_pluginDescs.end())
        return false;
    // This reference keeps the description alive after the erase, until the listeners have seen
    // it.
    const std::shared_ptr<PluginDesc> removed = it->second;
    m_pluginDescs.erase(it);
    pluginDescRemoved.emitSignal(removed);
    return true;
}

std::shared_ptr<PluginDesc> PluginDescMgr::getPluginDesc(const std::string& identifier) const
{
    const auto it = m_pluginDescs.find(identifier);
    return it != m_pluginDescs.end() ? it->second : nullptr;
}

bool PluginDescMgr::forAllPluginDescs(const std::function<bool(const std::shared_ptr<PluginDesc>&)>& visitor) const
{
    // The visitor must not add or remove descriptions, as that could invalidate this iteration.
    for (const auto& [identifier, desc] : m_pluginDescs)
        if (!visitor(desc))
            return false;
    return true;
}

} // namespace Zelk::Module
