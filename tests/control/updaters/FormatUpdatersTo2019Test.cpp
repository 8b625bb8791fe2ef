/*
 * Covers a later run of format updaters, chiefly through checkFixtures, which runs each one on its
 * input and then on the expected text. Updaters that draw uids or write to the log get tests of
 * their own, with two scope helpers: FixedUidClock makes the uids predictable, and RecordedLog
 * collects log entries while it lives. Further tests feed texts that must stay untouched, such as
 * malformed XML or texts without matching elements. The last test sends a bad weight through the
 * real reader to see the load fail.
 */
#include "UpdaterTestSupport.h"

#include "tests/package/io/ReaderTestSupport.h"

#include "package/content/identifiers/Uids.h"
#include "control/updaters/Updaters.h"
#include "tests/support/LogRecorder.h"

using namespace Zelk::QLMDataControl;
using namespace VornikTest;

namespace {

// One updater with its fixture folder and the messages its run must give, in order.
struct FixtureCase
{
    const char* className;
    const char* folder;
    QStringList messages;
    // Its own output changes again (an element appended blindly).
    bool changesItsOutput = false;
};

// Each fixture folder holds the text at the version just below the updater and the text it
// must leave; the expected text itself has nothing left to change.
void checkFixtures(const std::vector<FixtureCase>& cases)
{
    // The first run must turn the input into the expected text, and the second starts from that
    // text, not from the first run's output, so the two checks do not depend on each other.
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.className);
        const auto updater = makeFormatUpdater(c.className);
        ASSERT_TRUE(updater);
        EXPECT_EQ(updater->formatVersion(), updater->version());
        const QByteArray input = updaterFixture(QString(c.folder) + "/input.qlm");
        const QByteArray expected = updaterFixture(QString(c.folder) + "/expected.qlm");
        // Equal fixtures would let an idle updater pass.
        ASSERT_NE(elementLines(input), elementLines(expected));

        const FormatRun run(*updater, input);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(elementLines(run.text), elementLines(expected));
        EXPECT_EQ(run.lines(), c.messages);
        // The extra parentheses are needed: braces do not shield commas from the preprocessor,
        // which would split the list into several macro arguments.
        EXPECT_EQ(run.progress.values, (std::vector<float>{0.0f, 0.2f, 1.0f}));

        const FormatRun again(*updater, expected);
        EXPECT_TRUE(again.result);
        // Such an updater does its work again on its own output, so the same messages return and
        // the check for untouched bytes is skipped.
        if (c.changesItsOutput) {
            EXPECT_EQ(again.lines(), c.messages);
            continue;
        }
        EXPECT_EQ(again.text, expected) << "nothing to change: bytes untouched";
        EXPECT_TRUE(again.lines().isEmpty()) << again.lines().join(QLatin1Char(10)).toStdString();
    }
}

// A clock that makes the next uid draw give first, whatever the draw counter holds.
std::int64_t s_clockSeconds = 0;
// The clock is set as a plain function, which cannot carry a value with it, so the time travels
// through the global above.
std::int64_t steppedClock()
{
    return s_clockSeconds;
}

// Fixes the uid clock for one scope. The draw counter is read on construction, so the object has
// to be made right before the run: a draw in between would shift the uids. Scopes must not be
// nested, because leaving the inner one clears the clock and does not return to the outer one.
struct FixedUidClock
{
    explicit FixedUidClock(std::uint32_t first)
    {
        // A uid is the time plus the counter, so the counter is taken off beforehand: for a first
        // uid of 42 with the counter at 10 the clock says 32. Signed 64-bit arithmetic lets the
        // time go below zero when the counter is already past the wanted uid.
        s_clockSeconds = std::int64_t(first) - std::int64_t(Zelk::QLMData::uidDrawCounter());
        Zelk::QLMData::setUidClock(&steppedClock);
    }
    ~FixedUidClock() { Zelk::QLMData::setUidClock(nullptr); }
};

struct RecordedLog
{
    RecordedLog()
        : recorder(QSharedPointer<LogRecorder>::create())
        , guard(recorder)
    {
    }
    // Has to stay declared before the guard. Members are initialised in this order and the guard
    // is built from the recorder; on destruction the guard goes first, while the recorder still
    // exists.
    QSharedPointer<LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
};

} // namespace

TEST(FormatUpdaters2017, RewriteTheirFixturesAndLeaveNoSecondChange)
{
    // 20178 reports nothing although it rewrites its text, so its list is empty.
    checkFixtures({
        {"QLMFormatUpdater20177", "20177", {"8 member value have been modified|1"}},
        {"QLMFormatUpdater20178", "20178", {}},
        {"QLMFormatUpdater20179", "20179", {"2 graphs have been modified|1"}},
        {"QLMFormatUpdater201710", "201710", {"4 member value have been modified|1"}},
        {"QLMFormatUpdater201802", "201802", {"3 scene resources have been modified|1"}},
    });
}

