#include "TestModel.h"

#include "core/progress/ProgressCB.h"
#include "data/xml/DataFactory.h"
#include "data/xml/IndentedXmlDataWriter.h"
#include "data/xml/XmlDataReader.h"
#include "data/xml/XmlDataWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Zelk::Data;
using namespace TestModel;

namespace {

QString write(const BaseObject& object)
{
    QString text;
    XmlDataWriter writer(&text);
    writer.write(&object);
    return text;
}

struct ReadResult
{
    int code;
    QString error;
    QList<XmlDataReader::SkippedElement> skipped;
};

ReadResult read(const QString& xml, Document& document, const QList<DataFactory*>& factories = {})
{
    XmlDataReader reader(xml, factories);
    const int code = reader.read(&document);
    return {code, reader.errorString(), reader.skippedElements()};
}

// "name in parent at line:column, repeated, taking a, b" for each skipped element.
QStringList describe(const QList<XmlDataReader::SkippedElement>& skipped)
{
    QStringList lines;
    for (const auto& element : skipped)
        lines << QStringLiteral("%1 in %2 at %3:%4%5, taking %6")
                     .arg(element.name, element.parent)
                     .arg(element.line)
                     .arg(element.column)
                     .arg(element.repeated ? QStringLiteral(", repeated") : QString(),
                          element.known.join(QStringLiteral(", ")));
    return lines;
}

QString nested(const QString& open, const QString& close, int depth, const QString& inner = {})
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

// Makes items for "legacyItem", and notes (which an item list cannot hold) for "memo".
class LegacyFactory : public DataFactory
{
public:
    BaseObject* createObject(BaseObject*, QStringView name) override
    {
        ++calls;
        if (name == u"legacyItem")
            return new Item;
        if (name == u"memo")
            return new Note;
        return nullptr;
    }
    QStringList elementNames() const override { return {QStringLiteral("legacyItem"), QStringLiteral("memo")}; }
    int calls = 0;
};

// Element names outside ASCII, which the indented writer encodes apart from the others.
struct Accented : ContainerStruct
{
    const MetaInfo& meta() const override
    {
        static const MetaInfo info{QStringLiteral("r\u00e9sum\u00e9")};
        return info;
    }
    MetaBinder<Attribute<unsigned int>, MetaTag<"caf\xc3\xa9">> cafe;
    MetaBinder<Attribute<unsigned int>, MetaTag<"plain">> plain;
    MetaBinder<ContainerList<Item>, MetaTag<"\xe2\x82\xacuros">> euros;
    Accented() { constructor(); }
    bool forEachChild(const ChildVisitor& visitor) const override { return visitMembers(visitor, cafe, plain, euros); }
};

// A document's text from the stream writer with auto-formatting at the indent (4 when not set).
std::string streamWriterText(const BaseObject& document, int indent = 4)
{
    QByteArray text;
    XmlDataWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(indent);
    writer.writeDocument(&document);
    return text.toStdString();
}

// The same document's text from the indented writer; empty when it reports a failure.
std::string indentedWriterText(const BaseObject& document, int indent = 4)
{
    QBuffer written;
    if (!written.open(QIODevice::WriteOnly) || !IndentedXmlDataWriter(&written, indent).writeDocument(&document))
        return {};
    return written.data().toStdString();
}

} // namespace

TEST(XmlWriter, writesMembersInOrderAndLeavesOutUndefinedOptionalOnes)
{
    Document document;
    document.version.setValueWithoutHistory(2);
    auto* item = new Item(5);
    document.items.pushBackWithoutHistory(item);
    EXPECT_EQ(write(document), "<document><version v=\"2\"/><items><item><uid v=\"5\"/></item></items></document>");

    document.enabled.setValueWithoutHistory(false);
    item->label.setValueWithoutHistory("a\"<&>");
    document.file.setValueWithoutHistory("textures/wood.png");
    document.choice.setValueWithoutHistory(new Note);
    EXPECT_EQ(write(document), "<document><version v=\"2\"/><enabled v=\"0\"/><file v=\"textures/wood.png\"/>"
                               "<items><item><uid v=\"5\"/><label v=\"a&quot;&lt;&amp;&gt;\"/></item></items>"
                               "<choice><note><text v=\"\"/></note></choice></document>");

    // Converters apply to attributes whose mask holds all their bits.
    QString text;
    XmlDataWriter writer(&text);
    writer.addConverter(FilePathConversion, [](const QString& v) { return "abs/" + v; });
    writer.addConverter(PackageUrlConversion, [](const QString& v) { return "pkg/" + v; });
    writer.writeDocument(&document);
    EXPECT_TRUE(text.contains("<file v=\"abs/textures/wood.png\"/>"));
    EXPECT_TRUE(text.contains("<uid v=\"5\"/>"));
    EXPECT_TRUE(text.startsWith("<?xml"));
}

