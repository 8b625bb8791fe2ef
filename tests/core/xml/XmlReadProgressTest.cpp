/*
 * Checks how often progress is reported while a stream reader works through a device, by recording
 * each fraction passed to the callback. A shared helper reads a document to its end, updating
 * after each token or just once when done, so that the number of reports can be compared for the
 * same text.
 */
#include "core/progress/ProgressCB.h"
#include "core/xml/XmlReadProgress.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QXmlStreamReader>

#include <vector>

namespace {

struct RecordingProgress : Zelk::Core::ProgressCB
{
    std::vector<float> reports;
    void setProgress(float fraction) override { reports.push_back(fraction); }
};

// "<r>" + n * "<a/>" + "</r>": 7 + 4n bytes of single-byte text.
QByteArray document(int elements)
{
    return "<r>" + QByteArray("<a/>").repeated(elements) + "</r>";
}

// The update after the loop is made in both modes; with updateEveryToken off it is the only one.
std::vector<float> readWithProgress(const QByteArray& text, bool updateEveryToken)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    RecordingProgress callback;
    Zelk::Core::XmlReadProgress progress(&callback, reader);
    while (!reader.atEnd()) {
        reader.readNext();
        if (updateEveryToken)
            progress.update();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    progress.update();
    return callback.reports;
}

TEST(XmlReadProgress, LargeInputReportsAboutTwentyTimes)
{
    const QByteArray text = document(500000); // 2,000,007 bytes, above the 1 MiB single-step limit
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    RecordingProgress callback;
    const Zelk::Core::XmlReadProgress progress(&callback, reader);
    EXPECT_EQ(progress.total(), 2000007);
    // A twentieth of the total, rounded down: 2,000,007 / 20 gives 100,000.
    EXPECT_EQ(progress.step(), 100000);

    const std::vector<float> reports = readWithProgress(text, true);
    // The first call, then one per multiple of the step up to 2,000,000.
    ASSERT_EQ(reports.size(), 21u);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LT(reports[i - 1], reports[i]);
    // The last multiple lies at 2,000,000 of 2,000,007 bytes, so the final report may fall just
    // short of 1.
    EXPECT_LE(reports.back(), 1.0f);
    EXPECT_GT(reports.back(), 0.999f);
}

// A single update after reading everything passes all twenty steps at once, yet must report once,
// with the final fraction.
TEST(XmlReadProgress, OneReportPerCallWhateverTheJump)
{
    const std::vector<float> reports = readWithProgress(document(500000), false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front(), 1.0f);
}

// 407 bytes, far below the single-step limit: one report near the start and one at the end, with
// none between.
TEST(XmlReadProgress, SmallInputReportsFirstAndLast)
{
    const std::vector<float> reports = readWithProgress(document(100), true);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_LT(reports.front(), 0.1f);
    EXPECT_EQ(reports.back(), 1.0f);
}

TEST(XmlReadProgress, SilentWithoutCallbackDeviceOrInput)
{
    // A reader built on bytes has no device, and so no size to measure progress against.
    QXmlStreamReader textReader(QByteArray("<r/>"));
    RecordingProgress callback;
    Zelk::Core::XmlReadProgress noDevice(&callback, textReader);
    noDevice.update();
    EXPECT_TRUE(callback.reports.empty());

    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader emptyReader(&buffer);
    Zelk::Core::XmlReadProgress empty(&callback, emptyReader);
    empty.update();
    EXPECT_TRUE(callback.reports.empty());

    QBuffer full;
    full.setData(document(10));
    full.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&full);
    // Without a callback the step is 0, and update() must cope with the null pointer.
    Zelk::Core::XmlReadProgress noCallback(nullptr, reader);
    EXPECT_EQ(noCallback.step(), 0);
    noCallback.update();
}

} // namespace
