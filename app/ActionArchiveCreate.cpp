/*
 * Packs a source folder into an MDL archive through the MDL runtime. parseArgs must run first: it
 * checks the folder and fills the source path, root folders and manifest fields that the later
 * calls read. ActionManager::run then asks for the output folder and the stage's parent, opens the
 * stage and calls execute. The line naming the archive is kept for the end of the run, while a
 * failure code is turned into text and logged at once.
 */
#include "app/ActionArchiveCreate.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "app/MdlRootDirs.h"
#include "app/ParameterLog.h"
#include "app/RuntimeReason.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/archives/MDLArchive.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <sys/stat.h>
#include <unistd.h>

namespace Vornik {

QString ActionArchiveCreate::name() const
{
    return QStringLiteral("archive-create");
}

QString ActionArchiveCreate::description() const
{
    return QObject::tr(
        "Packs a folder holding one MDL module, its package, into the MDL archive '<folder>.mdr' in that folder.");
}

int ActionArchiveCreate::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    addInputArgument(parser, QStringLiteral("src-dir"),
                     QObject::tr("Source directory to create an archive from. The archive is written into it."));
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    // parseCommandLine turns on long-option mode before it parses, so "-me version,1" is read as
    // the one option "me", not as "m" and "e".
    const QCommandLineOption manifestOption({QStringLiteral("manifest-entry"), QStringLiteral("me")},
                                            QObject::tr("A manifest entry, its key and value separated by a comma (repeatable)"), QObject::tr("key,value"),
                                            QString());
    parser.addOption(manifestOption);

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedInputRequired); result != Ready)
        return result;

    srcDir = parser.positionalArguments().constFirst();
    mdlRootDirs = parser.values(mdlRootDirOption);
    manifest = readManifest(parser.values(manifestOption));
    const QFileInfo source(srcDir);
    if (!source.exists()) {
        appLog.error(QStringLiteral("Source Directory not found '%1'").arg(srcDir));
        return InvalidOption;
    }
    // isDir follows a symbolic link, so a link to a folder passes. In the hint below, path() drops
    // the file name: "wood/wood.mdl" suggests 'wood', and a bare "wood.mdl" suggests '.'.
    if (!source.isDir()) {
        // "wood/wood.mdl": the module was named instead of its folder.
        if (source.suffix() == QLatin1String("mdl"))
            appLog.error(QStringLiteral("Source Directory '%1' is a file: archive-create packs a folder, the one holding the module ('%2')")
                             .arg(srcDir, source.path()));
        else
            appLog.error(QStringLiteral("Source Directory '%1' is not a folder: archive-create packs a folder holding one MDL module")
                             .arg(srcDir));
        return InvalidOption;
    }
    return Ready;
}

QMap<QString, QString> ActionArchiveCreate::readManifest(const QStringList& entries)
{
    QMap<QString, QString> fields;
    for (const QString& entry : entries) {
        // Only the first comma splits: "note,a, b" gives the key "note" and the value "a, b".
        // "note," keeps an empty value, whereas "note" gives comma -1 and so an empty key, which
        // drops the entry with a warning but does not fail the parse.
        const qsizetype comma = entry.indexOf(QLatin1Char(','));
        const QString key = comma < 0 ? QString() : entry.left(comma).trimmed();
        if (key.isEmpty()) {
            appLog.warning(QStringLiteral("Invalid manifest key definition: '%1'").arg(entry));
            continue;
        }
        fields.insert(key, entry.mid(comma + 1).trimmed());
    }
    return fields;
}

void ActionArchiveCreate::logParameters(const QString& indent)
{
    appLog.info(indent + QStringLiteral("SrcDirectory: %1").arg(srcDir));
    logParameterList(appLog, indent + QStringLiteral("MDL Paths:"), mdlRootDirs, indent + indent);
}

QString ActionArchiveCreate::outputFolder() const
{
    // A relative path is resolved against the current folder. After a successful parse the result
    // is not empty, so run takes the staged way for this action.
    return QFileInfo(srcDir).absoluteFilePath();
}