TEST(FormatUpdaters2017, LeaveTextsWithoutTheirElementsUntouched)
{
    // Members and typos outside a package element, no graph content to drop.
    const QByteArray noPackage = "<?xml version=\"1.0\"?>\n<other>\n <type><value v=\"t\"/></type>\n <connexion/>\n"
                                 " <author v=\"a\"/>\n</other>\n";
    // The elements these updaters look for do occur in the text, but without a package around them
    // they must not be touched.
    for (const char* className : {"QLMFormatUpdater20177", "QLMFormatUpdater20178", "QLMFormatUpdater20179",
                                  "QLMFormatUpdater201710", "QLMFormatUpdater201802"}) {
        SCOPED_TRACE(className);
        const FormatRun run(*makeFormatUpdater(className), noPackage);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.text, noPackage);
        EXPECT_TRUE(run.lines().isEmpty());
    }
    // The one malformed-text row: the frame's error, the device untouched.
    const QByteArray malformed = "<package>\n <content>\n</package>\n";
    const FormatRun failed(*makeFormatUpdater("QLMFormatUpdater20179"), malformed);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.text, malformed);
    ASSERT_EQ(failed.lines().size(), 1);
    EXPECT_TRUE(failed.lines().first().startsWith("Xml error (line=3, column=10):\n"))
        << failed.lines().first().toStdString();
    // The run stops at its starting value, since parsing failed before the next step was reported.
    EXPECT_EQ(failed.progress.values, std::vector<float>{0.0f});
}

TEST(FormatUpdaters2017, VersionMarkNeitherReadsNorWrites)
{
    const auto updater = makeFormatUpdater("QLMFormatUpdater201801");
    ASSERT_TRUE(updater);
    // The options are bit flags, so this tests for one of them and allows others beside it.
    EXPECT_TRUE(updater->options() & Zelk::Core::Extensions::IUpdater::Silent);
    EXPECT_EQ(updater->formatVersion(), Zelk::Core::Version(1, 1, 0, 201801));
    // Does not parse, so a successful run shows that the text was never looked at.
    const QByteArray notEvenXml = "<package><unclosed>";
    const FormatRun run(*updater, notEvenXml);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.text, notEvenXml);
    EXPECT_TRUE(run.lines().isEmpty());
    // A single step to the end, without the 0.0 and 0.2 that the parsing updaters report first.
    EXPECT_EQ(run.progress.values, std::vector<float>{1.0f});
}

TEST(FormatUpdaters2018, RewriteTheirFixturesAndLeaveNoSecondChange)
{
    // The true in the 201902 row marks an updater that adds its element without looking for an
    // existing one, so its second run reports a change again.
    checkFixtures({
        {"QLMFormatUpdater201803", "201803", {"The export options have been changed successfully|1"}},
        {"QLMFormatUpdater201804", "201804", {"The export options have been changed successfully|1"}},
        {"QLMFormatUpdater201806MDL14AnnoUsage", "201806", {"The export options have been changed successfully|1"}},
        {"QLMFormatUpdater201901", "201901", {"The export options have been changed successfully|1"}},
        {"QLMFormatUpdater201902", "201902", {"The export options have been changed successfully|1"}, true},
    });
}

// Texts whose only candidates change nothing that counts: the bytes stay.
TEST(FormatUpdaters2018, LeaveTextsWithNothingCountedUntouched)
{
    const struct
    {
        const char* className;
        const char* fixture;
    } cases[] = {
        {"QLMFormatUpdater201901", "201901/uvmax-only.qlm"},
        {"QLMFormatUpdater201903", "201903/no-dots.qlm"},
    };
    // The run counts as a success even though nothing is written, and no message claims a change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray text = updaterFixture(c.fixture);
        const FormatRun run(*makeFormatUpdater(c.className), text);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.text, text);
        EXPECT_TRUE(run.lines().isEmpty());
    }
}

TEST(FormatUpdaters2018, UsageAnnotationLogsWhatItLacks)
{
    // Has to exist before the run, as it records only while in scope.
    RecordedLog log;
    const FormatRun run(*makeFormatUpdater("QLMFormatUpdater201806MDL14AnnoUsage"), updaterFixture("201806/input.qlm"));
    EXPECT_TRUE(run.result);
    const QString prefix = "mdl::zelk::base::annotations::sampler_usage(string,string) annotation does not have a ";
    // Missing operands are errors in the log and not in the run's own messages, and the update
    // still succeeds. The list is exact: label is reported before name, and nothing else may be
    // logged.
    EXPECT_EQ(log.recorder->messages,
              (QList<LoggedMessage>{{Zelk::Core::Log::Error, "qlmupdater/MDL", prefix + "operand named 'label'"},
                                    {Zelk::Core::Log::Error, "qlmupdater/MDL", prefix + "operand named 'name'"}}));
}