// The indented writer gives the stream writer's auto-formatted bytes: empty and nested
// containers, undefined optional members, each indent, and values whose escaping the stream
// writer decides (markup, whitespace, control characters, non-ASCII, bad UTF-8, U+FFFE).
TEST(IndentedXmlWriter, writesTheBytesOfTheAutoFormattedStreamWriter)
{
    const std::string labels[] = {
        "",
        "plain text 1.5 -2",
        "a\"<&>'",
        "tab\there\nline\rreturn",
        std::string("nul\0and\x01\x1f\x7f", 10),
        "\v\f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "bad \xff\xfe utf8 \xc3",
        "\xef\xbf\xbe\xef\xbf\xbf non-characters",
    };
    Document document;
    document.version.setValueWithoutHistory(7);
    for (unsigned id = 0; id < std::size(labels); ++id) {
        auto* item = new Item(id);
        item->label.setValueWithoutHistory(labels[id]);
        document.items.pushBackWithoutHistory(item);
    }
    document.items.pushBackWithoutHistory(new Item(99)); // no label: left out
    document.choice.setValueWithoutHistory(new Note);
    auto* folder = new Folder;
    folder->folders.pushBackWithoutHistory(new Folder); // an empty folder inside one
    document.folders.pushBackWithoutHistory(folder);
    document.folders.pushBackWithoutHistory(new Folder);

    for (const int indent : {1, 4, 0, -1, -2})
        EXPECT_EQ(indentedWriterText(document, indent), streamWriterText(document, indent)) << "indent " << indent;
    const Document empty;
    EXPECT_EQ(indentedWriterText(empty), streamWriterText(empty));
}

TEST(IndentedXmlWriter, writesElementNamesOutsideAsciiAsTheStreamWriter)
{
    Accented accented;
    accented.cafe.setValueWithoutHistory(3);
    accented.euros.pushBackWithoutHistory(new Item(4));
    const std::string expected = streamWriterText(accented);
    EXPECT_EQ(indentedWriterText(accented), expected);
    EXPECT_NE(expected.find("<caf\xc3\xa9 v=\"3\"/>"), std::string::npos);
}

// A device that refuses the bytes fails the write.
TEST(IndentedXmlWriter, failsWhenTheDeviceRefusesTheBytes)
{
    Document document;
    QBuffer closed;
    EXPECT_FALSE(IndentedXmlDataWriter(&closed, 1).writeDocument(&document));
}

TEST(XmlReader, readsBackWhatWasWritten)
{
    Document original;
    original.version.setValueWithoutHistory(3);
    original.colour.setValueWithoutHistory({{0.5f, 1.f, -2.f}});
    for (unsigned id : {4u, 5u})
        original.items.pushBackWithoutHistory(new Item(id));
    auto* note = new Note;
    note->text.setValueWithoutHistory(std::string(4 << 20, 'x')); // a large value
    original.choice.setValueWithoutHistory(note);
    auto* folder = new Folder;
    folder->folders.pushBackWithoutHistory(new Folder);
    original.folders.pushBackWithoutHistory(folder);

    QString text;
    XmlDataWriter writer(&text);
    writer.writeDocument(&original);
    Document copy;
    EXPECT_EQ(read(text, copy).code, 0);
    EXPECT_EQ(write(copy), write(original));
    EXPECT_TRUE(copy.enabled.value()); // missing optional member keeps its default
    EXPECT_EQ(copy.items.itemAt(1)->parent(), &copy.items);
}

