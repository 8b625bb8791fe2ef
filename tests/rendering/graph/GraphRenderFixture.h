#pragma once

// The graph "chain" of the cooker fixtures, opened as the program opens packages: input node 1
// ("background") and uniform 2 -> levels 3 feed blend 4, which feeds output node 9 ("result").
#include "tests/control/qlm/ControlTestSupport.h"

#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/Surface.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphRenderCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace GraphRenderTest {

namespace Content = Zelk::QLMData::Content;
using Zelk::Data::NodeInstancePath;

// An empty image to stand for a rendered one.
inline std::shared_ptr<Zelk::Image::Core::CachedSurface> anImage()
{
    return std::make_shared<Zelk::Image::Core::CachedSurface>(nullptr, std::make_shared<Zelk::Surfaces::Surface>());
}

class ChainFixture : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        const QString file = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("cooker/chain.qlm"));
        ASSERT_EQ(load(loaded, {file}), 0);
        const PackageBox package = openPackage("chain");
        ASSERT_TRUE(package);
        for (Zelk::Data::BaseObject* child : package->content)
            if (auto* found = dynamic_cast<Content::Graph*>(child))
                graph = found;
        ASSERT_NE(graph, nullptr);
    }

    Content::CompNode* node(unsigned int uid) const
    {
        for (std::size_t index = 0; index < graph->compNodes.size(); ++index)
            if (Content::CompNode* found = graph->compNodes.itemAt(index); found->uid.value() == uid)
                return found;
        return nullptr;
    }
    Content::GraphOutput* output() const { return graph->graphOutputs.itemAt(0); }

    // The render cache of the node (or output) in its own graph.
    static Zelk::QLMDataControl::GraphRenderCache* cacheOf(Zelk::Data::BaseObject* object)
    {
        return Zelk::QLMDataControl::getRenderCacheEntry(NodeInstancePath(object));
    }

    Content::Graph* graph = nullptr;
};

// Processes events until the future is ready; false when it never was within the harness's
// patience (no timing is asserted).
template <typename T>
bool waitFor(const T& future)
{
    QDeadlineTimer patience(300000);
    while (!future.ready() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.ready();
}

} // namespace GraphRenderTest
