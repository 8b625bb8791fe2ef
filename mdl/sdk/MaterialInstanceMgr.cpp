/*
 * Hands out named proxies, stable handles whose material instance can be swapped or dropped while
 * their holders keep the same object. The name map holds weak references, so registering a proxy
 * does not keep it alive; a reverse map from object address to name lets Qt's destroyed signal
 * clear the entry. Creating or setting looks the name up first, refills a live proxy or makes a
 * new one, then registers it. These names are separate from the unique ones generated for the
 * database.
 */
#include "mdl/sdk/MaterialInstanceMgr.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/Database.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/DefinitionInstance.h"
#include "mdl/sdk/MaterialInstance.h"
#include "mdl/sdk/MaterialInstanceMgrData.h"
#include "mdl/sdk/MaterialInstanceProxy.h"

namespace Zelk::IRay {

std::shared_ptr<MaterialInstanceProxy> MaterialInstanceMgr::Data::lookup(const std::string& name) const
{
    const auto found = proxies.find(name);
    // Locking gives the caller an owning reference, or null when the proxy has expired but its
    // entry is still there.
    return found == proxies.end() ? nullptr : found->second.lock();
}

void MaterialInstanceMgr::Data::registerProxy(const std::string& name, const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    proxies[name] = proxy;
    // Keyed by the QObject address because that is all the destroyed signal delivers; by then the
    // derived part of the proxy is gone.
    proxyNames[proxy.get()] = name;
    // Unique: a proxy registered again keeps one connection.
    connect(proxy.get(), &QObject::destroyed, this, &Data::onMaterialInstanceProxyDestroyed, Qt::UniqueConnection);
}

std::shared_ptr<MaterialInstance> MaterialInstanceMgr::Data::createInstance(
    const std::shared_ptr<Definition>& definition, const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments)
{
    // A null definition, context or database yields no instance, which callers store in the proxy
    // as its empty state.
    const std::shared_ptr<Database> database = definition && context ? context->getDatabase() : nullptr;
    if (!database)
        return nullptr;
    return std::make_shared<MaterialInstance>(context, database->generateUniqueName(definition->getDBName()), definition,
                                              arguments);
}

void MaterialInstanceMgr::Data::onMaterialInstanceProxyDestroyed(QObject* objDestroyed)
{
    const auto named = proxyNames.find(objDestroyed);
    if (named == proxyNames.end())
        return;
    // The dying proxy's use count is 0 already; a name given to a newer proxy since stays.
    if (const auto entry = proxies.find(named->second); entry != proxies.end() && entry->second.expired())
        proxies.erase(entry);
    // Must go even when the name entry stays, or a later proxy allocated at the same address would
    // be found under the old name.
    proxyNames.erase(named);
}

MaterialInstanceMgr::MaterialInstanceMgr(Context* context)
    : data(std::make_unique<Data>(context))
{
}

// Defined here, where Data is a complete type, as destroying it through the pointer requires.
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
        // A live instance of the same definition is kept as it is, and the arguments are not
        // looked at. Changed values have to be set on the instance itself.
        if (current && definition && current->getDefinitionDBName() == definition->getDBName())
            return proxy;
        // The local reference to the old instance ends with this block, so both it and the proxy's
        // are given up before the replacement is created.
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
    if (proxy)
        proxy->setMaterialInstance(nullptr);
    else
        proxy = std::make_shared<MaterialInstanceProxy>();
    // A null argument still leaves a registered proxy, just an empty one.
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
    // Only the instance is let go: the name stays registered and resolves to the emptied proxy for
    // as long as that lives.
    if (const auto proxy = data->lookup(name))
        proxy->setMaterialInstance(nullptr);
}

std::string MaterialInstanceMgr::getName(const std::shared_ptr<MaterialInstanceProxy>& proxy) const
{
    const auto named = proxy ? data->proxyNames.find(proxy.get()) : data->proxyNames.end();
    // The lookup back guards against a name that has since passed to another proxy; the earlier
    // one then gets an empty string.
    return named != data->proxyNames.end() && data->lookup(named->second) == proxy ? named->second : std::string();
}

std::vector<std::string> MaterialInstanceMgr::getNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, registered] : data->proxies)
        if (!registered.expired())
            names.push_back(name);
    // The order is that of an unordered map, so callers needing a stable list must sort it.
    return names;
}

void MaterialInstanceMgr::releaseProxy(const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    data->heldProxies.remove(proxy);
}

} // namespace Zelk::IRay
