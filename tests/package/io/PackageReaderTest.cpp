/*
 * Drives the package reader over files written for the tests, from choosing an importer by suffix
 * to the finished package or the messages of a refusal. A read first searches the head of a
 * package file for its format version; an older package goes through the updaters before it is
 * read as a current one, and its filter nodes are judged against the built-in library. Importers
 * and updaters are registered once in a process-wide table, so a test that clears it affects the
 * readers made afterwards. Many tests edit one small valid package by text replacement and compare
 * the messages.
 */
#include "ReaderTestSupport.h"

#include "core/xml/IXmlValueConverter.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/importers/QLMARImporter.h"
#include "package/io/importers/QLMASMImporter.h"
#include "package/io/importers/QLMImporter.h"

#include <QBuffer>

#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Version;
using VornikTest::ReaderTest;

namespace {

// Records what the caller's converter sees and marks it.
class RecordingConverter : public Zelk::Core::IXmlValueConverter
{
public:
    // The marker added to the output lets a test tell a value that was only shown to the converter
    // from one whose converted text was stored.
    bool convert(const QString& in, QString& out) const override
    {
        seen << in;
        out = in + QStringLiteral("#seen");
        return true;
    }
    // Mutable because convert is const in the interface but has to add to the list.
    mutable QStringList seen;
};

} // namespace

TEST_F(ReaderTest, ReadsACurrentPackageAndConvertsItsFileUrls)
{
    const QString file = write("minimal.qlm", minimal());
    auto converter = std::make_shared<RecordingConverter>();
    const PackageReader::Converters converters{converter};
    Result result = read(QUrl::fromLocalFile(file), PackageReader::NoBackup, {}, &converters);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    EXPECT_TRUE(result.lines().isEmpty());
    EXPECT_FALSE(result.updated);
    EXPECT_EQ(result.package->identifier.value(), "minimal");
    EXPECT_EQ(result.package->formatVersion.value(), "1.1.0.202501");
    // Relative file URLs become absolute first; the caller's converters see that.
    const QString absolute = path("lib/dep.qlm");
    EXPECT_EQ(converter->seen, QStringList{absolute});
    const auto* dependency =
        static_cast<const Zelk::QLMData::Content::Dependency*>(*result.package->dependencies.begin());
    // Both steps show in the stored name: the path made absolute, then the caller's mark.
    EXPECT_EQ(dependency->filename.value(), (absolute + "#seen").toStdString());
    EXPECT_EQ(dependency->type.value(), "package") << "unmarked texts are left alone";
}

TEST_F(ReaderTest, ConvertsFilePathsAtEveryDepthInDocumentOrder)
{
    // Builds one resource whose uid also gives its name, r11 for 11, so that the entries stay
    // distinct.
    const auto resource = [](const char* uid, const char* file) {
        return QByteArray("<resource><identifier v=\"r") + uid + "\"/><uid v=\"" + uid +
               "\"/><type v=\"svg\"/><format v=\"svg\"/><filepath v=\"" + file + "\"/></resource>";
    };
    // Paths in a list item, in a folder and in a folder's folder, beside texts not marked.
    const QByteArray folders = "<content>" + resource("11", "img/a.svg") +
                               "<group><identifier v=\"inner\"/><uid v=\"12\"/><content>" +
                               resource("13", "img/b.svg") + "</content></group>" + resource("14", "c.svg") +
                               "</content>";
    // The empty content element in the small package belongs to its folder, so everything built
    // above lies at least one folder deep.
    const QString file = write("nested.qlm", QByteArray(minimal()).replace("<content/>", folders));
    auto converter = std::make_shared<RecordingConverter>();
    const PackageReader::Converters converters{converter};
    Result result = read(QUrl::fromLocalFile(file), PackageReader::NoBackup, {}, &converters);
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    // The order is that of the text, not of depth: b.svg in the inner folder comes before c.svg,
    // which stands after that folder.
    EXPECT_EQ(converter->seen,
              (QStringList{path("lib/dep.qlm"), path("img/a.svg"), path("img/b.svg"), path("c.svg")}));
}

