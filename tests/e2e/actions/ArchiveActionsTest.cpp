/*
 * Runs the built program's archive-create, archive-info and archive-extract actions, and
 * module-info where a module is loaded from an archive, as separate processes, and judges them by
 * exit code, output lines and the files they leave. A test first fills its sandbox, either with a
 * copied fixture folder or with an archive that writeZip builds member by member, then starts the
 * program there. writeZip serves the cases that need exact member names, order or contents. Where
 * a refusal must write nothing, a file list taken before the run is compared with one taken after
 * it.
 */
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VornikTest::containsInOrder;
using VornikTest::errorLines;
using VornikTest::linesWith;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

QString fixture(const QString& name)
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("mdl_archive/") + name);
}

// Every file under the folder, by its path relative to it.
QStringList filesUnder(const QString& folder)
{
    // A folder that does not exist gives an empty list, the same as one without files. Hidden
    // files count, because names such as '.vornik-extract' start with a dot. Folders themselves
    // are not listed.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The order in which a folder is read depends on the file system; sorted lists can be compared
    // directly.
    files.sort();
    return files;
}

QByteArray contentOf(const QString& path)
{
    // The placeholder keeps an absent file from looking like an empty one in a comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because ASSERT_TRUE needs that; a failed copy ends only this function, not the test
// that called it. QFile::copy does not overwrite, so a target that already holds one of the files
// fails here.
void copyTree(const QString& from, const QString& to)
{
    for (const QString& file : filesUnder(from)) {
        // QFile::copy creates no folders, so the parent of a file in a subfolder such as
        // 'textures' has to be there first.
        QDir().mkpath(QFileInfo(QDir(to).filePath(file)).absolutePath());
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file))) << file.toStdString();
    }
}