TEST(FormatUpdaters2018, FresnelLayerWeightsBecomeColours)
{
    const auto updater = makeFormatUpdater("QLMFormatUpdater201805MDL14FresnelLayer");
    ASSERT_TRUE(updater);
    const QByteArray input = updaterFixture("201805/input.qlm");
    // The first draw meets the used uid 42 and steps on by (time + counter) & 0xFF = 43.
    const QByteArray expected = updaterFixture("201805/expected.qlm").replace("%UID1%", "85").replace("%UID2%", "44");
    RecordedLog log;
    {
        // The braces limit the fixed clock to this run. The draw of 42 hits a uid in use and moves
        // on by 43 to 85; that took two counter steps, so the second draw starts at 44.
        const FixedUidClock clock(42);
        const FormatRun run(*updater, input);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(elementLines(run.text), elementLines(expected));
        EXPECT_EQ(run.lines(), QStringList{"fresnel_layer$1.3 successfully migrated|1"});
    }
    const QString prefix = "mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3) function ";
    // Nodes whose weight cannot be migrated are logged one by one, and the run goes on and
    // succeeds for the others.
    EXPECT_EQ(log.recorder->messages,
              (QList<LoggedMessage>{
                  {Zelk::Core::Log::Error, "qlmupdater/MDL", prefix + "does not have a operand named 'weight'"},
                  {Zelk::Core::Log::Error, "qlmupdater/MDL",
                   prefix + "has an unexcpected function call attached to operand 'weight'"},
                  {Zelk::Core::Log::Error, "qlmupdater/MDL",
                   prefix + "has an unexcpected attachment to operand 'weight': mdl::color"},
              }));

    const FormatRun again(*updater, expected);
    EXPECT_EQ(again.text, expected);
    EXPECT_TRUE(again.lines().isEmpty());

    // A constant weight that is no float fails the update; nothing is written.
    const struct
    {
        const char* value;
        const char* error;
    } failures[] = {
        {"abc", "invalid stof argument"}, {"", "invalid stof argument"}, {"1e39", "stof argument out of range"}};
    for (const auto& failure : failures) {
        // Works on a copy, because replace changes the array in place and each round needs the
        // intact input.
        const QByteArray bad =
            QByteArray(input).replace("value v=\"0.25\"", QByteArray("value v=\"") + failure.value + '"');
        // If the fixture no longer held this weight, the replacement would do nothing and the
        // failure case would test the good text.
        ASSERT_NE(bad, input);
        const FormatRun failed(*updater, bad);
        EXPECT_FALSE(failed.result) << failure.value;
        EXPECT_EQ(failed.text, bad);
        // chopped(9) cuts the word function and its trailing space from the prefix. The space
        // before it stays and separates the signature from call.
        EXPECT_EQ(failed.lines(),
                  QStringList{QStringLiteral("MDL node 1: the weight \"%1\" of its %2call is no float (%3)|4")
                                  .arg(QLatin1String(failure.value), prefix.chopped(9), QLatin1String(failure.error))});
    }
}

TEST(FormatUpdaters2018, SplitPointsBecomeChainsOfDotNodes)
{
    const auto updater = makeFormatUpdater("QLMFormatUpdater201903");
    ASSERT_TRUE(updater);
    // Uids in the order of their draws; the 16th is drawn for a dot of an FX-map graph
    // without data entries, which is not made.
    QByteArray expected = updaterFixture("201903/expected.qlm");
    // Fills the numbered marks with the expected uids, so mark 3 becomes 5003. The closing percent
    // sign is part of the mark, which keeps mark 1 from matching inside mark 16.
    for (int i = 16; i >= 0; --i)
        expected.replace(QByteArray("%U") + QByteArray::number(i) + '%', QByteArray::number(5000 + i));
    // Made after the updater and the fixture are ready, so that the first draw of the run itself
    // gets 5000.
    const FixedUidClock clock(5000);
    const FormatRun run(*updater, updaterFixture("201903/input.qlm"));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(elementLines(run.text), elementLines(expected));
    EXPECT_EQ(run.lines(), QStringList{"The document has been successfully updated.|1"});

    const FormatRun again(*updater, expected);
    EXPECT_EQ(again.text, expected);
    EXPECT_TRUE(again.lines().isEmpty());
}

// Gives the test below the reader fixture, so that an updater runs as part of a load and not by a
// direct call.
class FormatUpdaters2018Reading : public VornikTest::ReaderTest
{
};

// Through the real reader, a failed transformation ends the load under the updater's entry.
TEST_F(FormatUpdaters2018Reading, AWeightThatIsNoNumberFailsTheLoad)
{
    installUpdaters();
    // The same bad weight as in the direct test of this updater, so both must give the same
    // reason, here wrapped in the reader's own sentence.
    const QString file =
        write("fresnel.qlm", updaterFixture("201805/input.qlm").replace("value v=\"0.25\"", "value v=\"abc\""));
    const Result result = readFile(file);
    // The failed update must leave no package, not one with the weight left out.
    EXPECT_FALSE(result.package);
    const QString name = "Migrate `df::fresnel_layer` from MDL 1.3 to MDL 1.4 equivalent.";
    // The reader first lists the updater by version and name, then the error, which names the file
    // and the updater and ends with the updater's own message.
    EXPECT_EQ(result.lines(), QStringList({"1.1.0.201805 : " + name,
                                           "Cannot update \"" + file + "\" with the format updater \"" + name +
                                               "\": MDL node 1: the weight \"abc\" of its "
                                               "mdl::df::fresnel_layer(color,float,bsdf,bsdf,float3) call is no float "
                                               "(invalid stof argument)"}));
}
