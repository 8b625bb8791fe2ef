// A process that does not link Qt Gui, as the program: Qt Gui is opened by the first older
// package value of one of its types (here the PSD exporter map's previews), not before, and
// the values then read and write as they do where Qt Gui is linked.
#include "../UpdaterTestSupport.h"
#include "tests/support/LibraryLoaded.h"

using namespace VornikTest;

namespace {

bool qtGuiLoaded()
{
    return libraryLoaded(VORNIK_QT_GUI_LIBRARY);
}

} // namespace

TEST(GuiOnUse, QtGuiIsOpenedByTheFirstValueOfItsTypes)
{
    ASSERT_FALSE(qtGuiLoaded()) << "the test links Qt Gui";
    const auto plain = makeFormatUpdater("QLMFormatUpdater14547FixAliasedUrl");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(FormatRun(*plain, updaterFixture("14547/input.qlm")).result);
    EXPECT_FALSE(qtGuiLoaded());

    const auto previews = makeFormatUpdater("QLMFormatUpdater20176");
    ASSERT_TRUE(previews);
    const FormatRun run(*previews, updaterFixture("20176/input.qlm"));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(elementLines(run.text), elementLines(updaterFixture("20176/expected.qlm")));
    EXPECT_TRUE(qtGuiLoaded());
}