// An MDL archive with the given members, in order: the archive marker, then a ZIP. Names
// given as CP437 are stored as their bytes are, without the UTF-8 flag.
void writeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members,
              zip_flags_t encoding = ZIP_FL_ENC_UTF_8)
{
    int error = 0;
    // libzip writes a plain ZIP beside the target first, since the marker has to come before its
    // first byte. For 'hand.mdr' that is 'hand.mdr.zip', which is removed at the end.
    const QString zipPath = path + QStringLiteral(".zip");
    zip_t* archive = zip_open(zipPath.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : members) {
        // The last argument, 0, leaves the bytes with the caller: libzip reads them only when the
        // archive is closed, so the member list must outlive zip_close. As a parameter of this
        // function it does.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, encoding);
        ASSERT_GE(index, 0) << name.constData();
        if (name == "MANIFEST") { // stored, as an archive's manifest is
            ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    // The members are compressed and written here; until then there is no ZIP on disk to read
    // back.
    ASSERT_EQ(zip_close(archive), 0);
    QFile zipFile(zipPath);
    QFile out(path);
    ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    // The length 8 is given because the marker holds zero bytes; taken as a plain C string it
    // would end after 'MDR'.
    out.write(QByteArray("MDR\x00\x00\x01\x00\x00", 8) + zipFile.readAll());
    zipFile.remove();
}

// GoogleTest makes a new object for each test, so the sandbox is set up anew and tests can reuse
// names such as 'out' and 'src/wood'.
class ArchiveActions : public ::testing::Test
{
protected:
    // Archives are written beside the module, so every run works on a copy of the fixture.
    QString copied(const QString& name)
    {
        // Call this once per fixture in a test: a second copy would meet the existing files and
        // fail. The result is the full path; tests that pass 'src/wood' to the program mean the
        // same folder.
        const QString target = sandbox.path(QStringLiteral("src/") + name);
        copyTree(fixture(name), target);
        return target;
    }

    // The list to take before and after a run that must write nothing. It holds files only, so an
    // empty folder made by a refused run does not count as a change.
    QStringList sandboxFiles() const { return filesUnder(sandbox.path(QString())); }

    VornikSandbox sandbox;
};

// Packs a folder, lists the manifest, unpacks the archive and compares the files with their
// sources, then tries an extraction that would delete its own input. Later steps use the archive
// made first, hence the ASSERTs between them.
TEST_F(ArchiveActions, CreateInfoAndExtractRoundTrip)
{
    const QString source = copied(QStringLiteral("wood"));
    // Two spellings of one option. The value is split at the comma and trimmed: 'keyword, oak '
    // has to come back as 'keyword=oak' below.
    const RunResult create = sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood"),
                                          QStringLiteral("--me"), QStringLiteral("keyword, oak "),
                                          QStringLiteral("--manifest-entry"), QStringLiteral("author,Tester")});
    ASSERT_EQ(create.exitCode, 0) << create.out.toStdString();
    EXPECT_TRUE(errorLines(create).isEmpty());
    const QString archive = QDir(source).filePath(QStringLiteral("wood.mdr"));
    // Each writing action names what it wrote and closes with its folder.
    EXPECT_TRUE(containsInOrder(create.lines(), {"[INFO][App]MDL archive written: '" + archive + "'",
                                                 "[INFO][App]Output written into '" + source + "'"}))
        << create.out.toStdString();
    ASSERT_TRUE(QFileInfo::exists(archive));
    // An empty string means that no problem was found.
    EXPECT_EQ(archiveProblem(archive), QString());

    const RunResult info = sandbox.run({QStringLiteral("archive-info"), archive});
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    const QStringList lines = info.lines();
    const qsizetype heading = lines.indexOf(QStringLiteral("[INFO][App]Manifest:"));
    // indexOf gives -1 when the heading is absent. The loop would then start at the first line of
    // the output and report misleading failures, so the test stops here.
    ASSERT_GE(heading, 0) << info.out.toStdString();
    // One "[i]key=value" line per field, numbered from 0, the given fields in key order.
    const QRegularExpression fieldLine(QStringLiteral("^\\[INFO\\]\\[App\\]   \\[(\\d+)\\]([^=]*)=(.*)$"));
    QStringList given;
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        // The pattern ends the key at the first '=', so a value may contain more of them.
        const QRegularExpressionMatch match = fieldLine.match(lines[i]);
        if (!match.hasMatch())
            break;
        // With the heading at index 4, the line at 5 must carry number 0 and the line at 6 number
        // 1.
        EXPECT_EQ(match.captured(1).toLongLong(), i - heading - 1);
        // Other fields are passed over, so the test does not depend on what else the manifest
        // holds. The command gave keyword before author; the listing has them the other way round.
        if (match.captured(2) == QLatin1String("author") || match.captured(2) == QLatin1String("keyword"))
            given.append(match.captured(2) + QLatin1Char('=') + match.captured(3));
    }
    EXPECT_EQ(given, QStringList({QStringLiteral("author=Tester"), QStringLiteral("keyword=oak")}));

    const RunResult extract =
        sandbox.run({QStringLiteral("archive-extract"), archive, QStringLiteral("--od"), QStringLiteral("out")});
    ASSERT_EQ(extract.exitCode, 0) << extract.out.toStdString();
    EXPECT_TRUE(linesWith(extract, QStringLiteral("Archive generated")).isEmpty()) << "nothing is generated by an extraction";
    // Beside the archive's files, the record of what the extraction wrote.
    QStringList extracted = filesUnder(sandbox.path(QStringLiteral("out/wood")));
    // removeAll returns how many entries it took out, so this also proves that the record exists.
    // It goes before the next check because the file count the program reports leaves it out.
    EXPECT_EQ(extracted.removeAll(QStringLiteral(".vornik-extract")), 1);
    EXPECT_TRUE(containsInOrder(extract.lines(),
                                {"[INFO][App]Extracted " + QString::number(extracted.size()) + " file(s) of '" +
                                     archive + "' into '" + sandbox.path(QStringLiteral("out/wood")) + "'",
                                 "[INFO][App]Output written into '" + sandbox.path(QStringLiteral("out")) + "'"}))
        << extract.out.toStdString();
    // The archive holds the package "wood": the folder's files come back under out/wood/wood.
    const QString package = sandbox.path(QStringLiteral("out/wood/wood"));
    QStringList sourceFiles = filesUnder(source);
    // The archive was written into the folder it packs, but is not a member of itself.
    sourceFiles.removeAll(QStringLiteral("wood.mdr"));
    ASSERT_EQ(filesUnder(package), sourceFiles);
    for (const QString& file : sourceFiles)
        EXPECT_EQ(contentOf(QDir(package).filePath(file)), contentOf(QDir(source).filePath(file))) << file.toStdString();

    // Extracting into the folder that holds the archive must not remove the archive.
    const QString inside = sandbox.path(QStringLiteral("out/wood/wood.mdr"));
    // An archive 'wood.mdr' extracted with '--od out' goes to out/wood, and an existing folder of
    // that name is replaced. Here that folder also holds the input. The refusal takes two lines,
    // the failure and then its cause.
    ASSERT_TRUE(QFile::copy(archive, inside));
    const RunResult again =
        sandbox.run({QStringLiteral("archive-extract"), inside, QStringLiteral("--od"), QStringLiteral("out")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(errorLines(again),
              QStringList({QStringLiteral("[ERROR][App]Fail To Remove Existing Output Directory"),
                           "[ERROR][App]'" + sandbox.path(QStringLiteral("out/wood")) + "': it holds the archive '" + inside
                               + "' being extracted"}));
    EXPECT_TRUE(QFileInfo::exists(inside));
}

// Listing a manifest starts no MDL runtime, reads no package, decodes no image and draws
// nothing: neither the runtime's library nor its image plug-in is loaded, nor Qt Xml, FreeImage,
// Qt Gui or GLU (with their display and GL libraries). The dynamic loader's own report
// (LD_DEBUG) names every library it opens.
TEST_F(ArchiveActions, InfoLoadsNoRuntimeImageCodecOrDrawingLibraries)
{
    copied(QStringLiteral("wood"));
    // Creating the archive needs the runtime, so it is done before the loader's report is switched
    // on.
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood")}).exitCode, 0);
    // The variable is set in this process for the program to inherit, and unset right after the
    // run so that later runs print no loader report.
    qputenv("LD_DEBUG", "files");
    const RunResult info = sandbox.run({QStringLiteral("archive-info"), QStringLiteral("src/wood/wood.mdr")});
    qunsetenv("LD_DEBUG");
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    // The loader reports on standard error. This check has to hold first: without a report, the
    // absence checks that follow would pass and prove nothing.
    EXPECT_TRUE(info.err.contains(QStringLiteral("libQt6Core"))) << "the loader reported nothing";
    EXPECT_FALSE(info.err.contains(QStringLiteral("libmdl_sdk.so")));
    EXPECT_FALSE(info.err.contains(QStringLiteral("nv_freeimage.so")));
    EXPECT_FALSE(info.err.contains(QStringLiteral("libQt6Xml")));
    EXPECT_FALSE(info.err.contains(QStringLiteral("libfreeimage")));
    EXPECT_FALSE(info.err.contains(QStringLiteral("libQt6Gui")));
    EXPECT_FALSE(info.err.contains(QStringLiteral("libGLU")));
}

// The manifest is made to show that nothing is sorted, merged or dropped: keyword 'b' stands
// before 'a' under the same key, and 'note' has an empty value.
TEST_F(ArchiveActions, ManifestLinesKeepTheArchiveOrder)
{
    writeZip(sandbox.path(QStringLiteral("hand.mdr")),
             {{"MANIFEST", "mdl = \"1.6\"\nexports.function = \"f\"\nkeyword = \"b\"\nkeyword = \"a\"\nnote = "
                           "\"\"\nversion = \"1.0.0\"\n"},
              {"hand/m.mdl", "mdl 1.6;\n"}});
    const RunResult info = sandbox.run({QStringLiteral("archive-info"), QStringLiteral("hand.mdr")});
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    const QStringList lines = info.lines();
    const qsizetype heading = lines.indexOf(QStringLiteral("[INFO][App]Manifest:"));
    ASSERT_GE(heading, 0) << info.out.toStdString();
    // Five lines after the heading are compared; the sixth field, version, is not.
    EXPECT_EQ(lines.mid(heading + 1, 5), QStringList({QStringLiteral("[INFO][App]   [0]mdl=1.6"),
                                                      QStringLiteral("[INFO][App]   [1]exports.function=f"),
                                                      QStringLiteral("[INFO][App]   [2]keyword=b"),
                                                      QStringLiteral("[INFO][App]   [3]keyword=a"),
                                                      QStringLiteral("[INFO][App]   [4]note=")}));
}

// Three folders that cannot be packed: one without a module, one with two, and one that is not
// created at all. Each has its own exact error line, with the folder given as it was typed.
TEST_F(ArchiveActions, CreateRefusesUnfitFolders)
{
    copied(QStringLiteral("two_modules"));
    QDir().mkpath(sandbox.path(QStringLiteral("src/empty")));
    struct Case
    {
        const char* folder;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"src/empty", 1, "[ERROR][App]MDL File Not Found In Directory 'src/empty': an archive packs the one '.mdl' file directly in the folder"},
        {"src/two_modules", 1, "[ERROR][App]Multiple MDL Files Found In Directory 'src/two_modules': 'first.mdl', 'second.mdl' (an archive packs one module)"},
        {"src/missing", 1, "[ERROR][App]Source Directory not found 'src/missing'"},
    };
    // Taken once after the setup and compared after the loop, so a file left by any of the runs
    // fails the test.
    const QStringList before = sandboxFiles();
    for (const Case& c : cases) {
        const RunResult result = sandbox.run({QStringLiteral("archive-create"), QString::fromLatin1(c.folder)});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.folder;
        EXPECT_EQ(errorLines(result), QStringList(QString::fromLatin1(c.error))) << c.folder;
    }
    EXPECT_EQ(sandboxFiles(), before) << "nothing is written";
}

