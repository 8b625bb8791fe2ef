#pragma once
// The working part of the material-instance registry: lookups and registrations by name.

#include "mdl/wrapper/instances/MaterialInstanceMgr.h"

#include <list>
#include <unordered_map>

namespace Zelk::IRay {

class MaterialInstance;

class MaterialInstanceMgr::Data
{
public:
    explicit Data(Context* context) : context(context) {}

    std::shared_ptr<MaterialInstanceProxy> lookup(const std::string& name) const;
    // Registers the proxy under the name. The entries of proxies that went are swept when the
    // registry has doubled since the last sweep: a connection to each proxy's destruction,
    // one per call an export holds, cost more than the entries it cleared.
    void registerProxy(const std::string& name, const std::shared_ptr<MaterialInstanceProxy>& proxy);
    std::shared_ptr<MaterialInstance> createInstance(const std::shared_ptr<Definition>& definition,
                                                     const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments);

    Context* context;
    std::unordered_map<std::string, std::weak_ptr<MaterialInstanceProxy>> proxies;
    // The name each proxy was last registered under, as the key of proxies holds it (a
    // package export registers tens of thousands: one copy of each name is enough); an entry
    // counts only while the proxy registered under that name is the one at its address (a
    // later proxy may take it). The sweep drops stale entries before the keys they point at.
    std::unordered_map<const MaterialInstanceProxy*, const std::string*> proxyNames;
    std::list<std::shared_ptr<MaterialInstanceProxy>> heldProxies;

private:
    void sweep();

    std::size_t sweepAt = 64;
};

} // namespace Zelk::IRay
