#pragma once
// The plug-in descriptions one module offers, by identifier.

#include "module/PluginDesc.h"
#include "module/Signal.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Zelk::Module {

// The plug-in descriptions one module offers, by identifier.
class PluginDescMgr {
public:
    using PluginDescSignal = Signal<const std::shared_ptr<PluginDesc>&>;

    // False for an empty pointer, an empty identifier or one already registered.
    bool addPluginDesc(const std::shared_ptr<PluginDesc>& desc);
    bool removePluginDesc(const std::string& identifier);
    std::shared_ptr<PluginDesc> getPluginDesc(const std::string& identifier) const;
    // Visits in the map's own order until the visitor returns false; false when it stopped.
    bool forAllPluginDescs(const std::function<bool(const std::shared_ptr<PluginDesc>&)>& visitor) const;
    std::size_t size() const { return m_pluginDescs.size(); }

    PluginDescSignal pluginDescAdded;
    PluginDescSignal pluginDescRemoved;

private:
    std::unordered_map<std::string, std::shared_ptr<PluginDesc>> m_pluginDescs;
};

} // namespace Zelk::Module
