#include "UpdaterTestSupport.h"

#include "tests/qlm/io/ReaderTestSupport.h"

#include "qlm/content/Resource.h"
#include "qlm/content/Uids.h"
#include "qlm/updaters/FormatUpdater.h"
#include "qlm/updaters/PackageUpdater.h"
#include "qlm/updaters/Updaters.h"

#include <QDir>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;

namespace {

// Stand-ins for the updaters not built yet, so that whole chains reach the real ones: a
// format updater that parses through the frame and changes nothing, and a package updater
// that notes the pass it works in.
class PassThroughFormatUpdater : public FormatUpdater
{
public:
    // The class name serves as the updater's name, because the expected log headings are built
    // from the class names of the records.
    explicit PassThroughFormatUpdater(const UpdaterRecord& record)
        : FormatUpdater(record)
        , m_name(QString::fromLatin1(record.className))
    {
    }
    QString name() const override { return m_name; }
    QString description() const override { return m_name; }

protected:
    bool transform(QDomDocument&, const QSharedPointer<Msg>&, Zelk::Core::ProgressCB*) const override { return false; }

private:
    QString m_name;
};

class NotingPackageUpdater : public PackageUpdater
{
public:
    explicit NotingPackageUpdater(const UpdaterRecord& record)
        : PackageUpdater(record)
        , m_name(QString::fromLatin1(record.className))
    {
    }
    QString name() const override { return m_name; }
    QString description() const override { return m_name; }

protected:
    // Hangs the note under the message it is given, so the children of each heading show in which
    // passes the updater worked. Without a message the pass leaves no note.
    bool updatePackage(Zelk::QLMData::Content::Package*, const QString&, const QSharedPointer<Msg>& message,
                       Zelk::Core::ProgressCB*) const override
    {
        if (message)
            message->addChild(QStringLiteral("worked in pass %1").arg(stage()));
        return true;
    }

private:
    QString m_name;
};

QObject* realOrStandIn(const UpdaterRecord& record)
{
    if (QObject* updater = createUpdaterObject(record))
        return updater;
    if (record.kind == UpdaterRecord::Format)
        return new PassThroughFormatUpdater(record);
    return new NotingPackageUpdater(record);
}

// The version text stands here twice, as format and as updater version, so a replace() of
// "1.1.0.14000" moves both together. The numeric resource type 3 is what the chain has to turn
// into "bitmap".
const char* const OldPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<package>
 <identifier v="old"/>
 <formatVersion v="1.1.0.14000"/>
 <updaterVersion v="1.1.0.14000"/>
 <fileUID v="0"/>
 <versionUID v="0"/>
 <dependencies/>
 <content>
  <resource>
   <identifier v="grunge"/>
   <uid v="60"/>
   <type v="3"/>
   <format v="png"/>
   <filepath v="textures/grunge.png"/>
   <source><externalcopy><filename v="tex:/grunge_copy.png"/></externalcopy></source>
  </resource>
 </content>
</package>
)";

class ReaderMigration : public VornikTest::ReaderTest
{
protected:
    void SetUp() override
    {
        // The base goes first, so nothing in its setup can replace the factory set here.
        ReaderTest::SetUp();
        setUpdaterFactory(&realOrStandIn);
    }
    void TearDown() override
    {
        // The factory is set through a free function and would outlast the test, so it is cleared
        // here, in the reverse order of SetUp().
        setUpdaterFactory({});
        ReaderTest::TearDown();
    }
};

} // namespace

TEST_F(ReaderMigration, RunsTheChainWithOneLogEntryPerVisibleUpdater)
{
    const QString file = write("old.qlm", OldPackage);
    Result result = readFile(file);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    EXPECT_EQ(result.package->formatVersion.value(), "1.1.0.202501");
    EXPECT_EQ(result.package->updaterVersion.value(), "1.1.0.202501");
    const auto* resource = dynamic_cast<const Zelk::QLMData::Content::Resource*>(*result.package->content.begin());
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->type.value(), "bitmap");

    // "version : name" for every updater above the package's version that is not silent:
    // the format updaters in version order, then the package updaters, each holding the
    // notes of both its passes.
    QStringList expected;
    // Sweeping the table once per kind puts all format updaters before all package updaters,
    // whatever their numbers; within a kind the table's order is the expected one. The comparison
    // with 14000 is strict: an updater of the package's own version does not run.
    for (const auto kind : {UpdaterRecord::Format, UpdaterRecord::Package})
        for (const UpdaterRecord& record : updaterRecords())
            if (record.kind == kind && record.number > 14000 &&
                !(record.options & Zelk::Core::Extensions::IUpdater::Silent))
                expected << Zelk::Core::versionToString(record.version()) + " : " + record.className;
    QStringList headings;
    for (const auto& child : result.root->children)
        headings << child->text;
    EXPECT_EQ(headings.join('\n').toStdString(), expected.join('\n').toStdString());
    for (const auto& child : result.root->children) {
        QStringList notes;
        for (const auto& note : child->children)
            notes << note->text;
        // The blank ends the version in a "version : name" heading, so a longer number cannot
        // match. Exactly one note is expected although a heading covers both passes: 20172 works
        // in pass 0, the other three in pass 1.
        if (child->text.startsWith("1.1.0.15151 ") || child->text.startsWith("1.1.0.20171 ") ||
            child->text.startsWith("1.1.0.20173 "))
            EXPECT_EQ(notes, QStringList{"worked in pass 1"}) << child->text.toStdString();
        else if (child->text.startsWith("1.1.0.20172 "))
            EXPECT_EQ(notes, QStringList{"worked in pass 0"});
        else
            EXPECT_TRUE(notes.isEmpty()) << child->text.toStdString();
    }
    EXPECT_FALSE(QDir(path(".autosave")).exists()) << "nothing is written beside a package read without backup";
}

