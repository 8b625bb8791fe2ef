#pragma once
// The context's registry of material-instance proxies by name, holding none of them alive.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class Definition;
class DefinitionInstance;
class MaterialInstanceProxy;

// The context's registry of material-instance proxies by name. It holds no proxy alive:
// a name is forgotten once the last holder of its proxy lets go.
class MaterialInstanceMgr
{
public:
    explicit MaterialInstanceMgr(Context* context);
    virtual ~MaterialInstanceMgr();
    MaterialInstanceMgr(const MaterialInstanceMgr&) = delete;
    MaterialInstanceMgr& operator=(const MaterialInstanceMgr&) = delete;

    // Re-uses the proxy of the name, and its instance while the definition is the same;
    // without a definition the proxy is registered empty.
    std::shared_ptr<MaterialInstanceProxy> createMaterialInstance(const std::string& name,
                                                                  const std::shared_ptr<Definition>& definition);
    std::shared_ptr<MaterialInstanceProxy> createMaterialInstance(const std::string& name,
                                                                  const std::shared_ptr<Definition>& definition,
                                                                  const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments);
    // Puts the material instance of a definition instance (or none) under the name.
    std::shared_ptr<MaterialInstanceProxy> setMaterialInstance(const std::string& name,
                                                               const std::shared_ptr<DefinitionInstance>& instance);
    std::shared_ptr<MaterialInstanceProxy> getMaterialInstanceProxy(const std::string& name) const;
    // Empties the proxy of the name; the registration stays.
    void releaseMaterialInstance(const std::string& name);
    std::string getName(const std::shared_ptr<MaterialInstanceProxy>& proxy) const;
    std::vector<std::string> getNames() const;
    void releaseProxy(const std::shared_ptr<MaterialInstanceProxy>& proxy);

    class Data;

private:
    std::unique_ptr<Data> data;
};

} // namespace Zelk::IRay