// Member names are UTF-8 without control characters: a folder holding a file of another
// name is refused before anything is written, with a line naming the file and why.
TEST_F(ArchiveActions, CreateRefusesNamesThatCannotBeMembers)
{
    const QString folder = copied(QStringLiteral("wood"));
    struct Case
    {
        QByteArray name; // bytes of the name below the folder
        // The name as the messages print it: an offending byte becomes a backslash, an x and two
        // hex digits, so a tab is shown as \x09. For a bad folder name the path stops at that
        // folder, without the file inside.
        const char* shown;
        const char* reason;
    };
    // The bytes C2 85 are valid UTF-8 for U+0085, a control character outside ASCII. E9 followed
    // by a dot, the overlong pair C0 AF and a lone 80 are not UTF-8 at all, which gives the other
    // reason.
    const Case cases[] = {
        {QByteArray("textures/tab\tname.png"), "textures/tab\\x09name.png", "its name holds a control character"},
        {QByteArray("line\nend.txt"), "line\\x0Aend.txt", "its name holds a control character"},
        {QByteArray("next\xC2\x85line.txt"), "next\\xC2\\x85line.txt", "its name holds a control character"},
        {QByteArray("latin\xE9.txt"), "latin\\xE9.txt", "its name is not UTF-8"},
        {QByteArray("long\xC0\xAF.txt"), "long\\xC0\\xAF.txt", "its name is not UTF-8"},
        {QByteArray("bad\x80/inner.txt"), "bad\\x80", "its name is not UTF-8"},
    };
    // Paths are put together as bytes and handed straight to the POSIX calls, because a QString
    // cannot carry names that are not UTF-8 unchanged.
    const QByteArray root = QFile::encodeName(folder) + '/';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const QByteArray path = root + c.name;
        const qsizetype slash = c.name.lastIndexOf('/');
        // The fixture already has 'textures'; another folder in the name is made here.
        // 'bad\x80/inner.txt' has its slash at 4, so 'bad\x80' is made; 'line\nend.txt' has none,
        // which gives -1, and needs no folder.
        if (slash > 0 && c.name.left(slash) != "textures") {
            ASSERT_EQ(::mkdir((root + c.name.left(slash)).constData(), 0755), 0);
        }
        // O_EXCL makes the call fail when the file is already there, so a leftover cannot pass for
        // the file of this case.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Taken once the bad file exists, so only what the program writes can make a difference.
        const QStringList before = sandboxFiles();
        const RunResult result = sandbox.run({QStringLiteral("archive-create"), folder});
        EXPECT_EQ(result.exitCode, 1);
        // The four values go in with a single arg call, which fills the places in one pass: a '%1'
        // inside a path would not be replaced again.
        const QString reason = QStringLiteral("Archive: cannot add '%1/%2' to '%3': %4 (member names are UTF-8 "
                                              "without control characters, of at most 1024 bytes and 255 a part)")
                                   .arg(folder, QString::fromLatin1(c.shown), folder + QStringLiteral("/wood.mdr"),
                                        QString::fromLatin1(c.reason));
        // The reason appears twice: in a warning that ends with a full stop, then in the action's
        // error without one.
        EXPECT_TRUE(result.lines().contains(QStringLiteral("[WARNING][MDL SDK] ") + reason + u'.')) << result.out.toStdString();
        EXPECT_EQ(errorLines(result), QStringList(QStringLiteral("[ERROR][App]Archive Creation Failed: ") + reason));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/wood.mdr")));
        EXPECT_EQ(sandboxFiles(), before) << "nothing is written";
        // Each case takes its file away again, then its folder, which rmdir removes only when
        // empty. Otherwise the next run could be refused because of the wrong name.
        ASSERT_EQ(::unlink(path.constData()), 0);
        if (slash > 0 && c.name.left(slash) != "textures") {
            ASSERT_EQ(::rmdir((root + c.name.left(slash)).constData()), 0);
        }
    }
    // A name of other scripts is a member like any other.
    const QString accented = folder + QStringLiteral("/textures/gr\u00FCn \u6728.txt");
    {
        // The scope closes the file before the program reads the folder. The run after it can
        // succeed only if the cases above left no unfit name behind.
        QFile file(accented);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(sandbox.run({QStringLiteral("archive-create"), folder}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/wood.mdr")));
}

// Keeps the first half of a real archive. The directory of a ZIP lies at its end, so the marker
// survives but the rest can no longer be opened as a ZIP.
TEST_F(ArchiveActions, DamagedArchivesAreRefused)
{
    copied(QStringLiteral("wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood")}).exitCode, 0);
    QByteArray bytes = contentOf(sandbox.path(QStringLiteral("src/wood/wood.mdr")));
    bytes.truncate(bytes.size() / 2);
    QFile damaged(sandbox.path(QStringLiteral("damaged.mdr")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    // Closing flushes the bytes, so they are on disk before the program starts.
    damaged.close();

    const RunResult info = sandbox.run({QStringLiteral("archive-info"), QStringLiteral("damaged.mdr")});
    EXPECT_EQ(info.exitCode, 1);
    // Both actions give the same cause with the full path, each after its own opening words with
    // the path as it was typed.
    const QString notZip = "'" + sandbox.path(QStringLiteral("damaged.mdr")) + "' is not a readable MDL archive: not a ZIP archive";
    EXPECT_EQ(errorLines(info), QStringList("[ERROR][App]Fail to read the manifest of MDL Archive 'damaged.mdr': " + notZip));
    const RunResult extract = sandbox.run(
        {QStringLiteral("archive-extract"), QStringLiteral("damaged.mdr"), QStringLiteral("--od"), QStringLiteral("out")});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(errorLines(extract), QStringList("[ERROR][App]Fail to extract MDL Archive 'damaged.mdr': " + notZip));
    EXPECT_TRUE(filesUnder(sandbox.path(QStringLiteral("out"))).isEmpty());
}

// Packs a member whose name leads out of the output folder, through '..' or as an absolute path,
// and expects the whole archive to be refused: the ordinary members before it must not be written
// either.
TEST_F(ArchiveActions, MemberNamesCannotEscapeTheOutputFolder)
{
    struct Case
    {
        const char* member;
        // A place where the member must not turn up: an absolute path is checked as it stands, any
        // other below the sandbox.
        const char* escapee;
    };
    const Case cases[] = {
        {"../escape.mdl", "escape.mdl"},
        {"evil/../../escape2.mdl", "escape2.mdl"},
        {"/tmp/vornik_absolute_escape.mdl", "/tmp/vornik_absolute_escape.mdl"},
    };
    for (const Case& c : cases) {
        // Each pass overwrites evil.mdr. Only the third member differs between the cases, and the
        // error has to name it.
        writeZip(sandbox.path(QStringLiteral("evil.mdr")),
                 {{"MANIFEST", "mdl = \"1.7\"\nversion = \"1.0.0\"\nmodule = \"::evil::m\"\n"},
                  {"evil/m.mdl", "mdl 1.7;\n"},
                  {c.member, "mdl 1.7;\n"}});
        const QStringList before = sandboxFiles();
        const RunResult result = sandbox.run(
            {QStringLiteral("archive-extract"), QStringLiteral("evil.mdr"), QStringLiteral("--od"), QStringLiteral("out/deep")});
        EXPECT_EQ(result.exitCode, 1) << c.member;
        EXPECT_EQ(errorLines(result), QStringList("[ERROR][App]Fail to extract MDL Archive 'evil.mdr': Archive '" +
                                                  sandbox.path(QStringLiteral("evil.mdr")) + "': refusing the unsafe member '" +
                                                  QLatin1String(c.member) + "'"))
            << c.member;
        const QString escapee = QString::fromLatin1(c.escapee);
        // The absolute case points outside the sandbox, where the file list below cannot see it,
        // hence this direct check.
        EXPECT_FALSE(QFileInfo::exists(QDir::isAbsolutePath(escapee) ? escapee : sandbox.path(escapee))) << c.member;
        EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("out/escape.mdl"))));
        // Catches a new file at any other place in the sandbox. Seen from out/deep/evil,
        // '../escape.mdl' would land in out/deep, which the two checks above do not look at.
        for (const QString& file : sandboxFiles())
            EXPECT_TRUE(before.contains(file)) << "written: " << file.toStdString();
    }
}