TEST_F(ReaderMigration, TextThatIsNotWellFormedFailsTheUpdaterAndTheRead)
{
    // Leaves <dependencies> unclosed, so the parser fails further down, at an end tag that does
    // not match.
    const QByteArray broken = QByteArray(OldPackage).replace("<dependencies/>", "<dependencies>");
    struct Case
    {
        const char* version;
        QStringList lines;
    };
    // The start version decides which format updater meets the broken text first: from 17000 it is
    // a silent one, from 19000 it is the one numbered 19817.
    const Case cases[] = {
        // A silent updater gets no heading, so only the reader's line shows.
        {"1.1.0.17000", {"Failed to apply format updater \"Change resources type\""}},
        {"1.1.0.19000",
         {"1.1.0.19817 : QLMFormatUpdater19817", "Xml error (line=%L, column=%C):\n%T",
          "Failed to apply format updater \"QLMFormatUpdater19817\""}},
    };
    QString error;
    int line = 0;
    int column = 0;
    // Parses the same text directly to learn the position and wording that the log has to repeat,
    // rather than fixing Qt's wording here. The versions put in below are as long as the one they
    // replace, so the position stays valid.
    QDomDocument().setContent(broken, false, &error, &line, &column);
    for (const Case& c : cases) {
        const QString file = write("broken.qlm", QByteArray(broken).replace("1.1.0.14000", c.version));
        Result result = readFile(file);
        EXPECT_FALSE(result.package) << c.version;
        QStringList expected;
        for (const QString& text : c.lines)
            expected << QString(text).replace("%L", QString::number(line)).replace("%C", QString::number(column))
                            .replace("%T", error);
        EXPECT_EQ(result.lines(), expected) << c.version;
    }
}

TEST_F(ReaderMigration, UpdatersNotBuiltYetStillRefuseTheFile)
{
    installUpdaters();
    const QString file = write("old.qlm", QByteArray(OldPackage).replace("1.1.0.14000", "1.1.0.17100"));
    Result result = readFile(file);
    EXPECT_FALSE(result.package);
    EXPECT_EQ(result.lines(), QStringList{"Cannot open package: its format version \"1.1.0.17100\" needs the updater "
                                          "\"QLMFormatUpdater19817\" (1.1.0.19817), which this application does not "
                                          "provide"});
}

TEST(UidDraws, FollowAClockTestsCanFix)
{
    // The value has a bit above the low 32: cut to 32 bits it is 0x10, which the first draw has to
    // show with the counter added.
    Zelk::QLMData::setUidClock([]() -> std::int64_t { return 0x100000010LL; });
    const unsigned int counter = Zelk::QLMData::uidDrawCounter();
    EXPECT_EQ(Zelk::QLMData::drawUidStep(), 0x10u + counter) << "the time is kept to its low 32 bits";
    EXPECT_EQ(Zelk::QLMData::uidDrawCounter(), counter + 1);
    // Taken: the candidate grows by the low byte of the next step.
    const unsigned int first = 0x10u + counter + 1;
    // With a counter of 0 at the start, the draw above gives 0x10, the first candidate is 0x11 and
    // the next step is 0x12, so the accepted uid is 0x11 + 0x12 = 0x23.
    const unsigned int second = first + ((0x10u + counter + 2) & 0xFFu);
    EXPECT_EQ(Zelk::QLMData::generateUid([&](unsigned int uid) { return uid == first; }), second);
    // The clock is shared by the whole process, so the fixed one must not stay for later draws.
    // The checks above do not leave the test on failure, so this is reached.
    Zelk::QLMData::setUidClock(nullptr);
}
