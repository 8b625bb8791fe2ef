#include "rendering/graph/QLMGraphProxyMgr.h"

#include "core/components/ComponentsTable.h"
#include "rendering/graph/QLMGraphProxy.h"

namespace Dyx::DataRendering {

QLMGraphProxyMgr::QLMGraphProxyMgr() = default;

QLMGraphProxyMgr::~QLMGraphProxyMgr() = default;

QSharedPointer<QLMGraphProxyMgr> QLMGraphProxyMgr::sGetOrCreate()
{
    Zelk::Core::ComponentsTable::Holder* holder = Zelk::Core::ComponentsTable::instance();
    // One lock for the lookup and the registration: two first users register one manager.
    QMutexLocker lock(&holder->mutex);
    if (QSharedPointer<QLMGraphProxyMgr> manager = holder->table.getFirst<QLMGraphProxyMgr>())
        return manager;
    return holder->table.add(new QLMGraphProxyMgr);
}

std::shared_ptr<QLMGraphProxy> QLMGraphProxyMgr::getProxy(const std::string& url,
                                                          std::optional<std::pair<int, int>> outputSize)
{
    if (url.empty())
        return nullptr;
    // A space cannot stand in a package URL, so the size part never meets a URL's own text.
    const std::string key =
        outputSize ? url + " " + std::to_string(outputSize->first) + " " + std::to_string(outputSize->second) : url;
    const auto found = m_proxies.find(key);
    if (found != m_proxies.end()) {
        if (std::shared_ptr<QLMGraphProxy> proxy = found->second.lock(); proxy && proxy->getGraphController())
            return proxy;
        m_proxies.erase(found);
    }
    std::shared_ptr<QLMGraphProxy> proxy = QLMGraphProxy::create(QString::fromStdString(url), outputSize);
    if (proxy)
        m_proxies[key] = proxy;
    return proxy;
}

} // namespace Dyx::DataRendering
