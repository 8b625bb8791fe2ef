/*
 * Runs single format updaters over texts held in memory and checks what they leave behind.
 * makeFormatUpdater finds an updater by its class name, and a FormatRun applies it and keeps the
 * result, the text, the messages and the progress values. The fixture tests run twice, first on
 * the input and then on the expected text, where nothing may change. The remaining tests cover the
 * alias fix on its own, the table that maps library URLs to packages, and two updaters that work
 * without parsing. Uids drawn during a run depend on a global clock, which one test fixes and
 * clears again.
 */
#include "UpdaterTestSupport.h"

#include "package/content/identifiers/Uids.h"
#include "control/updaters/framework/LibraryUrlTable.h"
#include "control/updaters/v1/QLMFormatUpdater14547FixAliasedUrl.h"
#include "control/updaters/Updaters.h"

#include <set>

using namespace Zelk::QLMDataControl;
using namespace VornikTest;

// Each fixture folder holds the text at the version just below the updater and the text it
// must leave; the expected text itself has nothing left to change.
TEST(FormatUpdaters, RewriteTheirFixturesAndLeaveNoSecondChange)
{
    struct Case
    {
        const char* className;
        const char* folder;
        // The complete list in order, so an extra, missing or swapped message fails the row.
        QStringList messages;
        std::vector<float> progress;
    };
    // An empty message list does not mean an idle updater: the 15284 row changes its text and says
    // nothing. The base.qlm fix is listed twice because a repeated fix is reported again, not
    // merged with the first.
    const Case cases[] = {
        {"QLMFormatUpdater14547FixAliasedUrl",
         "14547",
         {"Fix: lib:/materials/base.qlm to lib://materials/base.qlm|2",
          "Fix: lib:/materials/base.qlm to lib://materials/base.qlm|2", "Fix: tex:/a:/b.png to tex://a:/b.png|2"},
         {0.0f, 0.2f, 1.0f}},
        {"QLMFormatUpdater15284ChangeUrls", "15284", {}, {0.0f, 0.2f, 1.0f}},
        {"QLMFormatUpdater17091ChangeResourcesType", "17091", {"5 resources updated|0"}, {0.0f, 0.2f, 0.75f, 1.0f}},
        {"QLMFormatUpdater17134fixpkgurls",
         "17134",
         {"pkg:///not/looked/at/by/any/rule?at=root updated|0", "pkg:///base_graph?dependency=4 updated|0",
          "pkg:///material_graph updated|0", "3 urls updated|0"},
         {0.0f, 0.2f, 0.75f, 1.0f}},
        // Scene maps to readable options (indexed families keyed by name, typed vector and
        // colour texts; the count of a resource's last scene option), baking options
        // prefixed; an unreadable scene value is dropped with a note.
        {"QLMFormatUpdater20175",
         "20175",
         {"1 'scene' options have been generated|1", "1 'baking' options have been converted.|1",
          "Unreadable option \"scene\" of \"broken\": the data ends early (byte 3)|3",
          "1 'baking' options have been converted.|1"},
         {0.0f, 0.2f, 1.0f}},
        // PSD exporter maps flattened: layers from 1, file names of data URLs, versions of
        // the nested maps dropped, bytes and previews as Base64.
        {"QLMFormatUpdater20176",
         "20176",
         {"12 'psd' options have been generated|1",
          "Unreadable option \"psdExporter\" of \"broken\": the data ends early (byte 3)|3"},
         {0.0f, 0.2f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const auto updater = makeFormatUpdater(c.className);
        // Fatal because the updater is dereferenced below; an unknown class name ends the test
        // here.
        ASSERT_TRUE(updater);
        const QByteArray input = updaterFixture(QString(c.folder) + "/input.qlm");
        const QByteArray expected = updaterFixture(QString(c.folder) + "/expected.qlm");
        // Guards the fixtures themselves: with equal files an updater that does nothing would
        // pass.
        ASSERT_NE(elementLines(input), elementLines(expected));

        const FormatRun run(*updater, input);
        EXPECT_TRUE(run.result);
        // A rewritten text is compared by its element lines, while the second run is compared byte
        // for byte, since a text with nothing to change must not be written anew.
        EXPECT_EQ(elementLines(run.text), elementLines(expected));
        EXPECT_EQ(run.lines(), c.messages);
        EXPECT_EQ(run.progress.values, c.progress);

        const FormatRun again(*updater, expected);
        EXPECT_TRUE(again.result);
        EXPECT_EQ(again.text, expected) << "nothing to change: bytes untouched";
        EXPECT_TRUE(again.lines().isEmpty()) << again.lines().join(QLatin1Char(10)).toStdString();
    }
}

TEST(FormatUpdaters, AliasedUrlFix)
{
    struct Case
    {
        const char* value;
        const char* fixed; // null: stays
    };
    // One slash after the alias becomes two, and only at the first place: in the row with x, the
    // later colon and slash stay. A drive path such as C:/a/b.png has the same shape and must not
    // be taken for an alias. An alias with nothing behind it stays too.
    const Case cases[] = {
        {"lib:/a/b.png", "lib://a/b.png"},
        {"lib://a/b.png", nullptr},
        {"C:/a/b.png", nullptr},
        {"lib:/", nullptr},
        {"lib:/x:/y", "lib://x:/y"},
        {"no alias", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Shows that the output is written on success alone; a value that stays must leave this
        // text in place.
        QString out = QStringLiteral("untouched");
        const auto message = QSharedPointer<Zelk::Core::Msg>::create();
        const bool fixed = QLMFormatUpdater14547FixAliasedUrl::fixAliasedUrl(out, c.value, message);
        EXPECT_EQ(fixed, c.fixed != nullptr) << c.value;
        EXPECT_EQ(out, c.fixed ? QString(c.fixed) : QStringLiteral("untouched")) << c.value;
        EXPECT_EQ(message->children.size(), fixed ? 1 : 0) << c.value;
    }
}

TEST(FormatUpdaters, FirstUpdaterMovesLibraryInstancesToTheirPackages)
{
    const auto updater = makeFormatUpdater("QLMFormatUpdater11000");
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->minimumVersion(), Zelk::Core::Version(1, 1, 0, 7049));
    // Uids come from the clock and a running draw counter, so the clock is fixed and the counter
    // read before the run. With the counter at 5, the two new dependencies get 1005 and 1006.
    Zelk::QLMData::setUidClock(&fixedClock);
    // New dependencies in the order of their file URLs, each drawing one uid.
    const unsigned int counter = Zelk::QLMData::uidDrawCounter();
    const QString first = QString::number(qint32(1000u + counter));
    const QString second = QString::number(qint32(1000u + counter + 1));
    const FormatRun run(*updater, updaterFixture("11000/input.qlm"));
    // The clock is global; clearing it right after the run keeps the fixed time from reaching
    // later draws.
    Zelk::QLMData::setUidClock(nullptr);
    const QByteArray expected =
        updaterFixture("11000/expected.qlm").replace("%UID1%", first.toUtf8()).replace("%UID2%", second.toUtf8());
    EXPECT_TRUE(run.result);
    EXPECT_EQ(elementLines(run.text), elementLines(expected));
    // Multiply and Copy both move to the blend package and share its one new dependency, so the
    // second uid appears twice. The old query is replaced as a whole: x=2 is gone from the
    // Alveolus path, and Copy gains a dependency although it had none.
    EXPECT_EQ(run.lines().join('\n').toStdString(),
              QStringList({"Remove deprecated dependency: \"qlm://baseelements.qlm\"|0",
                           "Create new dependency: \"qlm://alveolus.qlm\"|0",
                           "Change instance path from \"pkg://Base_Elements/Patterns/Alveolus?dependency=1&x=2\" to "
                           "\"pkg://alveolus?dependency=" + first + "\"|0",
                           "Create new dependency: \"qlm://blend.qlm\"|0",
                           "Change instance path from \"pkg://Base_Filters/Blending/Blend/ressource/Multiply?dependency=1\" "
                           "to \"pkg://multiply?dependency=" + second + "\"|0",
                           "Change instance path from \"pkg://Base_Filters/Blending/Blend/ressource/Copy\" to "
                           "\"pkg://copy?dependency=" + second + "\"|0"})
                  .join('\n')
                  .toStdString());

    const FormatRun again(*updater, expected);
    EXPECT_TRUE(again.result);
    EXPECT_EQ(again.text, expected) << "nothing left to change: bytes untouched";
    EXPECT_TRUE(again.lines().isEmpty());

    // A uid that is no signed 32-bit number ends the rewrite before any instance is looked
    // at; the removals before it stay.
    const QByteArray stopped = updaterFixture("11000/input.qlm").replace("<uid v=\"7\"/>", "<uid v=\"2147483648\"/>");
    const FormatRun stop(*updater, stopped);
    // Stopping early still counts as success, so the caller sees the shortened rewrite only in the
    // text.
    EXPECT_TRUE(stop.result);
    EXPECT_FALSE(stop.text.contains("baseelements"));
    EXPECT_FALSE(stop.text.contains("qlm://alveolus.qlm"));
    // The text is searched as raw XML, where the ampersand of the query stands escaped.
    EXPECT_TRUE(stop.text.contains("pkg://Base_Elements/Patterns/Alveolus?dependency=1&amp;x=2"));
}

TEST(FormatUpdaters, LibraryUrlTable)
{
    const auto& table = Zelk::QLMDataControl::libraryUrlTable();
    EXPECT_EQ(table.size(), 189u);
    // Collects each package once. There are fewer packages than rows, 148 against 189, because
    // several instances may live in one package, as Blend and its Substract resource do.
    std::set<QString> packages;
    for (const auto& [key, row] : table)
        packages.insert(row.packageUrl);
    EXPECT_EQ(packages.size(), 148u);
    struct Case
    {
        const char* key;
        const char* path; // null: no row
        const char* package;
    };
    // Keys match exactly, so a trailing slash or another letter case finds nothing. The two
    // Checker entries differ by folder alone and must lead to different packages, while both
    // spellings of the Non_Uniform_Blur samples lead to the same one.
    const Case cases[] = {
        {"pkg://Base_Elements/Patterns/Checker", "pkg://checker_1", "qlm://checker_1.qlm"},
        {"pkg://Base_Elements/Noises/Checker", "pkg://checker_2", "qlm://checker_2.qlm"},
        {"pkg://Base_Filters/Blending/Blend", "pkg://blend", "qlm://blend.qlm"},
        {"pkg://Base_Filters/Blending/Blend/ressource/Substract", "pkg://subtract", "qlm://blend.qlm"},
        {"pkg://Base_Filters/Adjustments/MinMax", "pkg://min_max", "qlm://auto_levels.qlm"},
        {"pkg://Base_Filters/Blur/Non_Uniform_Blur_Grayscale/ressource/Samples", "pkg://samples",
         "qlm://non_uniform_blur.qlm"},
        {"pkg://Base_Filters/Blur/Non_Uniform_Blur/ressource/Samples", "pkg://samples", "qlm://non_uniform_blur.qlm"},
        {"pkg://Weathering_Filters/Wood_Weathering", "pkg://wood_weathering", "qlm://wood_weathering.qlm"},
        {"pkg://Base_Elements/Patterns/Checker/", nullptr, nullptr},
        {"pkg://base_elements/patterns/checker", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto row = table.find(QString(c.key));
        // Fatal, because the row is dereferenced next and the end of the table must not be.
        ASSERT_EQ(row != table.end(), c.path != nullptr) << c.key;
        if (c.path) {
            EXPECT_EQ(row->second.instancePath, c.path) << c.key;
            EXPECT_EQ(row->second.packageUrl, c.package) << c.key;
        }
    }
}

// Two updaters that do not parse the text: a version mark, and a byte rewrite that must
// happen before any parse (0x1F is not allowed in XML text).
TEST(FormatUpdaters, VersionMarkAndUnitSeparators)
{
    const auto mark = makeFormatUpdater("QLMFormatUpdater19817");
    const auto separators = makeFormatUpdater("QLMFormatUpdater20104");
    ASSERT_TRUE(mark && separators);
    EXPECT_EQ(mark->formatVersion(), Zelk::Core::Version(1, 1, 0, 19817));
    EXPECT_EQ(separators->formatVersion(), Zelk::Core::Version(1, 1, 0, 20104));
    EXPECT_EQ(separators->options(), Zelk::Core::Extensions::IUpdater::Automatic);

    // Holds a separator and an unclosed tag, so an updater that parsed or replaced anything would
    // show itself.
    const QByteArray notXml("<a>\x1f</b");
    const FormatRun marked(*mark, notXml);
    EXPECT_TRUE(marked.result);
    EXPECT_EQ(marked.text, notXml);
    EXPECT_EQ(marked.progress.values, std::vector<float>{1.0f});

    struct Case
    {
        QByteArray input;
        bool result;
        QByteArray output;
    };
    // The literal is split after its separators because a hex escape takes in all hex digits that
    // follow: joined up, the 12 or the b of bold would become part of the escape. The replacement
    // works on bytes, so the separator after the closing tag changes too. A text without
    // separators is a success, an empty one is not.
    const Case cases[] = {
        {QByteArray("<font v=\"Arial\x1f" "12\x1f" "bold\"/>\x1f"), true, "<font v=\"Arial|12|bold\"/>|"},
        {"<a v=\"|\"/>", true, "<a v=\"|\"/>"},
        {QByteArray(), false, QByteArray()},
    };
    for (const Case& c : cases) {
        QBuffer device;
        const FormatRun run(*separators, c.input, &device);
        EXPECT_EQ(run.result, c.result) << c.input.toStdString();
        EXPECT_EQ(run.text, c.output);
        EXPECT_TRUE(run.lines().isEmpty());
        if (c.result) {
            EXPECT_EQ(run.modeAfter, QIODevice::ReadWrite) << "reopened in its former mode";
        }
    }
    // The device is filled but never opened, so the updater has to open it for its work and close
    // it afterwards.
    QBuffer closed;
    closed.setData("x\x1fy");
    EXPECT_TRUE(separators->update(&closed, {}, nullptr));
    EXPECT_FALSE(closed.isOpen()) << "a closed device stays closed";
    EXPECT_EQ(closed.data(), "x|y");
    // A null device is refused with a plain false.
    EXPECT_FALSE(separators->update(nullptr, {}, nullptr));
}