TEST(XmlReader, acceptsMembersInAnyOrderAndKeepsTheElementsItSkips)
{
    Document document;
    const ReadResult result = read("<?xml version=\"1.0\"?>\n<!-- header -->\n"
                                   "<document>\n"
                                   "  <future a=\"1\"><deep><deeper/></deep></future>\n"
                                   "  <choice><unknown/></choice>\n"
                                   "  <items>\n"
                                   "    <item><uid v=\"2\"/></item>\n"
                                   "    <gadget><uid v=\"3\"/></gadget>\n"
                                   "    <item><label v=\"x\"/><uid v=\"4\" extra=\"ignored\"/><uid v=\"9\"/></item>\n"
                                   "  </items>\n"
                                   "  <version v=\"7\"/>\n"
                                   "  <version v=\"8\"/>\n"
                                   "</document>\n",
                                   document);
    EXPECT_EQ(result.code, 0) << result.error.toStdString();
    EXPECT_EQ(document.version.value(), 7u); // a repeated member is read once
    ASSERT_EQ(document.items.size(), 2u);
    EXPECT_EQ(document.items.itemAt(1)->uid.value(), 4u);
    EXPECT_EQ(document.choice.value(), nullptr);
    // In document order, each with the names its place takes; the deeper content of a skipped
    // element is not looked at.
    EXPECT_EQ(describe(result.skipped).join(u'\n').toStdString(),
              "future in document at 4:16, taking version, enabled, colour, file, items, choice, folders\n"
              "unknown in choice at 5:20, taking item, note\n"
              "gadget in items at 8:12, taking item\n"
              "uid in item at 9:64, repeated, taking uid, label\n"
              "version in document at 12:18, repeated, taking version, enabled, colour, file, items, choice, folders");
}

TEST(XmlReader, reportsTheResultCodesOfBadInput)
{
    const QString bomb = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                         "<document><version v=\"1\"/><items/><file v=\"&e;\"/></document>";
    const struct
    {
        QString xml;
        int code;
        QString error; // start of the error string
    } cases[] = {
        {"<other/>", 5, "Reading Xml Error: Bad root"},
        {"<document><items/>\n</document>", 6,
         "Reading Xml Error: missing element 'version' in 'document' (line=2, column=11)"},
        {"<document><version/><items/></document>", 7,
         "Reading Xml Error: Attribute 'v' not found (line=1, column=20)"},
        {"<document><version v=\"1\">text</version><items/></document>", 3, "Reading Xml Error: Invalid End Element"},
        {"<document><version v=\"1\"><x/></version><items/></document>", 3,
         "Reading Xml Error: Element 'x' is nested in a value element, which holds none (line=1, column=29)"},
        // Comments and processing instructions stand where whitespace may.
        {"<document><version v=\"1\"/><items><!-- c --></items></document>", 0, ""},
        {"<document><!-- c --><?pi?><version v=\"1\"/><items/></document>", 0, ""},
        {"<document><version v=\"1\"/><items/><choice><note><text v=\"\"/></note><note/></choice></document>", 3,
         "Reading Xml Error: Invalid End Element"},
        {"<document><version v=\"1\"/><items>text</items></document>", 3, "Reading Xml Error: Invalid End Element"},
        {"<document><version v=\"1\"></document>", 3, ""},
        {"<document><version v=\"1\"/><items>", 4, ""},
        {"", 4, ""},
        {"<document><version v=\"1\"/><items/>" + nested("<folders><folder>", "</folder></folders>", 300) +
             "</document>",
         2, "Reading Xml Error: Nesting too deep"},
        // Refused at the DTD, before anything expands.
        {bomb, 2, "entity 'd' expands beyond 4096 characters"},
        {"<!DOCTYPE d [<!ENTITY a \"" + QString(4000, u'a') + "\">]><document><version v=\"1\"/><items/><file v=\"" +
             QString("&a;").repeated(300) + "\"/></document>",
         2, "entity references expand beyond 1048576 characters"},
    };
    for (const auto& c : cases) {
        Document document;
        const ReadResult result = read(c.xml, document);
        EXPECT_EQ(result.code, c.code) << c.xml.left(80).toStdString() << ": " << result.error.toStdString();
        EXPECT_TRUE(c.error.isEmpty() || result.error.startsWith(c.error))
            << c.xml.left(80).toStdString() << ": " << result.error.toStdString();
    }
}

TEST(XmlReader, deepUnknownElementsAreSkippedWithoutRecursion)
{
    Document document;
    const ReadResult result =
        read("<document><version v=\"1\"/><items/>" + nested("<x>", "</x>", 100000) + "</document>", document);
    EXPECT_EQ(result.code, 0) << result.error.toStdString();

    Document deepButAllowed;
    const QString folders = nested("<folders><folder>", "</folder></folders>", 100);
    EXPECT_EQ(read("<document><version v=\"1\"/><items/>" + folders + "</document>", deepButAllowed).code, 0);
}

