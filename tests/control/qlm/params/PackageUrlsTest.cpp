#include "../ControlTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/packages/PackageUidsDictionary.h"

#include <QUrlQuery>

#include <optional>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ControlTest;
using VornikTest::ScopedWarnings;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;

namespace {

class PackageUrlsTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture(QStringLiteral("urls/urls.qlm"))}), 0);
        package = openPackage("urls");
        ASSERT_TRUE(package);
        dictionary = PackageUidsDictionary::sGetDictionary(ObjectBox(package.get()));
        commands.clear();
        ASSERT_NE(dictionary, nullptr);
    }

    QString file() const { return fixture(QStringLiteral("urls/urls.qlm")); }
    BaseObject* byUid(unsigned int uid) const { return dictionary->getBoxByUid(uid).get(); }
    Graph* graph(unsigned int uid) const { return dynamic_cast<Graph*>(byUid(uid)); }

    PackageBox package;
    PackageUidsDictionary* dictionary = nullptr;
};

// Every object a package URL can name, depth first.
void collectTyped(BaseObject* object, std::vector<BaseObject*>& objects)
{
    if (dynamic_cast<Package*>(object) || dynamic_cast<Graph*>(object) || dynamic_cast<Resource*>(object) ||
        dynamic_cast<GraphOutput*>(object) || dynamic_cast<CompNode*>(object) || dynamic_cast<CompOutput*>(object))
        objects.push_back(object);
    object->forEachChild([&objects](BaseObject* child) {
        collectTyped(child, objects);
        return false;
    });
}

TEST_F(PackageUrlsTest, DictionaryAnswersUidsAtEveryDepth)
{
    EXPECT_EQ(PackageUidsDictionary::sGetDictionary(ObjectBox(graph(1234))), dictionary);
    ASSERT_NE(graph(1234), nullptr);
    EXPECT_EQ(graph(1234)->identifier.value(), "deep");
    // A folder's own uid is compared before its content; the first in content order wins.
    EXPECT_NE(dynamic_cast<Group*>(byUid(10)), nullptr);
    EXPECT_EQ(graph(200)->identifier.value(), "top");
    EXPECT_NE(dynamic_cast<Function*>(byUid(400)), nullptr);
    EXPECT_TRUE(dictionary->hasUid(300));
    EXPECT_FALSE(dictionary->hasUid(999));
    EXPECT_FALSE(dictionary->hasUid(0));

    EXPECT_EQ(dictionary->getBoxUid(ObjectBox(graph(1234))), 1234u);
    for (BaseObject* noUid : {static_cast<BaseObject*>(package.get()), graph(1234)->compNodes.at(0),
                              graph(1234)->graphOutputs.at(0)})
        EXPECT_EQ(dictionary->getBoxUid(ObjectBox(noUid)), 0u);
    EXPECT_EQ(dictionary->getBoxUid(ObjectBox()), 0u);

    // An element removed from the package (kept by the undo history) is no longer found.
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, graph(200)); });
    EXPECT_EQ(dynamic_cast<Graph*>(byUid(200))->identifier.value(), "duplicate");
}

TEST_F(PackageUrlsTest, UrlsHaveThePackagePathAndUids)
{
    Graph* deep = graph(1234);
    auto* node = static_cast<CompNode*>(deep->compNodes.at(0));
    auto* output = static_cast<CompOutput*>(node->compOutputs.at(0));
    const QUrl graphUrl = findUrlForBox(ObjectBox(deep));
    EXPECT_EQ(graphUrl, QUrl::fromLocalFile(file() + QStringLiteral("/1234")));
    EXPECT_EQ(findUrlForBox(ObjectBox(node)), QUrl::fromLocalFile(file() + QStringLiteral("/1234/77")));
    const QUrl outputUrl = findUrlForBox(ObjectBox(output));
    EXPECT_EQ(outputUrl.adjusted(QUrl::RemoveQuery), QUrl::fromLocalFile(file() + QStringLiteral("/1234/77")));
    EXPECT_EQ(QUrlQuery(outputUrl).queryItemValue(QStringLiteral("compOutput")), QStringLiteral("5"));
    EXPECT_EQ(findUrlForBox(ObjectBox(package.get())), QUrl::fromLocalFile(file()));
}

TEST_F(PackageUrlsTest, EveryObjectUrlResolvesToTheSameObject)
{
    std::vector<BaseObject*> objects;
    collectTyped(package.get(), objects);
    // Graphs whose uid an earlier element carries: their URLs name that element.
    std::erase_if(objects, [](BaseObject* object) {
        const auto* graph = dynamic_cast<Graph*>(object);
        return graph && (graph->identifier.value() == "duplicate" || graph->identifier.value() == "shadow");
    });
    ASSERT_GE(objects.size(), 11u);
    for (BaseObject* object : objects) {
        const QUrl url = findUrlForBox(ObjectBox(object));
        ASSERT_FALSE(url.isEmpty()) << object->meta().name.toStdString();
        EXPECT_EQ(findBoxForUrl(url).get(), object) << url.toString().toStdString();
    }
}

