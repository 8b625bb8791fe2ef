// The render timing mode: read from "session/graph/timinginfo" with values above 2 as 0,
// cached once per process, and written only when it changes.
#include "rendering/graph/RenderTiming.h"

#include "core/settings/ApplicationSettings.h"

#include <QVariant>

#include <gtest/gtest.h>

using Dyx::DataRendering::TimingInfoSetting;

namespace {

// Drives TimingInfoSetting and timingInfoMode() against the application settings, through one key
// that the tests share. The fixture removes the key after each test, so a stored value does not
// reach the next one. Between them the tests cover the way from a stored value to a mode, the case
// in which write() leaves the store alone, and the mode held for the process.
const QString key = QStringLiteral("session/graph/timinginfo");

QSharedPointer<Zelk::Core::ISettings> settings()
{
    return Zelk::Core::ApplicationSettings::instance().getSettings(QString());
}

struct TimingSettingTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(settings()); }
    void TearDown() override { settings()->remove(key); }
};

TEST_F(TimingSettingTest, StoredValuesReadAsModes)
{
    struct Case
    {
        QVariant stored;
        int mode;
    };
    // One holder throughout: each read replaces what the previous one left.
    const Case cases[] = {{QVariant(2), 2}, {QVariant(), 0}, {QVariant(1), 1}, {QVariant(3), 0}, {QVariant(-1), -1},
                          {QVariant(QStringLiteral("2")), 2}};
    TimingInfoSetting setting;
    for (const Case& test : cases) {
        if (test.stored.isValid())
            settings()->setValue(key, test.stored);
        else
            settings()->remove(key);
        // The first case leaves the holder at 2, so the missing key of the second must bring it
        // back to 0.
        setting.read();
        EXPECT_EQ(setting.mode(), test.mode) << test.stored.toString().toStdString();
    }
}

TEST_F(TimingSettingTest, WritingTheHeldModeLeavesTheSettingsAlone)
{
    TimingInfoSetting setting;
    setting.write(2);
    EXPECT_EQ(settings()->value(key).toInt(), 2);
    // Changes the store without telling the holder: if the next write(2) reached the store, this 1
    // would become 2.
    settings()->setValue(key, 1);
    setting.write(2);
    EXPECT_EQ(settings()->value(key).toInt(), 1) << "the held mode is 2 already";
    setting.write(0);
    EXPECT_EQ(settings()->value(key).toInt(), 0);
}

TEST_F(TimingSettingTest, TheProcessModeIsReadOnce)
{
    const int first = Dyx::DataRendering::timingInfoMode();
    // Differs from first in each case: 1 gives 2, anything else gives 1.
    settings()->setValue(key, first == 1 ? 2 : 1);
    EXPECT_EQ(Dyx::DataRendering::timingInfoMode(), first);
}

} // namespace