TEST(XmlReader, badValueTextNamesValueElementAndTypeAndLeavesNoHalfReadItem)
{
    const struct
    {
        QString member;
        QString error;
        std::size_t items; // read before the bad value; a half-read item is dropped
    } cases[] = {
        {"<items><item><uid v=\"1\"/></item><item><uid v=\"abc\"/></item></items>",
         "Reading Xml Error: 'abc' in element 'uid' is not valid, expected an unsigned integer (line=1, column=", 1},
        {"<items><item><uid v=\"1\"/></item></items><enabled v=\"yes\"/>",
         "Reading Xml Error: 'yes' in element 'enabled' is not valid, expected 0 or 1 (line=1, column=", 1},
        {"<items><item><uid v=\"1\"/></item></items><colour v=\"1 2\"/>",
         "Reading Xml Error: '1 2' in element 'colour' is not valid, expected 3 floats separated by spaces (line=1, "
         "column=",
         1},
        {"<items><item><uid v=\"" + QString(60, '7') + "\"/></item></items>",
         "Reading Xml Error: '" + QString(40, '7') + "...' in element 'uid' is not valid", 0},
    };
    for (const auto& c : cases) {
        Document document;
        const ReadResult result = read("<document><version v=\"1\"/>" + c.member + "</document>", document);
        EXPECT_EQ(result.code, XmlDataReader::BadValue) << c.member.toStdString();
        EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
        EXPECT_EQ(document.items.size(), c.items) << c.member.toStdString();
    }

    Document missing;
    const ReadResult result = read("<document><version v=\"1\"/><items><item><uid v=\"1\"/></item>"
                                   "<item><label v=\"no uid\"/></item></items></document>",
                                   missing);
    EXPECT_EQ(result.code, 6);
    EXPECT_EQ(missing.items.size(), 1u);
}

TEST(XmlReader, asksFactoriesForNamesTheContainersDoNotKnow)
{
    LegacyFactory unused, legacy;
    Document document;
    const ReadResult result = read("<document><version v=\"1\"/><items>"
                                   "<legacyItem><uid v=\"6\"/></legacyItem><memo><text v=\"\"/></memo><item><uid v=\"7\"/></item>"
                                   "</items><choice><memo><text v=\"m\"/></memo></choice></document>",
                                   document, {&legacy, &unused});
    EXPECT_EQ(result.code, 0) << result.error.toStdString();
    ASSERT_EQ(document.items.size(), 2u); // the memo does not fit an item list
    EXPECT_EQ(document.items.itemAt(0)->uid.value(), 6u);
    ASSERT_NE(document.choice.valueAs<Note>(), nullptr);
    EXPECT_EQ(document.choice.valueAs<Note>()->text.value(), "m");
    // The first factory that answers wins; the names of the skipped memo's place are those the
    // list and the factories make that the list takes.
    EXPECT_EQ(describe(result.skipped).join(u'\n').toStdString(), "memo in items at 1:76, taking item, legacyItem");
}

TEST(XmlReader, reportsProgressInTwentiethsOfALargeDevice)
{
    struct Progress : Zelk::Core::ProgressCB
    {
        void setProgress(float fraction) override { values.push_back(fraction); }
        std::vector<float> values;
    } progress;

    Document original;
    original.version.setValueWithoutHistory(1);
    for (unsigned id = 0; id < 60000; ++id)
        original.items.pushBackWithoutHistory(new Item(id));
    QByteArray bytes;
    XmlDataWriter(&bytes).writeDocument(&original);
    ASSERT_GT(bytes.size(), 1 << 20);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Document copy;
    XmlDataReader reader(&buffer);
    EXPECT_EQ(reader.read(&copy, &progress), 0);
    EXPECT_EQ(copy.items.size(), 60000u);
    ASSERT_GE(progress.values.size(), 19u);
    EXPECT_LE(progress.values.size(), 21u);
    EXPECT_LT(progress.values.front(), 0.01f);
    for (std::size_t i = 1; i < progress.values.size(); ++i)
        EXPECT_GT(progress.values[i], progress.values[i - 1]);
    EXPECT_LE(progress.values.back(), 1.0f);
    EXPECT_GT(progress.values.back(), 0.95f);
}
