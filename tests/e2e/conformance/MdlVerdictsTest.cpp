// The verdicts of module-info on MDL modules kept beside the checkout (<source root>/../shared):
// one small module per language rule with the verdict a conforming compiler gives it, and
// public module libraries that every conforming consumer reads without an error.
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/SharedInputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

using VornikTest::errorLines;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

QString sharedFolder(const QString& relative)
{
    return QString::fromStdString(VornikTest::sharedPath(relative.toStdString()));
}

// One line of a cases.txt: "name | accept|reject | first message or -", the message
// "file(line,col): text", for an accepted module "(warning) file(line,col): text".
struct VerdictCase {
    QString folder; // the search root holding the case
    QString name;   // "<class>/<case>"
    bool accepted = false;
    QString file;   // of the first message, relative to the root; empty for none
    int line = 0;
    bool warning = false; // the first message of an accepted module is a warning
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << c.name.toStdString();
}

std::vector<VerdictCase> readCases(const QDir& root)
{
    static const QRegularExpression position(QStringLiteral("^(?:\\(warning\\) )?([^ (]+)\\((\\d+),\\d+\\):"));
    std::vector<VerdictCase> cases;
    for (const QString& rule : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile list(root.filePath(rule + QStringLiteral("/cases.txt")));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&list);
        while (!in.atEnd()) {
            const QString text = in.readLine();
            const QStringList fields = text.split(QLatin1Char('|'));
            if (text.startsWith(QLatin1Char('#')) || fields.size() < 3)
                continue;
            VerdictCase c;
            c.name = rule + QLatin1Char('/') + fields[0].trimmed();
            c.folder = root.filePath(c.name);
            c.accepted = fields[1].trimmed() == QStringLiteral("accept");
            const auto match = position.match(fields[2].trimmed());
            if (match.hasMatch()) {
                c.file = match.captured(1);
                c.line = match.captured(2).toInt();
                c.warning = fields[2].trimmed().startsWith(QStringLiteral("(warning)"));
            }
            cases.push_back(c);
        }
    }
    return cases;
}

// The module a case is about: the one file "m.mdl" of its folder, named by its path.
QString caseModule(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("m.mdl")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QString relative = QDir(folder).relativeFilePath(it.next());
    relative.chop(4);
    return QStringLiteral("::") + relative.replace(QLatin1Char('/'), QStringLiteral("::"));
}

// Where a case and the MDL language text disagree, the text decides.
struct LanguageVerdict {
    bool accepted;
    const char* section; // of the MDL 1.7 text
};

const std::map<QString, LanguageVerdict>& verdictsOfTheLanguage()
{
    // A struct may hold a whole material: the material type "can be used in other structure
    // types" (the struct is then restricted as a material is).
    static const std::map<QString, LanguageVerdict> verdicts = {
        {QStringLiteral("D19_df_struct_field/material_field"), {true, "13.1"}}};
    return verdicts;
}

// "<...>/<file>(<line>,<col>): ..." of the case's file at its line.
bool namesPosition(const QString& message, const VerdictCase& c)
{
    const QRegularExpression at(QStringLiteral("(^|[/\\]])") + QRegularExpression::escape(c.file) + QStringLiteral("\\(") +
                                QString::number(c.line) + QStringLiteral(",\\d+\\): "));
    return at.match(message).hasMatch();
}

std::vector<VerdictCase> casesBesideTheCheckout()
{
    const QDir root(sharedFolder(QStringLiteral("mdl-cases")));
    return root.exists() ? readCases(root) : std::vector<VerdictCase>();
}

// One test per case, named "<class>_<case>".
class MdlVerdictCase : public ::testing::TestWithParam<VerdictCase>
{
};

TEST(MdlVerdicts, CasesAreThere)
{
    VORNIK_NEED_SHARED("mdl-cases", "MDL verdict cases");
    const QDir root(sharedFolder(QStringLiteral("mdl-cases")));
    EXPECT_FALSE(readCases(root).empty()) << root.path().toStdString();
}

TEST_P(MdlVerdictCase, GetsItsVerdictThroughModuleInfo)
{
    const VerdictCase& c = GetParam();
    const QString module = caseModule(c.folder);
    ASSERT_FALSE(module.isEmpty()) << c.name.toStdString();
    const auto language = verdictsOfTheLanguage().find(c.name);
    const bool textDecides = language != verdictsOfTheLanguage().end();
    const bool accepted = textDecides ? language->second.accepted : c.accepted;
    VornikSandbox sandbox;
    const RunResult result = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), c.folder,
                                          QStringLiteral("--module-path"), module, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    const QStringList errors = errorLines(result);
    const std::string output = c.name.toStdString() +
                               (textDecides ? std::string(" (section ") + language->second.section + " of the MDL 1.7 text)" : std::string()) +
                               "\n" + result.out.toStdString();
    if (accepted) {
        EXPECT_EQ(result.exitCode, 0) << output;
        EXPECT_TRUE(errors.isEmpty()) << output;
        const QStringList lines = result.lines();
        const bool warned = std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(QStringLiteral("[WARNING]")) && namesPosition(l, c);
        });
        if (c.warning) {
            EXPECT_TRUE(warned) << "a warning at the case's position\n" << output;
        }
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << output;
    ASSERT_FALSE(errors.isEmpty()) << output;
    EXPECT_TRUE(namesPosition(errors.first(), c)) << "the first error names " << c.file.toStdString() << " line " << c.line
                                                  << "\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, MdlVerdictCase, ::testing::ValuesIn(casesBesideTheCheckout()),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) {
                             return QString(info.param.name).replace(QLatin1Char('/'), QLatin1Char('_')).toStdString();
                         });
// Without the cases beside the checkout there are none (CasesAreThere says so).
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MdlVerdictCase);

// Each folder is one search root; every module in it, in its folders and its archives, is
// described, and none reports an error.
TEST(MdlVerdicts, PublicModuleLibrariesLoadWithoutErrors)
{
    VORNIK_NEED_SHARED("corpus/mdl", "public MDL modules");
    const QDir corpus(sharedFolder(QStringLiteral("corpus/mdl")));
    VornikSandbox sandbox;
    const QStringList releases = corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(releases.isEmpty());
    for (const QString& release : releases) {
        const QString out = sandbox.path(QStringLiteral("out/") + release);
        const RunResult result = sandbox.run(
            {QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), corpus.filePath(release), QStringLiteral("--od"), out});
        EXPECT_EQ(result.exitCode, 0) << release.toStdString();
        EXPECT_EQ(errorLines(result), QStringList()) << release.toStdString();
        // The modules of the folders and those of the archives at the top of the root.
        QStringList names;
        QDirIterator modules(corpus.filePath(release), {QStringLiteral("*.mdl")}, QDir::Files, QDirIterator::Subdirectories);
        while (modules.hasNext())
            names << QDir(corpus.filePath(release)).relativeFilePath(modules.next());
        for (const QString& archive : QDir(corpus.filePath(release)).entryList({QStringLiteral("*.mdr")}, QDir::Files))
            names << zipMembers(QDir(corpus.filePath(release)).filePath(archive))
                         .filter(QRegularExpression(QStringLiteral("\\.mdl$")));
        for (QString name : names) {
            name.chop(4);
            const QString json = QStringLiteral("mdl__") + name.replace(QLatin1Char('/'), QStringLiteral("__")) + QStringLiteral(".json");
            EXPECT_TRUE(QFile::exists(QDir(out).filePath(json))) << release.toStdString() << ": " << json.toStdString();
        }
    }
}

} // namespace
