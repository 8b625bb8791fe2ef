/*
 * Reads old packages through PackageReader with fake updaters registered and checks what the read
 * returns, reports and leaves on disk. A read first lets format updaters rewrite the text, then
 * calls package updaters on the loaded tree before and after the URL conversion; feature updaters
 * are asked about each stored feature version. Updaters reach the reader through
 * ComponentsTable::instance(), which all tests share, so a test that reads again with other
 * updaters clears the table in between. Message lines are compared in order, so the sequence of
 * steps is tested as well.
 */
#include "ReaderTestSupport.h"

#include "package/content/Options.h"
#include "package/io/BaseUpdater.h"
#include "package/io/importers/QLMImporter.h"

#include <QBuffer>
#include <QDir>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;
using Zelk::Core::Version;
using VornikTest::ReaderTest;

namespace {

// Renames the package in its text, or fails.
class FakeFormatUpdater : public BaseUpdater<Zelk::Core::Extensions::IDataFormatUpdater>
{
public:
    explicit FakeFormatUpdater(bool fails) : BaseUpdater(Version(2, 0, 0, 0), SetsFormatVersion), m_fails(fails) {}
    QString name() const override { return "Fake format"; }
    QString description() const override { return name(); }
    bool accepts(const Zelk::Core::Extensions::IDataImporter* importer) const override
    {
        // The cast gives null for an importer of another kind, so this updater takes part only in
        // reads done by a QLMImporter.
        return dynamic_cast<const QLMImporter*>(importer);
    }
    bool update(QIODevice* device, const QSharedPointer<Msg>& message, Zelk::Core::ProgressCB*) const override
    {
        if (m_fails)
            return false;
        const QByteArray text = device->readAll().replace("v=\"minimal\"", "v=\"migrated\"");
        // The mode has to be saved first, because close() resets it. Reopening with Truncate drops
        // the old text, and the last open() gives the device back in its former mode and at the
        // start, so that the caller reads the new text from the beginning.
        const auto mode = device->openMode();
        device->close();
        device->open(QIODevice::WriteOnly | QIODevice::Truncate);
        device->write(text);
        device->close();
        device->open(mode);
        if (message)
            message->addChild("rewrote");
        return true;
    }

private:
    bool m_fails;
};

// Notes each pass it is called in.
class FakePackageUpdater : public BaseUpdater<IPackageUpdater>
{
public:
    // The list belongs to the test and is only pointed to, so it must outlive the last read this
    // updater takes part in.
    explicit FakePackageUpdater(QList<int>* stages) : BaseUpdater(Version(2, 0, 0, 1), 0), m_stages(stages) {}
    QString name() const override { return "Fake package"; }
    QString description() const override { return name(); }
    uint8_t options() const override { return Automatic; }
    bool update(Stage stage, Zelk::QLMData::Content::Package*, const QString&, const QSharedPointer<Msg>& message,
                Zelk::Core::ProgressCB*) const override
    {
        // Appended on each call, so the list shows the order of the passes as well as their
        // number.
        m_stages->append(stage);
        if (message)
            message->addChild(QString("pass %1").arg(int(stage)));
        return true;
    }

private:
    QList<int>* m_stages;
};

// Before the URL conversion, replaces the package's dependencies by one of its own and empties
// its content.
class TreeRewriter : public BaseUpdater<IPackageUpdater>
{
public:
    TreeRewriter() : BaseUpdater(Version(2, 0, 0, 1), 0) {}
    QString name() const override { return "Tree rewriter"; }
    QString description() const override { return name(); }
    uint8_t options() const override { return Automatic; }
    bool update(Stage stage, Zelk::QLMData::Content::Package* package, const QString&, const QSharedPointer<Msg>&,
                Zelk::Core::ProgressCB*) const override
    {
        // The second pass must leave the tree alone but still return true, since false would
        // report a failed update.
        if (stage != BeforeUrlConversion)
            return true;
        // Made before the others go, so that it cannot take their place in memory.
        auto* dependency = new Zelk::QLMData::Content::Dependency;
        // The path is relative on purpose: the URL conversion that follows has to make it
        // absolute, and the test looks for that.
        dependency->filename.setValueWithoutHistory("lib/added.qlm");
        package->dependencies.clearWithoutHistory();
        package->dependencies.pushBackWithoutHistory(dependency);
        package->content.clearWithoutHistory();
        return true;
    }
};

// Answers each feature from a table; counts its updates.
class FakeFeatureUpdater : public QObject, public IFeatureUpdater
{
public:
    explicit FakeFeatureUpdater(QMap<QString, int> answers) : m_answers(std::move(answers)) {}
    QString name() const override { return "feature fixer"; }
    int checkFeature(const Zelk::QLMData::Content::Option& feature) const override
    {
        // A feature missing from the table gets NotMine, which leaves the decision to the next
        // updater.
        return m_answers.value(QString::fromStdString(feature.name.value()), NotMine);
    }
    bool update(Zelk::QLMData::Content::Package*, const QSharedPointer<Msg>&, Zelk::Core::ProgressCB*) override
    {
        // Only counts and changes nothing in the package, so the test can tell how often it was
        // queued.
        ++updates;
        return true;
    }
    void reset() override {}
    int updates = 0;

private:
    QMap<QString, int> m_answers;
};

// Returns a typed shared pointer, so that a test can still look at the fake after the read, as is
// done with fixer->updates.
template <class T>
QSharedPointer<T> registerComponent(T* object)
{
    return Zelk::Core::ComponentsTable::add(Zelk::Core::ComponentsTable::instance(), object);
}

// Meant to replace " <dependencies>" in the minimal package, which is why it ends with that same
// text. It stores version 7 of feature "a" and version 8 of feature "b".
const QByteArray Features = " <featureVersions><option><name v=\"a\"/><value v=\"7\"/></option>"
                            "<option><name v=\"b\"/><value v=\"8\"/></option></featureVersions>\n <dependencies>";

} // namespace