TEST_F(ReaderTest, ChoosesTheImporterBySuffix)
{
    PackageReader reader;
    struct Case
    {
        const char* url;
        int importer; // 0 none, 1 package, 2 archive, 3 assembly
    };
    // The suffixes qlm and qlmar match in either case, but before .zelkautosave the qlm must be in
    // small letters. An autosave suffix alone is not enough, and a query after the name leaves the
    // URL without an importer.
    const Case cases[] = {
        {"file:///d/a.qlm", 1},          {"file:///d/a.QLM", 1},        {"file:///d/a.qlm.zelkautosave", 1},
        {"file:///d/a.QLM.zelkautosave", 0}, {"file:///d/a.zelkautosave", 0}, {"file:///d/a.qlm?x=1", 0},
        {"file:///d/a.qlmar", 2},        {"file:///d/a.QlmAr", 2},      {"file:///d/a.qlmasm", 3},
        {"file:///d/a.txt", 0},
    };
    for (const Case& c : cases) {
        const auto importer = reader.findImporter(QUrl(QString::fromLatin1(c.url)));
        // The casts turn the concrete class into a number; -1 would mean an importer of a fourth
        // kind, which no row expects.
        const int kind = !importer                                              ? 0
                         : importer.dynamicCast<QLMImporter>()   ? 1
                         : importer.dynamicCast<QLMARImporter>() ? 2
                         : importer.dynamicCast<QLMASMImporter>() ? 3
                                                                 : -1;
        EXPECT_EQ(kind, c.importer) << c.url;
    }
}