// Above the packed folder when that folder can serve (on the same file system, taking new
// files): the stage a killed run leaves is then never packed into a later archive.
QString ActionArchiveCreate::outputStageParent() const
{
    // Links are resolved first, so the parent is the real one: a link to '/data/wood' yields
    // '/data', not the folder holding the link. A path that no longer exists gives an empty
    // string, and '/' is its own parent; the test below turns both away. Write and search
    // permission are both asked for, because creating an entry in a folder needs both.
    const QString packed = QFileInfo(srcDir).canonicalFilePath();
    const QString above = QFileInfo(packed).absolutePath();
    struct stat packedStatus {}, aboveStatus {};
    if (!packed.isEmpty() && above != packed && ::stat(QFile::encodeName(packed).constData(), &packedStatus) == 0 &&
        ::stat(QFile::encodeName(above).constData(), &aboveStatus) == 0 && packedStatus.st_dev == aboveStatus.st_dev &&
        ::access(QFile::encodeName(above).constData(), W_OK | X_OK) == 0)
        return above;
    return QString();
}

namespace {

// The module files directly in the folder, as the archive operation looks for them.
QStringList moduleFilesIn(const QString& folder)
{
    // Hidden files count, so '.wood.mdl' is listed; matching is by case, so 'Wood.MDL' is not.
    QStringList files = QDir(folder).entryList({QStringLiteral("*.mdl")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
    for (QString& file : files)
        file = QStringLiteral("'%1'").arg(file);
    return files;
}

QString createFailureText(int code, const QString& folder)
{
    using namespace Zelk::IRay::ArchiveCode;
    switch (code) {
    case CreateApiMissing:
        return QObject::tr("MDL Archive API Not Found");
    case FactoryMissing:
        return QObject::tr("IRay Factory Not Found");
    case SourceEmpty:
        return QObject::tr("Invalid Directory");
    case SourceNotListable:
        return QObject::tr("Directory Not Found '%1'").arg(folder);
    case SdkInvalidParameters:
        return QObject::tr("Invalid Parameters");
    case SdkInvalidExtension:
        return QObject::tr("Invalid Archive File Extension");
    case SdkInvalidManifest:
        return QObject::tr("Invalid Manifest");
    case SdkCreationFailed:
        return QObject::tr("Archive Creation Failed");
    case NoModuleFile:
        return QObject::tr("MDL File Not Found In Directory '%1': an archive packs the one '.mdl' file directly in the folder").arg(folder);
    // The folder is listed afresh for this message, so the names are those present now. Both texts
    // go into one arg call, so that a "%2" inside the folder's name is not taken for the
    // placeholder.
    case SeveralModuleFiles:
        return QObject::tr("Multiple MDL Files Found In Directory '%1': %2 (an archive packs one module)")
            .arg(folder, moduleFilesIn(folder).join(QStringLiteral(", ")));
    default:
        // The runtime's reason follows.
        return QObject::tr("Fail to create an MDL Archive of '%1'").arg(folder);
    }
}

} // namespace

bool ActionArchiveCreate::execute(Services*)
{
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    // No line is logged here: run has already reported a missing runtime and stopped, since this
    // action needs services.
    if (!manager)
        return false;
    Zelk::IRay::Context* context = manager->getContext();
    addMdlRootDirs(context, mdlRootDirs, RootModules::Searched);
    Zelk::IRay::ManifestEntries fields;
    // QMap iterates in key order, so the fields are passed sorted by key, not as typed: "b,1"
    // before "a,2" arrives as a, b.
    for (auto field = manifest.constBegin(); field != manifest.constEnd(); ++field)
        fields.emplace_back(field.key().toStdString(), field.value().toStdString());
    std::string archivePath;
    const Zelk::IRay::RuntimeProblem problem(context);
    const int code = Zelk::IRay::createMDLArchive(context, archivePath, srcDir.toStdString(), fields);
    if (code == Zelk::IRay::ArchiveCode::Created) {
        const QFileInfo archive(QFile::decodeName(QByteArray::fromStdString(archivePath)));
        logWhenPlaced(QStringLiteral("MDL archive written: '%1'").arg(archive.absoluteFilePath()));
        return true;
    }
    appLog.error(withRuntimeReason(createFailureText(code, srcDir), problem));
    return false;
}

} // namespace Vornik
