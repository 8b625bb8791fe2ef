#include "core/versions/ApplicationVersion.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

using App::Core::ApplicationVersion;

TEST(ApplicationVersion, FreshObjectIsUnset)
{
    const ApplicationVersion fresh;
    EXPECT_EQ(fresh.toString(), "0.0.0");
    EXPECT_FALSE(fresh.isSet());
    EXPECT_TRUE(fresh.buildDate.isValid()) << "the build date comes from the compiler";
}

TEST(ApplicationVersion, TextAndBanner)
{
    ApplicationVersion version;
    version.setVersion(0, 1, 0, 0, "");
    EXPECT_TRUE(version.isSet());
    EXPECT_EQ(version.toString(), "0.1.0");
    const QString date = version.buildDate.toString("yyyy-MM-dd");
    EXPECT_EQ(version.bannerText(), "Version 0.1.0 (" + date + ")");

    version.setVersion(2, 3, 1, 17, "beta");
    version.commit = "1a2b";
    EXPECT_EQ(version.toString(), "2.3.1-beta");
    EXPECT_EQ(version.bannerText(), "Version 2.3.1-beta build 17 commit 0x1a2b (" + date + ")");

    version.buildDate = QDate();
    EXPECT_EQ(version.bannerText(), "Version 2.3.1-beta build 17 commit 0x1a2b");

    auto recorder = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);
    version.logBanner();
    EXPECT_EQ(recorder->messages,
              (QList<VornikTest::LoggedMessage>{{0, "ApplicationVersion", "Version 2.3.1-beta build 17 commit 0x1a2b"}}));
}

TEST(ApplicationVersion, ParsesCompilerDateText)
{
    EXPECT_EQ(ApplicationVersion::parseBuildDate("Jan  5 2026"), QDate(2026, 1, 5));
    EXPECT_EQ(ApplicationVersion::parseBuildDate("Oct 23 2025"), QDate(2025, 10, 23));
    EXPECT_EQ(ApplicationVersion::parseBuildDate("Dec 31 1999"), QDate(1999, 12, 31));
    for (const char* refused : {"23 Oct 2025", "Feb 30 2026", "Okt 23 2025", "Oct 123 2025", "Oct 23 25", "Oct 23", ""})
        EXPECT_FALSE(ApplicationVersion::parseBuildDate(refused).isValid()) << refused;
}

TEST(ApplicationVersion, HtmlForm)
{
    EXPECT_EQ(ApplicationVersion::toHtml(1, 2, 3, "rc", 4, "ab", "Oct 23 2025"),
              "<strong>1.2.3</strong><strong>-rc</strong> build 4 commit 0xab (10/23/2025)");
    EXPECT_EQ(ApplicationVersion::toHtml(1, 2, 3, nullptr, 0, "", ""), "<strong>1.2.3</strong>");
}