// What archive-create cannot pack, archive-extract does not write and module loading does not
// read: one rule for member names (UTF-8, no control characters, a length every file system
// takes beneath the output folder), a raw CP437 name or one of 65,521 bytes refused alike.
TEST_F(ArchiveActions, ExtractionAndLoadingRefuseNamesThatCannotBePacked)
{
    // 300 + 4 = 304 bytes, above the 255 allowed for one part, while the whole name with 'm/' has
    // 306 and stays below 1024. So the rule for parts is the one that refuses it.
    const QByteArray longPart = QByteArray(300, 'a') + ".png";
    const struct
    {
        // The raw bytes of the name. The longest, 'm/' and 65519 times 'a', makes 65521 bytes,
        // which still fits the 16-bit name length of the ZIP format.
        QByteArray member;
        // Messages cut a long name after 128 characters, here 'm/' and 126 times 'a', and add
        // three dots.
        QString shown;
        const char* problem;
    } cases[] = {
        {"m/gr\x81n.png", QStringLiteral("m/gr\\x81n.png"), "its name is not UTF-8"},
        {"m/tab\tname.png", QStringLiteral("m/tab\\x09name.png"), "its name holds a control character"},
        {"m/" + QByteArray(65519, 'a'), QStringLiteral("m/") + QString(126, u'a') + QStringLiteral("..."),
         "its name is 65521 bytes long"},
        {"m/" + longPart, QStringLiteral("m/") + QString(126, u'a') + QStringLiteral("..."),
         "a part of its name is 304 bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        QDir().mkpath(sandbox.path(QStringLiteral("root")));
        // The module itself is valid, so the extra member is what the refusals are about. The
        // CP437 flag lets libzip take the byte 81 as it is; with the UTF-8 flag it would reject
        // the name.
        writeZip(sandbox.path(QStringLiteral("root/m.mdr")),
                 {{"MANIFEST", "mdl = \"1.7\"\nversion = \"1.0.0\"\nmodule = \"::m\"\n"},
                  {"m.mdl", "mdl 1.7;\nexport float f() { return 1.0; }\n"},
                  {c.member, "x"}},
                 ZIP_FL_ENC_CP437);
        // One text for both actions: extraction prints it whole, while loading puts the module's
        // name in place of the archive's path.
        const QString refusal = "Archive '" + sandbox.path(QStringLiteral("root/m.mdr")) + "': refusing the member '" +
                                c.shown + "': " + QLatin1String(c.problem) +
                                " (member names are UTF-8 without control characters, of at most 1024 bytes and "
                                "255 a part)";
        const RunResult extract = sandbox.run({QStringLiteral("archive-extract"), QStringLiteral("root/m.mdr"),
                                               QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(extract.exitCode, 1);
        EXPECT_EQ(errorLines(extract), QStringList("[ERROR][App]Fail to extract MDL Archive 'root/m.mdr': " + refusal));
        EXPECT_TRUE(filesUnder(sandbox.path(QStringLiteral("out"))).isEmpty());
        // Loading has 'root' as its module folder, so '::m' is looked up there and found in
        // root/m.mdr.
        const RunResult load =
            sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), QStringLiteral("root"),
                         QStringLiteral("--module-path"), QStringLiteral("::m"), QStringLiteral("--od"),
                         QStringLiteral("described")});
        EXPECT_EQ(load.exitCode, 1);
        // Cuts the text after its first ': ', which leaves 'refusing the member ...'. This holds
        // as long as the archive's path has no colon in it.
        EXPECT_FALSE(load.lines()
                         .filter(QStringLiteral("module '::m' refused: ") + refusal.mid(refusal.indexOf(u':') + 2))
                         .isEmpty())
            << load.out.toStdString();
    }
}