// Each refusal is one line naming its cause, which the caller makes the run's last word.
TEST_F(ReaderTest, EveryRefusalEndsWithoutAPackage)
{
    const QByteArray text = minimal();
    // Replaces all occurrences in a copy. The bare version number therefore changes both the
    // format and the updater version, while rows meant for one of them include the neighbouring
    // text. The pattern must occur in the small package, or the row would read a valid file.
    auto edit = [&](const char* from, const char* to) { return QByteArray(text).replace(from, to); };
    struct Case
    {
        const char* name;
        QByteArray content;
        QStringList lines; // %1 stands for the file URL, %2 for its path
    };
    const Case cases[] = {
        // A file without a readable version: one line saying what it holds instead.
        {"empty",
         QByteArray(),
         {"'%2' is not a package: the file is empty: a package is an XML document with a format version"}},
        {"no version",
         edit("<formatVersion v=\"1.1.0.202501\"/>", ""),
         {"'%2' is not a package: the file is XML without a format version: no \"formatVersion\" element"}},
        {"garbled version",
         edit("\"1.1.0.202501\"/>\n <updater", "\"1..0.1\"/>\n <updater"),
         {"'%2' is not a package: its formatVersion \"1..0.1\" is no format version: one is written as four numbers, "
          "1.1.0.N"}},
        {"a version of another form",
         edit("\"1.1.0.202501\"/>\n <updater", "\"one\"/>\n <updater"),
         {"'%2' is not a package: its formatVersion \"one\" is no format version: one is written as four numbers, "
          "1.1.0.N"}},
        {"a version of another form in single quotes",
         edit("v=\"1.1.0.202501\"/>\n <updater", "v='one'/>\n <updater"),
         {"'%2' is not a package: its formatVersion \"one\" is no format version: one is written as four numbers, "
          "1.1.0.N"}},
        {"UTF-16",
         "\xff\xfe" + QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(text).utf16()), text.size() * 2),
         {"'%2' is not a package: the file is UTF-16, which is not read: save it as UTF-8"}},
        {"bytes of another format",
         QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16),
         {"'%2' is not a package: the file is a PNG image, not XML: a package is an XML document with a format "
          "version"}},
        {"text",
         QByteArray("formatVersion, said the note"),
         {"'%2' is not a package: the file is not XML: a package is an XML document with a format version"}},
        {"version past the first MiB",
         QByteArray(text).replace("<formatVersion", "<!-- " + QByteArray(1 << 20, 'x') + " -->\n<formatVersion"),
         {"'%2' is not a package: the file is XML whose format version was not found in its first "
          "MiB: a package's \"formatVersion\" element stands in its header"}},
        {"byte-order mark before XML",
         "\xef\xbb\xbf" + edit("<formatVersion v=\"1.1.0.202501\"/>", ""),
         {"'%2' is not a package: the file is XML without a format version: no \"formatVersion\" element"}},
        {"newer than the application",
         edit("1.1.0.202501", "1.1.0.202502"),
         {"Application is too old to open URL\u2028URL : \"%1\"\u2028Current application manages format version "
          "\"1.1.0.202501\" instead of \"1.1.0.202502\""}},
        {"older than any updater",
         edit("1.1.0.202501", "1.1.0.7000"),
         {"Cannot open package: its formatVersion \"1.1.0.7000\" is older than \"1.1.0.7049\", the oldest format this "
          "application reads"}},
        // Each field is held to the range: an older format under a current updater version, a
        // newer updater version under a current format.
        {"format older than its updater version",
         edit("<formatVersion v=\"1.1.0.202501\"/>", "<formatVersion v=\"1.0.0.5000\"/>"),
         {"Cannot open package: its formatVersion \"1.0.0.5000\" is older than \"1.1.0.7049\", the oldest format this "
          "application reads"}},
        {"updater version newer than the application",
         edit("<updaterVersion v=\"1.1.0.202501\"/>", "<updaterVersion v=\"2.0.0.0\"/>"),
         {"Application is too old to open URL\u2028URL : \"%1\"\u2028Current application manages format version "
          "\"1.1.0.202501\" instead of \"2.0.0.0\""}},
        {"truncated",
         text.left(text.size() / 2),
         {"Xml read error in \"%2\" at line 10, column 4: Premature end of document."}},
        {"wrong root",
         edit("package>", "qlmdescription>"),
         {"Xml read error in \"%2\" at line 2, column 16: Bad root"}},
        {"number that is no number",
         edit("<versionUID v=\"1\"/>", "<versionUID v=\"abc\"/>"),
         {"Xml read error in \"%2\" at line 7, column 22: 'abc' in element 'versionUID' is not valid, expected an "
          "unsigned integer"}},
        {"missing dependencies",
         edit("<dependencies>", "<dependencie>").replace("</dependencies>", "</dependencie>"),
         {"Xml read error in \"%2\" at line 24, column 10: missing element 'dependencies' in 'package'"}},
        {"declared feature",
         edit(" <dependencies>",
              " <featureVersions><option><name v=\"structure\"/><value v=\"1\"/></option>"
              "<option><name v=\"other\"/><value v=\"1\"/></option></featureVersions>\n <dependencies>"),
         {"Cannot open package: the feature 'structure' is not supported by this application"}},
    };
    for (const Case& c : cases) {
        const QString file = write("case.qlm", c.content);
        Result result = readFile(file);
        EXPECT_FALSE(result.package) << c.name;
        QStringList expected;
        // Text replacement leaves a line without the marker as it is, so a row may use the URL,
        // the path or neither.
        for (const QString& line : c.lines)
            expected << QString(line).replace("%1", QUrl::fromLocalFile(file).toString()).replace("%2", file);
        EXPECT_EQ(result.lines(), expected) << c.name << "\n" << result.lines().join("\n|").toStdString();
        EXPECT_TRUE(result.causeNamed) << c.name;
    }
}

