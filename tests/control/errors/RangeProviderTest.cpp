// The range check of module nodes: made by the node controller while an error manager is
// registered, republished on every range change, removed with the ranged value.
#include "tests/control/module/ModuleControlTestSupport.h"

#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphIOListener.h"
#include "control/module/ModuleRangedValueController.h"
#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMgr.h"
#include "control/errors/ModuleNodeErrorProviderCheckRanges.h"

using namespace Dyx::ModuleDataControl;
using namespace ModuleControlTest;
using Zelk::Module::Type;
using Zelk::Module::Value;
using Zelk::Module::ValueRange;
namespace QLMErrors = Zelk::QLMDataControl::Errors;

namespace {

class RangeProviderTest : public ModuleControlFixture
{
protected:
    void SetUp() override
    {
        ModuleControlFixture::SetUp();
        auto* registry = Zelk::Core::ComponentsTable::instance();
        QMutexLocker lock(&registry->mutex);
        errorMgr = registry->table.add(new QLMErrors::ErrorMgr(registry->table.getFirst<Zelk::QLMDataControl::DataNotifier>(),
                                                            registry->table.getFirst<Zelk::QLMDataControl::DependenciesDictionary>()));
    }

    void TearDown() override
    {
        errorMgr.reset();
        ModuleControlFixture::TearDown();
    }

    static QString rangeFinding(const Zelk::Data::BaseObject* node)
    {
        QString text;
        if (const auto* listener = QLMErrors::ErrorMessageListener::find(node))
            listener->visitMessages([&text](const std::string& key, const QSharedPointer<Zelk::Core::Msg>& message) {
                if (key == "ModuleNodeErrorProviderCheckRanges") {
                    QStringList lines;
                    for (const auto& child : message->children)
                        lines.append(child->text);
                    text = lines.join(QStringLiteral(" / "));
                }
                return true;
            });
        return text;
    }

    QSharedPointer<QLMErrors::ErrorMgr> errorMgr;
};

TEST_F(RangeProviderTest, AnExposedValueOutsideItsRangesIsReportedOnItsNode)
{
    addChainGraph();
    ModuleGraphController* graph = controller("chain");
    ModuleNodeController* node = nodeController(graph, 20);
    const Zelk::Data::BaseObject* data = node->getMDLGraphNode().get();
    EXPECT_EQ(rangeFinding(data), QString());
    node->setIsGraphInput(true);
    const auto ranged = node->getRangedValueController();
    ASSERT_NE(ranged, nullptr);
    const auto entry = graph->getGraphInputEntry(node);
    ASSERT_NE(entry, nullptr);
    // The finding follows the range status after every range change (the ranged value repairs
    // what a range edit breaks, so the status after an edit is that of the repaired value).
    const auto statusText = [&ranged] {
        const QSharedPointer<Zelk::Core::Msg> message =
            Dyx::ModuleDataControl::Errors::ModuleNodeErrorProviderCheckRanges::messageOfStatus(ranged->getRangeStatus());
        QStringList lines;
        if (message)
            for (const auto& child : message->children)
                lines.append(child->text);
        return lines.join(QStringLiteral(" / "));
    };
    EXPECT_EQ(rangeFinding(data), statusText());
    entry->annotations->getRangeController(false, Type(Zelk::Module::KindFloat2))->setRange(ValueRange(Value(0.6f), Value(1.0f)));
    EXPECT_EQ(rangeFinding(data), statusText());
    entry->annotations->getRangeController(true, Type(Zelk::Module::KindFloat2))->setRange(ValueRange(Value(2.0f), Value(3.0f)));
    EXPECT_EQ(rangeFinding(data), statusText());

    // No longer exposed: the ranged value and its check go, and the finding with them.
    node->setIsGraphInput(false);
    EXPECT_EQ(node->getRangedValueController(), nullptr);
    EXPECT_EQ(rangeFinding(data), QString());
}

} // namespace