// An archive zipped by macOS's tools holds AppleDouble members beside the package's files
// ("pk/._m.mdl", a "__MACOSX/" tree): no module of its manifest, no file of its package. Loading
// and extraction leave them out, extraction with one line.
TEST_F(ArchiveActions, AppleDoubleMembersAreLeftOut)
{
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("root"))));
    // The sizes 16 and 4 are given because these contents begin with a zero byte, where a plain C
    // string would already end.
    writeZip(sandbox.path(QStringLiteral("root/pk.mdr")),
             {{"MANIFEST", "mdl = \"1.7\"\nversion = \"1.0.0\"\nmodule = \"::pk::m\"\n"},
              {"pk/m.mdl", "mdl 1.7;\nexport float f() { return 1.0; }\n"},
              {"pk/._m.mdl", QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X", 16)},
              {"__MACOSX/pk/._m.mdl", QByteArray("\x00\x05\x16\x07", 4)}});
    const RunResult info = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"),
                                        sandbox.path(QStringLiteral("root")), QStringLiteral("--module-path"),
                                        QStringLiteral("::pk::m"), QStringLiteral("--od"), QStringLiteral("info")});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    // The file is named after the module: 'mdl' followed by '::pk::m' with each '::' written as
    // '__'.
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("info/mdl__pk__m.json")))) << info.out.toStdString();

    const RunResult extract = sandbox.run({QStringLiteral("archive-extract"), QStringLiteral("root/pk.mdr"),
                                           QStringLiteral("--od"), QStringLiteral("out")});
    ASSERT_EQ(extract.exitCode, 0) << extract.out.toStdString();
    // One member beside the module and one below '__MACOSX' make the 2; the line names the one
    // that comes first in the archive.
    EXPECT_EQ(linesWith(extract, QStringLiteral("macOS AppleDouble")),
              QStringList("[INFO][MDL SDK] Archive '" + sandbox.path(QStringLiteral("root/pk.mdr")) +
                          "': 2 macOS AppleDouble member(s) left out, 'pk/._m.mdl' the first"))
        << extract.out.toStdString();
    QStringList extracted = filesUnder(sandbox.path(QStringLiteral("out/pk")));
    extracted.removeAll(QStringLiteral(".vornik-extract"));
    // With the record taken out, the manifest and the real module are all that remains, so nothing
    // from the '__MACOSX' tree was written.
    EXPECT_EQ(extracted, QStringList({QStringLiteral("MANIFEST"), QStringLiteral("pk/m.mdl")}));
}

// A module that does not compile must not be packed.
TEST_F(ArchiveActions, ModuleThatDoesNotCompileIsNotPacked)
{
    copied(QStringLiteral("broken"));
    const RunResult result = sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/broken")});
    EXPECT_EQ(result.exitCode, 1);
    // The error gives the full path of the archive that was to be written, although the folder was
    // passed as a relative path.
    EXPECT_EQ(errorLines(result), QStringList("[ERROR][App]Archive Creation Failed: Archive '" +
                                              sandbox.path(QStringLiteral("src/broken/broken.mdr")) +
                                              "' not created: its modules do not compile"));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("src/broken/broken.mdr"))));
}

