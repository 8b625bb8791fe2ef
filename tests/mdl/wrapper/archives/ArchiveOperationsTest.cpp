/*
 * Checks packing, extraction and manifest reading with a started runtime and real files. The suite
 * shares one runtime, while each test gets a new fixture object and with it an empty temporary
 * folder. A test lays out files there, runs an operation, then compares the returned code and what
 * is left on disk.
 */
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/archives/MDLArchive.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Zelk::IRay {
namespace {

using namespace ArchiveCode;

// Also serves as the reference content: tests compare against it to see that a module came through
// unchanged.
const QByteArray moduleText = "mdl 1.7;\n\nexport float f(float x) { return x; }\n";

// Passing itself as the template argument gives this suite its own static runtime, apart from that
// of other suites.
class ArchiveOperationsTest : public VornikTest::SuiteRuntimeTest<ArchiveOperationsTest>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null context. The recorded log tells why the start failed.
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        context = runtime->context();
    }

    std::string path(const QString& relative) const { return folder.filePath(relative).toStdString(); }

    std::string write(const QString& relative, const QByteArray& content = moduleText) const
    {
        // QFile does not create missing folders, so the parents are made first.
        QDir().mkpath(QFileInfo(folder.filePath(relative)).absolutePath());
        QFile file(folder.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path(relative);
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(folder.filePath(relative));
        // The placeholder keeps a missing file from comparing equal to an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(folder.filePath(relative)); }

    // Packs the package folder <name>/ holding <name>.mdl into <name>/<name>.mdr.
    std::string packed(const QString& name, const ManifestEntries& entries = {})
    {
        // arg() fills both places: "pkg" gives "pkg/pkg.mdl".
        write(QStringLiteral("%1/%1.mdl").arg(name));
        std::string archive;
        EXPECT_EQ(createMDLArchive(context, archive, path(name), entries), Created);
        return archive;
    }

    Context* context = nullptr;
    QTemporaryDir folder;
};

TEST_F(ArchiveOperationsTest, SourceFolderChecks)
{
    // A module in a subfolder does not count, so "none" has no module file. In "two", b.MDL counts
    // beside a.mdl, which shows that the extension is matched in either case.
    write(QStringLiteral("none/sub/deep.mdl"));
    write(QStringLiteral("two/a.mdl"));
    write(QStringLiteral("two/b.MDL"));
    const std::pair<std::string, int> cases[] = {
        {"", SourceEmpty},
        {path(QStringLiteral("missing")), SourceNotListable},
        {path(QStringLiteral("none")), NoModuleFile},
        {path(QStringLiteral("two")), SeveralModuleFiles},
    };
    for (const auto& [source, code] : cases) {
        // A preset value shows that a failed call leaves the output argument alone.
        std::string archive = "untouched";
        EXPECT_EQ(createMDLArchive(context, archive, source, {}), code) << source;
        EXPECT_EQ(archive, "untouched");
    }
    // Still the two modules: the refused call left no archive behind.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("two"))).entryList(QDir::Files).size(), 2);
}

TEST_F(ArchiveOperationsTest, ArchiveLiesBesideTheModuleAndReplacesAnEarlierOne)
{
    write(QStringLiteral("pkg/pkg.mdr"), "stale");
    // An entry with an empty key is dropped, one with an empty value is kept.
    const std::string archive = packed(QStringLiteral("pkg"), {{"author", "me"}, {"", "dropped"}, {"note", ""}});
    EXPECT_EQ(archive, path(QStringLiteral("pkg/pkg.mdr")));
    EXPECT_NE(read(QStringLiteral("pkg/pkg.mdr")), "stale");

    ManifestEntries fields;
    ASSERT_EQ(getMDLArchiveManifest(context, fields, archive), ManifestRead);
    // The manifest may hold other fields before the caller's, so only the last two are compared,
    // in the order given.
    ManifestEntries callerFields(fields.end() - 2, fields.end());
    EXPECT_EQ(callerFields, (ManifestEntries{{"author", "me"}, {"note", ""}}));
}

TEST_F(ArchiveOperationsTest, ModuleFileIsNeverReplaced)
{
    // The upper-case extension passes the search for a module file, so the refusal comes later, as
    // CreateFailed. What matters is that the module keeps its content.
    write(QStringLiteral("upper/pkg.MDL"));
    std::string archive;
    EXPECT_EQ(createMDLArchive(context, archive, path(QStringLiteral("upper")), {}), CreateFailed);
    EXPECT_EQ(read(QStringLiteral("upper/pkg.MDL")), moduleText);
}

TEST_F(ArchiveOperationsTest, ExtractsIntoTheBaseNameAndReplacesIt)
{
    // The target folder is the name up to its first dot, "my". Inside it the dots become folders,
    // so the module lands in my/material/final under its full file name.
    const std::string archive = packed(QStringLiteral("my.material.final"));
    write(QStringLiteral("out/my/stale.txt"), "old");
    ASSERT_EQ(extractMDLArchive(context, archive, path(QStringLiteral("out"))), Extracted);
    EXPECT_FALSE(exists(QStringLiteral("out/my/stale.txt")));
    EXPECT_TRUE(exists(QStringLiteral("out/my/MANIFEST")));
    EXPECT_EQ(read(QStringLiteral("out/my/my/material/final/my.material.final.mdl")), moduleText);
}

TEST_F(ArchiveOperationsTest, TargetHoldingTheArchiveIsNotRemoved)
{
    const std::string built = packed(QStringLiteral("pkg"));
    // Puts the archive inside out/pkg, the very folder its extraction would replace. Clearing that
    // folder would delete the archive before it is unpacked, so the call has to refuse.
    QDir().mkpath(folder.filePath(QStringLiteral("out/pkg")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(built), folder.filePath(QStringLiteral("out/pkg/pkg.mdr"))));
    EXPECT_EQ(extractMDLArchive(context, path(QStringLiteral("out/pkg/pkg.mdr")), path(QStringLiteral("out"))),
              TargetNotRemovable);
    EXPECT_TRUE(exists(QStringLiteral("out/pkg/pkg.mdr")));
}

TEST_F(ArchiveOperationsTest, LinkedTargetLosesOnlyTheLink)
{
    const std::string archive = packed(QStringLiteral("pkg"));
    write(QStringLiteral("elsewhere/keep.txt"), "keep");
    QDir().mkpath(folder.filePath(QStringLiteral("out")));
    // Clearing the target through the link would delete keep.txt in the linked folder. Only the
    // link may go, and a real folder takes its place.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("elsewhere")), folder.filePath(QStringLiteral("out/pkg"))));
    ASSERT_EQ(extractMDLArchive(context, archive, path(QStringLiteral("out"))), Extracted);
    EXPECT_EQ(read(QStringLiteral("elsewhere/keep.txt")), "keep");
    EXPECT_FALSE(QFileInfo(folder.filePath(QStringLiteral("out/pkg"))).isSymLink());
    EXPECT_TRUE(exists(QStringLiteral("out/pkg/MANIFEST")));
}

TEST_F(ArchiveOperationsTest, ExtractAndManifestArgumentChecks)
{
    // Exists but cannot be unpacked, so it gets past the check for a missing file and ends in
    // ExtractFailed, not ArchiveMissing.
    const std::string notArchive = write(QStringLiteral("plain.mdr"), "not a zip");
    EXPECT_EQ(extractMDLArchive(context, "", path(QStringLiteral("out"))), ExtractInvalidParameters);
    EXPECT_EQ(extractMDLArchive(context, notArchive, ""), ExtractInvalidParameters);
    EXPECT_EQ(extractMDLArchive(context, path(QStringLiteral("none.mdr")), path(QStringLiteral("out"))), ArchiveMissing);
    EXPECT_EQ(extractMDLArchive(context, notArchive, path(QStringLiteral("out"))), ExtractFailed);

    // Filled beforehand to show that none of the three failing calls clears or extends the
    // caller's list.
    ManifestEntries fields{{"kept", "as is"}};
    EXPECT_EQ(getMDLArchiveManifest(context, fields, ""), ManifestPathEmpty);
    EXPECT_EQ(getMDLArchiveManifest(context, fields, path(QStringLiteral("none.mdr"))), ManifestArchiveMissing);
    EXPECT_EQ(getMDLArchiveManifest(context, fields, notArchive), ManifestUnreadable);
    EXPECT_EQ(fields, (ManifestEntries{{"kept", "as is"}}));
}

TEST_F(ArchiveOperationsTest, NoRuntimeTouchesNoFile)
{
    Context* none = nullptr;
    // The module is later passed as if it were an archive. The result is still the missing-API
    // code, so the context is checked before the file's content matters.
    write(QStringLiteral("src/pkg.mdl"));
    write(QStringLiteral("out/pkg/keep.txt"), "keep");
    std::string archive;
    EXPECT_EQ(createMDLArchive(none, archive, path(QStringLiteral("src")), {}), CreateApiMissing);
    EXPECT_EQ(extractMDLArchive(none, path(QStringLiteral("src/pkg.mdl")), path(QStringLiteral("out"))),
              ExtractApiMissing);
    ManifestEntries fields;
    EXPECT_EQ(getMDLArchiveManifest(none, fields, path(QStringLiteral("src/pkg.mdl"))), ManifestApiMissing);
    // Looks for an archive named after the module and for one named after the folder.
    EXPECT_FALSE(exists(QStringLiteral("src/pkg.mdr")) || exists(QStringLiteral("src/src.mdr")));
    EXPECT_EQ(read(QStringLiteral("out/pkg/keep.txt")), "keep");
}

} // namespace
} // namespace Zelk::IRay
