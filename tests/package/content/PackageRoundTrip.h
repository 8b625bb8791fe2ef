#pragma once

// The round trip every package fixture must survive: it reads without error or skipped
// elements, writes back element for element, and the written text reads into an equal model.

#include "package/content/Content.h"
#include "package/content/Package.h"
#include "tests/package/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace QlmContentTest {

inline void expectPackageRoundTrip(const QString& text)
{
    Zelk::QLMData::Content::Package package;
    const ReadResult result = readXml(text, package);
    ASSERT_EQ(result.code, 0) << result.error.toStdString();
    EXPECT_EQ(result.skipped, QStringList());

    const QString written = writeXml(package);
    EXPECT_EQ(documentDifference(text, written).toStdString(), "") << written.toStdString();
    Zelk::QLMData::Content::Package again;
    ASSERT_EQ(readXml(written, again).code, 0);
    EXPECT_EQ(writeXml(again), written);
}

} // namespace QlmContentTest