// The program runs without its MDL runtime, or with a broken one; the archive actions that
// need it then do not run, and one line says so. Listing a manifest needs none.
TEST_F(ArchiveActions, WithoutRuntimeTheActionsFail)
{
    copied(QStringLiteral("wood"));
    const QString program = sandbox.path(QStringLiteral("alone/vornik"));
    // The folder beside the copied program where its runtime library belongs is there but empty.
    // mkpath also makes 'alone', without which the copy below would fail.
    QDir().mkpath(sandbox.path(QStringLiteral("alone/plugins/mdl")));
    ASSERT_TRUE(QFile::copy(VornikTest::programPath(), program));

    const RunResult missing = sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood")}, program);
    EXPECT_EQ(missing.exitCode, 1);
    const QStringList runtimeLines = missing.lines().filter(QStringLiteral("[IRay]"));
    // An ASSERT, because the two entries are read by index next: first the failed load, then the
    // interface that could not be had from it.
    ASSERT_EQ(runtimeLines.size(), 2) << missing.out.toStdString();
    EXPECT_TRUE(runtimeLines[0].startsWith(QStringLiteral("[WARNING][IRay]Failed to load library (ErrorCode: 2): ")));
    EXPECT_EQ(runtimeLines[1], QStringLiteral("[WARNING][IRay]Bad LibNeuray interface"));
    const QStringList didNotRun{QStringLiteral("[ERROR][App]The action archive-create did not run: the MDL runtime did "
                                               "not start (the lines above say why)")};
    EXPECT_EQ(errorLines(missing), didNotRun);
    // The error has to be the last line, since it refers the reader to the lines above it.
    EXPECT_EQ(missing.lines().constLast(), didNotRun.constFirst());
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("src/wood/wood.mdr"))));

    // Built by hand, since archive-create does not run with this copy of the program.
    writeZip(sandbox.path(QStringLiteral("hand.mdr")),
             {{"MANIFEST", "mdl = \"1.6\"\nversion = \"1.0.0\"\n"}, {"hand/m.mdl", "mdl 1.6;\n"}});
    const RunResult listed = sandbox.run({QStringLiteral("archive-info"), QStringLiteral("hand.mdr")}, program);
    EXPECT_EQ(listed.exitCode, 0) << listed.out.toStdString();
    EXPECT_TRUE(containsInOrder(listed.lines(), {"[INFO][App]Manifest:", "[INFO][App]   [0]mdl=1.6"})) << listed.out.toStdString();
    // Not even a warning: listing does not try to load the runtime.
    EXPECT_TRUE(listed.lines().filter(QStringLiteral("[IRay]")).isEmpty()) << listed.out.toStdString();

    // Now a file of the right name is in place but is not a library. The load fails for another
    // reason, with the same outcome for the action.
    QFile broken(sandbox.path(QStringLiteral("alone/plugins/mdl/libmdl_sdk.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    const RunResult damaged = sandbox.run(
        {QStringLiteral("archive-extract"), QStringLiteral("hand.mdr"), QStringLiteral("--od"), QStringLiteral("out")}, program);
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.lines().filter(QStringLiteral("Failed to load library")).size(), 1) << damaged.out.toStdString();
    EXPECT_EQ(errorLines(damaged), QStringList{QStringLiteral("[ERROR][App]The action archive-extract did not run: the MDL "
                                                              "runtime did not start (the lines above say why)")});
    // A runtime library the user names is the one that reads the manifest.
    const RunResult named = sandbox.run({QStringLiteral("archive-info"), QStringLiteral("--sdk-library"),
                                         broken.fileName(), QStringLiteral("hand.mdr")},
                                        program);
    // The same archive was listed above without a runtime. Naming a library makes the action
    // depend on it, so the broken file now fails the run.
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(errorLines(named), QStringList{"[ERROR][App]The action archive-info did not run: the MDL runtime library '" +
                                             broken.fileName() + "' (--sdk-library) did not start (the lines above say why)"});
}

