#pragma once
// One kind of module graph: its names, icons and the plug-ins of its modules.

#include "module/Annotations.h"
#include "module/ModuleMgr.h"
#include "module/Signal.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Module {

// One kind of module graph: its name, display name and icons, and the plug-ins of its
// module manager's modules; passes the registries' changes on through its own signals.
class GraphDefinition {
public:
    using PluginDescSignal = Signal<const std::shared_ptr<PluginDesc>&>;

    explicit GraphDefinition(std::string name_);
    virtual ~GraphDefinition();
    GraphDefinition(const GraphDefinition&) = delete;
    GraphDefinition& operator=(const GraphDefinition&) = delete;

    virtual void setDisplayName(const std::string& displayName);
    virtual bool addPluginDesc(const std::shared_ptr<PluginDesc>& desc);
    virtual bool removePluginDesc(const std::string& identifier);
    virtual std::shared_ptr<PluginDesc> getPluginDesc(const std::string& path) const;

    void forAllAvailablePluginDescs(const std::function<bool(const std::shared_ptr<PluginDesc>&)>& visitor) const;
    bool hasPluginDesc(const std::string& path) const { return getPluginDesc(path) != nullptr; }
    std::string getDisplayName() const;
    std::string getIconFilePath(int which) const;
    void setIconFilePath(int which, const std::string& path);
    const std::string& getName() const { return name; }
    const std::shared_ptr<ModuleMgr>& getModuleMgr() const { return moduleMgr; }

    PluginDescSignal pluginDescAdded;
    PluginDescSignal pluginDescRemoved;

protected:
    void setModuleMgr(std::shared_ptr<ModuleMgr> mgr);

private:
    using ConnectionPtr = std::shared_ptr<PluginDescSignal::Connection>;

    std::shared_ptr<ModuleMgr> moduleMgr;
    std::string name;
    std::unique_ptr<AnnotationMap> annotations;
    std::vector<std::pair<ConnectionPtr, ConnectionPtr>> connections;
};

} // namespace Zelk::Module
