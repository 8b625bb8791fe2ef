// Cooking for rendering: the three stages through runCooker, the failure texts, the cooker's
// diagnostics logged once, and a sub-graph that is cooked once.

#include "core/log/Log.h"
#include "data/xml/XmlDataReader.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "rendering/graph/CookOutputs.h"
#include "rendering/graph/SubGraph.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Zelk;
using namespace Dyx::DataRendering;
namespace Content = Zelk::QLMData::Content;

namespace {

// A fixture package of tests/data/cooker in a packages list of its own (the data root).
struct OpenFixture
{
    // The checks here are EXPECTs, so a missing or unreadable file does not stop the constructor.
    // graph then stays null, as it does when the package is empty or its first item is not a
    // Graph, and so each test asserts open.graph before using it.
    explicit OpenFixture(const char* relative)
    {
        QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/") + relative);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
        auto* package = new Content::Package;
        list->content.pushBackWithoutHistory(package);
        Data::XmlDataReader reader(QString::fromUtf8(file.readAll()));
        EXPECT_EQ(reader.read(package), 0) << reader.errorString().toStdString();
        if (package->content.size())
            graph = dynamic_cast<Content::Graph*>(package->content.itemAt(0));
    }

    std::unique_ptr<Content::PackagesList> list = std::make_unique<Content::PackagesList>();
    // Non-owning pointer to the package's first content item.
    Content::Graph* graph = nullptr;
};

struct CookForRendering : ::testing::Test
{
    CookServices services()
    {
        CookServices result;
        result.dataDescriptions = QLMDataControl::DataDescAccessor::instance();
        return result;
    }
    CookResult cook(Cooker::OutList& outputs, const CookOptions& options = {})
    {
        return runCooker(outputs, &outputs.suppliedOutputs(), options, {}, services(), 3 | 0x40);
    }
    // The "Cooker" messages of the given level, in order.
    QStringList logged(int level) const
    {
        // The level must match exactly: a call for Warning leaves errors out, so tests ask for
        // each level separately.
        QStringList texts;
        for (const auto& message : log->messages)
            if (message.level == level && message.channel == QStringLiteral("Cooker"))
                texts.append(message.text);
        return texts;
    }

    // Must be declared before logGuard, which is initialised from it. Members are destroyed in
    // reverse order, so the delegate is popped before the recorder is released.
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    Core::Log::ScopedPushLogDelegate logGuard{log};
};

TEST_F(CookForRendering, AnEmptyListCooksNothingAndSaysNothing)
{
    Cooker::OutList outputs;
    const CookResult result = cook(outputs);
    EXPECT_TRUE(result.assembly.empty());
    EXPECT_FALSE(result.cooker);
    EXPECT_TRUE(log->messages.isEmpty());

    // The sub-graph route differs from runCooker here: an empty outList still leaves a record,
    // with an empty assembly in it.
    details::SubGraph subGraph;
    subGraph.cook(std::nullopt, 8, 8, nullptr, {});
    ASSERT_TRUE(subGraph.cookedData) << "the record exists even without entries";
    EXPECT_TRUE(subGraph.cookedData->assembly.empty());
}

// The record that stopped the front end is the failure's one line, and the result carries it.
TEST_F(CookForRendering, AFrontEndFailureIsTheOnlyFailureLogged)
{
    OpenFixture open("hostile/cycle.qlm");
    ASSERT_TRUE(open.graph);
    Cooker::OutList outputs;
    outputs.addGraph(open.graph);
    const CookResult result = cook(outputs);
    EXPECT_TRUE(result.assembly.empty());
    EXPECT_FALSE(result.cooker);
    // An ASSERT, because errors[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(result.errors.size(), 1) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(result.errors[0].startsWith(QStringLiteral("Connection cycle through node "))) << result.errors[0].toStdString();
    const QStringList warnings = logged(Core::Log::Warning);
    // Compares the whole list, so a second warning fails the test as much as a missing one. The
    // logged line is the result's error text followed by " [2]".
    EXPECT_EQ(warnings, QStringList{result.errors[0] + QStringLiteral(" [2]")}) << warnings.join('\n').toStdString();
    EXPECT_TRUE(logged(Core::Log::Error).isEmpty()) << "diagnostics of a failed cook are not relayed";
}

TEST_F(CookForRendering, DiagnosticsAreLoggedOnceWhenAdded)
{
    OpenFixture open("hostile/oversized.qlm");
    ASSERT_TRUE(open.graph);
    Cooker::OutList outputs;
    outputs.addGraph(open.graph);
    const CookResult result = cook(outputs);
    ASSERT_TRUE(result.cooker);
    EXPECT_EQ(result.assembly.substr(0, 4), "QLAM");
    // U+2028 separates the lines inside the one message. The prefix stops before the graph's name,
    // so the test pins the size 16384x8192 but not how the graph is written; the level suffix is
    // checked at the other end.
    const QString message = QStringLiteral("Size out of bounds:\u2028   Size: 16384x8192\u2028   From Graph: ");
    const QStringList warnings = logged(Core::Log::Warning);
    // As it was added, with its level, and not again after the cook.
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(message) && warnings[0].endsWith(QStringLiteral(" [1]"))) << warnings[0].toStdString();
}

TEST_F(CookForRendering, ASubGraphIsCookedOnce)
{
    OpenFixture open("shared.qlm");
    ASSERT_TRUE(open.graph);
    details::SubGraph subGraph;
    subGraph.outList.addGraph(open.graph);
    subGraph.cook(std::nullopt, 8, 8, nullptr, {});
    ASSERT_TRUE(subGraph.cookedData);
    // A copy, not a reference, so that the comparison below still holds the first cook's bytes if
    // the record were replaced.
    const std::string first = subGraph.cookedData->assembly;
    ASSERT_EQ(first.substr(0, 4), "QLAM");
    EXPECT_FALSE(subGraph.cookedData->outputUidPaths.empty());
    // Drops what the first cook logged, so a message found below can only come from the second
    // call.
    log->messages.clear();
    // Asks for 10, 10 where the first call had 8, 8: even with other arguments, the existing
    // record has to stay as it is.
    subGraph.cook(std::nullopt, 10, 10, nullptr, {});
    EXPECT_EQ(subGraph.cookedData->assembly, first);
    EXPECT_TRUE(log->messages.isEmpty());
}

} // namespace
