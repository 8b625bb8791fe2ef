// The diagnostics collection of a cook.

#include "cooker/Errors.h"
#include "core/log/Log.h"
#include "package/content/graphs/CompNode.h"

#include <boost/signals2/connection.hpp>

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace Zelk::Cooker {
namespace {

// Stands in for a real log sink: every message becomes one string of level, channel and text, so a
// test can compare the whole log with a single list.
struct Recorder : Core::Log::AbstractDelegate
{
    QStringList lines;
    void message(int level, const QString& channel, const QString& text) override
    {
        // Channel and text go in through one arg call, which fills both places in a single pass; a
        // percent sign inside the channel is then not taken for a placeholder.
        lines << QStringLiteral("%1 %2: %3").arg(level).arg(channel, text);
    }
};

TEST(CookerDiagnostics, RecordsAreKeptLoggedAndAnnounced)
{
    auto recorder = QSharedPointer<Recorder>::create();
    Core::Log::LogMgr::addDelegate(recorder);
    Errors errors;
    int announced = 0;
    // The slot captures the local counter by reference. The scoped connection is declared after
    // both the counter and the collection, so it disconnects before either of them goes away.
    boost::signals2::scoped_connection connection = errors.connectChanged([&] { ++announced; });
    EXPECT_EQ(errors.highestLevel(), 0);

    auto node = std::make_unique<QLMData::Content::CompNode>();
    errors.add(Errors::ErrorLevel, Errors::GraphCode, QStringLiteral("UID '5' of node is unknown"), node.get());
    errors.add(Errors::Error(Errors::WarningLevel, Errors::ResourceCode, QStringLiteral("Size out of bounds")));
    // Taken out ahead of the checks, because a failing ASSERT returns at once and would leave the
    // recorder registered in the static log manager for later tests.
    Core::Log::LogMgr::removeDelegate(recorder);

    // Both lines are logged at level 1, although the first record is an error and the second a
    // warning.
    EXPECT_EQ(recorder->lines, QStringList({"1 Cooker: UID '5' of node is unknown [2]",
                                            "1 Cooker: Size out of bounds [1]"}));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(errors.highestLevel(), Errors::ErrorLevel);
    ASSERT_EQ(errors.errors().size(), 2u);
    const Errors::Error& first = errors.errors().front();
    EXPECT_EQ(first.code, Errors::GraphCode);
    EXPECT_EQ(first.object.get(), node.get());
    EXPECT_FALSE(errors.errors().back().object);

    // The record does not keep its object alive, nor dangle after it.
    node.reset();
    EXPECT_FALSE(errors.errors().front().object);

    errors.clear();
    EXPECT_TRUE(errors.errors().empty());
    EXPECT_EQ(errors.highestLevel(), 0);
}

} // namespace
} // namespace Zelk::Cooker
