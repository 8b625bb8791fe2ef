#include "tests/control/updaters/UpdaterTestSupport.h"

#include "tests/package/io/ReaderTestSupport.h"

#include "data/xml/XmlDataWriter.h"
#include "package/content/identifiers/Uids.h"
#include "control/updaters/packages/PackageUpdater.h"
#include "control/updaters/packages/PackageUpdater11231.h"
#include "control/updaters/framework/UpdaterTools.h"
#include "control/updaters/Updaters.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;

namespace {

QByteArray written(const Zelk::QLMData::Content::Package& package)
{
    QByteArray output;
    Zelk::Data::XmlDataWriter writer(&output);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    EXPECT_TRUE(writer.writeDocument(&package));
    return output;
}

// Fixtures carry the version just below their updater; they are read here at the current
// version, so that only the updater under test touches them.
QByteArray current(QByteArray text)
{
    static const QRegularExpression version(QStringLiteral("1\\.1\\.0\\.\\d{5}\""));
    return QString::fromUtf8(text).replace(version, QStringLiteral("1.1.0.202501\"")).toUtf8();
}

class PackageUpdaters : public VornikTest::ReaderTest
{
protected:
    struct Run
    {
        bool result = false;
        QByteArray before;
        QByteArray after;
        QSharedPointer<Msg> message = QSharedPointer<Msg>::create(QStringLiteral("heading"));
        QStringList lines() const { return VornikTest::messageLines(*message); }
    };

    // Reads text written into the test folder (with the named companion fixtures beside
    // it), runs the updater first in the pass it leaves alone, then in its own.
    Run run(const char* className, const QByteArray& text, const QStringList& companions = {})
    {
        Run out;
        for (const QString& name : companions)
            write(QFileInfo(name).fileName(), VornikTest::updaterFixture(name));
        const QString file = write(QStringLiteral("input.qlm"), current(text));
        Result read = readFile(file);
        EXPECT_TRUE(read.package) << read.lines().join('\n').toStdString();
        if (!read.package)
            return out;
        std::unique_ptr<QObject> object(createUpdaterObject(VornikTest::updaterRecord(className)));
        auto* updater = dynamic_cast<PackageUpdater*>(object.get());
        EXPECT_TRUE(updater) << className;
        if (!updater)
            return out;
        const QString url = QUrl::fromLocalFile(file).toString();
        out.before = written(*read.package);
        const auto other = updater->stage() == IPackageUpdater::BeforeUrlConversion ? IPackageUpdater::AfterUrlConversion
                                                                                   : IPackageUpdater::BeforeUrlConversion;
        EXPECT_TRUE(updater->update(other, read.package.get(), url, out.message, nullptr));
        EXPECT_EQ(written(*read.package), out.before) << "the other pass leaves the package alone";
        out.result = updater->update(updater->stage(), read.package.get(), url, out.message, nullptr);
        out.after = written(*read.package);
        return out;
    }

