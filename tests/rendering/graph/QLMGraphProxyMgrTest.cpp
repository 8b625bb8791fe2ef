// The proxy manager: one live proxy per graph URL, replaced once released or invalid, and
// registered once in the component registry.

#include "rendering/graph/QLMGraphProxy.h"
#include "rendering/graph/QLMGraphProxyMgr.h"
#include "tests/rendering/graph/ProxyTestSupport.h"

using namespace Dyx::DataRendering;
using ProxyTest::waitUntil;
namespace Content = Zelk::QLMData::Content;

namespace {

// Asks a manager for proxies by URL and looks at which requests share an object and how many
// entries remain. The manager under test is a member of the fixture, so each test starts without
// entries and apart from the one that sGetOrCreate() registers. The proxies are real ones over
// opened packages, so the number of cooks also shows how many of them generated.
class QLMGraphProxyMgrTest : public ProxyTest::ProxyTestBase
{
protected:
    QLMGraphProxyMgr proxies;
};

TEST_F(QLMGraphProxyMgrTest, SharesTheLiveProxyOfAUrl)
{
    const auto graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const std::string url = urlOf(graph).toStdString();
    const auto first = proxies.getProxy(url);
    ASSERT_TRUE(first && first->getGraphController());
    EXPECT_EQ(proxies.getProxy(url), first);
    EXPECT_EQ(proxies.getEntryCount(), 1u);
    ASSERT_TRUE(waitUntil([this] { return cooks == 1; })) << "one cook for both users";
}

TEST_F(QLMGraphProxyMgrTest, ReleasedProxyIsMadeAgainAndGeneratesAgain)
{
    const auto graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const std::string url = urlOf(graph).toStdString();
    // The returned shared pointer is a temporary that dies with this statement, so the weak
    // pointer shows whether the manager kept a reference.
    std::weak_ptr<QLMGraphProxy> released = proxies.getProxy(url);
    EXPECT_TRUE(released.expired()) << "the manager holds no proxy";
    const auto again = proxies.getProxy(url);
    ASSERT_TRUE(again);
    // The expired entry was replaced, not joined by a second one for the same URL.
    EXPECT_EQ(proxies.getEntryCount(), 1u);
    ASSERT_TRUE(waitUntil([this] { return cooks == 1; })) << "the new proxy has its own first generation";
}

TEST_F(QLMGraphProxyMgrTest, ProxyOfADeletedGraphIsReplaced)
{
    const auto graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const std::string url = urlOf(graph).toStdString();
    const auto old = proxies.getProxy(url);
    ASSERT_TRUE(old && old->getGraphController());
    const PackageBox package = openPackage("twin");
    ASSERT_TRUE(package);
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, graph.get()); });
    // Checked without processing events: the proxy loses its graph as part of the edit.
    EXPECT_FALSE(old->getGraphController());
    EXPECT_FALSE(old->getGraphSelection().graph);

    const auto fresh = proxies.getProxy(url);
    ASSERT_TRUE(fresh);
    // The test still holds the old proxy, so being alive is not enough for an entry to be reused,
    // and the new one cannot have the same address by chance.
    EXPECT_NE(fresh, old);
    // The URL no longer leads to a graph, so the replacement has no controller either.
    EXPECT_FALSE(fresh->getGraphController());
    EXPECT_EQ(proxies.getEntryCount(), 1u) << "the old entry is gone";
}

TEST_F(QLMGraphProxyMgrTest, UrlsAreComparedExactly)
{
    const auto graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const std::string url = urlOf(graph).toStdString();
    QString upper = urlOf(graph);
    upper.replace(QStringLiteral("twin"), QStringLiteral("TWIN"));
    const auto proxy = proxies.getProxy(url);
    const auto otherCase = proxies.getProxy(upper.toStdString());
    // All three proxies are held until the counts below, so each of the 3 entries belongs to a
    // live proxy.
    const auto trailingSlash = proxies.getProxy(url + "/");
    EXPECT_NE(proxy, otherCase);
    EXPECT_NE(proxy, trailingSlash);
    EXPECT_NE(otherCase, trailingSlash);
    EXPECT_EQ(proxies.getEntryCount(), 3u);

    EXPECT_FALSE(proxies.getProxy(std::string()));
    EXPECT_EQ(proxies.getEntryCount(), 3u) << "an empty URL records nothing";
}

TEST_F(QLMGraphProxyMgrTest, FirstUserRegistersTheManagerOnce)
{
    // The fixture's own manager exists already; constructing one does not register it.
    EXPECT_FALSE(Zelk::Core::ComponentsTable::get<QLMGraphProxyMgr>());
    const auto registered = QLMGraphProxyMgr::sGetOrCreate();
    ASSERT_TRUE(registered);
    EXPECT_EQ(Zelk::Core::ComponentsTable::get<QLMGraphProxyMgr>(), registered);
    EXPECT_EQ(QLMGraphProxyMgr::sGetOrCreate(), registered);
    // Counts every registered manager, since get() alone would not reveal a second one.
    EXPECT_EQ(Zelk::Core::ComponentsTable::getAll<QLMGraphProxyMgr>().size(), 1);
}

} // namespace
