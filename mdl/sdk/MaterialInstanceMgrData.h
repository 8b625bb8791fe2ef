#pragma once

#include "mdl/sdk/MaterialInstanceMgr.h"

#include <QObject>

#include <list>
#include <unordered_map>

namespace Zelk::IRay {

class MaterialInstance;

class MaterialInstanceMgr::Data : public QObject
{
    Q_OBJECT

public:
    explicit Data(Context* context) : context(context) {}

    std::shared_ptr<MaterialInstanceProxy> lookup(const std::string& name) const;
    // Registers the proxy under the name and forgets the name when it goes.
    void registerProxy(const std::string& name, const std::shared_ptr<MaterialInstanceProxy>& proxy);
    std::shared_ptr<MaterialInstance> createInstance(const std::shared_ptr<Definition>& definition,
                                                     const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments);

    Context* context;
    std::unordered_map<std::string, std::weak_ptr<MaterialInstanceProxy>> proxies;
    // The name each live proxy is registered under, so that a dying proxy finds its entry at once.
    std::unordered_map<const QObject*, std::string> proxyNames;
    std::list<std::shared_ptr<MaterialInstanceProxy>> heldProxies;

public slots:
    void onMaterialInstanceProxyDestroyed(QObject* objDestroyed);
};

} // namespace Zelk::IRay