TEST_F(PackageUrlsTest, BadUrlsAndDeadBoxesAnswerEmptyWithOneWarning)
{
    const QSharedPointer<PackagesListManager> shared = manager;
    const PackagesListManager* lists = shared.data();
    struct Case
    {
        QString url;
        std::function<bool(const QUrl&)> resolvesToNothing;
        const char* warning;
    };
    const QString base = file();
    const Case cases[] = {
        {base + QStringLiteral("/1234/x"), [&](const QUrl& u) { return !getGraphOutputFromUrl(lists, u); },
         "Data: Couldn't extract graphoutputUid from url !"},
        {base + QStringLiteral("/1234"), [&](const QUrl& u) { return !getResourceFromUrl(lists, u); },
         "Data: Resource cannot be found !"},
        {base + QStringLiteral("/x/77"), [&](const QUrl& u) { return !getCompNodeFromUrl(lists, u); },
         "Data: Couldn't extract graphUid from url !"},
        {base + QStringLiteral("/1234/99"), [&](const QUrl& u) { return !getCompNodeFromUrl(lists, u); },
         "Data: Node cannot be found !"},
        {base + QStringLiteral("/300/5"), [&](const QUrl& u) { return !getGraphOutputFromUrl(lists, u); },
         "Data: Graph cannot be found !"},
        {QStringLiteral("/nowhere/pkg.qlm/1"), [&](const QUrl& u) { return !getGraphFromUrl(lists, u); },
         "Data: Package cannot be found !"},
    };
    for (const Case& c : cases) {
        ScopedWarnings warnings;
        EXPECT_TRUE(c.resolvesToNothing(QUrl::fromLocalFile(c.url))) << c.url.toStdString();
        EXPECT_EQ(warnings.list(), QStringList{QString::fromLatin1(c.warning)}) << c.url.toStdString();
    }

    // A comp-output item that is no number, names no output, or is missing: silent.
    ScopedWarnings silent;
    QUrl nodeUrl = QUrl::fromLocalFile(base + QStringLiteral("/1234/77"));
    EXPECT_FALSE(getCompOutputFromUrl(lists, nodeUrl));
    for (const char* value : {"x", "9"}) {
        QUrl url = nodeUrl;
        url.setQuery(QStringLiteral("compOutput=") + QString::fromLatin1(value));
        EXPECT_FALSE(getCompOutputFromUrl(lists, url)) << value;
    }
    EXPECT_TRUE(silent.list().isEmpty());

    // A node removed from its graph has no URL.
    Graph* deep = graph(1234);
    auto* node = static_cast<CompNode*>(deep->compNodes.at(0));
    auto* output = static_cast<CompOutput*>(node->compOutputs.at(0));
    edit([&](Zelk::Data::ModificationContext& context) { deep->compNodes.erase(context, node); });
    ScopedWarnings dead;
    EXPECT_TRUE(getUrlFromCompNode(lists, Box<CompNode>(node)).isEmpty());
    EXPECT_TRUE(getUrlFromCompOutput(lists, Box<CompOutput>(output)).isEmpty());
    EXPECT_EQ(dead.list(), (QStringList{QStringLiteral("Data: Can't get url from invalid box."),
                                        QStringLiteral("Data: the box is dead dude! Can't compute its url.")}));
    EXPECT_TRUE(getPackageUrl(nullptr, package).isEmpty());
    // A package that is not open has no id: no "C:/0" stands for it.
    Package loose;
    EXPECT_TRUE(getPackageUrl(manager.data(), Box<Package>(&loose)).isEmpty());
}

TEST_F(PackageUrlsTest, UnsavedPackageIsNamedByItsId)
{
    ASSERT_TRUE(manager->setPackageUrl(QString(), package));
    const std::optional<int> id = manager->getPackageId(package);
    ASSERT_TRUE(id);
    const QUrl url = findUrlForBox(ObjectBox(package.get()));
    EXPECT_EQ(url, QUrl::fromLocalFile(QStringLiteral("C:/%1").arg(*id)));
    EXPECT_EQ(findBoxForUrl(url).get(), package.get());
    Graph* deep = graph(1234);
    EXPECT_EQ(findBoxForUrl(findUrlForBox(ObjectBox(deep))).get(), deep);
}

} // namespace