    QByteArray expectedWritten(const QByteArray& text)
    {
        Result read = readFile(write(QStringLiteral("expected.qlm"), current(text)));
        EXPECT_TRUE(read.package) << read.lines().join('\n').toStdString();
        return read.package ? written(*read.package) : QByteArray();
    }
};

TEST_F(PackageUpdaters, RewriteTheirFixtures)
{
    struct Case
    {
        const char* className;
        const char* input;
        const char* expected; // the package the updater must leave
        QStringList companions;
        QStringList messages; // "%DIR%" stands for the folder of the package
    };
    const Case cases[] = {
        // Only instances of graphs from "qlm://materials/pbr/" (exact case) change, and
        // only bridgings named exactly "diffuse"; an instance without one still counts.
        {"PackageUpdaterDiffuseToBaseColor", "14365/input.qlm", "14365/expected.qlm", {}, {"Node Instance changed: 3|0"}},
        // A uid names a dependency without reading it; a URL without one is resolved in
        // each dependency; a dependency that cannot be read and the package itself stay.
        {"PackageUpdaterCleanDeps",
         "11517/input.qlm",
         "11517/expected.qlm",
         {"11517/holder.qlm", "11517/other.qlm"},
         {"Unused dependency removed: %DIR%/other.qlm|1"}},
        {"PackageUpdaterCleanDeps2",
         "11517/input.qlm",
         "11517/expected.qlm",
         {"11517/holder.qlm", "11517/other.qlm"},
         {"Unused dependency removed: %DIR%/other.qlm|1"}},
        // No "pkg:" URL at all: every dependency stays.
        {"PackageUpdaterCleanDeps", "11517/no-urls.qlm", "11517/no-urls.qlm", {"11517/other.qlm"}, {}},
        {"PackageUpdaterDiffuseToBaseColor", "14365/expected.qlm", "14365/expected.qlm", {}, {"Node Instance changed: 3|0"}},
        {"PackageUpdaterDiffuseToBaseColor", "11517/input.qlm", "11517/input.qlm", {}, {}},
        // Blend opacity renamed (dropped when the input is connected; only the first of two),
        // quadrant image patterns split, sampler values widened or added.
        {"PackageUpdaterEngineV4",
         "15151/input.qlm",
         "15151/expected.qlm",
         {},
         {"Blend Node modified: 4|2", "FXMaps Quadrant modified: 2|2", "Function Samplers modified: 4|2"}},
        {"PackageUpdaterEngineV4", "20172/expected.qlm", "20172/expected.qlm", {}, {}},
        // Descriptions, graph user tags and GUI texts; other user tags and "&amp;lt;" stay.
        {"PackageUpdater20171", "20171/input.qlm", "20171/expected.qlm", {}, {}},
        // Keys with any of the three cached parameters (exact names); curve filters only.
        {"PackageUpdater20172", "20172/input.qlm", "20172/expected.qlm", {}, {"7 keys changed in 3 curves in 2 nodes|0"}},
        {"PackageUpdater20172", "20172/expected.qlm", "20172/expected.qlm", {}, {}},
        // Scene baking settings to plain options (layout 1 migrated); baked resources named
        // by the converter added last first, then unmatched ones lose their option;
        // unreadable settings leave only the two fixed options and a note; a scene whose
        // converters all override the output settings has no output group, and missing
        // properties read as Qt's defaults (size -1, no meshes).
        {"PackageUpdater20173",
         "20173/input.qlm",
         "20173/expected.qlm",
         {},
         {"Unreadable option \"BakingSceneResourceOptions\" of \"broken\": the data ends early (byte 1020)|3",
          "Unreadable option \"BakingResourceOptions\" of \"garbled\": the data ends early (byte 3)|3"}},
        // The same settings where a whole chain leaves them, at the top of the resources'
        // trees: converted in place, as if converted before they moved (tree-expected.qlm is
        // expected.qlm with its options moved into trees by the rule of 1.1.0.201804).
        {"PackageUpdater20173",
         "20173/tree-input.qlm",
         "20173/tree-expected.qlm",
         {},
         {"Unreadable option \"BakingSceneResourceOptions\" of \"broken\": the data ends early (byte 1020)|3",
          "Unreadable option \"BakingResourceOptions\" of \"garbled\": the data ends early (byte 3)|3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.input);
        const Run result = run(c.className, VornikTest::updaterFixture(c.input), c.companions);
        EXPECT_TRUE(result.result);
        const QByteArray expected = expectedWritten(VornikTest::updaterFixture(c.expected));
        EXPECT_EQ(result.after.toStdString(), expected.toStdString());
        QStringList messages;
        for (const QString& line : c.messages)
            messages << QString(line).replace("%DIR%", QFileInfo(path("input.qlm")).absolutePath());
        EXPECT_EQ(result.lines(), messages);
    }
}

TEST_F(PackageUpdaters, NewUidsForItemsWhoseUidWasMetBefore)
{
    Zelk::QLMData::setUidClock(&VornikTest::fixedClock);
    // Draws in walk order, each one step; the fourth item's input uid is the first draw,
    // so that a uid drawn for an earlier item renumbers the later one in turn.
    const unsigned int counter = Zelk::QLMData::uidDrawCounter();
    QStringList uids;
    for (unsigned int i = 0; i < 4; ++i)
        uids << QString::number(1000u + counter + i);
    const auto fill = [&](QByteArray text) {
        for (int i = 0; i < uids.size(); ++i)
            text.replace(QStringLiteral("%UID%1%").arg(i + 1).toUtf8(), uids[i].toUtf8());
        return text;
    };
    const Run result = run("PackageUpdaterNewUids", fill(VornikTest::updaterFixture("11829/input.qlm")));
    Zelk::QLMData::setUidClock(nullptr);
    EXPECT_TRUE(result.result);
    EXPECT_EQ(result.after.toStdString(),
              expectedWritten(fill(VornikTest::updaterFixture("11829/expected.qlm"))).toStdString());
    EXPECT_EQ(result.lines(), QStringList({"Generate new uid for item 'twin': " + uids[0] + "|0",
                                           "Generate new uid for item 'zero': " + uids[1] + "|0",
                                           "Generate new uid for item 'inner': " + uids[2] + "|0",
                                           "Generate new uid for item 'late': " + uids[3] + "|0"}));

    std::unique_ptr<QObject> object(createUpdaterObject(VornikTest::updaterRecord("PackageUpdaterNewUids")));
    auto* updater = dynamic_cast<PackageUpdater*>(object.get());
    ASSERT_TRUE(updater);
    EXPECT_FALSE(updater->update(IPackageUpdater::AfterUrlConversion, nullptr, QString(), result.message, nullptr))
        << "no package fails the read";
}

// Label URLs naming an archive dependency become identifier URLs of the archive's graphs
// (folders kept); what cannot be matched is noted and stays. The archive is stood in for
// by a package holding the same graphs.
TEST_F(PackageUpdaters, ArchiveLabelUrlsBecomeIdentifierUrls)
{
    // The archive file is missing: the updater skips it silently.
    const Run skipped = run("PackageUpdater11231", VornikTest::updaterFixture("11231/input.qlm"));
    EXPECT_TRUE(skipped.result);
    EXPECT_EQ(skipped.after, skipped.before);
    EXPECT_TRUE(skipped.lines().isEmpty());

    Result archive = readFile(write("archive.qlm", VornikTest::updaterFixture("11231/archive.qlm")));
    ASSERT_TRUE(archive.package) << archive.lines().join('\n').toStdString();
    Result package = readFile(write("input.qlm", current(VornikTest::updaterFixture("11231/input.qlm"))));
    ASSERT_TRUE(package.package);
    const auto urls = UpdaterTools::packageUrlAttributes(package.package.get());
    ASSERT_EQ(urls.size(), 7u);
    unsigned int changes = 0;
    const auto message = QSharedPointer<Msg>::create(QStringLiteral("heading"));
    PackageUpdater11231::relinkArchiveUrls(*archive.package, 1234, urls, changes, message);
    EXPECT_EQ(changes, 4u);
    EXPECT_EQ(written(*package.package).toStdString(),
              expectedWritten(VornikTest::updaterFixture("11231/expected.qlm")).toStdString());
    EXPECT_EQ(VornikTest::messageLines(*message).join('\n').toStdString(),
              QStringList({"[1] pkg:///Wood?dependency=1234 -> pkg:///wood_01?dependency=1234|0",
                           "[2] pkg:///folder/Stone?dependency=1234 -> pkg:///folder/stone_01?dependency=1234|0",
                           "WARNING: Multiple graphs found with the same label based url. Invalid external references "
                           "may occurs (pkg:///Twin?dependency=1234)|0",
                           "[3] pkg:///Twin?dependency=1234 -> pkg:///twin_a?dependency=1234|0",
                           "WARNING: No valid Graph found.|0",
                           "WARNING: Fail to read dependency uid from url (pkg:///local)|0",
                           "[4] pkg:///slash_id?dependency=1234 -> pkg:///slash_id?dependency=1234|0"})
                  .join('\n')
                  .toStdString());
}

// The reader never passes a null package; the updaters that need one say so, the others
// have nothing to do.
TEST(PackageUpdaterContracts, NullPackageInTheirOwnPass)
{
    const std::pair<const char*, bool> cases[] = {
        {"PackageUpdaterEngineV4", false},
        {"PackageUpdater20171", true},
        {"PackageUpdater20172", false},
        {"PackageUpdater20173", true},
    };
    for (const auto& [className, result] : cases) {
        std::unique_ptr<QObject> object(createUpdaterObject(VornikTest::updaterRecord(className)));
        auto* updater = dynamic_cast<PackageUpdater*>(object.get());
        ASSERT_TRUE(updater) << className;
        EXPECT_EQ(updater->update(updater->stage(), nullptr, QString(), {}, nullptr), result) << className;
    }
}

} // namespace
