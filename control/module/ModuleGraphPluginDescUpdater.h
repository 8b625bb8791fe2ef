#pragma once
// Keeps a graph-instance node's plug-in description in step with the referenced graph's IO.

#include "module/PluginDesc.h"
#include "control/module/ModuleGraphIOWatcher.h"

#include <memory>

namespace Dyx::ModuleDataControl {

// Keeps the plug-in description of a graph-instance node in step with the referenced
// graph's inputs and outputs; the description's own signals tell its users.
class ModuleGraphPluginDescUpdater : public ModuleGraphIOWatcher
{
public:
    // The controller must not be null; the description may be empty (then nothing happens).
    ModuleGraphPluginDescUpdater(ModuleGraphController* graphController, std::shared_ptr<Zelk::Module::PluginDesc> desc);
    ~ModuleGraphPluginDescUpdater() override;

private:
    Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc>* listOf(Zelk::Module::IOType ioType) const;
    void emitListChanged(Zelk::Module::IOType ioType) const;
    void addProperty(Zelk::Module::IOType ioType, const PropertyPtr& desc, std::optional<std::size_t> position);
    void removeProperty(Zelk::Module::IOType ioType, const std::string& name);
    // Drops the described outputs the graph no longer has (their names are gone with them).
    void pruneOutputs();
    void moveProperty(Zelk::Module::IOType ioType, const std::string& name, std::optional<std::size_t> position);
    void updateProperty(Zelk::Module::IOType ioType, const std::string& oldName, const PropertyPtr& desc);

    std::shared_ptr<Zelk::Module::PluginDesc> desc;
};

} // namespace Dyx::ModuleDataControl