// Comments and processing instructions read as whitespace does, wherever it may stand:
// between members, between list items, inside a value element and before the root.
TEST_F(ReaderTest, CommentsAndProcessingInstructionsStandWhereWhitespaceMay)
{
    const QByteArray text = minimal();
    const auto edit = [&](const char* from, const char* to) { return QByteArray(text).replace(from, to); };
    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"comment between members", edit(" <content>", " <!-- note -->\n <content>")},
        {"processing instruction between members", edit(" <content>", " <?note text?>\n <content>")},
        {"comment between list items", edit("  </dependency>", "  </dependency><!-- more to come -->")},
        {"comment first in a struct", edit("<group>", "<group><!-- a folder --><?pi?>")},
        {"comment inside a value element", edit("<uid v=\"10\"/>", "<uid v=\"10\"><!-- ten --></uid>")},
        {"comment before the root", edit("<package>", "<!-- a package -->\n<package>")},
    };
    for (const auto& c : cases) {
        Result result = readFile(write("commented.qlm", c.content));
        ASSERT_TRUE(result.package) << c.name << "\n" << result.lines().join("\n|").toStdString();
        EXPECT_TRUE(result.lines().isEmpty()) << c.name;
        // The counts catch a comment taken for a list item or ending a list early; the uid catches
        // one that hides the value of its element.
        EXPECT_EQ(result.package->dependencies.size(), 1u) << c.name;
        ASSERT_EQ(result.package->content.size(), 1u) << c.name;
        const auto* group = static_cast<const Zelk::QLMData::Content::Group*>(*result.package->content.begin());
        EXPECT_EQ(group->uid.value(), 10u) << c.name;
    }
}

// Internal entities expand within Zelk::Core::XmlEntityBudget, in the reader of current
// packages and in the parser of the format updaters alike, refused before anything is
// expanded: 300 references to an entity of 4,000 characters, and an entity of entities.
TEST_F(ReaderTest, EntityExpansionIsBoundedBeforeAnythingExpands)
{
    // One entity of 4000 characters stays below the bound of 4096 for a single entity, but 300
    // references to it make 1200000 characters, above the bound of 1048576 for the document.
    const QByteArray references = "<!DOCTYPE package [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\n";
    // From b on, an entity is ten references to the one before it: a has 10 characters, b 100, c
    // 1000 and d 10000. d is the first above 4096, so the message names d.
    QByteArray laughs = "<!DOCTYPE package [<!ENTITY a \"aaaaaaaaaa\">";
    for (char name = 'b'; name <= 'd'; ++name)
        laughs += QByteArray("<!ENTITY ") + name + " \"" + (QByteArray("&") + char(name - 1) + ";").repeated(10) + "\">";
    laughs += "]>\n";
    const struct
    {
        const char* name;
        QByteArray doctype;
        QByteArray folderName;
        const char* refusal; // null: read, the folder named by the expansion
    } cases[] = {
        {"within the bounds", "<!DOCTYPE package [<!ENTITY n \"fold\">]>\n", "&n;er", nullptr},
        {"references beyond the document's bound", references, QByteArray("&e;").repeated(300),
         "entity references expand beyond 1048576 characters"},
        {"an entity beyond its bound", laughs, "&d;", "entity 'd' expands beyond 4096 characters"},
    };
    // The current version goes straight to the package reader; 1.1.0.201901 first passes through
    // the updaters, which parse the XML on their own.
    for (const char* version : {"1.1.0.202501", "1.1.0.201901"}) {
        for (const auto& c : cases) {
            QByteArray text = minimal().replace("1.1.0.202501", version).replace("<identifier v=\"folder\"/>",
                                                                                 "<identifier v=\"" + c.folderName + "\"/>");
            // The declaration has to stand before the root element, so its place is looked up in
            // the edited text.
            text.insert(text.indexOf("<package>"), c.doctype);
            Result result = readFile(write("entities.qlm", text));
            const std::string name = std::string(c.name) + " in " + version;
            if (!c.refusal) {
                ASSERT_TRUE(result.package) << name << "\n" << result.lines().join("\n|").toStdString();
                const auto* group = static_cast<const Zelk::QLMData::Content::Group*>(*result.package->content.begin());
                // The reference expands to fold and the text after it adds er.
                EXPECT_EQ(group->identifier.value(), "folder") << name;
                continue;
            }
            EXPECT_FALSE(result.package) << name;
            // Counting the lines that contain the text allows for different wording around it on
            // the two routes.
            EXPECT_EQ(result.lines().filter(QLatin1String(c.refusal)).size(), 1) << name << "\n" << result.lines().join("\n|").toStdString();
        }
    }
}

