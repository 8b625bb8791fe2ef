#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using VornikTest::errorLines;
using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// The good modules; the one that does not compile sits in a root of its own.
QString moduleRoot(const QString& folder = QStringLiteral("module_info"))
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("mdl/") + folder);
}

QStringList linesMatching(const RunResult& result, const QString& pattern)
{
    return result.lines().filter(QRegularExpression(pattern));
}

QJsonObject parsedJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": " << error.errorString().toStdString();
    return document.object();
}

// Arguments of /bin/sh running the program with files limited to 2 KiB: a longer write
// ends the run, or, with the limit's signal ignored, fails as on a full disk.
QStringList limitedRun(const QStringList& arguments, bool ignoreSignal)
{
    const QString limit = QStringLiteral("ulimit -f 4; exec \"$0\" \"$@\"");
    return QStringList{QStringLiteral("-c"), ignoreSignal ? QStringLiteral("trap '' XFSZ; ") + limit : limit,
                       VornikTest::programPath()} +
           arguments;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The entry of an array whose "mdl_path" is the given one.
QJsonObject entryNamed(const QJsonObject& module, const QString& list, const QString& path)
{
    for (const QJsonValue& entry : module.value(list).toArray())
        if (entry.toObject().value(QStringLiteral("mdl_path")).toString() == path)
            return entry.toObject();
    return {};
}

// A value by a path of keys and array indexes: "parameters/1/name".
QJsonValue at(const QJsonObject& object, const QString& path)
{
    QJsonValue current = object;
    for (const QString& step : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        current = isIndex ? current.toArray().at(index) : current.toObject().value(step);
    }
    return current;
}

class ModuleInfo : public ::testing::Test
{
protected:
    RunResult run(const QStringList& arguments) const
    {
        return sandbox.run(QStringList{QStringLiteral("module-info")} + arguments);
    }

    QString output(const QString& file) const { return sandbox.path(QStringLiteral("out/") + file); }

    VornikSandbox sandbox;
};

TEST_F(ModuleInfo, DescribesANamedModuleInBothForms)
{
    const RunResult result = run({QStringLiteral("--mdl-root-dir"), moduleRoot(), QStringLiteral("--module-path"),
                                  QStringLiteral("::info::described"), QStringLiteral("--debug"), QStringLiteral("--od"),
                                  sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(errorLines(result), QStringList());
    // Both forms are named alike, each line ending with its file.
    for (const char* suffix : {"json", "txt"})
        EXPECT_EQ(linesMatching(result, QStringLiteral("MDL Module info of 'mdl::info::described' saved to '.*mdl__info__described\\.%1'$")
                                            .arg(QLatin1String(suffix)))
                      .size(),
                  1)
            << suffix;

    // The document is written as Qt writes its own tree indented, strings that need escapes
    // or hold other than ASCII included.
    const QByteArray bytes = fileBytes(output(QStringLiteral("mdl__info__described.json")));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented), bytes);
    const QJsonObject module = parsedJson(output(QStringLiteral("mdl__info__described.json")));
    const QString name = QStringLiteral("mdl::info::described");
    const QJsonObject mix = entryNamed(module, QStringLiteral("functions"), name + QStringLiteral("::mix_value(float,float,float3)"));
    const QJsonObject plain = entryNamed(module, QStringLiteral("materials"), name + QStringLiteral("::plain"));
    const QJsonObject labelled = entryNamed(module, QStringLiteral("functions"), name + QStringLiteral("::labelled(string)"));
    const QJsonObject types{{QStringLiteral("types"), module.value(QStringLiteral("types"))}};

    const std::vector<std::tuple<QJsonObject, QString, QString>> expected = {
        {module, QStringLiteral("mdl_path"), name},
        {types, QStringLiteral("types/0/type"), QStringLiteral("enum")},
        {types, QStringLiteral("types/0/enum/enumerators/0/name"), QStringLiteral("dim")},
        {types, QStringLiteral("types/0/enum/enumerators/0/value"), QStringLiteral("-3")},
        {types, QStringLiteral("types/1/type"), QStringLiteral("struct")},
        {types, QStringLiteral("types/1/struct/struct_members/1/type_mdl_path"), QStringLiteral("mdl::color")},
        {types, QStringLiteral("types/2/struct/struct_members/1/type_mdl_path"), QStringLiteral("mdl::int[2]")},
        {mix, QStringLiteral("is_selector"), QStringLiteral("false")},
        {mix, QStringLiteral("return_desc/type_mdl_path"), QStringLiteral("mdl::float")},
        {mix, QStringLiteral("annotations/0/mdl_path"), QStringLiteral("mdl::anno::description(string)")},
        {mix, QStringLiteral("annotations/0/parameters/0/value"), QStringLiteral("Mixes")},
        {mix, QStringLiteral("parameters/0/name"), QStringLiteral("a")},
        {mix, QStringLiteral("parameters/1/type_modifier"), QStringLiteral("uniform")},
        {mix, QStringLiteral("parameters/1/default_value"), QStringLiteral("0.25")},
        {mix, QStringLiteral("parameters/1/default_value_type"), QStringLiteral("mdl::float")},
        {mix, QStringLiteral("parameters/1/annotations/0/parameters/1/value"), QStringLiteral("1")},
        {mix, QStringLiteral("parameters/2/type_modifier"), QStringLiteral("varying")},
        {mix, QStringLiteral("parameters/2/type_mdl_name"), QStringLiteral("float3")},
        {plain, QStringLiteral("return_desc/type_mdl_path"), QStringLiteral("mdl::material")},
        {plain, QStringLiteral("annotations/0/parameters/0/value"), QStringLiteral("Vornik")},
        {plain, QStringLiteral("parameters/0/default_value"), QStringLiteral("0.5;0.25;1")},
        {plain, QStringLiteral("parameters/0/annotations/0/parameters/0/value"), QStringLiteral("Tint")},
        {plain, QStringLiteral("parameters/2/default_value"), QStringLiteral("1;2;3;4")},
        {plain, QStringLiteral("parameters/3/default_value"), QStringLiteral("-3")},
        {plain, QStringLiteral("parameters/3/default_value_type"), name + QStringLiteral("::tone")},
        {plain, QStringLiteral("parameters/4/type_mdl_path"), QStringLiteral("mdl::texture_2d")},
        {plain, QStringLiteral("parameters/4/type_modifier"), QStringLiteral("uniform")},
        {plain, QStringLiteral("parameters/5/default_value"), QString()},
        {plain, QStringLiteral("parameters/5/default_value_type"), QStringLiteral("mdl::light_profile")},
        {labelled, QStringLiteral("parameters/0/default_value"), QStringLiteral("say \"hi\"\t\\ Größe")},
        {labelled, QStringLiteral("annotations/0/parameters/0/value"), QStringLiteral("Quote \" back \\ tab\t é")},
    };
    for (const auto& [object, path, value] : expected)
        EXPECT_EQ(at(object, path).toString(), value) << path.toStdString();
    // A struct field without initializer gives its constructor parameter no default.
    const QJsonObject stack = entryNamed(module, QStringLiteral("functions"), name + QStringLiteral("::stack(::info::described::layer,int[2])"));
    ASSERT_FALSE(stack.isEmpty());
    for (const char* path : {"parameters/0/default_value", "parameters/1/default_value"})
        EXPECT_TRUE(at(stack, QString::fromLatin1(path)).isUndefined()) << path;

    // A texture default names the texture element made for the module's file.
    EXPECT_TRUE(at(plain, QStringLiteral("parameters/4/default_value")).toString().endsWith(QStringLiteral("tile.png_srgb")));

    // Both overloads of a name are listed; a definition that is not exported is an empty object.
    EXPECT_FALSE(entryNamed(module, QStringLiteral("functions"), name + QStringLiteral("::mix_value(int)")).isEmpty());
    int emptyEntries = 0;
    int selectors = 0;
    for (const QJsonValue& entry : module.value(QStringLiteral("functions")).toArray()) {
        emptyEntries += entry.toObject().isEmpty() ? 1 : 0;
        selectors += entry.toObject().value(QStringLiteral("is_selector")).toString() == QStringLiteral("true") ? 1 : 0;
    }
    EXPECT_GE(emptyEntries, 1);
    EXPECT_EQ(selectors, 5); // layer.weight, .tint, .mood, stack.top, .counts

    const QStringList text = readLines(output(QStringLiteral("mdl__info__described.txt")));
    ASSERT_GT(text.size(), 13);
    EXPECT_EQ(text.at(0), QStringLiteral("Module: mdl::info::described "));
    EXPECT_EQ(text.at(1), QString(56, QLatin1Char('=')));
    EXPECT_TRUE(text.contains(QStringLiteral("[Enum   ]\tmdl::info::described::tone\t")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tdim = -3")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t[Struct ]\tmdl::info::described::layer\ttop")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t\t[Atomic ]\tmdl::float\tweight")));
    EXPECT_TRUE(text.contains(QStringLiteral("[       ]\tmdl::info::described::helper(float)\t(=>mdl::float [auto])")));
    EXPECT_TRUE(text.contains(QStringLiteral("         \t   float w = 0.25 (mdl::float) [uniform]")));
    EXPECT_TRUE(text.contains(QStringLiteral("                   [[mdl::anno::hard_range(0,1)]]")));
    EXPECT_TRUE(text.contains(QStringLiteral("                   [[mdl::anno::unused()]]")));
    // A struct parameter never shows its default.
    EXPECT_TRUE(text.contains(QStringLiteral("         \t   layer look (mdl::info::described::layer) [auto]")));
    // Selectors sit under their own header, after every other function.
    const int selectorHeader = int(text.indexOf(QStringLiteral("    Selectors (operator.)")));
    ASSERT_GT(selectorHeader, 0);
    for (int i = 0; i < int(text.size()); ++i) {
        if (text.at(i).contains(QStringLiteral("::layer.weight("))) {
            EXPECT_GT(i, selectorHeader) << text.at(i).toStdString();
        }
    }
}

TEST_F(ModuleInfo, ModuleNameFormsNameOneFileAndNoTextWithoutDebug)
{
    for (const QString& path : {QStringLiteral("::base"), QStringLiteral("base"), QStringLiteral("mdl::base")}) {
        const QString stale = sandbox.makeFile(QStringLiteral("out/mdl__base.txt"));
        const RunResult result = run({QStringLiteral("--module-path"), path, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        ASSERT_EQ(result.exitCode, 0) << path.toStdString();
        EXPECT_EQ(errorLines(result), QStringList()) << path.toStdString();
        EXPECT_EQ(parsedJson(output(QStringLiteral("mdl__base.json"))).value(QStringLiteral("mdl_path")).toString(),
                  QStringLiteral("mdl::base"));
        EXPECT_EQ(QFile(stale).size(), 0) << "the text file of an earlier run stays untouched";
    }
}

TEST_F(ModuleInfo, TheBuiltinsModuleByName)
{
    const RunResult result = run({QStringLiteral("--module-path"), QStringLiteral("mdl::<builtins>"), QStringLiteral("--debug"),
                                  QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(errorLines(result), QStringList());
    const QJsonObject builtins = parsedJson(output(QStringLiteral("mdl___builtins_.json")));
    EXPECT_EQ(builtins.value(QStringLiteral("mdl_path")).toString(), QStringLiteral("mdl::<builtins>"));
    EXPECT_FALSE(builtins.value(QStringLiteral("functions")).toArray().isEmpty());
    EXPECT_EQ(builtins.value(QStringLiteral("types")).toArray().size(), 47);
    // The built-in types show the details of every kind.
    const auto type = [&builtins](const char* name) {
        return entryNamed(builtins, QStringLiteral("types"), QString::fromLatin1(name));
    };
    const std::vector<std::tuple<QJsonObject, QString, QString>> expected = {
        {type("mdl::float"), QStringLiteral("type"), QStringLiteral("atomic")},
        {type("mdl::int3"), QStringLiteral("type"), QStringLiteral("vector")},
        {type("mdl::int3"), QStringLiteral("vector/compound/component_count"), QStringLiteral("3")},
        {type("mdl::int3"), QStringLiteral("vector/compound/component_mdl_path"), QStringLiteral("mdl::int")},
        {type("mdl::float3x2"), QStringLiteral("matrix/column_count"), QStringLiteral("3")},
        {type("mdl::float3x2"), QStringLiteral("matrix/row_count"), QStringLiteral("2")},
        {type("mdl::float3x2"), QStringLiteral("matrix/compound/component_mdl_path"), QStringLiteral("mdl::float")},
        {type("mdl::texture_3d"), QStringLiteral("texture/shape"), QStringLiteral("2d")},
        {type("mdl::texture_cube"), QStringLiteral("texture/shape"), QStringLiteral("cube")},
        {type("mdl::light_profile"), QStringLiteral("type"), QStringLiteral("light_profile")},
        {type("mdl::bsdf"), QStringLiteral("type"), QStringLiteral("reference")},
        {type("mdl::call"), QStringLiteral("type"), QStringLiteral("call")},
        {type("mdl::paramref"), QStringLiteral("type"), QStringLiteral("param_reference")},
    };
    for (const auto& [object, path, value] : expected)
        EXPECT_EQ(at(object, path).toString(), value) << path.toStdString();
    EXPECT_FALSE(type("mdl::float3x2").value(QStringLiteral("matrix")).toObject().value(QStringLiteral("compound"))
                     .toObject().contains(QStringLiteral("component_count")));
    EXPECT_EQ(type("mdl::float").keys(), (QStringList{QStringLiteral("mdl_path"), QStringLiteral("type")}));
    EXPECT_TRUE(QFile::exists(output(QStringLiteral("mdl___builtins_.txt"))));
}

TEST_F(ModuleInfo, EveryKnownModuleWithoutErrors)
{
    const RunResult result = run({QStringLiteral("--debug"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(errorLines(result), QStringList());
    // Module file, and whether its text listing marks it standard.
    const std::vector<std::pair<QString, bool>> modules = {
        {QStringLiteral("mdl__base"), false}, {QStringLiteral("mdl__std"), true},
        {QStringLiteral("mdl__anno"), true},        {QStringLiteral("mdl__state"), true}, {QStringLiteral("mdl__math"), true},
        {QStringLiteral("mdl__tex"), true},         {QStringLiteral("mdl__df"), true},    {QStringLiteral("mdl__limits"), true},
    };
    for (const auto& [module, standard] : modules) {
        const QJsonObject json = parsedJson(output(module + QStringLiteral(".json")));
        EXPECT_FALSE(json.value(QStringLiteral("mdl_path")).toString().isEmpty()) << module.toStdString();
        const QStringList text = readLines(output(module + QStringLiteral(".txt")));
        ASSERT_FALSE(text.isEmpty()) << module.toStdString();
        EXPECT_EQ(text.at(0).endsWith(QStringLiteral(" [STANDARD]")), standard) << text.at(0).toStdString();
    }
    // A module without types, functions and materials: its name alone, and the bare listing.
    EXPECT_EQ(parsedJson(output(QStringLiteral("mdl__limits.json"))).keys(), QStringList{QStringLiteral("mdl_path")});
    EXPECT_EQ(readLines(output(QStringLiteral("mdl__limits.txt"))).size(), 13);
    const QJsonObject base = parsedJson(output(QStringLiteral("mdl__base.json")));
    EXPECT_FALSE(base.value(QStringLiteral("functions")).toArray().isEmpty());
    EXPECT_EQ(entryNamed(base, QStringLiteral("types"), QStringLiteral("mdl::base::texture_return")).value(QStringLiteral("type")).toString(),
              QStringLiteral("struct"));
}

TEST_F(ModuleInfo, EveryModuleIncludesTheBuiltins)
{
    const RunResult result = run({QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(result.exitCode, 0);
    const QJsonObject builtins = parsedJson(output(QStringLiteral("mdl___builtins_.json")));
    EXPECT_EQ(builtins.value(QStringLiteral("mdl_path")).toString(), QStringLiteral("mdl::<builtins>"));
    EXPECT_EQ(builtins.value(QStringLiteral("types")).toArray().size(), 47);
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("mdl___builtins_.txt")))) << "text listings only with --debug";
}

// A named module that is not found or does not compile fails the run after its messages.
TEST_F(ModuleInfo, BadInputIsReportedAndFailsTheRun)
{
    const RunResult unknown = run({QStringLiteral("--module-path"), QStringLiteral("::no_such_module"), QStringLiteral("--od"),
                                   sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(linesMatching(unknown, QStringLiteral("^\\[ERROR\\]\\[App\\]MDL Module not found from mdl path '::no_such_module'$")).size(), 1);
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("mdl__no_such_module.json"))));

    const RunResult broken = run({QStringLiteral("--mdl-root-dir"), moduleRoot(QStringLiteral("module_info_broken")), QStringLiteral("--module-path"),
                                  QStringLiteral("::info::broken_info"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(linesMatching(broken, QStringLiteral("^\\[ERROR\\]\\[App\\]The module 'mdl::info::broken_info' \\('.*/info/broken_info.mdl'\\) does not compile$")).size(), 1)
        << broken.out.toStdString();
    EXPECT_FALSE(linesMatching(broken, QStringLiteral("undefined_name")).isEmpty()) << "the compiler says what is wrong";

    // Described with every module of its root, the module that does not compile still fails the run.
    const RunResult whole = run({QStringLiteral("--mdl-root-dir"), moduleRoot(QStringLiteral("module_info_broken")),
                                 QStringLiteral("--od"), sandbox.path(QStringLiteral("whole"))});
    EXPECT_EQ(whole.exitCode, 1);
    EXPECT_EQ(linesMatching(whole, QStringLiteral("^\\[ERROR\\]\\[App\\]The module 'mdl::info::broken_info' \\('.*/info/broken_info.mdl'\\) does not compile$")).size(), 1)
        << whole.out.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("whole/mdl__base.json")))) << "the modules that compile are described";
}

// A description reads no pixel: textures whose files are damaged, hostile or sound are
// described by the texture they name, the run succeeding as the compiler does. Their headers
// are judged by the runtime's loader (tools/mdl-load gives one line each), their pixels where
// they are first used (a damaged deflate stream behind a sound header loads).
TEST_F(ModuleInfo, TexturesAreDescribedWithoutDecodingTheirFiles)
{
    const QString root = moduleRoot(QStringLiteral("module_info_hostile"));
    const struct {
        const char* module;
        const char* material;
        const char* file;
        const char* refusal; // by the runtime's loader; "" for a sound header
    } cases[] = {
        {"hostile_texture", "textured", "hidden.exr", "hidden.exr' cannot be read: damaged EXR header"},
        {"damaged_images", "deflate", "deflate.png", ""},
        {"damaged_images", "cut", "cut.jpg", "cut.jpg' cannot be read: JPEG data ends before its end-of-image marker"},
        {"sound_images", "rows", "rows.tga", ""},
        {"sound_images", "comment", "comment.hdr", ""},
    };
    for (const auto& c : cases) {
        const QString module = QStringLiteral("::info::") + QLatin1String(c.module);
        const RunResult described = run({QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--module-path"), module,
                                         QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        EXPECT_EQ(described.exitCode, 0) << c.module << "\n" << described.out.toStdString();
        EXPECT_TRUE(errorLines(described).isEmpty()) << described.out.toStdString();
        const QJsonObject material =
            entryNamed(parsedJson(output(QStringLiteral("mdl__info__%1.json").arg(QLatin1String(c.module)))), QStringLiteral("materials"),
                       QStringLiteral("mdl::info::%1::%2").arg(QLatin1String(c.module), QLatin1String(c.material)));
        const QString value = at(material, QStringLiteral("parameters/0/default_value")).toString();
        EXPECT_TRUE(value.startsWith(QStringLiteral("MI_default_texture_")) && value.contains(QLatin1String(c.file)))
            << c.material << ": " << value.toStdString();

        const RunResult loaded = sandbox.run({QStringLiteral("--mdl-root-dir"), root, module}, VornikTest::toolPath(QStringLiteral("mdl-load")));
        if (*c.refusal) {
            EXPECT_TRUE(loaded.out.contains(QLatin1String(c.refusal))) << c.file << "\n" << loaded.out.toStdString();
        } else {
            EXPECT_FALSE(loaded.out.contains(QLatin1String(c.file))) << c.file << "\n" << loaded.out.toStdString();
        }
        if (QLatin1String(c.module) == QLatin1String("sound_images")) {
            EXPECT_EQ(loaded.exitCode, 0) << c.file << "\n" << loaded.out.toStdString();
        }
    }
}

// A resource default whose file is missing keeps the path its module wrote, in both forms;
// each missing file is reported in a warning line.
TEST_F(ModuleInfo, ResourceDefaultsKeepThePathOfAMissingFile)
{
    const QString root = moduleRoot(QStringLiteral("module_info_hostile"));
    const RunResult missing = run({QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--module-path"), QStringLiteral("::info::missing_files"),
                                   QStringLiteral("--debug"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(missing.exitCode, 0) << missing.out.toStdString();
    EXPECT_TRUE(errorLines(missing).isEmpty()) << missing.out.toStdString();
    const QJsonObject material = entryNamed(parsedJson(output(QStringLiteral("mdl__info__missing_files.json"))), QStringLiteral("materials"),
                                            QStringLiteral("mdl::info::missing_files::missing_files"));
    ASSERT_FALSE(material.isEmpty()) << missing.out.toStdString();
    const QStringList text = readLines(output(QStringLiteral("mdl__info__missing_files.txt")));
    // In the order of the parameters.
    const QStringList files{QStringLiteral("./no_such.png"), QStringLiteral("./no_such.ies"), QStringLiteral("./no_such.mbsdf")};
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        EXPECT_FALSE(linesMatching(missing, QStringLiteral("^\\[WARNING\\].*") + QRegularExpression::escape(file.mid(2))).isEmpty())
            << file.toStdString() << "\n" << missing.out.toStdString();
        EXPECT_EQ(at(material, QStringLiteral("parameters/%1/default_value").arg(i)).toString(), file);
        EXPECT_FALSE(text.filter(QStringLiteral(" = ") + file + QStringLiteral(" (")).isEmpty()) << file.toStdString();
    }
}

// The verdict of the language on small modules: a module MDL refuses fails the run with the
// compiler's first error at its position; the valid ones are described. Only the named module
// and its imports are compiled: the broken modules beside it print nothing.
TEST_F(ModuleInfo, LanguageRulesGiveTheVerdictAndTheExitCode)
{
    const struct {
        const char* module;
        int exitCode;
        const char* firstError; // "" for a valid module
    } cases[] = {
        {"::rules::no_version", 1, "no_version.mdl(1,1): a module must start with its MDL version declaration"},
        {"::rules::enum_int", 1, "enum_int.mdl(5,35): cannot compare '::rules::enum_int::e' with 'int'"},
        {"::rules::resource_auto", 1, "resource_auto.mdl(3,16): parameter 't' of type 'texture_2d' must be uniform"},
        {"::rules::version_gate", 1, "version_gate.mdl(3,27): 'math::blackbody' needs MDL 1.1 or later"},
        {"::rules::field_store", 1, "field_store.mdl(4,80): varying argument for uniform parameter 'u' of 'g'"},
        {"::rules::alias_qualifier", 1, "alias_qualifier.mdl(4,25): unknown identifier 'base::mono_average'"},
        {"::rules::reserved_name", 1, "reserved_name.mdl(2,22): 'intensity_power' is a reserved word"},
        {"::rules::partial_export", 1, "partial_export.mdl(3,7): overloads of 'f' are exported together or not at all"},
        {"::rules::annotation_parameters", 1, "annotation_parameters.mdl(2,34): duplicate parameter 'x'"},
        {"::rules::weak_standard", 1, "weak_standard.mdl(2,7): module '::rules::anno' not found"},
        {"::rules::resource_above", 1, "resource_above.mdl(2,56): resource path '../../x.ies' leaves the search root"},
        {"::rules::package_path", 1, "package_path.mdl(3,29): unknown identifier '::rules::h::one'"},
        {"::rules::noinline", 0, ""},
        {"::rules::auto_types", 0, ""},
        {"::rules::alias", 0, ""},
        {"::rules::varying_ior", 0, ""},
        {"::rules::uniform_field", 0, ""},
        {"::rules::base_transform", 0, ""},
        {"::rules::enum_switch", 0, ""},
        {"::rules::let_texture", 0, ""},
        {"::rules::absolute_name", 0, ""},
        {"::rules::lambda_name", 0, ""},
        {"::rules::struct_cast", 0, ""},
        {"::rules::old_library", 0, ""},
        {"::rules::alias_component", 0, ""},
        {"::rules::std_functions", 0, ""},
        {"::rules::loose_annotations", 0, ""},
        {"::rules::archived", 0, ""}, // imports ::t from t.mdr in the root
    };
    for (const auto& c : cases) {
        const QString module = QString::fromLatin1(c.module);
        const RunResult result = run({QStringLiteral("--mdl-root-dir"), moduleRoot(QStringLiteral("module_info_rules")),
                                      QStringLiteral("--module-path"), module, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.module << "\n" << result.out.toStdString();
        const QString file = module.section(QStringLiteral("::"), -1) + QStringLiteral(".mdl(");
        const QStringList errors = errorLines(result);
        if (c.exitCode == 0) {
            EXPECT_TRUE(errors.isEmpty()) << c.module << "\n" << errors.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_FALSE(errors.isEmpty()) << c.module;
        EXPECT_EQ(errors.filter(file).size(), errors.size() - 1) << "only the module's own errors and the verdict\n"
                                                                  << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.first().contains(QString::fromLatin1(c.firstError))) << c.module << "\n" << errors.first().toStdString();
        // The module's file is there: the verdict is that it does not compile, not that it is not found.
        EXPECT_EQ(linesMatching(result, "^\\[ERROR\\]\\[App\\]The module 'mdl" + QRegularExpression::escape(module) +
                                            "' \\('.*\\.mdl'\\) does not compile$").size(), 1)
            << result.out.toStdString();
        EXPECT_TRUE(linesMatching(result, QStringLiteral("MDL Module not found")).isEmpty()) << result.out.toStdString();
    }
}

// Generated modules far beyond any fixture, each written by the test. A chain of a million
// binary operators (every walk of its tree would recurse a million deep) is refused with one
// error, in its module and in one importing it, and a chain at the nesting limit is described.
// A function of 100,000 parameters, a struct of 100,000 fields (and as many selectors taking
// it) and a module of 100 materials of 4,095 calls each (6.5 MB) are described whole: their
// descriptions grow linearly, where quadratic ones ran out of memory. Each run is bounded by
// the sandbox's timeout.
TEST_F(ModuleInfo, LargeGeneratedModulesAreRefusedOrDescribedWhole)
{
    const auto chain = [](int operands) {
        QByteArray text = "mdl 1.7;\nexport int f() = 1";
        for (int i = 1; i < operands; ++i)
            text += "+1";
        return text + ";\n";
    };
    const auto list = [](const char* open, const char* item, const char* separator, const char* close) {
        QByteArray text = QByteArray("mdl 1.7;\n") + open;
        for (int i = 0; i < 100000; ++i)
            text += (i ? QByteArray(separator) : QByteArray()) + QByteArray(item).replace("#", QByteArray::number(i));
        return text + close;
    };
    // A balanced tree of max() calls 12 levels deep under the roughness of each material.
    const auto materials = [] {
        std::function<QByteArray(int)> tree = [&tree](int depth) {
            return depth == 0 ? QByteArray("c") : "::math::max(" + tree(depth - 1) + ", " + tree(depth - 1) + ")";
        };
        const QByteArray roughness = tree(12);
        QByteArray text = "mdl 1.7;\nimport ::df::diffuse_reflection_bsdf;\nimport ::math::max;\n";
        for (int i = 0; i < 100; ++i)
            text += "export material m" + QByteArray::number(i) + "(uniform float c = 0.5f) = material(surface: "
                    "material_surface(scattering: ::df::diffuse_reflection_bsdf(roughness: " + roughness + ")));\n";
        return text;
    };
    const QByteArray tooDeep = "expression nests deeper than 10000 operations";
    const struct {
        const char* module;
        QByteArray text;
        QByteArray firstError; // empty for a module described whole
        const char* list;      // with that many entries
        int entries;
    } cases[] = {
        {"chain", chain(1000000), "chain.mdl(2,20017): " + tooDeep, "", 0},
        {"importer", "mdl 1.7;\nimport ::chain::f;\nexport int g() = ::chain::f();\n", "chain.mdl(2,20017): " + tooDeep, "", 0},
        {"limit", chain(10000), {}, "functions", 1},
        {"parameters", list("export int f(", "int p# = #", ", ", ") = 0;\n"), {}, "functions/0/parameters", 100000},
        {"fields", list("export struct s {\n", "    int f# = #;\n", "", "};\n"), {}, "types/0/struct/struct_members", 100000},
        {"materials", materials(), {}, "materials", 100},
    };
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("generated"))));
    for (const auto& c : cases) {
        QFile file(sandbox.path(QStringLiteral("generated/%1.mdl").arg(QLatin1String(c.module))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.text) == c.text.size()) << c.module;
    }
    for (const auto& c : cases) {
        const QString module = QStringLiteral("::") + QLatin1String(c.module);
        const RunResult result = run({QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("generated")),
                                      QStringLiteral("--module-path"), module, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        const QStringList errors = errorLines(result);
        if (!c.firstError.isEmpty()) {
            EXPECT_EQ(result.exitCode, 1) << c.module;
            ASSERT_FALSE(errors.isEmpty()) << c.module;
            EXPECT_TRUE(errors.first().endsWith(QString::fromLatin1(c.firstError))) << c.module << "\n" << errors.first().toStdString();
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << c.module << "\n" << errors.join(QLatin1Char('\n')).toStdString();
        const QJsonObject description = parsedJson(output(QStringLiteral("mdl__%1.json").arg(QLatin1String(c.module))));
        EXPECT_EQ(at(description, QString::fromLatin1(c.list)).toArray().size(), c.entries) << c.module;
    }
    const QJsonObject parameters = parsedJson(output(QStringLiteral("mdl__parameters.json")));
    EXPECT_EQ(at(parameters, QStringLiteral("functions/0/parameters/99999/default_value")).toString(), QStringLiteral("99999"));
}

// A description that cannot be written in full fails the run: nothing unwritten is "saved".
TEST_F(ModuleInfo, UnwrittenDescriptionsFailTheRun)
{
    // A folder below a plain file can be neither made nor written.
    const QString blocked = sandbox.makeFile(QStringLiteral("blocked")) + QStringLiteral("/sub");
    const RunResult unwritable = run({QStringLiteral("--module-path"), QStringLiteral("::base"), QStringLiteral("--debug"),
                                      QStringLiteral("--od"), blocked});
    EXPECT_EQ(unwritable.exitCode, 1);
    // The folder is refused before anything is written, with the system's reason.
    EXPECT_EQ(errorLines(unwritable), QStringList({QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                                   "[ERROR][App]'" + blocked + "': Not a directory"}));

    // A full disk refuses the bytes: a file size limit whose signal is ignored does the same.
    const QStringList fullDisk{QStringLiteral("module-info"), QStringLiteral("--module-path"), QStringLiteral("::base"),
                               QStringLiteral("--debug"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))};
    const RunResult full = sandbox.run(limitedRun(fullDisk, true), QStringLiteral("/bin/sh"));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(errorLines(full).size(), 2) << full.out.toStdString();
    EXPECT_TRUE(linesMatching(full, QStringLiteral("saved to|save to")).isEmpty()) << full.out.toStdString();
}

// A description is replaced whole or not at all: a run killed while writing, or one that
// the disk refuses, leaves the former description as it was, and a link planted at the
// name of a description is replaced, never written through.
TEST_F(ModuleInfo, DescriptionsAreReplacedWhole)
{
    const QStringList arguments{QStringLiteral("--module-path"), QStringLiteral("::base"), QStringLiteral("--debug"),
                                QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))};
    ASSERT_EQ(run(arguments).exitCode, 0);
    const QByteArray json = fileBytes(output(QStringLiteral("mdl__base.json")));
    const QByteArray text = fileBytes(output(QStringLiteral("mdl__base.txt")));
    ASSERT_GT(json.size(), 8192);
    ASSERT_GT(text.size(), 8192);
    // Whether the output file holds these bytes (a cut one is reported by its size).
    const auto holds = [&](const QString& name, const QByteArray& bytes) -> ::testing::AssertionResult {
        const QByteArray found = fileBytes(output(name));
        if (found == bytes)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name.toStdString() << " holds " << found.size() << " bytes, not the "
                                             << bytes.size() << " written before";
    };

    // The file size limit's signal ends the run in the middle of the first description.
    const QStringList action = QStringList{QStringLiteral("module-info")} + arguments;
    const std::unique_ptr<QProcess> killed = sandbox.start(limitedRun(action, false), QStringLiteral("/bin/sh"));
    ASSERT_TRUE(killed->waitForFinished(120000));
    EXPECT_NE(killed->exitCode(), 0);
    EXPECT_TRUE(holds(QStringLiteral("mdl__base.txt"), text));
    EXPECT_TRUE(holds(QStringLiteral("mdl__base.json"), json));

    const RunResult refused = sandbox.run(limitedRun(action, true), QStringLiteral("/bin/sh"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(holds(QStringLiteral("mdl__base.txt"), text));
    EXPECT_TRUE(holds(QStringLiteral("mdl__base.json"), json));

    const QString outside = sandbox.path(QStringLiteral("outside.json"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    ASSERT_TRUE(QFile::remove(output(QStringLiteral("mdl__base.json"))));
    ASSERT_TRUE(QFile::link(outside, output(QStringLiteral("mdl__base.json"))));
    ASSERT_EQ(run(arguments).exitCode, 0);
    EXPECT_TRUE(fileBytes(outside) == "keep") << "the link was written through";
    EXPECT_FALSE(QFileInfo(output(QStringLiteral("mdl__base.json"))).isSymLink());
    EXPECT_TRUE(holds(QStringLiteral("mdl__base.json"), json));
    // A complete run leaves no temporaries, and clears those that killed runs left.
    EXPECT_EQ(QDir(output(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("mdl__base.json"), QStringLiteral("mdl__base.txt")}));
}

// Roots given relative to the working folder name modules as absolute ones do, and an
// archive lying in a root holds the package named by its file name.
TEST_F(ModuleInfo, RelativeRootsAndArchivesInRoots)
{
    sandbox.copyData(QStringLiteral("mdl/module_info"));
    const RunResult relative = run({QStringLiteral("--mdl-root-dir"), QStringLiteral("mdl/module_info"), QStringLiteral("--module-path"),
                                    QStringLiteral("::info::described"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(relative.exitCode, 0);
    EXPECT_TRUE(errorLines(relative).isEmpty()) << relative.out.toStdString();
    EXPECT_TRUE(linesMatching(relative, QStringLiteral("Module not found")).isEmpty()) << relative.out.toStdString();
    EXPECT_TRUE(QFile::exists(output(QStringLiteral("mdl__info__described.json"))));

    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
    QDir().mkpath(sandbox.path(QStringLiteral("roots")));
    ASSERT_TRUE(QFile::rename(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")), sandbox.path(QStringLiteral("roots/wood.mdr"))));
    const RunResult archived = run({QStringLiteral("--mdl-root-dir"), QStringLiteral("roots"), QStringLiteral("--od"), sandbox.path(QStringLiteral("all"))});
    EXPECT_EQ(archived.exitCode, 0);
    EXPECT_TRUE(errorLines(archived).isEmpty()) << archived.out.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("all/mdl__wood__wood.json"))));
}

} // namespace