// Bytes that do not compress, so that packing them takes a while.
void writeNoise(const QString& path, qsizetype size)
{
    // Left uninitialised because the loop below fills all of it.
    QByteArray bytes(size, Qt::Uninitialized);
    // An xorshift generator: the state must not be 0, since it would then stay 0. The fixed start
    // gives the same bytes on each call. From a state of 1, the three steps give 8193, 8193 and
    // 270369, and the byte stored is the lowest one, 33.
    quint32 state = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A run killed at any point leaves the old archive as it was and nothing in the packed folder.
TEST_F(ArchiveActions, KilledCreateKeepsTheOldArchive)
{
    const QString source = copied(QStringLiteral("wood"));
    // 24 << 20 is 25,165,824 bytes, so that packing lasts long enough for some of the kills below
    // to fall into it.
    writeNoise(QDir(source).filePath(QStringLiteral("noise.bin")), qsizetype(24) << 20);
    const QStringList arguments{QStringLiteral("archive-create"), QStringLiteral("src/wood")};
    ASSERT_EQ(sandbox.run(arguments).exitCode, 0);
    const QString archive = QDir(source).filePath(QStringLiteral("wood.mdr"));
    QByteArray old = contentOf(archive);
    // Taken after the first archive exists, so wood.mdr belongs to the list and must still be
    // there after each kill.
    const QStringList sourceFiles = filesUnder(source);

    // Kills at fixed times after the start, and one as soon as the new archive is being written.
    for (int delay : {0, 30, 100, 200, 350, 500, 800, -1}) {
        const std::unique_ptr<QProcess> run = sandbox.start(arguments);
        ASSERT_TRUE(run->waitForStarted());
        // Counts unfinished files anywhere below src, which includes the folder above 'wood',
        // where a new archive is built.
        auto unfinished = [&] { return filesUnder(sandbox.path(QStringLiteral("src"))).filter(QStringLiteral(".part-")).size(); };
        // Killed runs before this one may have left such files, so the wait below looks for a
        // change from this number and not for a number above 0.
        const qsizetype leftovers = unfinished();
        if (delay >= 0) {
            QThread::msleep(ulong(delay));
        } else {
            // Looks every 2 ms and gives up after 2500 rounds, about 5 seconds, so a run that does
            // not get that far cannot hang the test.
            for (int wait = 0; wait < 5000 && unfinished() == leftovers; wait += 2)
                QThread::msleep(2);
        }
        run->kill();
        run->waitForFinished();
        // A run that ended before the kill, or was killed between its atomic replacement and
        // its exit, left a complete new archive; any other run left the old one.
        const QByteArray now = contentOf(archive);
        // A killed process does not end with NormalExit, and its exit code has no meaning then, so
        // both are checked.
        const bool finished = run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
        if (finished || now != old) {
            // A replaced archive has to be a whole one: it lists the large member and has packed
            // no unfinished file.
            const QStringList members = zipMembers(archive);
            EXPECT_TRUE(members.contains(QStringLiteral("wood/noise.bin"))) << "replaced before " << delay;
            EXPECT_TRUE(members.filter(QStringLiteral(".part-")).isEmpty()) << "replaced before " << delay;
            // From here on this is the archive that the next killed run has to leave alone or
            // replace as a whole.
            old = now;
        }
        EXPECT_EQ(contentOf(archive), old) << "killed after " << delay << " ms";
        // An unfinished file inside the packed folder would show up here, and a later run could
        // pack it as a member.
        EXPECT_EQ(filesUnder(source), sourceFiles) << "killed after " << delay << " ms";
    }
    // What the killed runs left must not stop a later run from succeeding.
    ASSERT_EQ(sandbox.run(arguments).exitCode, 0);
    const QStringList members = zipMembers(archive);
    EXPECT_TRUE(members.contains(QStringLiteral("wood/noise.bin")));
    EXPECT_TRUE(members.filter(QStringLiteral(".part-")).isEmpty()) << members.join(QLatin1Char(' ')).toStdString();
    // That run removed the unfinished archives the killed ones left.
    EXPECT_TRUE(filesUnder(sandbox.path(QStringLiteral("src"))).filter(QStringLiteral(".part-")).isEmpty());
}

// Unfinished archives and extractions lie in the stage of the run that writes them, named
// with its id (the stage of a new archive in the folder above the packed one): a run removes
// those of runs that no longer run, and leaves those of a run still going and other names.
TEST_F(ArchiveActions, RunsRemoveTheLeftoversOfDeadRunsOnly)
{
    copied(QStringLiteral("wood"));
    // No process has an id above the kernel's largest.
    const QString dead = sandbox.makeStage(QStringLiteral("src/.vornik-stage-99999999_Ab3dEf"),
                                           {QStringLiteral(".wood.mdr.part-99999999_Ab3dEf")});
    // Carries the id of this test program, which is running for as long as the test does.
    const QString live = sandbox.makeLiveStage(QStringLiteral("src/.vornik-stage-%1_Ab3dEf").arg(QCoreApplication::applicationPid()));
    // This one has a dead id too, but lies directly in src and not in a stage folder, so it has to
    // stay.
    const QString other = sandbox.makeFile(QStringLiteral("src/.other.mdr.part-99999999_Ab3dEf"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(other)) << "a name of another form";
    EXPECT_FALSE(zipMembers(sandbox.path(QStringLiteral("src/wood/wood.mdr"))).isEmpty());

    const QString deadExtraction = QStringLiteral("out/.vornik-stage-99999999_Ab3dEf/wood/m.mdl");
    const QString liveExtraction = QStringLiteral("out/.vornik-stage-%1_Ab3dEf/wood/m.mdl").arg(QCoreApplication::applicationPid());
    // The first two sections of the path are the stage folder:
    // 'out/.vornik-stage-99999999_Ab3dEf/wood/m.mdl' gives 'out/.vornik-stage-99999999_Ab3dEf'. An
    // extraction has its stage in the output folder, not beside the archive.
    sandbox.makeStage(QFileInfo(deadExtraction).path().section(u'/', 0, 1), {QStringLiteral("wood/m.mdl")});
    sandbox.makeLiveStage(QFileInfo(liveExtraction).path().section(u'/', 0, 1), {QStringLiteral("wood/m.mdl")});
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-extract"), QStringLiteral("src/wood/wood.mdr"), QStringLiteral("--od"),
                           QStringLiteral("out")})
                  .exitCode,
              0);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("out/.vornik-stage-99999999_Ab3dEf"))));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(liveExtraction)));
    // The new tree has to arrive in out/wood although both stages held a 'wood' of their own.
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("out/wood/MANIFEST"))));
}