// A read that finds no memory refuses the package with one line and leaves the process as it
// was: in a child whose address space ends 64 MiB past what it uses, a package of 400,000
// folders (26 MB, some 150 MB once read).
TEST_F(ReaderTest, AReadThatRunsOutOfMemoryRefusesThePackage)
{
    QByteArray groups;
    for (int i = 0; i < 400000; ++i)
        groups += "<group><identifier v=\"g" + QByteArray::number(i) + "\"/><uid v=\"7\"/><content/></group>";
    const QString file = write("large.qlm", minimal().replace("<content>", "<content>" + groups));
    // The child is started as a new run of the test program, not as a plain fork of this process,
    // so its memory use does not depend on what earlier tests left behind here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readWithLittleMemory = [&] {
        long pages = 0;
        // The first number in statm is the size of the address space in pages. It is taken just
        // before the limit is set, since the limit is that size plus 64 MiB and whatever was
        // mapped in between would count against the allowance.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const rlimit space{limit, limit};
        // Exit code 2 tells a limit that could not be set from a read with the wrong result, which
        // gives 1. _Exit skips destructors and exit handlers, which would otherwise run under the
        // same limit.
        if (setrlimit(RLIMIT_AS, &space) != 0)
            std::_Exit(2);
        const Result result = readFile(file);
        const bool refused = !result.package &&
                             result.lines().contains(QStringLiteral("Out of memory while reading \"%1\"").arg(file));
        std::_Exit(refused ? 0 : 1);
    };
    // The empty pattern accepts whatever the child prints, so the exit code alone decides.
    EXPECT_EXIT(readWithLittleMemory(), ::testing::ExitedWithCode(0), "");
    // The limit was set in the child, so this process reads the same file without it.
    EXPECT_TRUE(readFile(file).package) << "with the memory it needs, the package reads";
}

// An older package migrates through the program's updaters; a process without them refuses it
// instead of reading it as current.
TEST_F(ReaderTest, OlderPackagesMigrateOrAreRefusedWithoutUpdaters)
{
    // Both version fields become 1.1.0.202401, which is in the readable range but older than the
    // current format.
    const QString file = write("old.qlm", minimal().replace("1.1.0.202501", "1.1.0.202401"));
    Result migrated = readFile(file);
    ASSERT_TRUE(migrated.package) << migrated.lines().join('\n').toStdString();
    EXPECT_TRUE(migrated.updated);
    EXPECT_EQ(migrated.package->formatVersion.value(), "1.1.0.202501");
    EXPECT_EQ(migrated.lines(), (QStringList{"1.1.0.202501 : Update to version 15.0."}));

    // Both calls are needed: clearing the table makes the next reader register its extensions
    // again, and the empty factory makes it do so without updaters. With the table kept, the
    // updaters of the first read would still be registered.
    Zelk::QLMDataControl::setUpdaterFactory({});
    Zelk::Core::ComponentsTable::instance()->clear();
    Result refused = readFile(file);
    EXPECT_FALSE(refused.package);
    EXPECT_EQ(refused.lines(),
              QStringList{"Cannot open package: format version \"1.1.0.202401\" needs updaters, and none is installed"});
    EXPECT_TRUE(refused.causeNamed);
    EXPECT_TRUE(readFile(write("current.qlm", minimal())).package) << "a current package needs no updater";
}

TEST_F(ReaderTest, DeepNestingIsRefusedNotRecursedInto)
{
    // The elements are balanced, so the text is well formed and depth alone is the reason for the
    // refusal.
    QByteArray nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<group><identifier v=\"f\"/><uid v=\"1\"/><content>";
    for (int i = 0; i < 5000; ++i)
        nested += "</content></group>";
    Result result = readFile(write("deep.qlm", minimal().replace("<content>", "<content>" + nested)));
    EXPECT_FALSE(result.package);
    ASSERT_EQ(result.lines().size(), 1);
    EXPECT_TRUE(result.lines()[0].startsWith("Xml read error in \"" + path("deep.qlm") + "\" at line "))
        << result.lines()[0].toStdString();
    EXPECT_TRUE(result.causeNamed);
}

