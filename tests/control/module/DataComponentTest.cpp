/*
 * Checks how the data component turns graphs and nodes into URLs and back, and how it resolves
 * operand type names. A recorder is installed as log delegate for the lifetime of the fixture, so
 * a test can compare the exact warnings its calls caused. Nothing empties the recorder, which is
 * why lookups that must succeed run first and are followed by a check for an empty list. Lookups
 * that must fail come last and are compared with the complete list.
 */
#include "ModuleControlTestSupport.h"

#include "core/log/Log.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QUrl>

using namespace Dyx::MDLData::Content;
using namespace ModuleControlTest;
using Zelk::QLMDataControl::ObjectBox;

namespace {

// Keeps the warnings logged while it lives, as "channel: text".
class WarningRecorder : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        // Messages of other levels are dropped, so a test may expect an empty list even when
        // ordinary messages are logged.
        if (level == Zelk::Core::Log::Warning)
            warnings.append(channel + QStringLiteral(": ") + text);
    }
    QStringList warnings;
};

class DataComponentTest : public ModuleControlFixture
{
protected:
    QStringList warnings() const { return recorder->warnings; }

    // Must stay declared before the guard: members are initialised in declaration order, so the
    // recorder exists when the guard receives it, and the guard is destroyed first.
    QSharedPointer<WarningRecorder> recorder = QSharedPointer<WarningRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard{recorder};
};

TEST_F(DataComponentTest, ObjectUrlsAndGraphFileUrlsLeadBackToTheirObjects)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    MDLGraph* allKinds = graph("all_kinds");
    auto* node = static_cast<MDLGraphNode*>(allKinds->nodes.itemAt(3));

    bool handled = false;
    const QString graphUrl = component->getObjectUrl(ObjectBox(allKinds), &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(graphUrl.startsWith(QStringLiteral("pkg:///all_kinds"))) << graphUrl.toStdString();
    EXPECT_FALSE(graphUrl.contains(QStringLiteral("typeParam")));
    const QString nodeUrl = component->getObjectUrl(ObjectBox(node), &handled);
    EXPECT_TRUE(handled);
    QString value;
    // The node at index 3 has uid 4, and it is the uid, not the index, that the URL carries.
    EXPECT_TRUE(Zelk::QLMDataControl::PkgUrl::getQueryItemValue(nodeUrl, QStringLiteral("MDLNodeUidParam"), value));
    EXPECT_EQ(value, QStringLiteral("4"));
    EXPECT_EQ(component->getObjectFromUrl(ObjectBox(allKinds), nodeUrl), node);
    // The flag is still true from the node call, so the component itself has to write false for an
    // object it has no URL for.
    component->getObjectUrl(ObjectBox(&node->connections), &handled);
    EXPECT_FALSE(handled);
    // A node uid that no node has names the graph itself.
    EXPECT_EQ(component->getObjectFromUrl(ObjectBox(allKinds), QStringLiteral("pkg:///all_kinds?typeParam=MDLNodeType&MDLNodeUidParam=77")),
              allKinds);

    EXPECT_TRUE(component->isGraph(ObjectBox(allKinds)));
    EXPECT_FALSE(component->isGraph(ObjectBox(node)));
    EXPECT_EQ(component->getUid(ObjectBox(allKinds)), 1000u);
    EXPECT_EQ(component->findBoxByUid(allKinds, 1000).get(), allKinds);
    EXPECT_FALSE(component->findBoxByUid(allKinds, 1001));
    std::unique_ptr<Zelk::Data::BaseObject> empty(component->createEmptyCopy(ObjectBox(allKinds)));
    EXPECT_NE(dynamic_cast<MDLGraph*>(empty.get()), nullptr);
    EXPECT_EQ(component->createEmptyCopy(ObjectBox(node)), nullptr);

    const QUrl fileUrl = component->getBoxUrl(ObjectBox(allKinds));
    EXPECT_TRUE(fileUrl.toLocalFile().endsWith(QStringLiteral("kinds.qlm/1000"))) << fileUrl.toString().toStdString();
    EXPECT_EQ(component->getBoxFromUrl(fileUrl).get(), allKinds);
    EXPECT_TRUE(warnings().isEmpty());

    // Each of the three URLs fails at a later stage than the one before: "1000x" is no uid, the
    // next names an unknown package, and the last has a known package but no graph 1001. The
    // warnings are expected in that order.
    EXPECT_FALSE(component->getBoxFromUrl(QUrl::fromLocalFile(fileUrl.toLocalFile() + QStringLiteral("x"))));
    EXPECT_FALSE(component->getBoxFromUrl(QUrl::fromLocalFile(QStringLiteral("/nowhere/pkg.qlm/1000"))));
    EXPECT_FALSE(component->getBoxFromUrl(QUrl::fromLocalFile(fileUrl.toLocalFile().replace(QStringLiteral("1000"), QStringLiteral("1001")))));
    EXPECT_EQ(warnings(), (QStringList{"MDLData: Couldn't extract graphUid from url !", "MDLData: Package cannot be found !",
                                       "MDLData: Graph cannot be found !"}));
}

TEST_F(DataComponentTest, OperandTypesComeFromTheModulesFirst)
{
    EXPECT_EQ(component->getTypeFromString("mdl::float").kind, Zelk::Module::KindFloat);
    EXPECT_EQ(component->getTypeFromString("float").kind, Zelk::Module::KindNone);
    EXPECT_EQ(TestDataComponent(nullptr).getTypeFromString("mdl::float").kind, Zelk::Module::KindNone);
}

} // namespace
