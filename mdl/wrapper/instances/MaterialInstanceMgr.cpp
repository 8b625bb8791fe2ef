/*
 * Keeps a name-to-proxy table of weak pointers, so an entry counts only while somebody else holds
 * its proxy. Creating and setting follow one path: look the name up, empty a live proxy or make a
 * new one, put the instance in, and register the proxy again. Registration also records which name
 * a proxy was last given, which is what the reverse lookup reads. The entries of proxies that are
 * gone stay in both maps until a sweep, so readers have to check for them.
 */
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgrData.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"

#include <algorithm>

namespace Zelk::IRay {

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::Data::lookup(const std::string& name) const
{
    const auto found = proxies.find(name);
    return found == proxies.end() ? nullptr : found->second.lock();
}

void MaterialInstanceMgr::Data::registerProxy(const std::string& name, const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    // The address of the key can be stored because an unordered_map keeps its elements in place
    // when it rehashes; only erasing the entry ends it.
    proxyNames[proxy.get()] = &proxies.insert_or_assign(name, proxy).first->first;
    if (proxies.size() + proxyNames.size() >= sweepAt)
        sweep();
}

void MaterialInstanceMgr::Data::sweep()
{
    // An entry that still counts names a live proxy, whose key stays.
    std::erase_if(proxyNames, [this](const auto& entry) { return lookup(*entry.second).get() != entry.first; });
    std::erase_if(proxies, [](const auto& entry) { return entry.second.expired(); });
    // With 100 live proxies of one name each, both maps hold 200 entries together and the next
    // sweep comes at 400; the floor of 64 keeps small registries from sweeping often.
    sweepAt = std::max<std::size_t>(64, 2 * (proxies.size() + proxyNames.size()));
}

std::shared_ptr<MaterialInstance> MaterialInstanceMgr::Data::createInstance(
    const std::shared_ptr<Definition>& definition, const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments)
{
    const std::shared_ptr<Database> database = definition && context ? context->getDatabase() : nullptr;
    if (!database)
        return nullptr;
    // The element's name is derived from the definition, not from the name the proxy is registered
    // under, so the two differ.
    return std::make_shared<MaterialInstance>(context, database->generateUniqueName(definition->getDBName()), definition,
                                              arguments);
}

MaterialInstanceMgr::MaterialInstanceMgr(Context* context)
    : data(std::make_unique<Data>(context))
{
}

MaterialInstanceMgr::~MaterialInstanceMgr() = default;

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::createMaterialInstance(const std::string& name,
                                                                                   const std::shared_ptr<Definition>& definition)
{
    return createMaterialInstance(name, definition, {});
}

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::createMaterialInstance(
    const std::string& name, const std::shared_ptr<Definition>& definition,
    const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments)
{
    std::shared_ptr<MaterialInstanceProxy> proxy = data->lookup(name);
    if (proxy) {
        const auto current = proxy->getMaterialInstance();
        // The arguments are not compared: a second call with the same definition returns the
        // instance as it stands.
        if (current && definition && current->getDefinitionDBName() == definition->getDBName())
            return proxy;
        // The proxy lets go of the old instance before the new one is made, so holders first hear
        // of an empty proxy and then of the replacement.
        proxy->setMaterialInstance(nullptr);
    }
    const std::shared_ptr<MaterialInstance> instance = data->createInstance(definition, arguments);
    if (!proxy)
        proxy = std::make_shared<MaterialInstanceProxy>();
    proxy->setMaterialInstance(instance);
    data->registerProxy(name, proxy);
    return proxy;
}

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::setMaterialInstance(const std::string& name,
                                                                                const std::shared_ptr<DefinitionInstance>& instance)
{
    std::shared_ptr<MaterialInstanceProxy> proxy = data->lookup(name);
    // Because the proxy is emptied first, putting the same instance back still signals twice.
    if (proxy)
        proxy->setMaterialInstance(nullptr);
    else
        proxy = std::make_shared<MaterialInstanceProxy>();
    proxy->setMaterialInstance(instance ? instance->getMaterialInstance() : nullptr);
    data->registerProxy(name, proxy);
    return proxy;
}

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::getMaterialInstanceProxy(const std::string& name) const
{
    return data->lookup(name);
}

void MaterialInstanceMgr::releaseMaterialInstance(const std::string& name)
{
    if (const auto proxy = data->lookup(name))
        proxy->setMaterialInstance(nullptr);
}

std::string MaterialInstanceMgr::getName(const std::shared_ptr<MaterialInstanceProxy>& proxy) const
{
    // A proxy registered as "a" and then as "b" answers "b". Once another proxy takes "b" it
    // answers an empty name, though "a" still finds it.
    const auto named = proxy ? data->proxyNames.find(proxy.get()) : data->proxyNames.end();
    return named != data->proxyNames.end() && data->lookup(*named->second) == proxy ? *named->second : std::string();
}

std::vector<std::string> MaterialInstanceMgr::getNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, registered] : data->proxies)
        if (!registered.expired())
            names.push_back(name);
    return names;
}

void MaterialInstanceMgr::releaseProxy(const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    data->heldProxies.remove(proxy);
}

} // namespace Zelk::IRay