TEST_F(ReaderTest, RefusalsBeforeTheFileIsRead)
{
    Result noImporter = read(QUrl("file:///d/a.txt"));
    EXPECT_EQ(noImporter.lines(), QStringList{"'/d/a.txt' is not a package file: packages are '.qlm' files, '.qlmar' "
                                              "archives and '.qlmasm' compiled graphs"});

    // The suffix has an importer, so this read gets further than the one above, to the scheme, for
    // which no device can be made.
    EXPECT_EQ(read(QUrl("qlm://lib/a.qlm")).last(), "Failed to create device for \"qlm://lib/a.qlm\"");
    const QUrl missing = QUrl::fromLocalFile(path("missing.qlm"));
    // The system's reason follows the line naming the file.
    const Result notFound = read(missing);
    EXPECT_EQ(notFound.lines().mid(0, 2),
              (QStringList{QString("Failed to open \"%1\"").arg(missing.toString()), QStringLiteral("No such file or directory")}));
    // A file not found is named by the caller, which knows who asked for it.
    EXPECT_FALSE(notFound.causeNamed);

    // Without a root message the decisions are the same, silently.
    auto reader = PackageReader::create();
    EXPECT_FALSE(reader->read(missing, nullptr));
    EXPECT_TRUE(reader->read(QUrl::fromLocalFile(write("ok.qlm", minimal())), nullptr));
}

// A description above 256 MiB is refused before it is read or unpacked, whichever way it comes:
// a file beside its assembly by its size, a member of a package archive (packed into 39 KB) by
// the archive's header, which declares it 6,700 times its packed size.
TEST_F(ReaderTest, DescriptionsAboveTheLimitAreRefusedBeforeTheyAreRead)
{
    const QByteArray archive = fixture("description-over-limit.qlmar");
    // The message below quotes sizes from inside this archive, so a fixture of another size is
    // noticed here first.
    ASSERT_EQ(archive.size(), 40066);
    const QString archiveFile = write("over.qlmar", archive);
    Result fromArchive = readFile(archiveFile);
    EXPECT_FALSE(fromArchive.package);
    // 268435457 is 256 MiB plus one byte. The ratio is what refuses it: 1000 times 39847 is
    // 39847000, far below the declared size.
    EXPECT_TRUE(fromArchive.lines().contains(QStringLiteral("Unable to open file '%1': a block of 39847 packed bytes declares "
                                                            "268435457 bytes inflated, more than 1000 times as many")
                                                 .arg(archiveFile)))
        << fromArchive.lines().join("\n|").toStdString();

    // A header of 16 bytes: four letters, eight zero bytes and the content id with its low byte
    // first, 0x1092 being 4242.
    QByteArray head("QLAM", 4);
    head.append(QByteArray(8, '\0')).append(QByteArray::fromHex("92100000")); // content id 4242
    const QString assembly = write("over.qlmasm", head);
    QFile description(path("over.xml"));
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused.
    ASSERT_TRUE(description.resize(qint64(Zelk::QLMDataControl::MaxDescriptionSize) + 1)); // sparse
    description.close();
    Result fromFile = readFile(assembly);
    EXPECT_FALSE(fromFile.package);
    // The message must name the description, not just the assembly that was opened.
    EXPECT_TRUE(fromFile.lines().join('\n').contains(path("over.xml"))) << fromFile.lines().join("\n|").toStdString();
}

