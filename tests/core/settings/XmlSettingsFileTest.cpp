/*
 * Checks the XML form of a settings file, first through the reader and writer on memory buffers
 * and then through real files opened by QSettings. Key segments become nested elements below a
 * root element, byte arrays become base64 text, and other values become plain text. The helpers
 * chain up: written makes a document, readBack parses one, and roundTrip joins both and so shows
 * what a save followed by a load preserves. The last tests cover documents that cannot be read,
 * where the log and the user's old content matter as much as the result.
 */
#include "core/settings/DefaultSettings.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using Zelk::Core::XmlSettingsFile;

namespace {

QByteArray written(const QSettings::SettingsMap& map)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(XmlSettingsFile::writeXml(buffer, map));
    return buffer.data();
}

// The map is the caller's, so a test can fill it beforehand and see whether the reader leaves,
// fills or empties it.
bool readBack(const QByteArray& document, QSettings::SettingsMap& map)
{
    QBuffer buffer;
    // The content has to be set before opening, because QBuffer ignores setData while it is open.
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    return XmlSettingsFile::readXml(buffer, map);
}

QSettings::SettingsMap roundTrip(const QSettings::SettingsMap& map)
{
    QSettings::SettingsMap result;
    EXPECT_TRUE(readBack(written(map), result)) << written(map).toStdString();
    return result;
}

// The element lines of a document, without the declaration and indentation.
QStringList elementLines(const QByteArray& document)
{
    QStringList lines;
    // Works because the writer puts each element on a line of its own. A value containing a line
    // break would be split, so the maps compared this way have none.
    for (const QString& line : QString::fromUtf8(document).split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith("<?xml"))
            lines.append(line.trimmed());
    }
    return lines;
}

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

} // namespace