TEST_F(ReaderTest, MigratesThroughFormatAndPackageUpdaters)
{
    for (bool backup : {true, false}) {
        PackageReader reader;
        QList<int> stages;
        registerComponent(new FakeFormatUpdater(false));
        registerComponent(new FakePackageUpdater(&stages));
        const QString file = write("case.qlm", minimal());
        Result result = readFile(file, backup ? 0 : PackageReader::NoBackup);
        ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
        EXPECT_TRUE(result.updated);
        EXPECT_EQ(result.package->identifier.value(), "migrated");
        // The format updater's version goes into formatVersion, the package updater's into
        // updaterVersion.
        EXPECT_EQ(result.package->formatVersion.value(), "2.0.0.0");
        EXPECT_EQ(result.package->updaterVersion.value(), "2.0.0.1");
        EXPECT_EQ(stages, (QList<int>{IPackageUpdater::BeforeUrlConversion, IPackageUpdater::AfterUrlConversion}));
        // The name of the copy joins the file's base name and the version before migration,
        // 1.1.0.202501, with underscores.
        const QString backupFile = path(".autosave/case_1_1_0_202501.qlm");
        // The messages follow the order of the work, format first and then both passes; the line
        // about the backup comes last although the copy is made earlier.
        QStringList expected{"2.0.0.0 : Fake format", "rewrote", "2.0.0.1 : Fake package", "pass 0", "pass 1"};
        if (backup)
            expected << QString("Backup file generation done (\"%1\")").arg(backupFile);
        EXPECT_EQ(result.lines(), expected);
        EXPECT_EQ(QFileInfo::exists(backupFile), backup);
        // The folder is removed after the check, or the round without backup would find the copy
        // of this one.
        if (backup) {
            QFile copy(backupFile);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), minimal()) << "the copy is taken before migration";
            QDir(path(".autosave")).removeRecursively();
        }
        // Without this, the second round would also run the updaters of the first, and its
        // FakePackageUpdater would append to a list that no longer exists.
        Zelk::Core::ComponentsTable::instance()->clear();
    }
}

