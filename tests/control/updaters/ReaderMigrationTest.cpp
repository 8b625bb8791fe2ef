/*
 * Reads small package texts of older versions through the package reader with the updaters
 * installed, and checks the package, the update log and the failure lines that come out. The
 * reader tests share one XML text: they write it to a file, sometimes with another version or a
 * broken tag swapped in, and read that file back. Expected log entries are computed from the
 * updater records rather than typed in, so a new record changes both sides of the comparison. The
 * final test leaves packages aside and fixes the clock behind uid drawing, which is shared state
 * that it has to put back.
 */
#include "UpdaterTestSupport.h"

#include "tests/package/io/ReaderTestSupport.h"

#include "package/content/resources/Resource.h"
#include "package/content/identifiers/Uids.h"
#include "control/updaters/Updaters.h"

#include <QDir>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;

namespace {

// Both version elements hold 1.1.0.14000, so replacing that string moves the format version and
// the updater version together. The numeric type 3 is there to be converted: after the chain the
// same resource must report "bitmap".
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

// The name of the updater of the record with this number.
QString updaterName(uint32_t number)
{
    for (const UpdaterRecord& record : updaterRecords())
        if (record.number == number) {
            // The updater is built just to be asked for its name and is destroyed on return; the
            // returned string is a value of its own and outlives it.
            std::unique_ptr<QObject> object(createUpdaterObject(record));
            return dynamic_cast<const Zelk::Core::Extensions::IUpdater*>(object.get())->name();
        }
    // An unknown number gives an empty name, so its heading would end right after the colon.
    return {};
}

// Its entry in the update log.
QString heading(uint32_t number)
{
    return QStringLiteral("1.1.0.%1 : ").arg(number) + updaterName(number);
}

class ReaderMigration : public VornikTest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        installUpdaters();
    }
};

TEST_F(ReaderMigration, RunsTheChainWithOneLogEntryPerVisibleUpdater)
{
    const QString file = write("old.qlm", OldPackage);
    Result result = readFile(file);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    EXPECT_EQ(result.package->formatVersion.value(), "1.1.0.202501");
    EXPECT_EQ(result.package->updaterVersion.value(), "1.1.0.202501");
    // The text holds a single resource, so the first content element is the one whose type was
    // converted.
    const auto* resource = dynamic_cast<const Zelk::QLMData::Content::Resource*>(*result.package->content.begin());
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->type.value(), "bitmap");

    // "version : name" for every updater above the package's version that is not silent: the
    // format updaters in version order, then the package updaters, one entry each for both passes.
    QStringList expected;
    // Looping over the kinds outside puts the format updaters ahead of the package updaters
    // wherever they stand in the table. The comparison with 14000 is strict, because an updater of
    // the package's own version has nothing left to do.
    for (const auto kind : {UpdaterRecord::Format, UpdaterRecord::Package})
        for (const UpdaterRecord& record : updaterRecords())
            if (record.kind == kind && record.number > 14000 &&
                !(record.options & Zelk::Core::Extensions::IUpdater::Silent))
                expected << heading(record.number);
    QStringList headings;
    // Headings are the direct children of the root message; notes sit one level deeper and are
    // left out here.
    for (const auto& child : result.root->children)
        headings << child->text;
    EXPECT_EQ(headings.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_FALSE(QDir(path(".autosave")).exists()) << "nothing is written beside a package read without backup";
}

TEST_F(ReaderMigration, TextThatIsNotWellFormedFailsTheUpdaterAndTheRead)
{
    // The opened element is never closed, so the mismatch surfaces at the closing package tag,
    // well below the version elements.
    const QByteArray broken = QByteArray(OldPackage).replace("<dependencies/>", "<dependencies>");
    struct Case
    {
        const char* version;
        QStringList lines;
    };
    const Case cases[] = {
        // A silent updater gets no heading, but its reason is in the one line of the failure.
        {"1.1.0.17000",
         {"Cannot update \"%F\" with the format updater \"Change resources type\": Xml error (line=%L, column=%C): "
          "%T"}},
        // 19817 and 20104 do not parse the text; 20174 is the first that does.
        {"1.1.0.19000",
         {heading(19817), heading(20104), heading(20174),
          "Cannot update \"%F\" with the format updater \"" + updaterName(20174) +
              "\": Xml error (line=%L, column=%C): %T"}},
    };
    QString error;
    int line = 0;
    int column = 0;
    // One parse supplies the expected position and reason for both cases: the versions swapped in
    // later have the same length and stand on earlier lines, so the error does not move.
    QDomDocument().setContent(broken, false, &error, &line, &column);
    for (const Case& c : cases) {
        const QString file = write("broken.qlm", QByteArray(broken).replace("1.1.0.14000", c.version));
        Result result = readFile(file);
        EXPECT_FALSE(result.package) << c.version;
        QStringList expected;
        for (const QString& text : c.lines)
            expected << QString(text)
                            .replace("%L", QString::number(line))
                            .replace("%C", QString::number(column))
                            .replace("%T", error)
                            .replace("%F", file);
        EXPECT_EQ(result.lines(), expected) << c.version;
    }
}

TEST_F(ReaderMigration, EveryRecordHasItsUpdater)
{
    for (const UpdaterRecord& record : updaterRecords()) {
        std::unique_ptr<QObject> object(createUpdaterObject(record));
        EXPECT_TRUE(object) << record.className;
    }
    // A start in the middle of the chain, at 17100 in both version elements, must still end at the
    // newest format version.
    const QString file = write("old.qlm", QByteArray(OldPackage).replace("1.1.0.14000", "1.1.0.17100"));
    Result result = readFile(file);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    EXPECT_EQ(result.package->formatVersion.value(), "1.1.0.202501");
}

TEST(UidDraws, FollowAClockTestsCanFix)
{
    // The value is 2^32 + 16, so its low 32 bits are 0x10. The counter is read instead of assumed,
    // since earlier draws in the same process may have advanced it.
    Zelk::QLMData::setUidClock([]() -> std::int64_t { return 0x100000010LL; });
    const unsigned int counter = Zelk::QLMData::uidDrawCounter();
    EXPECT_EQ(Zelk::QLMData::drawUidStep(), 0x10u + counter) << "the time is kept to its low 32 bits";
    EXPECT_EQ(Zelk::QLMData::uidDrawCounter(), counter + 1);
    // Taken: the candidate grows by the low byte of the next step.
    const unsigned int first = 0x10u + counter + 1;
    // With a counter of 5, the first draw gives 0x15 and leaves 6. The next candidate is 0x16; it
    // is taken, so the low byte of the following step, 0x17, is added and the result is 0x2D.
    const unsigned int second = first + ((0x10u + counter + 2) & 0xFFu);
    EXPECT_EQ(Zelk::QLMData::generateUid([&](unsigned int uid) { return uid == first; }), second);
    // Takes the fixed clock away again, so that later tests in this process do not draw from it.
    Zelk::QLMData::setUidClock(nullptr);
}

} // namespace
