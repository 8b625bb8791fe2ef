// The format updaters of a chain share one parsed document: the package text is read once
// and written once, whatever the chain's length, and the text comes out as the updaters one
// after the other, each parsing and writing it, make it.
#include "UpdaterTestSupport.h"

#include "tests/package/io/ReaderTestSupport.h"
#include "tests/support/DrawnUids.h"

#include <QBuffer>

using namespace Zelk::QLMDataControl;

namespace {

// A buffer that counts the bytes read from it and the times it is opened for writing.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;

    bool open(OpenMode mode) override
    {
        if (mode & WriteOnly)
            ++writes;
        return QBuffer::open(mode);
    }

    qint64 bytesRead = 0;
    int writes = 0;

protected:
    qint64 readData(char* data, qint64 size) override
    {
        const qint64 read = QBuffer::readData(data, size);
        bytesRead += std::max<qint64>(read, 0);
        return read;
    }
};

class ChainDocument : public VornikTest::ReaderTest
{
};

TEST_F(ChainDocument, AChainParsesAndWritesThePackageOnce)
{
    // A package of 1.1.0.20173: every format updater from 1.1.0.20174 on rewrites its parsed text.
    const QByteArray text = VornikTest::updaterFixture(QStringLiteral("20174/input.qlm"));
    PackageReader reader;
    const auto importer = reader.findImporter(QUrl(QStringLiteral("file:///package.qlm")));
    const PackageReader::FormatUpdaterList updaters =
        reader.selectFormatUpdaters(importer, Zelk::Core::Version(1, 1, 0, 20173));
    ASSERT_GE(updaters.size(), 30);

    QByteArray chained = text;
    CountingBuffer device(&chained);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    device.writes = 0;
    const auto message = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("root"));
    ASSERT_TRUE(reader.applyFormatUpdaters(updaters, &device, message, nullptr));
    EXPECT_EQ(device.writes, 1);
    EXPECT_EQ(device.bytesRead, text.size());

    // Each updater on its own, writing what it changed, gives the same text.
    QByteArray stepped = text;
    QBuffer single(&stepped);
    ASSERT_TRUE(single.open(QIODevice::ReadOnly));
    int changing = 0;
    for (const auto& updater : updaters) {
        const QByteArray before = stepped;
        ASSERT_TRUE(updater->update(&single, nullptr, nullptr)) << updater->name().toStdString();
        changing += stepped != before;
        ASSERT_TRUE(single.seek(0));
    }
    EXPECT_GE(changing, 2) << "the chain changes the text more than once";
    EXPECT_EQ(VornikTest::maskDrawnUids(QString::fromUtf8(device.data())).toStdString(),
              VornikTest::maskDrawnUids(QString::fromUtf8(stepped)).toStdString());
}

} // namespace