TEST_F(ReaderTest, VersionTagSearch)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        bool found;
        Version version;
    };
    const QByteArray tag = "<formatVersion v=\"1.1.0.202501\"/>";
    // The search works on bytes, not on XML: a tag inside a comment is found, and the first tag
    // decides, so one with three numbers fails the search although a good one follows. The tag is
    // 33 bytes long with its value from byte 18, so after 140 spaces it covers bytes 140 to 172,
    // and after 130 spaces the value covers 148 to 159. The largest 32-bit number is accepted, and
    // a quote must be closed by its own kind.
    const Case cases[] = {
        {"plain", "<package>\n " + tag, true, {1, 1, 0, 202501}},
        {"tag across the chunk boundary", QByteArray(140, ' ') + tag, true, {1, 1, 0, 202501}},
        {"value across the chunk boundary", QByteArray(130, ' ') + tag, true, {1, 1, 0, 202501}},
        {"quote two chunks on",
         QByteArray(150, ' ') + "<formatVersion" + QByteArray(290, ' ') + "v=\"1.1.0.1\"",
         false,
         {}},
        {"comment first", "<!-- <formatVersion v=\"2.0.0.0\"/> -->" + tag, true, {2, 0, 0, 0}},
        {"wrong case", "<FormatVersion v=\"1.1.0.1\"/>", false, {}},
        {"three numbers", "<formatVersion v=\"1.1.0\"/>" + tag, false, {}},
        {"not a number", "<formatVersion v=\"1.1.0.x\"/>", false, {}},
        {"empty", "<formatVersion v=\"\"/>", false, {}},
        {"unsigned", "<formatVersion v=\"4294967295.0.0.0\"/>", true, {4294967295u, 0, 0, 0}},
        {"single quotes", "<formatVersion v='1.1.0.7'/>", true, {1, 1, 0, 7}},
        {"a double quote closing a single one", "<formatVersion v='1.1.0.7\"/>", false, {}},
        // The search stops within the first MiB: a file that is no package is not read to its end.
        {"within the first MiB", QByteArray(PackageReader::VersionScanBytes - 200, ' ') + tag, true, {1, 1, 0, 202501}},
        {"past the first MiB", QByteArray(PackageReader::VersionScanBytes + 150, ' ') + tag, false, {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.text;
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        Version version(9, 9, 9, 9);
        EXPECT_EQ(PackageReader::readVersionTag(&device, "<formatVersion", version), c.found) << c.name;
        EXPECT_EQ(version, c.found ? c.version : Version(9, 9, 9, 9)) << c.name;
    }
}

TEST_F(ReaderTest, RegistersTheExtensionsOnce)
{
    // Two readers are made so that the count below would be too high if the second registered its
    // extensions again.
    PackageReader first;
    PackageReader second;
    auto* holder = Zelk::Core::ComponentsTable::instance();
    EXPECT_EQ(holder->table.objectList()->registeredObjects().size(), 3 + 4 + 51 + 1);
    const auto importers = Zelk::Core::ComponentsTable::getAll<IQuelmDataImporter>();
    ASSERT_EQ(importers.size(), 3);
    EXPECT_TRUE(importers[0].dynamicCast<QLMImporter>());
    EXPECT_TRUE(importers[2].dynamicCast<QLMASMImporter>());

    const auto updaters = Zelk::Core::ComponentsTable::getAll<Zelk::Core::Extensions::IUpdater>();
    ASSERT_EQ(updaters.size(), 51);
    // The oldest updater alone sets a minimum version; it is the 1.1.0.7049 that the refusal
    // messages name as the oldest readable format.
    EXPECT_EQ(updaters.first()->minimumVersion(), Version(1, 1, 0, 7049));
    EXPECT_TRUE(updaters.first()->formatVersion().isNull());
    for (int i = 1; i < updaters.size(); ++i) {
        // Strictly ascending versions mean that no two updaters share one and that the list order
        // is the order of the formats.
        EXPECT_LT(updaters[i - 1]->version(), updaters[i]->version());
        EXPECT_TRUE(updaters[i]->minimumVersion().isNull());
    }
    EXPECT_EQ(first.latestUpdater(QUrl("file:///a.qlm"))->version(), Version(1, 1, 0, 202501));
    EXPECT_EQ(first.latestFormatVersion(QUrl("file:///a.qlmar")), Version(1, 1, 0, 202501));
    EXPECT_TRUE(first.latestFormatVersion(QUrl("file:///a.txt")).isNull());

    // A file at 1.1.0.20174 gets exactly the later updaters of each kind, in numeric order.
    const auto importer = first.findImporter(QUrl("file:///a.qlm"));
    const auto formats = first.selectFormatUpdaters(importer, Version(1, 1, 0, 20174));
    ASSERT_EQ(formats.size(), 34);
    // Numeric order puts 20179 before 201710; compared as text, 201710 would come first.
    EXPECT_EQ(formats[4]->version(), Version(1, 1, 0, 20179));
    EXPECT_EQ(formats[5]->version(), Version(1, 1, 0, 201710));
    // Selection takes versions after the file's own: a file at 20172 gets one package updater and
    // one at 20174 none, so that updater's version lies above 20172 and is at most 20174.
    EXPECT_TRUE(first.selectPackageUpdaters(Version(1, 1, 0, 20174)).isEmpty());
    EXPECT_EQ(first.selectPackageUpdaters(Version(1, 1, 0, 20172)).size(), 1);
    // Format updaters are selected for the plain package importer here, while the archive importer
    // gets none even for a very old version; a null version selects none either.
    EXPECT_TRUE(first.selectFormatUpdaters(first.findImporter(QUrl("file:///a.qlmar")), Version(1, 0, 0, 0)).isEmpty());
    EXPECT_TRUE(first.selectFormatUpdaters(importer, Version()).isEmpty());

    // After a clear, the next reader registers a fresh set.
    holder->clear();
    PackageReader third;
    EXPECT_EQ(holder->table.objectList()->registeredObjects().size(), 3 + 4 + 51 + 1);
}

// The read package is judged against the built-in filter library: a filter node must name a
// known filter and have an output.
TEST_F(ReaderTest, PackagesWithInvalidFilterNodesAreRefused)
{
    // Puts one graph with a single node into the folder of the small package, which explains the
    // path folder/g in the messages; with inFolder a further folder f lies between them and the
    // path becomes folder/f/g.
    const auto withFilter = [](const char* filter, const char* outputs, bool inFolder = false) {
        QByteArray graph = QByteArray(
                               "<graph><identifier v=\"g\"/><uid v=\"100\"/><baseParameterOverrides/><paraminputs/>"
                               "<graphOutputs/><compNodes><compNode><uid v=\"1\"/><compOutputs>")
                           + outputs
                           + "</compOutputs><compImplementation><compFilter><filter v=\"" + filter
                           + "\"/><parameters/></compFilter></compImplementation></compNode></compNodes>"
                             "<baseParameters/><root><rootOutputs/></root><qlmpresets/></graph>";
        if (inFolder)
            graph = "<group><identifier v=\"f\"/><uid v=\"7\"/><content>" + graph + "</content></group>";
        return minimal().replace("<content/>", "<content>" + graph + "</content>");
    };
    const char* output = "<compOutput><uid v=\"2\"/><comptype v=\"1\"/></compOutput>";
    struct Case
    {
        const char* name;
        QByteArray content;
        const char* fault; // empty for a valid package
    };
    // Filter names are compared with case: Blend is unknown, but near enough to blend for a
    // suggestion, whereas watercolour is near no filter and gets none. The rows in a folder show
    // that nested graphs are judged too.
    const Case cases[] = {
        {"known filter", withFilter("blend", output), ""},
        {"unknown filter", withFilter("Blend", output), "Graph 'folder/g': node 1 uses the filter 'Blend', which is no built-in filter: did you mean 'blend'?"},
        {"no output", withFilter("blend", ""), "Graph 'folder/g': node 1 (filter 'blend') has no output"},
        {"known filter in a folder", withFilter("blend", output, true), ""},
        {"unknown filter in a folder", withFilter("Blend", output, true), "Graph 'folder/f/g': node 1 uses the filter 'Blend', which is no built-in filter: did you mean 'blend'?"},
        {"far from any filter", withFilter("watercolour", output), "Graph 'folder/g': node 1 uses the filter 'watercolour', which is no built-in filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = readFile(write(QString("%1.qlm").arg(c.name), c.content));
        const bool valid = *c.fault == 0;
        EXPECT_EQ(bool(result.package), valid) << result.lines().join('\n').toStdString();
        if (!valid) {
            // The list is compared as a whole, so a refused graph gives its one line and nothing
            // more.
            EXPECT_EQ(result.lines(), QStringList{c.fault});
        }
    }
}