// The file paths converted and the graphs judged are those of the tree a package updater
// leaves, not of the tree read: the dependency read is gone, the one the updater made is
// relative, and the invalid graph read (an unknown filter) is gone too.
TEST_F(ReaderTest, ConvertsAndJudgesTheTreeThePackageUpdatersLeave)
{
    PackageReader reader;
    registerComponent(new TreeRewriter);
    const QByteArray invalidGraph =
        "<content><graph><identifier v=\"g\"/><uid v=\"100\"/><baseParameterOverrides/><paraminputs/><graphOutputs/>"
        "<compNodes><compNode><uid v=\"1\"/><compOutputs><compOutput><uid v=\"2\"/></compOutput></compOutputs>"
        "<compImplementation><compFilter><filter v=\"unknown\"/><parameters/></compFilter></compImplementation>"
        "</compNode></compNodes><baseParameters/><root><rootOutputs/></root><qlmpresets/></graph></content>";
    Result result = readFile(write("case.qlm", minimal().replace("<content/>", invalidGraph)));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    ASSERT_EQ(result.package->dependencies.size(), 1u);
    const auto* dependency =
        static_cast<const Zelk::QLMData::Content::Dependency*>(*result.package->dependencies.begin());
    // "lib/added.qlm" has been resolved against the folder of case.qlm.
    EXPECT_EQ(dependency->filename.value(), path("lib/added.qlm").toStdString());
    Zelk::Core::ComponentsTable::instance()->clear();
}

TEST_F(ReaderTest, FailedOrRefusedUpdatesEndTheRead)
{
    PackageReader reader;
    registerComponent(new FakeFormatUpdater(true));
    const QString file = write("case.qlm", minimal());
    Result failed = readFile(file, 0);
    EXPECT_FALSE(failed.package);
    EXPECT_EQ(failed.lines(),
              (QStringList{"2.0.0.0 : Fake format",
                           "Cannot update \"" + file + "\": the format updater \"Fake format\" failed"}));

    // The first read may have left a copy. With the folder gone, its absence at the end speaks for
    // the second read alone.
    QDir(path(".autosave")).removeRecursively();
    PackageReader::UpdaterList offered;
    Version offeredVersion;
    // The callback is handed the updaters about to run and the version found in the file;
    // returning false refuses them. The registered updater would fail if it ran, so the last
    // message also shows that it was not called.
    Result refused = read(QUrl::fromLocalFile(file), 0,
                          [&](const PackageReader::UpdaterList& updaters, const QUrl&, const Version& version) {
                              offered = updaters;
                              offeredVersion = version;
                              return false;
                          });
    EXPECT_FALSE(refused.package);
    EXPECT_EQ(refused.last(), "Update process stopped by user");
    EXPECT_EQ(offered.size(), 1);
    // This is the version stored in the file, not the one the updater would lead to.
    EXPECT_EQ(offeredVersion, Version(1, 1, 0, 202501));
    EXPECT_FALSE(QFileInfo::exists(path(".autosave"))) << "no backup before the confirmation";
}

TEST_F(ReaderTest, FeatureCheckQueuesOrRefuses)
{
    PackageReader reader;
    const QString file = write("case.qlm", minimal().replace(" <dependencies>", Features));

    auto fixer = registerComponent(new FakeFeatureUpdater({{"a", IFeatureUpdater::NeedsUpdate}, {"b", IFeatureUpdater::NeedsUpdate}}));
    Result queued = readFile(file);
    ASSERT_TRUE(queued.package) << queued.lines().join('\n').toStdString();
    EXPECT_TRUE(queued.updated);
    EXPECT_EQ(fixer->updates, 1) << "queued once for both features";
    EXPECT_EQ(queued.lines(), QStringList{"feature fixer"});
    // The updater removed neither feature, so both are still there after the update.
    EXPECT_EQ(queued.package->featureVersions.size(), 2u);

    // The fixer has to go first, or its answers would come before those of the updaters registered
    // below.
    Zelk::Core::ComponentsTable::instance()->clear();
    PackageReader again;
    // The first updater to answer decides, even when a later one would accept.
    registerComponent(new FakeFeatureUpdater({{"a", IFeatureUpdater::Supported}, {"b", IFeatureUpdater::Unsupported}}));
    registerComponent(new FakeFeatureUpdater({{"b", IFeatureUpdater::Supported}}));
    Result refused = readFile(file);
    EXPECT_FALSE(refused.package);
    // "a" passes as Supported and "b" ends the read. The message shows the stored value 8 and the
    // updater's name, not the name "b".
    EXPECT_EQ(refused.lines(),
              QStringList{"Cannot open package: the version '8' of feature 'feature fixer' is not supported by this application"});
}
