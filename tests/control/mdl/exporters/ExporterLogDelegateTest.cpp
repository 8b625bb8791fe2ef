/*
 * Logs lines on named channels while a scoped delegate is alive, then compares what ended up under
 * a root message with the expected text and type pairs. The delegate appends one child to the root
 * for each line it accepts, and its lifetime bounds the collecting, so each test closes the
 * delegate's block before it reads the root. One test uses the default channels, the other names
 * its own.
 */
#include "control/mdl/exporters/ExporterLogDelegate.h"

#include "core/log/Log.h"
#include "core/messages/Msg.h"

#include <gtest/gtest.h>

#include <vector>

using Dyx::MDLDataControl::ScopedPushQLMARExporterLogDelegate;
using Zelk::Core::Msg;

namespace {

// Reads the direct children only, in the order they were added; the type becomes an int so the
// pairs compare and print simply.
std::vector<std::pair<QString, int>> childrenOf(const Msg& root)
{
    std::vector<std::pair<QString, int>> result;
    for (const auto& child : root.children)
        result.emplace_back(child->text, int(child->type));
    return result;
}

} // namespace

TEST(ExporterLogDelegate, CollectsTheExporterAndIRayChannelsWhileItLives)
{
    const auto root = QSharedPointer<Msg>::create("module", Msg::Error);
    struct Line
    {
        const char* channel;
        int level;
        const char* text;
    };
    {
        const ScopedPushQLMARExporterLogDelegate collect(root);
        for (const Line& line : std::vector<Line>{{"IRay", 1, "warned"},
                                                  {"IRay/Evaluation", 0, "informed"},
                                                  {"MDL Exporter", 2, "failed"},
                                                  {"MDL Exporter", 3, "odd level"},
                                                  {"MDLE Exporter", 2, "other exporter"},
                                                  {"Vornik", 2, "elsewhere"},
                                                  {"iray", 2, "lower case"}})
            Zelk::Core::Log::ChannelLogger(line.channel).log(line.level, line.text);
    }
    Zelk::Core::Log::ChannelLogger("IRay").error("after the export");

    // Level 1 becomes Warning, 0 Important, 2 Error, and the unknown level 3 falls back to Info.
    // "IRay/Evaluation" is taken as a subchannel of "IRay", while "MDLE Exporter" and "iray" show
    // that names must match exactly, case included.
    const std::vector<std::pair<QString, int>> expected = {
        {"warned", Msg::Warning}, {"informed", Msg::Important}, {"failed", Msg::Error}, {"odd level", Msg::Info}};
    EXPECT_EQ(childrenOf(*root), expected);
    EXPECT_EQ(root->type, Msg::Error) << "the root's own type is the exporter's business";
}

TEST(ExporterLogDelegate, AcceptsTheChannelItIsGiven)
{
    const auto root = QSharedPointer<Msg>::create("graph", Msg::Error);
    {
        const ScopedPushQLMARExporterLogDelegate collect(root, "MDLE Exporter");
        Zelk::Core::Log::ChannelLogger("MDLE Exporter").info("mine");
        Zelk::Core::Log::ChannelLogger("MDL Exporter").info("not mine");
    }
    EXPECT_EQ(childrenOf(*root), (std::vector<std::pair<QString, int>>{{"mine", Msg::Important}}));
}
