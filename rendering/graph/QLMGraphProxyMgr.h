#pragma once
// Shares one QLM graph proxy per graph URL and output size among its users.

#include <QObject>
#include <QSharedPointer>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace Dyx::DataRendering {

class QLMGraphProxy;

// Shares one QLM graph proxy per graph URL and output size among its users, so that a graph
// is cooked and linked once per change and size. Holds the proxies weakly: a proxy lives while a user holds it, and
// one whose graph controller is gone is replaced on the next request for its URL. A service
// of the component registry, registered by its first user. Main thread only.
class QLMGraphProxyMgr : public QObject
{
public:
    QLMGraphProxyMgr();
    ~QLMGraphProxyMgr() override;

    // The registered manager; registers a new one when there is none.
    static QSharedPointer<QLMGraphProxyMgr> sGetOrCreate();

    // The live proxy of the URL (compared exactly) and output size, or a new one; null for an
    // empty URL.
    [[nodiscard]] std::shared_ptr<QLMGraphProxy> getProxy(const std::string& url,
                                            std::optional<std::pair<int, int>> outputSize = std::nullopt);

    // Entries kept, expired ones included until their URL is asked for again.
    std::size_t getEntryCount() const { return m_proxies.size(); }

private:
    std::unordered_map<std::string, std::weak_ptr<QLMGraphProxy>> m_proxies;
};

} // namespace Dyx::DataRendering