// A file that is not an archive, or whose MANIFEST cannot be read, is named with what is
// wrong: the runtime's line, then the action's.
TEST_F(ArchiveActions, UnreadableManifestsSayWhatIsWrong)
{
    writeZip(sandbox.path(QStringLiteral("bad.mdr")),
             {{"MANIFEST", "mdl = \"1.7\"\nauthor = \"open\n"}, {"bad/m.mdl", "mdl 1.7;\n"}});
    QFile text(sandbox.path(QStringLiteral("text.mdr")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an archive\n");
    text.close();
    struct Case
    {
        const char* file;
        // Starts with the quote that closes the path and ends with the full stop of the first of
        // the two lines.
        QString problem;
    };
    const Case cases[] = {
        {"bad.mdr", "': MANIFEST line 2: the value of 'author' has no closing quote."},
        {"text.mdr", "' is not a readable MDL archive: not a ZIP archive."},
    };
    for (const Case& c : cases) {
        const RunResult result = sandbox.run({QStringLiteral("archive-info"), QString::fromLatin1(c.file)});
        EXPECT_EQ(result.exitCode, 1) << c.file;
        const QString path = sandbox.path(QString::fromLatin1(c.file));
        // One match is right: the action's own line has the same text without the full stop, so it
        // is not counted.
        EXPECT_EQ(result.lines().filter(path + c.problem).size(), 1) << result.out.toStdString();
        QString problem = c.problem;
        problem.chop(1); // the full stop the runtime's line ends with
        EXPECT_EQ(errorLines(result),
                  QStringList("[ERROR][App]Fail to read the manifest of MDL Archive '" + QString::fromLatin1(c.file) + "': '" + path + problem))
            << result.out.toStdString();
    }
}

// Runs side by side each either succeed with a complete result or fail with a message.
TEST_F(ArchiveActions, ConcurrentRunsNeverLeaveAnIncompleteResult)
{
    const QString source = copied(QStringLiteral("wood"));
    // 1 << 20 is 1,048,576 bytes of poorly compressible data, which makes a run last longer and so
    // overlap with the others.
    writeNoise(QDir(source).filePath(QStringLiteral("noise.bin")), qsizetype(1) << 20);
    const QString archive = QDir(source).filePath(QStringLiteral("wood.mdr"));
    // Built before the first run, so wood.mdr is not in it. To the folder's files come the
    // manifest and an entry for the folder 'wood/textures/' itself, which filesUnder does not
    // list.
    QStringList expected{QStringLiteral("MANIFEST")};
    for (const QString& file : filesUnder(source))
        expected.append(QStringLiteral("wood/") + file);
    expected.append(QStringLiteral("wood/textures/"));
    expected.sort();

    // Starts all eight runs before waiting for the first, as they would otherwise go one after
    // another. Returns how many succeeded; a run may fail, but then its output must hold an error.
    auto runSideBySide = [&](const QStringList& arguments) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 8; ++i)
            runs.push_back(sandbox.start(arguments));
        int succeeded = 0;
        for (const auto& run : runs) {
            // Waits at most 120000 ms, two minutes, for each run.
            EXPECT_TRUE(run->waitForFinished(120000));
            const QString out = QString::fromUtf8(run->readAllStandardOutput());
            if (run->exitCode() == 0)
                ++succeeded;
            else
                EXPECT_TRUE(out.contains(QStringLiteral("[ERROR]"))) << "a failure says why:\n" << out.toStdString();
        }
        return succeeded;
    };
    for (int round = 0; round < 3; ++round) {
        // When all eight fail there is no new result to judge. Once an archive exists, the runs of
        // later rounds also compete to replace it.
        if (runSideBySide({QStringLiteral("archive-create"), QStringLiteral("src/wood")}) > 0) {
            EXPECT_EQ(zipMembers(archive), expected) << "round " << round;
        }
        EXPECT_TRUE(filesUnder(source).filter(QStringLiteral(".part-")).isEmpty());
    }
    // At least one of the 24 runs above must have succeeded, since the extractions below need an
    // archive.
    ASSERT_TRUE(QFileInfo::exists(archive));
    QStringList tree = filesUnder(source);
    tree.removeAll(QStringLiteral("wood.mdr"));
    for (int round = 0; round < 3; ++round) {
        if (runSideBySide({QStringLiteral("archive-extract"), archive, QStringLiteral("--od"), QStringLiteral("out")}) > 0) {
            EXPECT_EQ(filesUnder(sandbox.path(QStringLiteral("out/wood/wood"))), tree) << "round " << round;
            // Hidden entries count here, so a stage folder left beside 'wood' fails the test.
            EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList(QStringLiteral("wood")));
        }
    }
}

// The old target goes only once the new tree is complete.
TEST_F(ArchiveActions, RefusedExtractionKeepsTheOldTarget)
{
    copied(QStringLiteral("wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("src/wood")}).exitCode, 0);
    const QString archive = sandbox.path(QStringLiteral("src/wood/wood.mdr"));
    // This extraction makes the target that the refused ones below have to keep.
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-extract"), archive, QStringLiteral("--od"), QStringLiteral("out")}).exitCode, 0);
    const QString target = sandbox.path(QStringLiteral("out/wood"));
    const QStringList before = filesUnder(target);
    ASSERT_FALSE(before.isEmpty());

    // Both bad archives are called wood.mdr and lie in folders of their own: the target is named
    // after the archive, so both aim at the existing out/wood.
    QDir().mkpath(sandbox.path(QStringLiteral("bad")));
    QFile notZip(sandbox.path(QStringLiteral("bad/wood.mdr")));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("not a zip file");
    notZip.close();
    QDir().mkpath(sandbox.path(QStringLiteral("hostile")));
    // The text file cannot even be opened as a ZIP. This one can, and has an ordinary module
    // before the refused member, so the refusal comes from the member's name.
    writeZip(sandbox.path(QStringLiteral("hostile/wood.mdr")), {{"MANIFEST", "mdl = \"1.7\"\nversion = \"1.0.0\"\n"},
                                                                {"wood/a.mdl", "mdl 1.7;\n"},
                                                                {"../escape.mdl", "mdl 1.7;\n"}});
    for (const QString& refused : {QStringLiteral("bad/wood.mdr"), QStringLiteral("hostile/wood.mdr")}) {
        const RunResult result = sandbox.run({QStringLiteral("archive-extract"), refused, QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 1) << refused.toStdString();
        EXPECT_EQ(filesUnder(target), before) << refused.toStdString();
        // The refused run leaves nothing beside the target either, not even a hidden folder.
        EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList(QStringLiteral("wood")));
    }
}

} // namespace
