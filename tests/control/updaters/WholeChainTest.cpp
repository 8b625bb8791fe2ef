// Packages of every older era, read through the real reader and the whole chain of updaters,
// come out as their twins written in the current format (fixtures in control/updaters/chains).
#include "UpdaterTestSupport.h"

#include "tests/package/io/ReaderTestSupport.h"
#include "tests/support/DrawnUids.h"

#include "core/components/ComponentsTable.h"
#include "core/xml/XmlValueConvertersURL.h"
#include "data/xml/XmlDataWriter.h"
#include "package/mdl/MDLDataFactory.h"
#include "control/updaters/Updaters.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

using namespace Zelk::QLMDataControl;
using VornikTest::maskDrawnUids;

namespace {

QString chainsDir()
{
    return QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/qlm/updaters/chains");
}

class WholeChain : public VornikTest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // MDL graphs are content of the MDL area, as in the program.
        Zelk::Core::ComponentsTable::instance()->add(new Dyx::MDLData::MDLDataFactory);
    }

    // Reads a fixture as the QLM actions do ("qlm://" is the fixtures' library) and writes it
    // as the content model's XML writer writes it.
    QString readAsText(const QString& relative, Result& result) const
    {
        const PackageReader::Converters converters{std::make_shared<Zelk::Core::XmlValueConverterURLPrefixReplacement>(
            QStringLiteral("qlm"), QList<QDir>{QDir(chainsDir() + QStringLiteral("/lib"))})};
        result = read(QUrl::fromLocalFile(chainsDir() + '/' + relative), PackageReader::NoBackup, {}, &converters);
        if (!result.package)
            return result.lines().join('\n');
        QByteArray output;
        Zelk::Data::XmlDataWriter writer(&output);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(1);
        EXPECT_TRUE(writer.writeDocument(result.package.get())) << relative.toStdString();
        return QString::fromUtf8(output);
    }
};

TEST_F(WholeChain, EveryEraReadsAsItsCurrentTwin)
{
    // Below 1.1.0.11000 (library paths, the five old libraries, an archive, a PBR instance,
    // doubled uids), the 2017 formats, 1.1.0.201803, 1.1.0.201904, an MDL graph of 1.1.0.202002
    // and 1.1.0.202204 (a model graph to remove).
    for (const char* era : {"pre11000", "2017", "201803", "201904", "mdl", "202204"}) {
        Result old;
        Result twin;
        const QString oldText = readAsText(QString::fromLatin1(era) + "/old.qlm", old);
        const QString twinText = readAsText(QString::fromLatin1(era) + "/twin.qlm", twin);
        ASSERT_TRUE(old.package) << era << '\n' << oldText.toStdString();
        ASSERT_TRUE(twin.package) << era << '\n' << twinText.toStdString();
        EXPECT_TRUE(old.updated) << era;
        EXPECT_FALSE(twin.updated) << era;
        EXPECT_EQ(old.package->formatVersion.value(), "1.1.0.202501") << era;
        EXPECT_EQ(old.package->updaterVersion.value(), "1.1.0.202501") << era;
        EXPECT_EQ(maskDrawnUids(oldText).toStdString(), maskDrawnUids(twinText).toStdString()) << era;
    }
    // Nested reads of old library packages (the dependency clean-up, the archive) write nothing.
    QDirIterator folders(chainsDir(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext())
        EXPECT_NE(QFileInfo(folders.next()).fileName(), QStringLiteral(".autosave")) << folders.filePath().toStdString();
}

TEST_F(WholeChain, TheLogHasOneEntryPerVisibleUpdater)
{
    Result result;
    readAsText(QStringLiteral("pre11000/old.qlm"), result);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();

    // "version : name" for every updater that is not silent: the format updaters as they ran,
    // then the package updaters, each with one entry for both of its passes.
    QStringList expected;
    for (const auto kind : {UpdaterRecord::Format, UpdaterRecord::Package})
        for (const UpdaterRecord& record : updaterRecords()) {
            if (record.kind != kind || (record.options & Zelk::Core::Extensions::IUpdater::Silent))
                continue;
            std::unique_ptr<QObject> object(createUpdaterObject(record));
            const auto* updater = dynamic_cast<const Zelk::Core::Extensions::IUpdater*>(object.get());
            ASSERT_TRUE(updater) << record.className;
            expected << Zelk::Core::versionToString(record.version()) + " : " + updater->name();
        }
    QStringList headings;
    QMap<QString, QStringList> notes;
    for (const auto& child : result.root->children) {
        headings << child->text;
        for (const auto& note : child->children)
            notes[child->text] << note->text;
    }
    EXPECT_EQ(headings.join('\n').toStdString(), expected.join('\n').toStdString());

    // The first updater's notes: the five old libraries go, two new packages come.
    const QStringList first = notes.value(expected.first());
    ASSERT_GE(first.size(), 7) << first.join('\n').toStdString();
    EXPECT_EQ(first[0], "Remove deprecated dependency: \"qlm://baseelements.qlm\"");
    EXPECT_EQ(first[4], "Remove deprecated dependency: \"qlm://templates.qlm\"");
    EXPECT_EQ(first.filter(QStringLiteral("Create new dependency: ")).size(), 2);
    // The archive updater works in the second pass only; its notes sit under its one entry.
    const QString archive = expected.filter(QStringLiteral("1.1.0.11231 : ")).value(0);
    EXPECT_FALSE(notes.value(archive).isEmpty()) << archive.toStdString();
}

} // namespace