TEST(XmlSettingsFormat, DocumentShape)
{
    const QSettings::SettingsMap map{
        {"view/zoom", 2}, {"view/grid", true}, {"data", QByteArray("abc")}};
    const QByteArray document = written(map);
    EXPECT_TRUE(document.startsWith(kDeclaration));
    // The indentation, one tab for each level, is checked here because elementLines trims it away.
    EXPECT_TRUE(document.contains("\n\t<view>\n\t\t<zoom>2</zoom>")) << document.toStdString();
    // The map is sorted as data, view/grid, view/zoom, but each new element goes in front of its
    // siblings. So view stands before data, and zoom before grid. The bytes "abc" appear as base64
    // with the type "ba".
    EXPECT_EQ(elementLines(document), QStringList({"<root>", "<view>", "<zoom>2</zoom>", "<grid>true</grid>", "</view>",
                                                    "<data type=\"ba\">YWJj</data>", "</root>"}));

    struct Case
    {
        QSettings::SettingsMap map;
        QStringList lines;
    };
    // An empty map still gives a root element. The segment "0" cannot start an XML name, so it is
    // written as "_0" and the attribute records what to strip on reading. Empty segments vanish:
    // "a//b" is written like "a/b", and "/" has no segment left, so its value 2 is not written at
    // all. "Alpha" names the merged group because capitals sort before small letters.
    const Case cases[] = {
        {{}, {"<root/>"}},
        {{{"recent/0/path", "p"}}, {"<root>", "<recent>", "<_0 prefix=\"_\">", "<path>p</path>", "</_0>", "</recent>", "</root>"}},
        // Groups merge whatever the letter case; the first spelling in key order names them.
        {{{"Alpha/x", 1}, {"alpha/y", 2}}, {"<root>", "<Alpha>", "<y>2</y>", "<x>1</x>", "</Alpha>", "</root>"}},
        // Last created first.
        {{{"a/x", 1}, {"b", 2}, {"c/y", 3}},
         {"<root>", "<c>", "<y>3</y>", "</c>", "<b>2</b>", "<a>", "<x>1</x>", "</a>", "</root>"}},
        {{{"a//b", 1}, {"/", 2}}, {"<root>", "<a>", "<b>1</b>", "</a>", "</root>"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementLines(written(c.map)), c.lines);
}

TEST(XmlSettingsFormat, ValuesRoundTrip)
{
    // Covers what plain XML text would lose or refuse: zero and non-text bytes, markup characters,
    // strings of blanks, empty values, and names with spaces, a leading dash or a colon. Keys have
    // to come back spelled as they were.
    const QSettings::SettingsMap map{
        {"recent/0/path", "/tmp/a b.qlm"},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"number", 5},
        {"markup", "a < b & \"c\" > d"},
        {"unicode", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")},
        {"empty", ""},
        {"blank", "   "},
        {"emptyBytes", QByteArray()},
        // A key that is also the group of another key keeps both values.
        {"both", "own"},
        {"both/child", "inner"},
        // Segments that are no XML names.
        {"with space/-dash", "x"},
        {"colon:name", "y"},
    };
    // Starts as a full copy, so each entry except the number must return unchanged.
    QSettings::SettingsMap expected = map;
    expected["number"] = "5"; // values without a text type come back as text
    EXPECT_EQ(roundTrip(map), expected);
}

TEST(XmlSettingsFormat, ReaderDetails)
{
    struct Case
    {
        const char* document;
        QSettings::SettingsMap expected;
    };
    // A prefix is stripped only if the name starts with it, so "a" and "_7" stay whole here. Only
    // the lower-case type "ba" is decoded, and stray characters in its base64 are skipped: "Y*WJj"
    // gives "abc". A comment splits the text and the last piece wins. Text directly in the root
    // gets the key "root". Reading stops at the closing root tag, so what trails it does not
    // matter.
    const Case cases[] = {
        {"<root><a prefix=\"_\">1</a></root>", {{"a", "1"}}},
        {"<root><_7 prefix=\"x\">1</_7></root>", {{"_7", "1"}}},
        {"<root><b type=\"BA\">YWJj</b><c type=\"ba\">Y*WJj</c></root>", {{"b", "YWJj"}, {"c", QByteArray("abc")}}},
        {"<root><a>first<!-- note -->last</a></root>", {{"a", "last"}}},
        {"<root>top</root>", {{"root", "top"}}},
        {"<root><a>1</a></root><trailing", {{"a", "1"}}},
        {"<root ignored=\"1\"><a><![CDATA[x<y]]></a></root>", {{"a", "x<y"}}},
    };
    for (const auto& c : cases) {
        QSettings::SettingsMap map;
        EXPECT_TRUE(readBack(c.document, map)) << c.document;
        EXPECT_EQ(map, c.expected) << c.document;
    }
}

TEST(XmlSettingsFormat, BadDocumentsAreRefused)
{
    auto recorder = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);

    // Another root name: refused quietly, map untouched.
    QSettings::SettingsMap map{{"keep", 1}};
    EXPECT_FALSE(readBack("<Root><a>1</a></Root>", map));
    EXPECT_EQ(map, (QSettings::SettingsMap{{"keep", 1}}));
    EXPECT_TRUE(recorder->messages.isEmpty());

    // Malformed or cut short: map emptied, one error line.
    for (const char* document : {"<root><a>1</a>", "<root><a>1</b></root>", "", "<root><a>\x01</a></root>"}) {
        recorder->messages.clear();
        // Filled again for each document, so an empty map afterwards shows that the reader cleared
        // it.
        map = {{"partial", 1}};
        EXPECT_FALSE(readBack(document, map)) << document;
        EXPECT_TRUE(map.isEmpty()) << document;
        // The empty document must fail and clear the map like the others, but how many lines it
        // logs is left open.
        if (*document) {
            ASSERT_EQ(recorder->messages.size(), 1) << document;
            EXPECT_EQ(recorder->messages[0].level, 2);
            EXPECT_EQ(recorder->messages[0].channel, "DefaultSettings");
            // Nothing stands between "in" and the colon, because a buffer has no file name. With a
            // real file its quoted path appears there.
            EXPECT_TRUE(recorder->messages[0].text.startsWith("XML parsing error in : ")) << recorder->messages[0].text.toStdString();
        }
    }
}

TEST(XmlSettingsFile, FileRoundTripThroughQSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.xml");
    {
        // The inner scope matters: the store saves its file when it is destroyed, before the raw
        // read below.
        XmlSettingsFile file(path);
        file.setValue("view/zoom", 2);
        file.setValue("recent/0/path", "a.qlm");
        file.setValue("blob", QByteArray("\x00\x02", 2));
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("<root>"));

    XmlSettingsFile file(path);
    EXPECT_FALSE(file.isCaseSensitive());
    EXPECT_EQ(file.value("VIEW/Zoom").toString(), "2");
    EXPECT_EQ(file.value("recent/0/path").toString(), "a.qlm");
    EXPECT_EQ(file.value("blob").toByteArray(), QByteArray("\x00\x02", 2));
    EXPECT_EQ(file.getFilePath(), QFileInfo(path).absoluteFilePath());

    // Keys differing only in letter case reach the same entry.
    file.setValue("View/ZOOM", 3);
    // Still the three keys written at first: the other spelling changed view/zoom and added
    // nothing.
    EXPECT_EQ(file.allKeys().size(), 3);
    file.beginGroup("VIEW");
    EXPECT_EQ(file.value("zoom").toInt(), 3);
    EXPECT_TRUE(file.contains("Zoom"));
    file.endGroup();
    // Removing a group by another spelling takes recent/0/path with it.
    file.remove("Recent");
    EXPECT_EQ(file.allKeys(), QStringList({"blob", "view/zoom"}));
}

TEST(XmlSettingsFile, BrokenFileIsReportedWithItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.xml");
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("<root><a>1</a>");
    raw.close();

    auto recorder = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);
    XmlSettingsFile file(path);
    // The element a was complete, but the root is never closed, so nothing of the document is kept
    // and the status says why.
    EXPECT_TRUE(file.allKeys().isEmpty());
    EXPECT_EQ(file.settings()->status(), QSettings::FormatError);
    ASSERT_FALSE(recorder->messages.isEmpty());
    EXPECT_TRUE(recorder->messages[0].text.startsWith("XML parsing error in '" + path + "' : "))
        << recorder->messages[0].text.toStdString();

    // The next write replaces the file; the user's content survives beside it.
    file.setValue("b", 2);
    // Forces the save now, since the copy beside the file and the log line about it are checked
    // right after.
    file.sync();
    QFile kept(path + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "<root><a>1</a>");
    EXPECT_EQ(recorder->messages.last(),
              (VornikTest::LoggedMessage{1, "DefaultSettings",
                                         "Unreadable settings file '" + path + "' kept as '" + path + ".unreadable'"}));
}
