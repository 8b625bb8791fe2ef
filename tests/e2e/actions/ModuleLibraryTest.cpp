// Library-like MDL modules of our own, read and described as a user points module-info at them.
#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// The data folder is read in place rather than copied to the sandbox, so a run that takes it as
// its MDL root has to write elsewhere, here through --od.
QString libraryRoot()
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("mdl/library"));
}

// Yields one string per entry of the list. A missing list, or a value that is no array, gives an
// empty result, and an entry without "mdl_path" adds an empty string.
QStringList mdlPaths(const QJsonObject& module, const QString& list)
{
    QStringList out;
    for (const QJsonValue& entry : module.value(list).toArray())
        out << entry.toObject().value(QStringLiteral("mdl_path")).toString();
    return out;
}

TEST(ModuleLibrary, EveryModuleIsDescribedWithoutErrors)
{
    VornikSandbox sandbox;
    // The JSON file name is the module path behind "mdl", with "__" for each "::", so
    // "::paints::carpaint" is looked for in "mdl__paints__carpaint.json".
    const struct {
        const char* module;
        const char* jsonFile;
        QStringList materials;
    } cases[] = {
        {"::paints::carpaint", "mdl__paints__carpaint.json",
         {QStringLiteral("mdl::paints::carpaint::car_paint"), QStringLiteral("mdl::paints::carpaint::car_paint_black"),
          QStringLiteral("mdl::paints::carpaint::car_paint_pearl")}},
        {"::paints::coating", "mdl__paints__coating.json",
         {QStringLiteral("mdl::paints::coating::measured_coating"), QStringLiteral("mdl::paints::coating::measured_coating_blue")}},
        {"::paints::procedural", "mdl__paints__procedural.json",
         {QStringLiteral("mdl::paints::procedural::tiled_floor"), QStringLiteral("mdl::paints::procedural::dispersive_glass")}},
    };
    for (const auto& c : cases) {
        // The three runs share one output folder, which works because their JSON names differ.
        const QString out = sandbox.path(QStringLiteral("out"));
        const RunResult result = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), libraryRoot(),
                                              QStringLiteral("--module-path"), QString::fromLatin1(c.module),
                                              QStringLiteral("--od"), out});
        EXPECT_EQ(result.exitCode, 0) << c.module;
        EXPECT_EQ(VornikTest::errorLines(result), QStringList())
            << c.module << "\n" << result.out.toStdString();
        QFile file(QDir(out).filePath(QString::fromLatin1(c.jsonFile)));
        // A missing description ends the whole test here, so the remaining modules are not run.
        // The EXPECT checks above let the loop go on.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.jsonFile;
        // Text that is not valid JSON gives an empty object, which then shows as missing materials
        // below.
        const QJsonObject module = QJsonDocument::fromJson(file.readAll()).object();
        const QStringList materials = mdlPaths(module, QStringLiteral("materials"));
        // Containment is checked, not equality, so a module may gain materials without a change
        // here.
        for (const QString& material : c.materials)
            EXPECT_TRUE(materials.contains(material)) << material.toStdString();
    }
}

// A version this runtime does not read, or one that is no number at all, is refused with
// one message; the run never crashes.
TEST(ModuleLibrary, UnreadableVersionsAreRefusedCleanly)
{
    VornikSandbox sandbox;
    for (const QString& version : {QStringLiteral("1.8"), QStringLiteral("1.99999999999"), QStringLiteral("99999999999.0"),
                                   QStringLiteral(".5")}) {
        // Each pass rewrites the same file, "root/v/m.mdl", which is "::v::m" below the root
        // folder "root".
        QFile module(sandbox.makeFile(QStringLiteral("root/v/m.mdl")));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly | QIODevice::Truncate));
        module.write(QStringLiteral("mdl %1;\nexport int f() { return 1; }\n").arg(version).toUtf8());
        module.close();
        const RunResult result = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"),
                                              sandbox.path(QStringLiteral("root")), QStringLiteral("--module-path"),
                                              QStringLiteral("::v::m"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        // Both codes pass, because what this test pins is the message.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << version.toStdString() << ": " << result.exitCode;
        // ".5" has no number before its dot and gets the message for invalid text. The others must
        // be echoed as written: "1.99999999999" exceeds a 32-bit integer, and a wrapped number in
        // the message would not match.
        const QString expected = version == QStringLiteral(".5")
                                     ? QStringLiteral("invalid MDL version '.5'")
                                     : QStringLiteral("unsupported MDL version %1 (this runtime reads MDL 1.0 to 1.7)").arg(version);
        EXPECT_EQ(result.lines().filter(expected).size(), 1) << result.out.toStdString();
    }
}

} // namespace
